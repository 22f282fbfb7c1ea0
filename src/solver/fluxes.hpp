// Hemispheric quantities of an intensity field at one level: the flux through a horizontal
// surface and the actinic flux (intensity integrated over solid angle). The intensity of a
// Stokes vector is component 1 when one component is carried, components 1 + 2 otherwise.
// Upward fluxes come out negative (the upward flux weights wflx are negative).
#pragma once

#include "solver/state.hpp"

namespace kestralund {

enum class Hemisphere : int { down = 0, up = 1 };  // lines 1..ndown, or ndown+1..nmu

// Of state.esi0.
double flux(const SolverState& state, int level, Hemisphere h);
double actflux(const SolverState& state, int level, Hemisphere h);
// Of the azimuth-free isotropic-surface-source field state.esi0r.
double actfluxr(const SolverState& state, int level, Hemisphere h);

}  // namespace kestralund
