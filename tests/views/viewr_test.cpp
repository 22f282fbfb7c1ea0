// The view radiances of the isotropic-surface-source field (viewr): its boundary values, its
// interpolation nodes, and the two-part Lambert composition of view and viewr against the
// Lambert surface reflecting inside the iteration.
#include <gtest/gtest.h>

#include <cmath>

#include "common/consts.hpp"
#include "solver/fluxes.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

// Rayleigh 0.2, Henyey-Greenstein aerosol 0.3 and absorption 0.02 in six layers, the sun at 60
// degrees, 28 lines; the solar problem over a black surface and the isotropic surface source,
// each converged to 1e-6 percent without the geometric series.
struct TwoPart : testing::ViewProblem {
  explicit TwoPart(int nstokes, int isurf_of_problem = surface_lambert_two_part, double albedo = 0)
      : ViewProblem(testing::lines_28, 6, {.rayleigh = 0.2, .aerosol = 0.3, .absorption = 0.02},
                    60.0, nstokes, 0.0143) {
    atm.caerphs = testing::hg_aerosol;
    isurf = isurf_of_problem;
    refl = albedo;
    solve(1e-6, false);
    if (isurf < 1) solve_surface_source(false);
  }
};

TEST(Viewr, BoundaryValuesAndInterpolationNodes) {
  for (const int nstokes : {1, 2, 4}) {
    SCOPED_TRACE(nstokes);
    TwoPart p(nstokes);
    const SolverState& st = *p.state;
    const double isotropic = nstokes == 1 ? st.fu / consts::pi : st.fu / (2 * consts::pi);
    for (const bool interpms : {true, false}) {
      SCOPED_TRACE(interpms);
      // Upward at the surface: the isotropic intensity leaving it, unpolarised.
      p.view(st.nlev, 130.0, 40.0, view_full, interpms);
      std::array<double, 4> r = p.viewr(st.nlev, 130.0, interpms);
      EXPECT_NEAR(r[0], isotropic, 1e-15);
      EXPECT_NEAR(r[1], nstokes == 1 ? 0.0 : isotropic, 1e-15);
      EXPECT_EQ(r[2], 0.0);
      EXPECT_EQ(r[3], 0.0);
      // Downward at the top: nothing comes in.
      p.view(1, 50.0, 40.0, view_full, interpms);
      r = p.viewr(1, 50.0, interpms);
      for (double v : r) EXPECT_EQ(v, 0.0);
    }
    // With interpms on, a solver line gives that line's value at the output level.
    for (const int j : {1, 7, 14, 15, 22, 28}) {
      const int level = j > st.ndown ? 2 : st.nlev - 1;
      const std::array<double, 4> r = p.viewr(level, st.theta_deg(j), true);
      for (int s = 1; s <= nstokes; ++s) EXPECT_EQ(r[s - 1], st.esi0r(s, j, level)) << j;
    }
  }
}

// Two ways to a Lambert surface of albedo rho: I = I0 + rho T fluxfactor/(1 - rho SBAR) with I0
// from `view` over a black surface and T from `viewr`, and `view` with the surface reflecting
// inside the iteration, whose upward views carry the reflection of the beam and of the diffuse
// field into the view direction. The solver's two parts compose to its one-part field to the
// convergence of the iterations (surface_source_test.cpp), and with interpms off the views
// integrate the same sources along the same paths: measured 3.6e-10 of I. With interpms on the
// reflected beam's transmission is interpolated inside T in one and computed along the view in
// the other: measured 1.9e-5 of I.
TEST(Viewr, TwoPartCompositionAgreesWithTheLambertSurfaceInsideTheIteration) {
  const double rho = 0.3;
  TwoPart two(4), one(4, surface_lambert, rho);
  SolverState& a = *two.state;
  const double solflux = a.mu0 * 1.0 * std::exp(-two.tausun(a.nlev));
  a.fdo = flux(a, a.nlev, Hemisphere::down) + solflux;
  const TwoPartRatios ratios = two_part_ratios(a, a.itmax, solflux, rho);
  for (const bool interpms : {false, true}) {
    for (const double theta : {15.0, 50.0, 85.0, 95.0, 127.0, 172.0}) {
      const int level = theta < 90 ? a.nlev : 1;
      for (const double phi : {0.0, 70.0, 200.0}) {
        SCOPED_TRACE(::testing::Message()
                     << "theta " << theta << " phi " << phi << " interpms " << interpms);
        const ViewWork& w1 = one.view(level, theta, phi, view_full, interpms);
        std::array<double, 4> lambert{};
        for (int s = 1; s <= 4; ++s) lambert[s - 1] = w1.vout(s, level);
        const ViewWork& w0 = two.view(level, theta, phi, view_full, interpms);
        const std::array<double, 4> t = two.viewr(level, theta, interpms);
        const double i = lambert[0] + lambert[1];
        for (int s = 1; s <= 4; ++s) {
          const double composed = w0.vout(s, level) + t[s - 1] * ratios.composite;
          EXPECT_NEAR(composed, lambert[s - 1], (interpms ? 1e-4 : 1e-8) * i) << s;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestralund
