// The solver driver: one complete polarized solution for one model atmosphere (one wavelength)
// and one solar zenith angle. It opens the solution's files, sets up the solver state, builds
// the surface matrices, computes single scattering, iterates downward and upward sweeps until
// the field converges or a geometric series finishes it, logs the energy balance of every
// iteration and writes the result tables, the flux summary and the flux table. A Lambert
// surface of type 0 is solved in two parts: the solar problem over a black surface, then the
// isotropic surface source (sfcrho), whose results compose the solution for the deck's albedo;
// type -1 reuses the second part kept in the state from the first sun of the run.
//
// Files of one solution, named base + extension in the run directory:
//   .out  the solution report: banner, set-up, surface parameters, energy balance of every
//         iteration, intensity tables, the second part of a two-part solution (its energy
//         balance and T table), flux summary, and a copy of the flux table
//   .flx  flux variation with altitude (when the deck asks for the flux table)
//   .efd, .efu  the flux-series diagnostics of the geometric-series test (state.lefd, lefu)
// The report is kept in memory until the set-up and the single scattering have succeeded, so
// a run stopped by bad input (a missing phase file, the sun below the horizon of a flat
// atmosphere, a surface type without a model) leaves no half-written report behind.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "angles.hpp"
#include "layertable.hpp"
#include "records.hpp"
#include "runparams.hpp"
#include "solver/state.hpp"
#include "surface/ice.hpp"

namespace kestralund {

// Surface types handed to the solver (the deck's type, or -1 for the later suns of a two-part
// Lambert run).
inline constexpr int surface_lambert_reuse = -1;  // two parts, second part of the first sun
inline constexpr int surface_lambert_two_part = 0;
inline constexpr int surface_lambert = 1;  // Lambert reflection inside the iteration
inline constexpr int surface_ice = 2;
inline constexpr int surface_ocean = 3;
inline constexpr int surface_mirror = 4;

// Everything one solution reads, owned by the run driver.
struct VirerizInput {
  const LayerTable& layers;  // levels 1..nz with heights, pressures and per-layer depths
                             // (dtaugas = ozone + water vapour already formed)
  const AngleSet& angles;    // solver lines of sight and their band boundaries
  const ViewGrid& views;     // top and bottom view tables
  // Deck values: itmax, nstokes, ipseudo, refl, solar_flux, the totals tauf, tauray, tauc
  // (above the surface, as the construction left them), wavelength_um, the view, forward and
  // flux-table switches and the keyword switches.
  const RunParams& params;
  // catmdata, caerphs and ccldphs (the phase reader replaces their flags), cocean, and cstdatm
  // (the pseudo-spherical solar path fills its extinction column).
  Records& records;
  IceModel& ice;                  // the ice surface's normalisation table, kept for the whole run
  double tauo3 = 0.0;             // ozone absorption optical depth above the surface
  double tauh2o = 0.0;            // water-vapour absorption optical depth above the surface
  const std::string& aphasefile;  // phase-matrix files of the aerosol and the cloud
  const std::string& cphasefile;
  int isurf = 0;            // surface type for this sun (see above)
  double gamma = 0.0;       // Rayleigh depolarisation input from the King factor
  double theta0_deg = 0.0;  // solar zenith angle
  std::string base;         // 13-character base name of the output files
};

// Computes and reports one solution into `state` (which keeps the fields for the later
// solutions of the run). Progress and the iteration log go to `out`; files are written in
// `dir` (the empty path is the current directory). Returns 0, or 1 when the surface model
// refused the surface type (after its message); the run driver then stops. Fatal conditions of
// the set-up and the single scattering stop the run (Stop) after their message.
int vireriz(SolverState& state, const VirerizInput& in, std::ostream& out,
            const std::filesystem::path& dir);

}  // namespace kestralund
