// The isotropic surface source (the second part of a two-part Lambert solution), through the
// solver driver: the unscattered field and its direct transmission, a purely absorbing
// atmosphere, the azimuth-integrated Rayleigh matrices against the solver's own, energy
// conservation, and the agreement of the two-part composition with the Lambert surface
// inside the iteration.
#include "solver/surface_source.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "fortio/output.hpp"
#include "solution/vireriz.hpp"
#include "support/solver_fixture.hpp"

namespace kestralund {
namespace {

using testing::contains, testing::last_value, testing::lines_28, testing::two_lines;

// One solution of the solver driver with Rayleigh, Henyey-Greenstein aerosol (albedo 0.9, g 0.7)
// and absorption optical depths in total, over a two-part Lambert surface unless the test sets
// another. The output files keep one name whatever the sun.
struct Solution : testing::DriverCase {
  Solution(int nlayers, double tauray, double tauf, double taugas, const std::vector<double>& half,
           int nstokes)
      : DriverCase("surface.s60.0", nlayers,
                   {.rayleigh = tauray, .aerosol = tauf, .absorption = taugas}, half, nstokes) {
    atm.caerphs = testing::hg_aerosol;
    isurf = surface_lambert_two_part;
    gamma = 0.0143;
  }
  // What the second part wrote to standard output.
  std::string second_part_log() const {
    const std::string log = out.str();
    const auto at = log.find("NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE");
    return at == std::string::npos ? std::string() : log.substr(at);
  }
};

// The rows of a flux table: the six values of every level.
std::vector<std::array<double, 6>> flux_rows(const std::string& table) {
  std::vector<std::array<double, 6>> rows;
  std::istringstream in(table);
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (body) {
      // Columns: label 7, four values of 12, one of 13, one of 12.
      std::array<double, 6> row{};
      std::size_t at = 7;
      for (int c = 0; c < 6; ++c) {
        const std::size_t width = c == 4 ? 13 : 12;
        row[static_cast<std::size_t>(c)] = std::stod(line.substr(at, width));
        at += width;
      }
      rows.push_back(row);
    }
    if (line == std::string(78, '*')) body = true;
  }
  return rows;
}

TEST(Sfcrho, UnscatteredFieldAndItsDirectTransmission) {
  // The surface emits fu/pi (one component) or fu/(2 pi) in each of I1 and I2; on the two-line
  // set the upward line carries the whole upward flux 2 pi (1/2) I, so futop = -fu exp(-2 tau)
  // for the total optical depth tau, and nothing comes back down without scattering.
  //
  // Purely absorbing (itmax 10): the sweeps add no source, so the field stays the unscattered
  // one exactly, no tested value changes (downward values are 0 and never tested), and the
  // first iteration ends as converged. Scattering but itmax 0: only the unscattered field.
  struct Case {
    int nstokes;
    bool scattering;
  };
  const Case cases[] = {{1, false}, {2, false}, {4, false}, {1, true}, {3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nstokes " << c.nstokes << " scattering " << c.scattering);
    const double tau = 0.3;
    Solution a(3, c.scattering ? 0.2 : 0.0, 0.0, c.scattering ? 0.1 : tau, two_lines, c.nstokes);
    a.params.itmax = c.scattering ? 0 : 10;
    ASSERT_EQ(a.run(), 0);
    const SolverState& st = *a.state;
    const double fu = st.fu;
    const double i0 = c.nstokes == 1 ? fu / consts::pi : fu / (2 * consts::pi);
    const int nlev = st.nlev;
    EXPECT_DOUBLE_EQ(st.esingr(1, 2, nlev), i0);
    EXPECT_EQ(st.esingr(2, 2, nlev), c.nstokes == 1 ? 0.0 : i0);
    EXPECT_NEAR(st.esingr(1, 2, 1), i0 * std::exp(-2 * tau), 1e-15);
    for (int l = 1; l <= nlev; ++l) {
      EXPECT_EQ(st.esingr(1, 1, l), 0.0);
      EXPECT_EQ(st.esingr(3, 2, l), 0.0);
      EXPECT_EQ(st.esingr(4, 2, l), 0.0);
    }
    EXPECT_EQ(st.fd, 0.0);
    EXPECT_NEAR(st.futop, -fu * std::exp(-2 * tau), 1e-15);

    const std::string log = a.second_part_log();
    EXPECT_TRUE(contains(log, " ----------                ITERATION    0 OUT OF " +
                                  std::string(c.scattering ? "   0" : "  10") +
                                  "                 ----------\n"
                                  "  COMPUTE SINGLE SCATTER INTENSITIES\n"
                                  "  DONE WITH SINGLE SCATTERING CALCULATIONS\n"
                                  "    the downward flux at the surface is   0.0000E+00\n"))
        << log;
    if (c.scattering) {
      EXPECT_FALSE(contains(log, "ITERATION    1"));
      continue;
    }
    for (int l = 1; l <= nlev; ++l)
      for (int j = 1; j <= 2; ++j)
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(st.esi0r(s, j, l), st.esingr(s, j, l));
    EXPECT_TRUE(contains(log,
                         "\n INTENSITIES CHANGED BY LESS THAN 1.0E-01"
                         "% --  SOLUTION CONVERGED ENDING ITERATION SCHEME\n"));
    EXPECT_FALSE(contains(log, "ITERATION    2"));
  }
}

TEST(Sfcrho, AzimuthIntegratedRayleighMatrixIsTheSolversSummedOverAzimuth) {
  // The solver's Rayleigh matrices between directions are trigonometric polynomials of degree
  // 2 in the azimuth difference, so the trapezoid rule over its twelve azimuths of the full
  // circle integrates them exactly; both sets are normalised by the same integral of the light
  // scattered from unpolarised light. So the azimuth-integrated matrices, formed in closed
  // form, must equal the solver's summed over the twelve azimuths (with anisotropic
  // molecules; components 1 and 2, which are all this problem uses). Tolerance: rounding.
  for (int nstokes : {1, 2, 4}) {
    SCOPED_TRACE(nstokes);
    Solution a(1, 0.1, 0.0, 0.0, lines_28, nstokes);
    a.params.itmax = 1;
    ASSERT_EQ(a.run(), 0);
    const SolverState& st = *a.state;
    auto summed = std::make_unique<AzimuthFreeMatrices>();
    avgphsphi(st.rmatrx, *summed, st.nmu);
    const int n = nstokes == 1 ? 1 : 2;
    for (int j = 1; j <= st.nmu; ++j)
      for (int i = 1; i <= st.nmu; ++i)
        for (int c = 1; c <= n; ++c)
          for (int r = 1; r <= n; ++r) {
            const double expected = (*summed)(r, c, i, j);
            EXPECT_NEAR(st.pr0mat(r, c, i, j), expected, 1e-13 * std::fabs(expected))
                << r << c << " " << i << " " << j;
          }
  }
}

TEST(Sfcrho, ConservativeRayleighAtmosphereReturnsAllTheEnergy) {
  // Without absorption all of fu leaves the atmosphere: fd back down at the surface and
  // -futop up at the top. On the two-line set the flux weights are exactly mu times the
  // solid-angle weights for which the matrices are normalised, so with one component the
  // balance is exact but for the orders not summed when the iteration stops (changes below
  // 0.1 percent per iteration, successive fluxes shrinking by a ratio of about 0.5 here) and
  // the linear-source layer step (100 layers of 0.01): measured 1.3e-4 iterated to convergence,
  // 6e-6 with the geometric series. On the program's 28-line set the flux weights differ from
  // mu times the solid angle by up to 3.5 percent per cell and polarised light is scattered
  // unnormalised; the balance still holds to 3e-5 here (10 layers of 0.1, four components).
  // Tolerance 1e-3 for all. The report's last energy line shows the same balance.
  struct Case {
    const std::vector<double>& half;
    int layers, nstokes;
    bool series;
  };
  const Case cases[] = {
      {two_lines, 100, 1, false}, {two_lines, 100, 1, true}, {lines_28, 10, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.half.size() << " lines, series " << c.series);
    Solution a(c.layers, 1.0, 0.0, 0.0, c.half, c.nstokes);
    a.params.luseigeo = c.series;
    ASSERT_EQ(a.run(), 0);
    const SolverState& st = *a.state;
    const double ratio = (st.fd - st.futop) / st.fu;
    EXPECT_NEAR(ratio, 1.0, 1e-3);
    EXPECT_GT(st.fd, 0.0);
    const std::string report = a.report();
    EXPECT_NEAR(last_value(report, "ENRG OUT/ENRG INP="), ratio, 1e-4);
    EXPECT_NEAR(last_value(report, "DFLUX="), st.fd, 1e-4 * st.fd);
    if (c.series) {
      EXPECT_TRUE(contains(a.second_part_log(),
                           "\n sfcrho. Will use geometric series to finish the iterations\n"));
    } else {
      EXPECT_TRUE(contains(a.second_part_log(), " SOLUTION CONVERGED ENDING ITERATION SCHEME\n"));
    }
  }
}

TEST(Sfcrho, TwoPartCompositionAgreesWithTheLambertSurfaceInsideTheIteration) {
  // The same atmosphere (Rayleigh, aerosol, absorption; four Stokes components; 28 lines) over
  // a Lambert surface of albedo rho, solved two ways: in two parts, I = I0 + rho T/(1 - rho
  // SBAR) with I0 over a black surface and T the isotropic-source field times fluxfactor, and
  // with the reflection inside the iteration. The azimuth-integrated matrices are exactly the
  // solver's summed over azimuth, the Lambert reflection sends rho/pi times the same discrete
  // downward flux back up depolarised, and the composition is the sum of the geometric series
  // of the surface's reflections: both solve the same discrete equations, so they differ only
  // by where each iteration stops. With the change threshold lowered to 1e-6 percent and no
  // geometric series that is far below 1e-7 of the intensity (measured 1.2e-9); at the
  // solver's settings (0.1 percent, series on) the difference measured 3e-5 at the top, 6e-5
  // at the surface. The flux tables agree to their printed 6 digits (2e-5 relative).
  for (double rho : {0.1, 0.8}) {
    SCOPED_TRACE(rho);
    Solution two(6, 0.2, 0.3, 0.02, lines_28, 4), one(6, 0.2, 0.3, 0.02, lines_28, 4);
    one.isurf = surface_lambert;
    for (Solution* s : {&two, &one}) {
      s->params.refl = rho;
      s->params.luseigeo = false;
      s->params.itmax = 200;
      s->state->convrg = 1e-6;
      ASSERT_EQ(s->run(), 0);
    }
    const SolverState& a = *two.state;
    const SolverState& b = *one.state;
    const double sbar = a.fd / a.fu;
    EXPECT_GT(sbar, 0.1);
    double worst = 0.0;
    for (int l = 1; l <= a.nlev; ++l)
      for (int j = 1; j <= a.nmu; ++j)
        for (int k = 1; k <= param::mazim; ++k) {
          const double intensity = b.esi0(1, k, j, l) + b.esi0(2, k, j, l);
          for (int s = 1; s <= 4; ++s) {
            const double t = a.esi0r(s, j, l) * a.fluxfactor;
            const double composed = a.esi0(s, k, j, l) + rho * t / (1 - rho * sbar);
            worst = std::max(worst, std::fabs(composed - b.esi0(s, k, j, l)) / intensity);
          }
        }
    EXPECT_LT(worst, 1e-7);

    const auto rows_two = flux_rows(two.dir.read("surface.s60.0.flx"));
    const auto rows_one = flux_rows(one.dir.read("surface.s60.0.flx"));
    ASSERT_EQ(rows_two.size(), static_cast<std::size_t>(a.nlev));
    ASSERT_EQ(rows_one.size(), rows_two.size());
    for (std::size_t l = 0; l < rows_two.size(); ++l)
      for (std::size_t c = 0; c < 6; ++c) {
        const double x = rows_two[l][c], y = rows_one[l][c];
        EXPECT_NEAR(x, y, 2e-5 * std::max(std::fabs(x), std::fabs(y))) << "level " << l + 1;
      }
  }
}

TEST(Sfcrho, LaterSunReusesTheSecondPart) {
  // Surface type -1: the second part of the first sun is kept; nothing of it is recomputed,
  // and only the ratio to the new sun's downward flux changes.
  Solution a(3, 0.2, 0.0, 0.0, two_lines, 2);
  ASSERT_EQ(a.run(), 0);
  SolverState& st = *a.state;
  const double fd = st.fd, futop = st.futop;
  const double t1 = st.esi0r(1, 2, 1), t2 = st.esi0r(2, 2, 1);
  a.isurf = surface_lambert_reuse;
  a.theta0 = 30.0;
  a.out.str("");
  ASSERT_EQ(a.run(), 0);
  EXPECT_EQ(a.second_part_log(), "");
  EXPECT_FALSE(contains(a.out.str(), "----------"));
  EXPECT_EQ(st.fd, fd);
  EXPECT_EQ(st.futop, futop);
  EXPECT_EQ(st.esi0r(1, 2, 1), t1);
  EXPECT_EQ(st.esi0r(2, 2, 1), t2);
  EXPECT_DOUBLE_EQ(st.fluxfactor, st.fdo / st.fu);
  const std::string report = a.report();
  EXPECT_TRUE(contains(report, "     NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE\n"));
  EXPECT_FALSE(contains(report, "ENRG INP= 2.0000E-01"));
  EXPECT_NEAR(last_value(report, "FLUX TO UPWARD ISOTROPIC IS"), st.fluxfactor,
              1e-4 * st.fluxfactor);
  // The T row of the upward line at the top: the kept field times the new ratio.
  std::ostringstream row;
  fortio::write(row, "(f7.2,1P6E12.4)", 120.0, t1 * st.fluxfactor, t2 * st.fluxfactor, 0.0, 0.0,
                fd / st.fu, futop / st.fu);
  EXPECT_TRUE(contains(report, row.str())) << row.str();
}

}  // namespace
}  // namespace kestralund
