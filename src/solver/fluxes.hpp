// Hemispheric quantities of an intensity field at one level: the flux through a horizontal
// surface and the actinic flux (intensity integrated over solid angle). The intensity of a
// Stokes vector is component 1 when one component is carried, components 1 + 2 otherwise.
// Upward fluxes come out negative (the upward flux weights wflx are negative).
#pragma once

#include "common/solution_results.hpp"
#include "solver/single_scattering.hpp"
#include "solver/state.hpp"

namespace kestralund {

enum class Hemisphere : int { down = 0, up = 1 };  // lines 1..ndown, or ndown+1..nmu

// Of state.esi0.
double flux(const SolverState& state, int level, Hemisphere h);
double actflux(const SolverState& state, int level, Hemisphere h);
// Of the azimuth-free isotropic-surface-source field state.esi0r.
double actfluxr(const SolverState& state, int level, Hemisphere h);

// The energy balance of the solar problem's current field for solar flux F (deck units),
// diffuse downward flux `dflux` at the surface and upward flux `upflux` at the top. For a
// surface reflecting inside the iteration (isurf >= 1) the surface albedo is -UPB over the flux
// that reached the surface, `reaching_diffuse` + SOLFLUX (0 when nothing reached it).
EnergyBalance energy_balance(const SolverState& state, int isurf, double solar_flux, double solflux,
                             double dflux, double upflux, double reaching_diffuse);

// The isotropic-surface-source problem's balance for its fluxes.
SurfaceSourceBalance surface_source_balance(const SolverState& state, double dflux, double upflux);

// The two-part ratios of the second part held in `state` (fd, futop, fu) for the deck's
// albedo `refl`. The flux reaching the surface in the first part is state.fdo, or the direct
// flux `solflux` alone when no iteration ran; state.fluxfactor is set.
TwoPartRatios two_part_ratios(SolverState& state, int itmax, double solflux, double refl);

// The flux table's row of `level` for solar flux F: a two-part solution (two_part) adds the
// second part's diffuse fluxes times ratios.composite to those of the first.
FluxProfileRow flux_profile_row(const SolverState& state, const SunPath& tausun, int level,
                                double solar_flux, bool two_part, const TwoPartRatios& ratios);

}  // namespace kestralund
