// The surface's reflection into upward view directions.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/consts.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

// A flat Fresnel mirror (refractive index 1.33) under Rayleigh scattering: a view along an
// upward solver line at the surface sees the mirror image of the downward line, F I, as the
// solver's surface step does. The diffuse light of each downward line is reflected with the
// solid angle of that line's bin as the mirror's divisor, so a bin whose specular cone holds
// the view returns exactly F times its intensity; the solver divides by the reflected line's
// bin, the same bin on a grid symmetric about the horizon. The sun (30 degrees) is specular to
// no line, so neither the solver's lines nor these views see the direct beam.
TEST(ViewSurface, MirrorReflectsTheDownwardLineIntoItsImage) {
  testing::ViewProblem p(testing::lines_28, 8, {.rayleigh = 0.3}, 30.0, 4);
  p.isurf = surface_mirror;
  p.refl = 1.0;
  p.cocean =
      Cocean{.wind_speed = 1.0e-4, .wind_azimuth = 0.0, .index_real = 1.33, .index_imag = 0.0};
  p.solve(1e-6, false);
  const SolverState& st = *p.state;
  for (const int j : {1, 6, 11, 14}) {
    const int up = st.nmu + 1 - j;
    for (const int k : {1, 3, 6}) {
      SCOPED_TRACE(::testing::Message() << "line " << j << " azimuth " << k);
      std::ostringstream out;
      const ViewWork& w = p.view(st.nlev, st.theta_deg(up), (k - 1) * 30.0, view_full, false, out);
      EXPECT_EQ(w.vss(1, st.nlev), 0.0);
      const double i = st.esi0(1, k, up, st.nlev) + st.esi0(2, k, up, st.nlev);
      EXPECT_GT(i, 0.0);
      for (int s = 1; s <= 4; ++s)
        EXPECT_NEAR(w.vout(s, st.nlev), st.esi0(s, k, up, st.nlev), 1e-13 * i);
      // crsfc reports every reflection of the single-direction form: the beam and 12 bins per
      // downward line.
      EXPECT_NE(out.str().find(" crsfc. sum="), std::string::npos);
    }
  }
  // Off the specular cone of every bin the mirror reflects nothing.
  const ViewWork& w = p.view(st.nlev, 100.0, 15.0, view_full, false);
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(w.vout(s, st.nlev), 0.0);
}

// The reflection of the direct beam by a Lambert surface into the view direction is the
// albedo over pi times the beam's flux on the surface, mu0 F exp(-tau/mu0), unpolarised, and it
// travels up the view path attenuated by the layers' transmission; over an ice surface the
// beam's bin is the solar disc, and a view along a solver line sees close to what the solver's
// single scattering, which averages the model over the line's bin instead, gives there
// (measured within 4.9e-3). A purely absorbing atmosphere: only the reflected beam reaches the
// top.
TEST(ViewSurface, ReflectedBeam) {
  for (const int type : {surface_lambert, surface_ice}) {
    SCOPED_TRACE(type);
    testing::ViewProblem p(testing::lines_28, 4, {.absorption = 0.2}, 50.0, 2, 0.0, 1.0);
    p.isurf = type;
    p.refl = 0.4;
    p.settings.itmax = 0;
    p.solve();
    const SolverState& st = *p.state;
    const double mu0 = std::cos(50.0 * consts::dtr);
    const double on_surface = mu0 * std::exp(-0.2 / mu0);
    for (const int j : {15, 20, 26}) {
      for (const int k : {1, 4, 7}) {
        const ViewWork& w = p.view(1, st.theta_deg(j), (k - 1) * 30.0, view_full, false);
        const double t = std::exp(-0.2 / std::abs(st.mu(j)));
        if (type == surface_lambert) {
          EXPECT_NEAR(w.vss(1, st.nlev), 0.4 / consts::pi * on_surface / 2, 1e-16);
          EXPECT_EQ(w.vss(1, st.nlev), w.vss(2, st.nlev));
          EXPECT_NEAR(w.vout(1, 1), w.vss(1, st.nlev) * t, 1e-15);
        }
        // The solver averages the ice model over the reflected line's bin.
        EXPECT_NEAR(w.vout(1, 1), st.esi0(1, k, j, 1),
                    (type == surface_ice ? 1e-2 : 1e-12) * st.esi0(1, k, j, 1));
      }
    }
  }
}

}  // namespace
}  // namespace kestralund
