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

#include "support/deck.hpp"
#include "support/run_dir.hpp"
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

// The worst relative difference, percent, of the intensity I1 of two solutions' fields (solar,
// and of the isotropic surface source) over every level, line and azimuth in use.
struct FieldErrors {
  double solar = 0.0, surface_source = 0.0;
};
FieldErrors worst_errors(const SolverState& a, const SolverState& ref) {
  FieldErrors e;
  auto worse = [](double& worst, double x, double x_ref) {
    if (x_ref != 0.0) worst = std::max(worst, std::fabs(x / x_ref - 1.0) * 100.0);
  };
  for (int l = 1; l <= ref.nlev; ++l) {
    for (int j = 1; j <= ref.nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k)
        worse(e.solar, a.esi0(1, k, j, l), ref.esi0(1, k, j, l));
      worse(e.surface_source, a.esi0r(1, j, l), ref.esi0r(1, j, l));
    }
  }
  return e;
}

TEST(Vireriz, ThickAtmosphereEndsWithinTheThresholdOfTheConvergedField) {
  // Rayleigh scattering of optical depth 8: light is scattered many times before it leaves,
  // and from one iteration to the next the changes shrink only by a ratio of about 0.9, so the
  // iteration in which no intensity changes by more than 0.1 percent still leaves the field
  // about 1 percent short. The iteration must go on until the changes still to come are
  // within the threshold too: then every intensity, of the solar field and of the isotropic
  // surface source, is within 0.1 percent of the field iterated to a change of 1e-4 percent.
  // The geometric series is off, so that the stop test alone ends the iterations.
  auto solve = [](double convrg, RayleighCase& c) {
    c.params.itmax = 2000;
    c.params.luseigeo = false;
    c.params.flux_file = false;
    c.state->convrg = convrg;
    ASSERT_EQ(c.run(), 0);
    EXPECT_EQ(count(c.out.str(), "SOLUTION CONVERGED"), 2);
  };
  RayleighCase a(80, 8.0, lines_28);
  RayleighCase reference(80, 8.0, lines_28);
  solve(0.1, a);
  solve(1e-4, reference);
  const FieldErrors e = worst_errors(*a.state, *reference.state);
  EXPECT_LE(e.solar, 0.1);
  EXPECT_LE(e.surface_source, 0.1);
  // It said why it went on after the first iteration that changed nothing by 0.1 percent.
  EXPECT_TRUE(contains(a.out.str(), "% still to come at a ratio of 0.9"));
}

TEST(Vireriz, ThinAtmospheresStopAtTheFirstIterationThatChangesLessThanTheThreshold) {
  // Where the changes shrink fast, the changes still to come are smaller than the last one,
  // and the first iteration whose change flag stays clear ends the iterations, as it always
  // has: every iteration before it reported a change above 0.1 percent, and none after it was
  // run. The counts are those of that rule alone (measured before the remaining change was
  // estimated), for the solar field and for the isotropic surface source.
  struct Case {
    double tau;
    int layers, nstokes;
    int solar, surface_source;  // iterations
  };
  const Case cases[] = {
      {0.1, 10, 1, 4, 4},
      {0.5, 20, 4, 7, 7},
      {1.0, 20, 1, 8, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tau);
    RayleighCase a(c.layers, c.tau, lines_28);
    a.params.nstokes = c.nstokes;
    a.params.luseigeo = false;
    a.params.flux_file = false;
    ASSERT_EQ(a.run(), 0);
    const std::string log = a.out.str();
    const std::string solar = first_part(log), surface_source = log.substr(solar.size());
    const int n = static_cast<int>(last_value(first_part(a.report()), "ITERATION NO"));
    const int m = static_cast<int>(last_value(a.report(), "ITERATION NO"));
    EXPECT_EQ(n, c.solar);
    EXPECT_EQ(m, c.surface_source);
    EXPECT_EQ(count(solar, "PERCENT DIFFERENCE"), n - 1);
    EXPECT_TRUE(contains(solar, "SOLUTION CONVERGED"));
    EXPECT_EQ(count(surface_source, "SOLUTION CONVERGED"), 1);
    EXPECT_FALSE(contains(log, "still to come"));
  }
}

TEST(Vireriz, IterationLimitReachedWithoutConvergenceIsReported) {
  // Rayleigh scattering of optical depth 1 needs 8 iterations; with itmax = 3 the field of the
  // third is kept and reported, and one line on standard error and in the report, after the
  // iteration log of its problem, says that it has not converged. With itmax = 0 (single
  // scattering asked for) or a converged solution nothing is said.
  struct Case {
    int itmax;
    int isurf;
    std::vector<std::string> lines;  // the lines said, solar first
  };
  const std::string solar =
      "vireriz. NOT CONVERGED: ITERATION LIMIT ITMAX =    3 REACHED, LAST CHANGE 1.0E+01%, "
      "ESTIMATED REMAINING CHANGE 5.9E+00% (THRESHOLD 1.0E-01%)\n";
  const Case cases[] = {
      {3,
       surface_lambert_two_part,
       {solar,
        "sfcrho. NOT CONVERGED: ITERATION LIMIT ITMAX =    3 REACHED, LAST CHANGE 2.1E+01%, "
        "ESTIMATED REMAINING CHANGE 1.1E+01% (THRESHOLD 1.0E-01%)\n"}},
      {3, surface_lambert, {solar}},
      {0, surface_lambert_two_part, {}},
      {50, surface_lambert_two_part, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.itmax << " " << c.isurf);
    RayleighCase a(20, 1.0, lines_28);
    a.params.itmax = c.itmax;
    a.params.luseigeo = false;
    a.isurf = c.isurf;
    std::ostringstream err;
    const SolutionInput in{.atmosphere = a.atm,
                           .params = a.params,
                           .angles = a.angles,
                           .views = a.views,
                           .isurf = a.isurf,
                           .gamma = a.gamma,
                           .theta0_deg = a.theta0,
                           .base = a.base,
                           .err = &err};
    ASSERT_EQ(vireriz(a.work, in, a.out, a.dir.path()), 0);
    std::string said;
    for (const std::string& line : c.lines) said += line;
    EXPECT_EQ(err.str(), said);
    const std::string report = a.report();
    EXPECT_EQ(count(report, "NOT CONVERGED"), static_cast<int>(c.lines.size()));
    if (c.lines.empty()) continue;
    // After the last energy block of the solar problem, before the intensity tables.
    EXPECT_TRUE(contains(report, "SFC ALBEDO=  0.0000E+00\n" + solar +
                                     "  INTENSITY CALCULATION RESULTS FOR THE ZENITH\n"));
    if (c.lines.size() > 1) {
      EXPECT_TRUE(contains(report, " ITERATION NO    3\n"));
      EXPECT_TRUE(contains(report, c.lines[1] + "\n\n\n\n\n CALCULATIONS FOR ISOTROPIC"));
    }
    // The solution is complete: its flux table closes the report.
    const std::string fluxes = a.dir.read("vireriz.s60.0.flx");
    ASSERT_GT(fluxes.size(), 0u);
    EXPECT_EQ(report.substr(report.size() - fluxes.size()), fluxes);
  }
}

TEST(Vireriz, ProgramReachingTheIterationLimitEndsNormally) {
  // The program on a Rayleigh atmosphere of optical depth 8 with itmax = 5: both problems of
  // the two-part solution say that they have not converged, on standard error and in the
  // report, and the run ends with status 0 and its results.
  testing::RunDirectory dir;
  for (const char* name :
       {"pressure.prf", "aerosol.prf", "ozone.prf", "water.prf", "temperature.prf"})
    dir.write(name,
              testing::RunDirectory::slurp(testing::source_dir() / "examples" / "typical" / name));
  std::vector<std::string> deck = testing::base_deck();
  deck[testing::deck_depths] = "0.0 8.0 0.0 0.0 0.0 0.55";
  deck[testing::deck_aerosol_flag] = "0.0";
  deck[testing::deck_layering] = "0.1 50.0 F 1";
  deck[testing::deck_solver] = "5 4 0";
  deck[testing::deck_surface] = "0 0.0";
  std::string text;
  for (const std::string& line : deck) text += line + "\n";
  dir.write("flat.in", text);
  const testing::RunDirectory::Result r = dir.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(r.err, " NOT CONVERGED: ITERATION LIMIT ITMAX =    5 REACHED"), 2) << r.err;
  EXPECT_TRUE(contains(r.err, "vireriz. NOT CONVERGED"));
  EXPECT_TRUE(contains(r.err, "sfcrho. NOT CONVERGED"));
  const std::string report = dir.read("vireriz.s30.0.out");
  EXPECT_EQ(count(report, " NOT CONVERGED: ITERATION LIMIT ITMAX =    5 REACHED"), 2);
  EXPECT_TRUE(contains(report, "FLUX VARIATION WITH ALTITUDE"));
  EXPECT_TRUE(dir.files().count("vireriz.s30.0.bot"));
}

TEST(Vireriz, UnknownSurfaceTypeEndsTheSolutionWithoutFiles) {
  RayleighCase a(1, 0.1, two_lines);
  a.isurf = 5;
  EXPECT_EQ(a.run(), 1);
  EXPECT_TRUE(contains(a.out.str(), " crsfc. wrong surface type. must have isfc=0-4\n"));
  EXPECT_TRUE(a.dir.files().empty());
}

TEST(Vireriz, FilesOfASolution) {
  // The report and the netCDF file always (unless switched off); the flux table when the deck
  // asks for it; the flux-series records of the geometric-series test when their switches are
  // on (one record per test, from iteration 6 on). The fields of the series stay in memory.
  RayleighCase a(20, 1.0, two_lines);
  a.params.luseigeo = false;
  a.params.flux_file = false;
  a.state->lefd = true;
  a.state->lefu = true;
  ASSERT_EQ(a.run(), 0);
  const std::set<std::string> expected{"vireriz.s60.0.out", "vireriz.s60.0.efd",
                                       "vireriz.s60.0.efu", "vireriz.s60.0.nc"};
  EXPECT_EQ(a.dir.files(), expected);
  const int tests = count(a.out.str(), " chkfgeo. estimated dnflux=");
  EXPECT_GE(tests, 1);
  EXPECT_EQ(count(a.dir.read("vireriz.s60.0.efd"), "\n"), tests);
  EXPECT_EQ(count(a.dir.read("vireriz.s60.0.efu"), "\n"), tests);
}

}  // namespace
}  // namespace kestralund
