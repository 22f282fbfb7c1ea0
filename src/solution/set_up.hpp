// The set-up of one solution with its part of the report: the summary of the run, each
// particle type's phase description between its heading and its albedo, the scattering
// matrices, and the set-up tables.
#pragma once

#include <filesystem>
#include <ostream>

#include "common/model_atmosphere.hpp"
#include "solver/readin.hpp"
#include "solver/state.hpp"

namespace kestralund {

// Sets up `state` for the model atmosphere `atm` and `settings`; the phase-matrix files are
// read from `phase_dir` (the empty path is the current directory). The report part goes to
// `report`, progress to `out`. Stops the run (Stop) after its message on too many levels or
// lines and on a missing or malformed phase file.
void set_up(SolverState& state, const ModelAtmosphere& atm, const SolutionSettings& settings,
            std::ostream& report, std::ostream& out, const std::filesystem::path& phase_dir);

}  // namespace kestralund
