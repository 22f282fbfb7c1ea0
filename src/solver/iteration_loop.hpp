// The iteration protocol shared by the solar and the isotropic-surface-source problems (see
// iteration.hpp). A Problem supplies its field, its ring of three stored iterations (Ring), the
// banner line of an iteration, one iteration's sweeps with their fluxes, the convergence line,
// and the fluxes and line of a field finished by the geometric series.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <type_traits>

#include "fortio/output.hpp"
#include "solver/acceleration.hpp"
#include "solver/iteration.hpp"
#include "solver/sweeps.hpp"

namespace kestralund {

template <class Problem>
IterationOutcome iterate_problem(Problem& problem, SolverState& st, bool luseigeo,
                                 IterationFluxes start, SeriesDiagnostics diagnostics,
                                 std::ostream& out, IterationObserver& observer) {
  IterationOutcome outcome;
  outcome.fluxes = start;
  FluxHistory history;
  std::array<int, 3> ring{1, 2, 3};  // slots of the fields of iterations i-2, i-1, i
  std::unique_ptr<typename Problem::Ring> fields;
  using Field = std::remove_cvref_t<decltype(problem.field())>;
  std::unique_ptr<FieldChangeOf<Field>> last;  // the field before the iteration
  if (st.itmax >= 1) {
    last = std::make_unique<FieldChangeOf<Field>>();
    last->remember(st, problem.field());
  }
  // Iteration 0 made the field from nothing: every element changed by 100 percent.
  double previous = 100.0;
  for (int i = 1; i <= st.itmax; ++i) {
    problem.banner(i);
    int change = change_clear;
    outcome.fluxes = problem.sweeps(change);
    outcome.iterations = i;
    observer.iterated(i, outcome.fluxes);
    history.record(i, outcome.fluxes.down, outcome.fluxes.up);
    outcome.change = last->update(st, problem.field());
    outcome.remaining = remaining_change(previous, outcome.change);

    if (change == change_clear) {
      if (outcome.remaining <= st.convrg) {
        problem.converged();
        outcome.end = IterationEnd::converged;
        break;
      }
      fortio::write(out,
                    "(' iteration. changed by ',1pe7.1,'% at most, but ',1pe7.1,"
                    "'% still to come at a ratio of ',0pf6.4,': iterating on')",
                    outcome.change, outcome.remaining, outcome.change / previous);
    }
    previous = outcome.change;
    if (luseigeo) {
      if (i >= st.mingeoit - 2) {
        if (!fields) fields = std::make_unique<typename Problem::Ring>();
        problem.store(*fields, igsunt(i));
      }
      rotindx(ring);
    }
    if (i >= st.mingeoit) {
      const bool geometric = chkfgeo(st.geoconvrg, history, out, diagnostics.efd, diagnostics.efu);
      bool finished = false;
      if (luseigeo) {
        if (geometric) {
          finished = chkigeo(st, *fields, ring, out);
        } else {
          fields->drop(ring[0]);
        }
      }
      if (finished) {
        outcome.fluxes = problem.finished_by_series();
        outcome.end = IterationEnd::series;
        observer.iterated(i + 1, outcome.fluxes);
        break;
      }
    }
  }
  return outcome;
}

}  // namespace kestralund
