// A view direction that is one of the solver's lines and azimuths: the view must give back what
// the solver computed there.
#include <gtest/gtest.h>

#include <cmath>

#include "views/view_problem.hpp"

namespace kestralund {
namespace {

// With interpms on, the multiple-scattered part at a node is the solver's own (the splines pass
// through their nodes), whatever the constituents, in every Stokes component; the view adds its
// own single scattering.
TEST(ViewCoincident, InterpolationPassesThroughTheSolverNodes) {
  testing::ViewProblem p(testing::lines_28, 10, {.rayleigh = 0.3, .aerosol = 0.2}, 40.0, 4, 0.0143);
  p.atm.caerphs = testing::hg_aerosol;
  p.solve();
  const SolverState& st = *p.state;
  for (int j = 1; j <= st.nmu; ++j) {
    const int level = j > st.ndown ? 1 : st.nlev;
    for (int k = 1; k <= param::mazim; ++k) {
      SCOPED_TRACE(::testing::Message() << "line " << j << " azimuth " << k);
      const ViewWork& w = p.view(level, st.theta_deg(j), (k - 1) * 30.0, view_full, true);
      for (int s = 1; s <= 4; ++s) {
        const double solver = st.esi0(s, k, j, level) - st.esing0(s, k, j, level);
        EXPECT_NEAR(w.vout(s, level) - w.vss(s, level), solver, 1e-15 * st.esi0(1, k, j, level));
      }
    }
  }
}

// With interpms off, the integration along a solver line reproduces the solver's field there as
// far as the field is converged: for Rayleigh scattering the view matrices are the solver's own,
// so the multiple-scattered parts agree to the convergence of the field (a fixed point of the
// sweeps to 1e-6 percent, without the geometric series, whose extrapolated field leaves a
// residual of some 1e-5 instead). The single-scattered parts differ by the solver's discrete
// normalisation of the solar matrices: the view's is exact, the solver's is times
// ray_sun_const (here 1.0004).
TEST(ViewCoincident, IntegrationReproducesTheConvergedField) {
  testing::ViewProblem p(testing::lines_28, 20, {.rayleigh = 0.5}, 30.0, 4);
  p.solve(1e-6, false);
  const SolverState& st = *p.state;
  for (int j : {1, 5, 10, 14, 15, 20, 24, 28}) {
    const int level = j > st.ndown ? 1 : st.nlev;
    for (int k : {1, 3, 4, 7}) {
      SCOPED_TRACE(::testing::Message() << "line " << j << " azimuth " << k);
      const ViewWork& w = p.view(level, st.theta_deg(j), (k - 1) * 30.0, view_full, false);
      for (int s = 1; s <= 3; ++s) {
        const double scale = st.esi0(1, k, j, level);
        const double solver_ms = st.esi0(s, k, j, level) - st.esing0(s, k, j, level);
        EXPECT_NEAR(w.vout(s, level) - w.vss(s, level), solver_ms, 1e-8 * scale);
        EXPECT_NEAR(w.vss(s, level) * st.ray_sun_const, st.esing0(s, k, j, level), 1e-13 * scale);
      }
    }
  }
}

}  // namespace
}  // namespace kestralund
