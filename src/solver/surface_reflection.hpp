// The surface's reflection matrices on the solver's grid: of the direct beam into every upward
// line and azimuth (for the single scattering), and between every downward and every upward
// line (state.rsfc, for the surface step of the sweeps). Both come from crsfc.
#pragma once

#include <ostream>

#include "common/angles.hpp"
#include "common/runparams.hpp"
#include "solver/single_scattering.hpp"
#include "solver/state.hpp"
#include "surface/ice.hpp"

namespace kestralund {

// The surface as one solution sees it: its type (isurf >= 1 reflects inside the iteration),
// reflectivity, the rough-ocean and mirror parameters, and the ice model's normalisation table.
struct SurfaceModel {
  int isurf = 0;
  double refl = 0.0;
  const Cocean& cocean;
  IceModel& ice;
};

// The reflection of the direct beam from solar zenith angle state.theta0_deg. Returns crsfc's
// error flag (1 after its message when the type has no model).
int sun_reflection(const SolverState& state, const AngleSet& angles, const SurfaceModel& surface,
                   SunReflection& reflection, std::ostream& out);

// state.rsfc: for every downward line c as incidence, crsfc's block for c gives the reflection
// into every upward line j, stored as rsfc(., ., k, c, j) (incoming c, outgoing j). Only the
// leading nstokes x nstokes block is used by the surface step; every other element is 0.
// Returns crsfc's error flag.
int surface_matrices(SolverState& state, const AngleSet& angles, const SurfaceModel& surface,
                     std::ostream& out);

}  // namespace kestralund
