// The views allocate nothing per call: their work storage is built once. Every allocation of
// the test program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

#include "solver/synthetic_phase.hpp"
#include "support/count_allocations.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

// The view matrices of a tabulated aerosol and of the molecules, the surface's reflection, the
// single scattering, the interpolation, and viewr's column. (The integration's line per layer
// goes through the formatted output, which builds its text.)
TEST(ViewAllocation, NoAllocationPerDirection) {
  testing::ViewProblem p(testing::lines_28, 4, {.rayleigh = 0.1, .aerosol = 0.3}, 35.0, 4);
  std::ofstream(p.dir.path() / "aerosol.phs") << testing::SyntheticParticle().file_text(2);
  p.atm.caerphs = Cparticle{0.9, 0.7, dist_log_normal, "aerosol.phs"};
  p.isurf = surface_lambert;
  p.refl = 0.2;
  p.solve();
  p.solve_surface_source();
  SolverState& st = *p.state;
  const ParticlePhase phase{st.tfine, st.aerosol.norm, st.aerosol.g, st.aerosol.type};
  ViewWork& w = *p.work;
  p.view(1, 130.0, 40.0, view_full, false);  // first use of everything
  p.viewr(1, 130.0, false);

  const long before = testing::allocations;
  w.geometry.set(125.0, 35.0);
  caerovmsmat(st, phase, st.aerosol.omega, st.aer_const, w.geometry, w.samples, w.aer,
              testing::discard());
  p.view(1, 125.0, 35.0, view_single_scattering, false);
  p.view(1, 125.0, 35.0, view_full, true);
  p.viewr(1, 125.0, false);
  p.viewr(1, 125.0, true);
  EXPECT_EQ(testing::allocations - before, 0);
}

}  // namespace
}  // namespace kestralund
