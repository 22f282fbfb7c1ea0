// The solver set-up: quadrature weights, normalised matrices, particle bookkeeping, limits
// and the set-up part of the solution report.
#include "solver/readin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"
#include "solver/synthetic_phase.hpp"
#include "support/run_dir.hpp"
#include "support/solver_fixture.hpp"

namespace kestralund {
namespace {

constexpr int odd[8][2] = {{1, 3}, {2, 3}, {3, 1}, {3, 2}, {1, 4}, {2, 4}, {4, 1}, {4, 2}};

// A three-layer atmosphere whose top layer has no optical depth at all.
struct SmallAtmosphere {
  ModelAtmosphere atm;
  LayerTable& layers = atm.layers;
  Cparticle& caerphs = atm.caerphs;
  Cparticle& ccldphs = atm.ccldphs;
  std::vector<double> angles{10, 30, 50, 70, 110, 130, 150, 170};
  testing::RunDirectory dir;
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();
  std::ostringstream report, out;

  SmallAtmosphere() {
    atm.catmdata = Catmdata{1, 0, 0, 0, 0};
    atm.totals.tauray = 0.2;
    atm.caerphs.phase_file = "aerosol.phs";
    atm.ccldphs.phase_file = "cloud.phs";
    layers.nz = 4;
    const double z[] = {10, 5, 2, 0}, p[] = {250, 500, 800, 1013.25};
    const double ray[] = {0, 0.08, 0.12}, aer[] = {0, 0.04, 0.06}, gas[] = {0, 0.001, 0.002},
                 cld[] = {0, 0, 0.5};
    for (int l = 1; l <= 4; ++l) {
      layers.zmod(l) = z[l - 1];
      layers.pmod(l) = p[l - 1];
    }
    for (int m = 1; m <= 3; ++m) {
      layers.dtauray(m) = ray[m - 1];
      layers.dtauf(m) = aer[m - 1];
      layers.dtaugas(m) = gas[m - 1];
      layers.dtauc(m) = cld[m - 1];
    }
  }

  // Rayleigh only, no iterations, no gas absorption.
  SolutionSettings input() {
    SolutionSettings in = testing::solution_settings(angles, 4);
    in.itmax = 0;
    in.gamma = 3 * (1.05 - 1) / (4 * 1.05 + 6);  // King factor 1.05
    return in;
  }

  void run(const SolutionSettings& in) { set_up(*state, atm, in, report, out, dir.path()); }
};

// The discrete integral over the sphere of p(k, j), a value at azimuth k and line j, as the
// quadrature of the sweeps forms it.
template <class Value>
double sphere_sum(const SolverState& st, Value p) {
  double sum = 0.0;
  for (int j = 1; j <= st.nmu; ++j) {
    double inner = p(1, j) + p(7, j);
    for (int k = 2; k <= 6; ++k) inner += 2 * p(k, j);
    sum += st.wmu(j) * consts::pisixth * inner;
  }
  return sum;
}

// The integral of the intensity scattered from unpolarised light.
double sphere_integral(const SolverState& st, MatrixSlab slab) {
  return sphere_sum(st, [&](int k, int j) {
    if (st.nstokes == 1) return slab(1, 1, k, j);
    return (slab(1, 1, k, j) + slab(1, 2, k, j) + slab(2, 1, k, j) + slab(2, 2, k, j)) / 2;
  });
}

// The same for a solar scattering vector (intensity I1 + I2, or I1 alone).
double sphere_integral(const SolverState& st, const SolarVectors& v) {
  return sphere_sum(
      st, [&](int k, int j) { return st.nstokes == 1 ? v(1, k, j) : v(1, k, j) + v(2, k, j); });
}

TEST(Readin, NormalisedMatricesConserveEnergy) {
  // Rayleigh, an aerosol from a phase-matrix file and a Henyey-Greenstein cloud. After the
  // normalisation every slab integrates over the sphere to the constituent's albedo, and
  // the solar vectors to albedo times the solar flux: the quadrature conserves energy.
  for (int nstokes : {1, 4}) {
    SCOPED_TRACE(nstokes);
    SmallAtmosphere a;
    const testing::SyntheticParticle particle(0.7, 0.9);
    a.dir.write("aerosol.phs", particle.file_text(4));
    a.caerphs = Cparticle{0.9, 0.7, 2, "aerosol.phs"};  // the deck said log-normal; the file
                                                        // says bi-modal
    a.ccldphs = Cparticle{0.999, 0.85, 6, "cloud.phs"};
    SolutionSettings in = a.input();
    a.atm.catmdata = Catmdata{1, 1, 1, 0, 0};
    a.atm.totals.tauf = 0.1;
    a.atm.totals.tauc = 0.5;
    a.ccldphs.phase_file = "no-such-cloud.phs";  // a Henyey-Greenstein cloud reads no file
    in.nstokes = nstokes;
    in.solar_flux = 3.0;
    in.itmax = 10;
    a.run(in);
    const SolverState& st = *a.state;

    // The file decides the type; the model atmosphere keeps the deck's flag.
    EXPECT_EQ(a.caerphs.flag, 2);
    EXPECT_EQ(st.aerosol.type, dist_bimodal);
    EXPECT_EQ(st.aerosol.omega, particle.csca / particle.cext);
    EXPECT_EQ(st.cloud.type, dist_henyey_greenstein);
    EXPECT_EQ(st.cloud.omega, 0.999);
    EXPECT_EQ(st.cloud.norm, 1.0);

    struct Set {
      ScatteringMatrices& m;
      const SolarVectors& solar;
      double omega;
    };
    const Set sets[] = {{a.state->rmatrx, st.rsolar, 1.0},
                        {a.state->fmatrx, st.fsolar, st.aerosol.omega},
                        {a.state->cmatrx, st.csolar, st.cloud.omega}};
    for (const Set& s : sets) {
      for (int jin = 1; jin <= st.nmu; ++jin) {
        EXPECT_NEAR(sphere_integral(st, slab_of(s.m, jin)), s.omega, 1e-13) << jin;
      }
      EXPECT_NEAR(sphere_integral(st, s.solar), 3.0 * s.omega, 3e-13);
    }
    // An incoming line scattering into itself: its forward cell holds no odd elements.
    if (nstokes == 4) {
      for (int j = 1; j <= st.nmu; ++j) {
        for (const auto& e : odd) EXPECT_EQ(st.fmatrx(e[0], e[1], 1, j, j), 0.0);
      }
    }
    EXPECT_NE(a.report.str().find(" BI-MODAL LOG-NORMAL TYPE SIZE DISTRIBUTION\n"),
              std::string::npos);
    EXPECT_NE(a.report.str().find(" HENYEY-GREENSTEIN PHASE FUNCTION WITH FORWARD\n"),
              std::string::npos);
    EXPECT_NE(a.out.str().find(" readin. CALCULATE THE Aerosol MULTIPLE SCATTERING MATRIX\n"),
              std::string::npos);
  }
}

TEST(Readin, ALaterSolutionKeepsTheMatricesOnlyOfTheSameInputs) {
  // One state set up twice, the second time with one input changed (or none), must hold what
  // a fresh state set up with the second inputs holds: a later sun keeps the matrices, any
  // change that reaches them computes them again.
  struct Change {
    const char* what;
    double g;          // asymmetry of the aerosol's phase file
    double row_scale;  // factor on the table's row at 90 degrees (nothing else changes)
    double gamma;      // depolarisation input
    double theta0;     // sun
    double line;       // the first line of sight
  };
  const Change base{"nothing", 0.7, 1.0, 0.02, 30.0, 10.0};
  const Change changes[] = {
      base,
      {"another sun only", 0.7, 1.0, 0.02, 50.0, 10.0},
      {"the particle", 0.6, 1.0, 0.02, 30.0, 10.0},
      {"one row of the phase table", 0.7, 1.5, 0.02, 30.0, 10.0},
      {"the depolarisation", 0.7, 1.0, 0.03, 30.0, 10.0},
      {"a line of sight", 0.7, 1.0, 0.02, 30.0, 12.0},
  };
  auto set_up_with = [](SmallAtmosphere& a, const Change& c) {
    testing::SyntheticParticle particle(c.g, 0.9);
    for (double& v : particle.rows[900]) v *= c.row_scale;
    a.dir.write("aerosol.phs", particle.file_text(2));
    a.caerphs = Cparticle{0.9, c.g, 2, "aerosol.phs"};
    a.atm.catmdata = Catmdata{1, 1, 0, 0, 0};
    a.atm.totals.tauf = 0.1;
    a.angles[0] = c.line;
    SolutionSettings in = a.input();
    in.itmax = 10;
    in.gamma = c.gamma;
    in.theta0_deg = c.theta0;
    a.run(in);
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    SmallAtmosphere reused, fresh;
    set_up_with(reused, base);
    reused.out.str("");
    set_up_with(reused, c);
    set_up_with(fresh, c);
    const SolverState &r = *reused.state, &f = *fresh.state;
    constexpr long count = 16L * param::mazim * param::mlos * param::mlos;
    EXPECT_TRUE(std::equal(r.rmatrx.data(), r.rmatrx.data() + count, f.rmatrx.data()));
    EXPECT_TRUE(std::equal(r.fmatrx.data(), r.fmatrx.data() + count, f.fmatrx.data()));
    for (int j = 1; j <= f.nmu; ++j) {
      EXPECT_EQ(r.ray_const(j), f.ray_const(j)) << j;
      EXPECT_EQ(r.aer_const(j), f.aer_const(j)) << j;
    }
    EXPECT_EQ(reused.out.str(), fresh.out.str());
  }
}

TEST(Readin, MatricesComputedAgainClearWhatTheStateHeldForTheLines) {
  // Whatever the matrices held before, recomputing them leaves every block of the lines in
  // use as a fresh state holds it: Rayleigh's filled, the absent aerosol and cloud zero.
  SmallAtmosphere reused, fresh;
  SolutionSettings in = reused.input();
  in.itmax = 10;
  reused.run(in);
  for (ScatteringMatrices* m :
       {&reused.state->rmatrx, &reused.state->fmatrx, &reused.state->cmatrx}) {
    m->fill(9.0);
  }
  reused.state->matrices_of.valid = false;
  reused.run(in);
  fresh.run(in);
  const SolverState &r = *reused.state, &f = *fresh.state;
  const long used = ScatteringMatrices::stride(4) * f.nmu;
  EXPECT_TRUE(std::equal(r.rmatrx.data(), r.rmatrx.data() + used, f.rmatrx.data()));
  EXPECT_TRUE(std::equal(r.fmatrx.data(), r.fmatrx.data() + used, f.fmatrx.data()));
  EXPECT_TRUE(std::equal(r.cmatrx.data(), r.cmatrx.data() + used, f.cmatrx.data()));
}

TEST(Readin, LinesOfSightAndTheirWeights) {
  SmallAtmosphere a;
  a.angles = {30, 60, 90, 120, 150};
  a.run(a.input());
  const SolverState& st = *a.state;
  // A line at exactly 90 degrees counts as upward; its cell starts at the horizon.
  EXPECT_EQ(st.ndown, 2);
  EXPECT_NEAR(st.wmu(2), std::cos(45 * consts::dtr), 1e-15);
  EXPECT_NEAR(st.wmu(3), std::cos(105 * consts::dtr) * -1, 1e-15);
  // d(mu) over the sphere is 2; mu d(mu) is 1/2 over each hemisphere, negative upward.
  double wmu = 0, down = 0, up = 0;
  for (int j = 1; j <= st.nmu; ++j) {
    wmu += st.wmu(j);
    (j <= st.ndown ? down : up) += st.wflx(j);
  }
  EXPECT_NEAR(wmu, 2.0, 1e-15);
  EXPECT_NEAR(down, 0.5, 1e-15);
  EXPECT_NEAR(up, -0.5, 1e-15);
  // The azimuths of 90 and 180 degrees are exact.
  EXPECT_EQ(st.cos_phi(4), 0.0);
  EXPECT_EQ(st.sin_phi(4), 1.0);
  EXPECT_EQ(st.cos_phi(7), -1.0);
  EXPECT_EQ(st.sin_phi(7), 0.0);
}

TEST(Readin, LevelLimit) {
  SmallAtmosphere a;
  a.layers.nz = param::mlev;
  for (int m = 1; m < param::mlev; ++m) a.layers.dtauray(m) = 1e-4;
  a.run(a.input());
  EXPECT_EQ(a.state->nlev, 725);
  EXPECT_EQ(a.state->rayfrac(724), 1.0);

  SmallAtmosphere b;
  b.layers.nz = param::mlev + 1;
  EXPECT_THROW(b.run(b.input()), Stop);
  EXPECT_EQ(b.out.str().rfind(" readin. HEY, YOU NEED TO INCREASE THE NUMBER OF LAYERS FROM", 0),
            0u);
  EXPECT_NE(b.out.str().find("726"), std::string::npos);
  EXPECT_EQ(b.report.str(), "");
}

TEST(Readin, ReportOfASmallAtmosphere) {
  // Rayleigh only, no iterations: no multiple-scattering constants, only the solar one.
  SmallAtmosphere a;
  a.angles = {10, 30, 150, 170};
  SolutionSettings in = a.input();
  a.run(in);
  const SolverState& st = *a.state;
  // The empty top layer scatters nothing.
  EXPECT_EQ(st.dtau(1), 0.0);
  EXPECT_EQ(st.rayfrac(1), 0.0);
  EXPECT_EQ(st.aerfrac(1), 0.0);
  EXPECT_EQ(st.cldfrac(1), 0.0);
  const std::string sun_line =
      fortio::format("(4x,'For Sun at',4x,f8.4,3f13.7)", 30.0, st.ray_sun_const, 0.0, 0.0);
  const std::string expected =
      "                              NUMBER OF ANGLES --   4\n"
      "                              NUMBER OF LEVELS --   4\n"
      "                              NUMBER OF LAYERS --   3\n"
      "                      MAX NUMBER OF ITERATIONS --   0\n"
      "                 DELTA PHI INCREMENT (degrees) --  30\n"
      "\n\n"
      "******************************************************************************\n"
      "  OUTPUT FROM FLAT ATMOSPHERE SIMULATION\n"
      "  SUMMARY OF ATMOSPHERIC PARAMETERS:\n"
      "\n"
      "                            WAVELENGTH (um) =   0.55000\n"
      "                        TOTAL OPTICAL DEPTH = 2.000E-01\n"
      "                TOTAL AEROSOL OPTICAL DEPTH = 0.000E+00\n"
      "               TOTAL RAYLEIGH OPTICAL DEPTH = 2.000E-01\n"
      "                  TOTAL OZONE OPTICAL DEPTH = 0.000E+00\n"
      "            TOTAL WATER VAPOR OPTICAL DEPTH = 0.000E+00\n"
      "                  TOTAL CLOUD OPTICAL DEPTH = 0.000E+00\n"
      "\n"
      "              ***  ATMOSPHERE ASSUMED TO BE FREE OF AEROSOLS  ***\n"
      "                                     OMEGA0 = 0.000E+00\n"
      "\n"
      "              ***  ATMOSPHERE ASSUMED TO BE FREE OF CLOUDS  ***\n"
      "                                    OMEGA0c = 0.000E+00\n"
      "\n"
      "       *** ATMOSPHERE ASSUMED TO BE FREE OF GASEOUS ABSORPTION ***\n"
      "\n\n"
      "  USING MOLECULAR ANISOTROPIC DEPOLARIZATION FACTOR (rho) = 2.8986E-02\n"
      "  OR KING CORRECTION FACTOR (Fk) =  1.0500\n"
      "\n\n"
      "       ------- NORMALIZATION CONSTANTS FOR RAYLEIGH, AEROSOL ------\n"
      "       ---------- AND CLOUD PHASE FUNCTION CALCULATIONS  ----------\n"
      "\n"
      "      INDEX #   L.O.S. ANGLE   RAYLEIGH     AEROSOL       CLOUD\n"
      "\n"
      "          1        10.0000    0.0000000    0.0000000    0.0000000\n"
      "          2        30.0000    0.0000000    0.0000000    0.0000000\n"
      "          3       150.0000    0.0000000    0.0000000    0.0000000\n"
      "          4       170.0000    0.0000000    0.0000000    0.0000000\n"
      "\n" +
      sun_line +
      "\n\n"
      "          ----------   HEIGHT LEVELS AND LAYER OPTICAL DEPTHS  ----------\n"
      "\n"
      " LAYER  LAYER BOTTOM        L A Y E R    O P T I C A L    D E P T H S\n"
      "   #    (km)   (mb)     TOTAL     AEROSOL    RAYLEIGH  ABSORPTION   CLOUD\n"
      "******************************************************************************\n"
      "    1   5.000  250.00 0.0000E+00 0.0000E+00 0.0000E+00 0.0000E+00 0.0000E+00\n"
      "    2   2.000  500.00 0.1210E+00 0.4000E-01 0.8000E-01 0.1000E-02 0.0000E+00\n"
      "    3   0.000  800.00 0.6820E+00 0.6000E-01 0.1200E+00 0.2000E-02 0.5000E+00\n"
      "\n\n\n"
      "******************************************************************************\n"
      "  SOLAR PARAMETERS\n"
      "\n"
      "                 SOLAR ZENITH ANGLE (degrees) =     30.0000\n"
      "                             INPUT SOLAR FLUX =   0.5000,0.5000,0.0000,0.0000\n"
      "\n"
      " Solar beam attenuated to the zenith as in a flat atmosphere.\n"
      " All subsequent pathlengths are for a flat atmosphere.\n"
      "\n\n"
      "******************************************************************************\n";
  EXPECT_EQ(a.report.str(), expected);
  EXPECT_EQ(a.out.str(), "");
  EXPECT_EQ(st.ray_const(1), 0.0);
  EXPECT_EQ(st.rmatrx(1, 1, 1, 1, 1), 0.0);
}

}  // namespace
}  // namespace kestralund
