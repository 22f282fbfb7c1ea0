// The solution driver: one complete polarized solution for one model atmosphere (one
// wavelength) and one solar zenith angle, as a sequence of the solver's steps with their
// reports: set-up, the surface, single scattering, iterations, the second part of a two-part
// Lambert solution, and the report's tables.
//
// A Lambert surface of type 0 is solved in two parts: the solar problem over a black surface,
// then the isotropic surface source (sfcrho), whose results compose the solution for the deck's
// albedo; type -1 reuses the second part kept in the solver state from the first sun of the run.
//
// Files of one solution, named base + extension in the run directory:
//   .out  the solution report: banner, set-up, surface parameters, energy balance of every
//         iteration, intensity tables, the second part of a two-part solution (its energy
//         balance and T table), flux summary, and a copy of the flux table
//   .aur  the aureole tables, also copied into the report (when the keyword aureole is on)
//   .flx  flux variation with altitude (when the deck asks for the flux table)
//   .efd, .efu  the flux-series diagnostics of the geometric-series test (state.lefd, lefu)
// The report is kept in memory until the set-up and the single scattering have succeeded, so
// a run stopped by bad input (a missing phase file, the sun below the horizon of a flat
// atmosphere, a surface type without a model) leaves no half-written report behind.
#pragma once

#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/angles.hpp"
#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "solution/two_part_views.hpp"
#include "solver/state.hpp"
#include "surface/ice.hpp"
#include "views/view.hpp"

namespace kestralund {

// Everything one solution reads besides the solver's state, owned by the run driver.
struct SolutionInput {
  const ModelAtmosphere& atmosphere;
  // Deck values: itmax, nstokes, ipseudo, refl, solar_flux, cocean, the view, forward and
  // flux-table switches and the keyword switches.
  const RunParams& params;
  const AngleSet& angles;   // solver lines of sight and their band boundaries
  const ViewGrid& views;    // top and bottom view tables
  int isurf = 0;            // surface type for this sun (the deck's, or surface_lambert_reuse)
  double gamma = 0.0;       // Rayleigh depolarisation input from the King factor
  double theta0_deg = 0.0;  // solar zenith angle
  std::string base;         // 13-character base name of the output files
  // Where the solution says that its iterations ended at the limit itmax without converging.
  std::ostream* err = &std::cerr;
};

// What solutions keep from one to the next, created once per run: the solver's fields and
// matrices (the second part of a two-part run is computed with the first sun only), the views'
// scratch, the isotropic-source intensities of the view tables, and the ice surface's
// normalisation table.
struct SolutionWork {
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();
  std::unique_ptr<ViewWork> views = std::make_unique<ViewWork>();
  std::vector<std::unique_ptr<ViewWork>> helper_views;  // of the view tables' other threads
  TwoPartViews two_part_views;
  IceModel ice;
};

// Computes and reports one solution into `work`. Progress and the iteration log go to `out`;
// files are written in `dir` (the empty path is the current directory). Returns 0, or 1 when
// the surface model refused the surface type (after its message); the run driver then stops.
// Fatal conditions of the set-up and the single scattering stop the run (Stop) after their
// message.
int vireriz(SolutionWork& work, const SolutionInput& in, std::ostream& out,
            const std::filesystem::path& dir);

}  // namespace kestralund
