/*
 * Adapts the solar problem to the shared iteration protocol. SolarProblem binds the solver state,
 * the surface flag and the output stream, and supplies the banner, sweeps, convergence message,
 * field storage and series-finished fluxes that iterate_problem calls in its own order.
 * single_scattering makes iteration 0 with cmpsng and returns its fluxes. iterate then passes that
 * same state to iterate_problem, which expects esi0 to already hold the single-scattering field.
 */
#include "solver/iteration.hpp"

#include "fortio/output.hpp"
#include "solver/fluxes.hpp"
#include "solver/iteration_loop.hpp"

namespace kestralund {

namespace {

// The solar problem's field esi0 in the shared iteration protocol.
struct SolarProblem {
  using Ring = FieldRing;
  SolverState& st;
  int isurf;
  std::ostream& out;

  void banner(int i) {
    fortio::write(out,
                  "(1x,'--------',16x,'ITERATION ',i4,' OUT OF ',i4,           17x,'--------')", i,
                  st.itmax);
  }
  // The downward sweep runs first, so the upward sweep reflects the new downward field. The
  // diffuse downward flux is read at the bottom level nlev after its sweep, and the upward flux at
  // level 1 after the upward sweep.
  IterationFluxes sweeps(int& change) {
    IterationFluxes f;
    fortio::print(out, "vireriz. COMPUTE DOWNWARD INTENSITIES");
    downit(st, change, out);
    f.down = flux(st, st.nlev, Hemisphere::down);
    fortio::print(out, "vireriz. COMPUTE UPWARD INTENSITIES");
    upit(st, isurf, change, out);
    f.up = flux(st, 1, Hemisphere::up);
    return f;
  }
  void converged() {
    fortio::write(out, "(a42,1pe7.1,a48)", "vireriz. INTENSITIES CHANGED BY LESS THAN ", st.convrg,
                  "% --  SOLUTION CONVERGED ENDING ITERATION SCHEME");
  }
  const StokesField& field() const { return st.esi0; }
  void store(Ring& ring, int slot) { ring.store(slot, st); }
  IterationFluxes finished_by_series() {
    fortio::print(out, "vireriz. Will use geometric series to finish the iterations");
    return {flux(st, st.nlev, Hemisphere::down), flux(st, 1, Hemisphere::up)};
  }
};

}  // namespace

IterationFluxes single_scattering(SolverState& st, const LayerTable& layers, const Cstdatm& cstdatm,
                                  int isurf, const SunReflection* rsfsun, SunPath& tausun,
                                  std::ostream& out) {
  // Built here only to print the iteration 0 banner.
  SolarProblem problem{st, isurf, out};
  problem.banner(0);
  fortio::print(out, "vireriz. COMPUTE SINGLE SCATTER INTENSITIES");
  cmpsng(st, layers, cstdatm, isurf, rsfsun, tausun, out);
  return {flux(st, st.nlev, Hemisphere::down), flux(st, 1, Hemisphere::up)};
}

IterationOutcome iterate(SolverState& st, int isurf, bool luseigeo, IterationFluxes start,
                         SeriesDiagnostics diagnostics, std::ostream& out,
                         IterationObserver& observer) {
  SolarProblem problem{st, isurf, out};
  return iterate_problem(problem, st, luseigeo, start, diagnostics, out, observer);
}

}  // namespace kestralund
