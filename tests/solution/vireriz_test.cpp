// The solver driver on small Rayleigh atmospheres: the report of a single-scattering solution
// whose fluxes are known in closed form, the energy balance of converged solutions, the
// iteration protocol, the refusal of a surface type, and the files of a solution.
#include "solution/vireriz.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/solver_fixture.hpp"

namespace kestralund {
namespace {

using testing::contains, testing::last_value, testing::lines_28, testing::two_lines;

// A Rayleigh atmosphere of equal layers of total optical depth `tau` between 10 km and the
// ground, one Stokes component, a sun at 60 degrees with flux 1, lines of sight from `half`
// mirrored into the upward half.
struct RayleighCase : testing::DriverCase {
  RayleighCase(int nlayers, double tau, const std::vector<double>& half)
      : DriverCase("vireriz.s60.0", nlayers, {.rayleigh = tau}, half, 1) {}
};

// The first part of a two-part (Lambert, type 0) solution: the log or report up to the heading
// of the isotropic-surface-source part, which iterates and reports on its own.
std::string first_part(const std::string& text) {
  return text.substr(0, text.find("NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE"));
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Vireriz, SingleScatteringReportOverALambertSurface) {
  // One layer (two levels) of Rayleigh optical depth 0.1, no iterations, a Lambert ground of
  // albedo 0.3, the two-line quadrature, one Stokes component. The sun travels along line 1,
  // so with mu0 = 1/2 and the unnormalised path p = 0.1/mu0 = 0.2 every flux is closed-form
  // (the scalar Rayleigh function scatters half of the light into each hemisphere here):
  //   E_in = mu0 F = 0.5                      SOLFLUX = 0.5 exp(-0.2)
  //   DFLUX = 0.5 * 0.5 * p exp(-p) = 0.05 exp(-0.2)
  //   UPB = -albedo SOLFLUX = -0.15 exp(-0.2)
  //   UPFLUX = -(0.5 * 0.5 * (1 - exp(-0.4)) / 2) - 0.15 exp(-0.4)
  // The expected lines were printed by gfortran for these values.
  RayleighCase a(1, 0.1, two_lines);
  a.params.itmax = 0;
  a.params.refl = 0.3;
  a.isurf = surface_lambert;
  ASSERT_EQ(a.run(), 0);
  const std::string report = a.report();
  EXPECT_TRUE(contains(report,
                       " ITERATION NO    0\n"
                       "  ENRG INP= 5.0000E-01 ENRG OUT= 4.6925E-01 ENRG OUT/ENRG INP= 9.3850E-01\n"
                       "     DFLUX= 4.0937E-02 UPFLUX= -1.4176E-01 SOLFLUX= 4.0937E-01\n"
                       "     UPFLUX @ BOA=-1.2281E-01 SFC ALBEDO=  3.0000E-01\n"))
      << report;
  EXPECT_FALSE(contains(report, " ITERATION NO    1"));
  const std::string rule = "\n\n" + std::string(78, '*') + "\n";
  EXPECT_TRUE(contains(report, rule +
                                   " SUMMARY OF FINAL FLUX RESULTS:\n"
                                   "                 (CALCULATED SURFACE ALBEDEO = 0.30)\n"
                                   "   SOLAR FLUX   SOLAR FLUX   DIFFUSE DOWN  DIFFUSE UP\n"
                                   "     @ TOA        @ SFC        @ SFC        @ TOA\n"
                                   "   5.0000E-01   4.0937E-01   4.0937E-02  -1.4176E-01\n" +
                                   rule + "\n\n\n\n"));
  EXPECT_FALSE(contains(report, "Differs"));

  // The flux table: at the top Jdd = Fdd = 0 and Jdu = 0.25 + 0.05 exp(-0.4); at the ground
  // Jdd = 0.1 exp(-0.2), Jdu = 0.3 exp(-0.2) and Ftot = 0.4 exp(-0.2).
  const std::string fluxes = a.dir.read("vireriz.s60.0.flx");
  EXPECT_EQ(
      fluxes,
      "           " + std::string(56, '*') +
          "\n\n\n"
          "       ##########   SURFACE HEMISPHERIC ALBEDO =   0.30    ##########\n"
          "\n\n"
          "                   FLUX VARIATION WITH ALTITUDE\n"
          "\n\n"
          "  Jdir = Direct Actinic Flux (solar flux through surface perpendicular to\n"
          "         solar beam\n"
          "  Jdd  = Diffuse Downward Actinic Flux\n"
          "  Jdu  = Diffuse Upward Actinic Flux\n"
          "  Fdd  = Diffuse Downward Flux (flux through horizonatal surface)\n"
          "  Fdu  = Diffuse Upward Flux (flux through horizonatal surface)\n"
          "  Ftot = Net Flux through horizontal surface (Fdd+Fdu+Jdir*cos(solar_zenith)\n"
          "\n\n"
          "Alt (km)  Jdir         Jdd         Jdu         Fdd          Fdu         Ftot\n" +
          std::string(78, '*') +
          "\n"
          "Atm Top 1.00000E+00 0.00000E+00 2.83516E-01 0.00000E+00 -1.41758E-01 3.58242E-01\n"
          "  0.000 8.18731E-01 8.18731E-02 2.45619E-01 4.09365E-02 -1.22810E-01 3.27492E-01\n");
  EXPECT_EQ(report.substr(report.size() - fluxes.size()), fluxes);

  const std::string log = a.out.str();
  EXPECT_TRUE(contains(log,
                       " --------                ITERATION    0 OUT OF    0"
                       "                 --------\n"
                       " vireriz. COMPUTE SINGLE SCATTER INTENSITIES\n"));
  EXPECT_FALSE(contains(log, "COMPUTE DOWNWARD"));
}

TEST(Vireriz, ConservativeScatteringConservesEnergy) {
  // Without absorption the energy leaving the atmosphere (diffuse and direct down at the
  // ground, diffuse up at the top, less what the ground sends back up) equals mu0 F.
  //
  // The normalised matrices make every scattering conserve energy in the solid-angle
  // quadrature. The fluxes weigh a line by the integral of mu d(mu) over its cell, which on the
  // two-line set is exactly mu times its solid angle, so there the balance is exact but for
  // the orders not yet summed and the linear-source layer step: the iteration stops when no
  // intensity changes by more than 0.1 percent, and the fluxes of successive iterations shrink
  // by a ratio of about 0.3 here, so the orders left out are below 0.05 percent of mu0 F; 100
  // layers of 0.01 make the layer step's error smaller still (with 10 layers of 0.1 it is 0.3
  // percent). Tolerance 1e-3.
  //
  // On the program's 28-line set the cells end at the mid-angles, and a cell's flux weight
  // differs from mu times its solid angle by up to 3.5 percent; with four Stokes components the
  // normalisation (of the light scattered from unpolarised light) leaves the scattering of
  // polarised light unnormalised too. The balance then holds to about half a percent at this
  // optical depth: tolerance 1e-2.
  struct Case {
    const char* name;
    const std::vector<double>& half;
    int layers;
    int nstokes;
    int isurf;
    double refl;
    bool series;  // the geometric series may finish the iterations
    double tolerance;
  };
  const Case cases[] = {
      {"black ground, geometric series", two_lines, 100, 1, 0, 0.0, true, 1e-3},
      {"black ground, iterated to convergence", two_lines, 100, 1, 0, 0.0, false, 1e-3},
      {"Lambert ground", two_lines, 100, 1, 1, 0.3, true, 1e-3},
      {"polarised, 28 lines", lines_28, 10, 4, 0, 0.0, true, 1e-2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RayleighCase a(c.layers, 1.0, c.half);
    a.params.nstokes = c.nstokes;
    a.isurf = c.isurf;
    a.params.refl = c.refl;
    a.params.luseigeo = c.series;
    ASSERT_EQ(a.run(), 0);
    const std::string report = first_part(a.report());
    const std::string log = first_part(a.out.str());
    EXPECT_NEAR(last_value(report, "ENRG OUT/ENRG INP="), 1.0, c.tolerance);

    // Iterations 1..n were run, and the flux test from iteration 6 on, except in an iteration
    // that converged. The geometric series reports its field as iteration n + 1.
    const int last = static_cast<int>(last_value(log, "--------                ITERATION"));
    ASSERT_GE(last, 6);
    const int tests = c.series ? last - 5 : last - 6;
    EXPECT_EQ(count(log, " chkfgeo. estimated dnflux="), tests);
    EXPECT_EQ(count(log, " chkfgeo. estimated upflux="), tests);
    if (c.series) {
      EXPECT_TRUE(
          contains(log, "\n vireriz. Will use geometric series to finish the iterations\n"));
      EXPECT_EQ(last_value(report, "ITERATION NO"), last + 1);
    } else {
      EXPECT_FALSE(contains(log, "geometric series"));
      EXPECT_TRUE(contains(log,
                           "\nvireriz. INTENSITIES CHANGED BY LESS THAN 1.0E-01"
                           "% --  SOLUTION CONVERGED ENDING ITERATION SCHEME\n"));
      EXPECT_EQ(last_value(report, "ITERATION NO"), last);
    }
    if (c.isurf == surface_lambert) {
      EXPECT_NEAR(last_value(report, "SFC ALBEDO="), c.refl, 1e-4);
      EXPECT_FALSE(contains(report, "Differs"));
    }
  }
}

TEST(Vireriz, OpticallyThinAtmosphereConvergesAtTheFirstIteration) {
  // The first iteration adds multiple scattering of relative size 1e-4: below the 0.1 percent
  // threshold, so the solution converges there and is never tested for the series.
  RayleighCase a(1, 1e-4, lines_28);
  ASSERT_EQ(a.run(), 0);
  const std::string log = first_part(a.out.str());
  EXPECT_TRUE(contains(log, " --------                ITERATION    1 OUT OF   50"));
  EXPECT_TRUE(contains(log, "SOLUTION CONVERGED"));
  EXPECT_FALSE(contains(log, "ITERATION    2"));
  EXPECT_FALSE(contains(log, "chkfgeo"));
  EXPECT_EQ(last_value(first_part(a.report()), "ITERATION NO"), 1);
}

TEST(Vireriz, UnknownSurfaceTypeEndsTheSolutionWithoutFiles) {
  RayleighCase a(1, 0.1, two_lines);
  a.isurf = 5;
  EXPECT_EQ(a.run(), 1);
  EXPECT_TRUE(contains(a.out.str(), " crsfc. wrong surface type. must have isfc=0-4\n"));
  EXPECT_TRUE(a.dir.files().empty());
}

TEST(Vireriz, FilesOfASolution) {
  // The report always; the flux table when the deck asks for it; the flux-series records of
  // the geometric-series test when their switches are on (one record per test, from iteration
  // 6 on). The fields of the series stay in memory.
  RayleighCase a(20, 1.0, two_lines);
  a.params.luseigeo = false;
  a.params.flux_file = false;
  a.state->lefd = true;
  a.state->lefu = true;
  ASSERT_EQ(a.run(), 0);
  const std::set<std::string> expected{"vireriz.s60.0.out", "vireriz.s60.0.efd",
                                       "vireriz.s60.0.efu"};
  EXPECT_EQ(a.dir.files(), expected);
  const int tests = count(a.out.str(), " chkfgeo. estimated dnflux=");
  EXPECT_GE(tests, 1);
  EXPECT_EQ(count(a.dir.read("vireriz.s60.0.efd"), "\n"), tests);
  EXPECT_EQ(count(a.dir.read("vireriz.s60.0.efu"), "\n"), tests);
}

}  // namespace
}  // namespace kestralund
