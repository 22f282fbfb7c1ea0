// Whole solutions over the reflecting surfaces with an empty atmosphere, where the field at the
// ground is the surface's reflection of the sun alone: the mirror against the Fresnel formulas,
// the rough ocean and the ice against the energy they must return. And the flux factor of a
// two-part solution that does not iterate.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "common/consts.hpp"
#include "solution/vireriz.hpp"
#include "support/solver_fixture.hpp"

namespace kestralund {
namespace {

using testing::contains, testing::last_value, testing::lines_28, testing::two_lines;

// Fresnel reflectances of a dielectric of real index n for light incident at `theta_deg`
// (E. Hecht, Optics, 4th ed., eqs. 4.42-4.43): parallel and perpendicular to the plane of
// incidence.
struct Fresnel {
  double parallel, perpendicular;
};
Fresnel fresnel(double n, double theta_deg) {
  const double c = std::cos(theta_deg * consts::dtr);
  const double s2 = 1.0 - c * c;
  const double root = std::sqrt(n * n - s2);
  const double rs = (c - root) / (c + root);
  const double rp = (n * n * c - root) / (n * n * c + root);
  return {rp * rp, rs * rs};
}

// An atmosphere without any constituent (one layer of zero optical depth from 10 km down) over
// the surface `isurf`, on the program's 28 lines, the sun at 45 degrees with flux 1, four Stokes
// components.
struct EmptyAtmosphere : testing::DriverCase {
  explicit EmptyAtmosphere(int surface) : DriverCase("vireriz.s45.0", 1, {}, lines_28, 4) {
    isurf = surface;
    theta0 = 45.0;
    params.itmax = 5;
  }
  double sfc_albedo() const { return last_value(report(), "SFC ALBEDO="); }
};

TEST(SurfacesThroughTheSolution, MirrorReflectsTheFresnelMatrixIntoTheSpecularLineOnly) {
  // The sun at 45 degrees is reflected into the upward line of 135 degrees at azimuth 0, and
  // nowhere else. Its radiance is the sun's (F/2, F/2) times the Fresnel reflectances of the
  // mirror's index spread over the line's cell of solid angle w pi/6: I_l = R_par F/2 / cell,
  // I_r = R_perp F/2 / cell, and no U or V (a real index keeps the phases equal).
  EmptyAtmosphere a(surface_mirror);
  a.params.cocean.index_real = 1.5;
  ASSERT_EQ(a.run(), 0) << a.out.str();
  const SolverState& st = *a.state;
  const Fresnel f = fresnel(1.5, 45.0);
  int lit = 0;
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= 7; ++k) {
      const bool specular = std::abs(st.theta_deg(j) - 135.0) < 1e-4 && k == 1;
      if (!specular) {
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(st.esi0(s, k, j, st.nlev), 0.0) << j << "," << k;
        continue;
      }
      ++lit;
      const double cell = st.wmu(j) * consts::pi / 6.0;
      EXPECT_NEAR(st.esi0(1, k, j, st.nlev), f.parallel * 0.5 / cell, 1e-9);
      EXPECT_NEAR(st.esi0(2, k, j, st.nlev), f.perpendicular * 0.5 / cell, 1e-9);
      EXPECT_NEAR(st.esi0(3, k, j, st.nlev), 0.0, 1e-12);
      EXPECT_NEAR(st.esi0(4, k, j, st.nlev), 0.0, 1e-12);
      // Nothing attenuates it on the way up.
      for (int s = 1; s <= 4; ++s)
        EXPECT_NEAR(st.esi0(s, k, j, 1), st.esi0(s, k, j, st.nlev), 1e-12);
    }
  }
  EXPECT_EQ(lit, 1);
  // The report names the model and the index (the lines as gfortran writes their layouts).
  EXPECT_TRUE(
      contains(a.report(), "\n        MIRROR MODEL\n MIRROR INDEX OF REFRACTION = 1.500 +i0.000\n"))
      << a.report();
}

TEST(SurfacesThroughTheSolution, RoughOceanAndIceReturnTheEnergyTheyMust) {
  // Over an empty atmosphere the albedo that the field shows is the surface's alone. A rough
  // ocean at 7 m/s returns about the flat water's Fresnel reflectance for unpolarized light at
  // the sun's angle (the glint is spread over the 30-degree azimuth cells, which the discrete
  // reflection samples to about 10 percent with the sun at 30 degrees). The ice model is normalised
  // to the deck's albedo: its bidirectional values integrate to 1 over the hemisphere, so the
  // reflected flux is the albedo times the incident flux to within the averaging over the
  // cells (1 percent).
  {
    EmptyAtmosphere ocean(surface_ocean);
    ocean.params.cocean = Cocean{.wind_speed = 7.0, .wind_azimuth = 0.0, .index_real = 1.34};
    ocean.theta0 = 30.0;
    ASSERT_EQ(ocean.run(), 0);
    const Fresnel f = fresnel(double(1.34f), 30.0);
    EXPECT_NEAR(ocean.sfc_albedo() / ((f.parallel + f.perpendicular) / 2), 1.0, 0.1);
    EXPECT_TRUE(contains(ocean.report(),
                         "\n   ROUGH OCEAN MODEL\n  SURFACE WIND SPEED =   7.00 (m/s)\n"
                         " OCEAN INDEX OF REFRACTION = 1.340 +i0.000\n"));
  }
  {
    EmptyAtmosphere ice(surface_ice);
    ice.params.refl = 0.6;
    ASSERT_EQ(ice.run(), 0);
    EXPECT_NEAR(ice.sfc_albedo(), 0.6, 0.006);
    EXPECT_TRUE(
        contains(ice.report(), "\n   AVHRR ICE MODEL\n  SURFACE HEMISPHERIC ALBEDO =  0.600\n"));
    // A depolarizing reflector: equal parallel and perpendicular parts, no U or V.
    const SolverState& st = *ice.state;
    for (int j = st.ndown + 1; j <= st.nmu; ++j) {
      EXPECT_GT(st.esi0(1, 1, j, st.nlev), 0.0);
      EXPECT_DOUBLE_EQ(st.esi0(1, 1, j, st.nlev), st.esi0(2, 1, j, st.nlev));
      EXPECT_EQ(st.esi0(3, 1, j, st.nlev), 0.0);
    }
  }
}

TEST(TwoPartFluxFactor, SolarFluxAloneWhenTheSolutionDoesNotIterate) {
  // One Rayleigh layer of optical depth 0.1, the sun at 60 degrees (mu0 = 1/2), flux 1: the
  // direct flux at the ground is 0.5 exp(-0.2). The second part starts from an isotropic
  // upward flux fu = 0.2, so without iterations the ratio is 0.5 exp(-0.2) / 0.2; with
  // iterations it is the direct plus the diffuse downward flux of the last iteration over fu.
  struct Case {
    int itmax;
  };
  for (const Case c : {Case{0}, Case{3}}) {
    SCOPED_TRACE(c.itmax);
    testing::DriverCase a("vireriz.s60.0", 1, {.rayleigh = 0.1}, two_lines, 1);
    a.params.itmax = c.itmax;
    a.isurf = surface_lambert_two_part;
    ASSERT_EQ(a.run(), 0);
    const std::string report = a.report();
    const double ratio =
        last_value(report, "THE RATIO OF DOWNWARD + DIRECT SOLAR FLUX TO UPWARD ISOTROPIC IS");
    const double solflux = 0.5 * std::exp(-0.2);
    const std::string first_part = report.substr(0, report.find("NOW FOR ISOTROPIC"));
    const double dflux = c.itmax == 0 ? 0.0 : last_value(first_part, "DFLUX=");
    if (c.itmax > 0) {
      EXPECT_GT(dflux, 0.01);
    }
    EXPECT_NEAR(ratio, (solflux + dflux) / 0.2, 5e-5 * ratio);
  }
}

}  // namespace
}  // namespace kestralund
