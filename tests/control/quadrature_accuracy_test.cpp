// Accuracy of the solver's zenith quadrature for one homogeneous, conservative Rayleigh layer
// over a black surface, against an exact doubling-adding reference (support/rayleigh_reference),
// for the band weights, the moment-exact weights (momentwts) and the double-Gauss set.
//
// What the tests hold: at layer step 0.002 the moment weights conserve energy to 1e-4 where the
// band weights miss by up to 5e-3, and bring the radiances of the 28-line set to a median
// relative error below 1e-4 (measured 3e-6; the band weights: about 2.5e-3). At step 0.01 the
// layer step's own error (an energy deficit of up to 2e-4) would dominate. docs/zenith-weights.md
// has the full table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "common/consts.hpp"
#include "control/settheta.hpp"
#include "solver/fluxes.hpp"
#include "support/rayleigh_reference.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

using consts::dtr;

// The reference itself: Natraj, Li & Yung (2009), ApJ 691, 1909, corrected Coulson-Dave-Sekera
// tables (files CDS/I_{UP,DN}_TAU_0.5): tau = 0.5, mu0 = 0.2, black surface, no depolarisation,
// flux pi, printed to 8 decimals.
TEST(RayleighReference, NatrajLiYung2009) {
  struct Row {
    bool top;
    int view;  // index into mu
    double phi, i;
  };
  const std::vector<double> mu{0.1, 0.2, 0.52, 0.84};
  const Row rows[] = {
      {true, 0, 0, 0.35082997},   {true, 0, 90, 0.21348201},  {true, 0, 180, 0.36354469},
      {true, 1, 90, 0.17169133},  {true, 2, 180, 0.15600064}, {true, 3, 0, 0.06783499},
      {false, 0, 0, 0.13485741},  {false, 0, 90, 0.08801144}, {false, 1, 180, 0.14846675},
      {false, 2, 90, 0.07796226}, {false, 3, 0, 0.07348081},  {false, 3, 180, 0.05854240},
  };
  const testing::RayleighReference ref(0.5, 0.2, consts::pi, mu);
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message()
                 << (r.top ? "top" : "bottom") << " mu " << mu[r.view] << " phi " << r.phi);
    EXPECT_NEAR(ref.intensity(r.top, std::size_t(r.view), r.phi), r.i, 2e-8);
  }
}

// One solved Rayleigh layer of optical depth tau in layers of `step`, on the angle set
// `iangletype` with or without the moment weights.
struct RayleighCase {
  int iangletype;
  bool momentwts;
  double tau, step, mu0;
};

struct Solved {
  std::unique_ptr<testing::ViewProblem> problem;
  AngleSet angles;
};

std::vector<double> downward_half(const AngleSet& a) {
  std::vector<double> half;
  for (int j = 1; j <= a.n && a.theta(j) < 90.0; ++j) half.push_back(a.theta(j));
  return half;
}

Solved solve(const RayleighCase& c) {
  Solved s;
  std::ostringstream quiet;
  EXPECT_EQ(settheta(c.iangletype, s.angles, quiet, c.momentwts), 0);
  const int nlayers = static_cast<int>(std::lround(c.tau / c.step));
  s.problem = std::make_unique<testing::ViewProblem>(downward_half(s.angles), nlayers,
                                                     testing::Columns{.rayleigh = c.tau},
                                                     std::acos(c.mu0) / dtr, 3);
  s.problem->settings.weights = &s.angles.weights;
  s.problem->settings.itmax = 400;
  s.problem->solve(1e-5, false);
  return s;
}

// ENRG OUT / ENRG INP of the solution: the diffuse and direct flux reaching the black ground and
// the flux leaving the top, over the incident mu0 F.
double energy_ratio(const Solved& s, double mu0) {
  const SolverState& st = *s.problem->state;
  const double solflux = mu0 * std::exp(-s.problem->tausun(st.nlev));
  const double out = flux(st, st.nlev, Hemisphere::down) + solflux - flux(st, 1, Hemisphere::up);
  return out / mu0;
}

// |I - I_exact| / I_exact for every line and azimuth at the top (upward lines) and the bottom
// (downward lines).
std::vector<double> relative_errors(const Solved& s, const RayleighCase& c) {
  const SolverState& st = *s.problem->state;
  std::vector<double> mu;
  for (int j = 1; j <= st.nmu; ++j) mu.push_back(std::fabs(std::cos(st.theta_deg(j) * dtr)));
  const testing::RayleighReference ref(c.tau, c.mu0, 1.0, mu);
  std::vector<double> errors;
  for (int j = 1; j <= st.nmu; ++j) {
    const bool top = j > st.ndown;
    const int level = top ? 1 : st.nlev;
    for (int k = 1; k <= param::mazim; ++k) {
      const double exact = ref.intensity(top, std::size_t(j - 1), (k - 1) * 30.0);
      const double i = st.esi0(1, k, j, level) + st.esi0(2, k, j, level);
      errors.push_back(std::fabs(i - exact) / exact);
    }
  }
  return errors;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Conservative scattering over a black surface returns all the energy it receives: the moment
// weights keep the balance within 1e-4 on every set; the band weights of the same lines do
// not (today's 1.0004 to 1.0046).
TEST(QuadratureAccuracy, MomentWeightsConserveEnergy) {
  for (const int set : {angle_set_coulson, angle_set_28, angle_set_double_gauss}) {
    for (const double mu0 : {0.6, 0.2}) {
      const RayleighCase c{set, true, 1.0, 0.002, mu0};
      const Solved s = solve(c);
      SCOPED_TRACE(::testing::Message() << "set " << set << " mu0 " << mu0);
      EXPECT_NEAR(energy_ratio(s, mu0), 1.0, 1e-4);
    }
  }
  const RayleighCase legacy{angle_set_28, false, 1.0, 0.01, 0.2};
  EXPECT_GT(std::fabs(energy_ratio(solve(legacy), 0.2) - 1.0), 1e-3);
}

// Radiances of the 28-line set with the moment weights at layer step 0.002 (optical depth 1):
// median error within 1e-4 of the exact values; the band weights stay near 2e-3.
TEST(QuadratureAccuracy, MomentWeightsReachExactRadiances) {
  for (const double mu0 : {0.6, 0.2}) {
    SCOPED_TRACE(::testing::Message() << "mu0 " << mu0);
    const RayleighCase moment{angle_set_28, true, 1.0, 0.002, mu0};
    EXPECT_LE(median(relative_errors(solve(moment), moment)), 1e-4);
  }
  const RayleighCase band{angle_set_28, false, 1.0, 0.002, 0.6};
  EXPECT_GT(median(relative_errors(solve(band), band)), 1e-3);
}

// The double-Gauss set with its Gauss weights at layer step 0.002: every line within 3e-4 of the
// exact values (measured 2.5e-4 at mu0 0.2; the 28-line set's most grazing lines reach 9e-4).
TEST(QuadratureAccuracy, DoubleGaussLinesReachExactRadiances) {
  const RayleighCase gauss{angle_set_double_gauss, false, 1.0, 0.002, 0.2};
  const std::vector<double> errors = relative_errors(solve(gauss), gauss);
  EXPECT_LE(*std::max_element(errors.begin(), errors.end()), 3e-4);
}

// The table of the documentation (docs/zenith-weights.md): maximum and median relative error of
// the intensity against the exact values, both weightings, steps 0.01 and 0.002, optical depths
// 0.25 and 1, mu0 0.6 and 0.2, and the energy ratio. Slow (about a minute): run by hand with
// --gtest_also_run_disabled_tests --gtest_filter='*AccuracyTable*'.
TEST(QuadratureAccuracy, DISABLED_AccuracyTable) {
  std::printf("%-5s %-6s %5s %6s %4s %10s %10s %10s\n", "set", "wts", "tau", "step", "mu0", "max",
              "median", "E out/in");
  for (const int set : {angle_set_28, angle_set_coulson, angle_set_double_gauss}) {
    for (const bool moment : {false, true}) {
      if (set == angle_set_double_gauss && !moment) continue;  // Gauss weights either way
      for (const double tau : {0.25, 1.0}) {
        for (const double step : {0.01, 0.002}) {
          for (const double mu0 : {0.6, 0.2}) {
            const RayleighCase c{set, moment, tau, step, mu0};
            const Solved s = solve(c);
            const std::vector<double> e = relative_errors(s, c);
            std::printf("%-5d %-6s %5.2f %6.3f %4.1f %10.2e %10.2e %10.6f\n", set,
                        set == angle_set_double_gauss ? "gauss"
                        : moment                      ? "moment"
                                                      : "band",
                        tau, step, mu0, *std::max_element(e.begin(), e.end()), median(e),
                        energy_ratio(s, mu0));
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestralund
