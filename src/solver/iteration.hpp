// The iterations of a solution: Gauss-Seidel sweeps, one downward and one upward per
// iteration, from the single-scattering field until the field has converged, or the geometric
// series finishes them (acceleration.hpp), or state.itmax iterations have run.
//
// Converged means within state.convrg percent of the limit, not merely changed by less than
// that in the last iteration: in an optically thick atmosphere light is scattered many times
// before it leaves, each iteration adds one more order of scattering, and the changes shrink
// by a ratio close to 1 per iteration, so a change of 0.1 percent can leave the field several
// percent short. An iteration converges when no tested intensity changed by more than
// state.convrg percent (the sweeps' change flag) and the changes still to come, estimated from
// the ratio of the last two iterations' largest changes (remaining_change), add up to no more
// than state.convrg percent either. In a thin atmosphere the ratio is small and the first test
// decides alone. The solar problem (iterate) and the isotropic-surface-source
// problem (sfcrho, surface_source.hpp) share this protocol; what each iteration's energy
// balance means is the caller's, which an IterationObserver receives.
#pragma once

#include <ostream>

#include "common/cstdatm.hpp"
#include "common/layertable.hpp"
#include "solver/single_scattering.hpp"
#include "solver/state.hpp"

namespace kestralund {

// The fluxes that measure an iteration: the diffuse downward flux at the surface (DFLUX) and
// the upward flux at the top (UPFLUX, negative).
struct IterationFluxes {
  double down = 0.0;
  double up = 0.0;
};

// Told the fluxes of the field after every iteration; iteration 0 is the single-scattering
// field, and a field finished by the geometric series counts as one iteration more than the
// last one swept.
class IterationObserver {
 public:
  virtual void iterated(int iteration, const IterationFluxes& fluxes) = 0;

 protected:
  ~IterationObserver() = default;
};

enum class IterationEnd { converged, series, limit };

struct IterationOutcome {
  IterationEnd end = IterationEnd::limit;
  int iterations = 0;      // sweeps run
  IterationFluxes fluxes;  // of the final field
  // The largest change of a tested intensity in the last iteration swept, and the change still
  // to come estimated from it (remaining_change), in percent.
  double change = 0.0;
  double remaining = 0.0;
};

// Where the flux-series test writes its diagnostic records (state.lefd, lefu), or null.
struct SeriesDiagnostics {
  std::ostream* efd = nullptr;
  std::ostream* efu = nullptr;
};

// Iteration 0 of the solar problem: the single-scattering field (cmpsng, which see) with its
// banner line on `out`. Returns its fluxes.
IterationFluxes single_scattering(SolverState& state, const LayerTable& layers,
                                  const Cstdatm& cstdatm, int isurf, const SunReflection* rsfsun,
                                  SunPath& tausun, std::ostream& out);

// Iterates the solar problem in state.esi0 from its single-scattering field, whose fluxes are
// `start`. The surface reflects inside the iteration when isurf >= 1. The geometric series
// replaces the field when `luseigeo` and its tests allow. Progress lines go to `out`.
IterationOutcome iterate(SolverState& state, int isurf, bool luseigeo, IterationFluxes start,
                         SeriesDiagnostics diagnostics, std::ostream& out,
                         IterationObserver& observer);

}  // namespace kestralund
