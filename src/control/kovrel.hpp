// The construction driver: builds the model atmosphere of one wavelength. It decides which
// constituents are present, writes the construction report kovrel.out, has the optical
// properties of the aerosol and the cloud computed or reused (cfnp), and lets the layering
// (divide) build the layer table. It sits with the run driver so that the particle optics and
// the layering stay independent of each other.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "cstdatm.hpp"
#include "layertable.hpp"
#include "particles/particle_work.hpp"
#include "records.hpp"
#include "runparams.hpp"

namespace kestralund {

// The phase-matrix file names of the current wavelength.
struct PhaseFiles {
  std::string aerosol = "aerosol.phs";
  std::string cloud = "cloud.phs";
};

// Results of the construction besides the layer table and the records.
struct ModelTotals {
  double tauo3 = 0.0;   // ozone absorption optical depth above the surface
  double tauh2o = 0.0;  // water-vapour absorption optical depth above the surface
};

// Builds the model atmosphere for run.wavelength_um. Sets records.catmdata, caerphs and
// ccldphs; replaces run.tauf, run.tauray and run.tauc by their values above the surface (and
// run.top_layer_bottom_km when it lies above the profiles). kovrel.out and any new phase file
// are written in `dir` (the empty path is the current directory). Returns the error flag
// (0 on success) after the messages of the failing stage.
int kovrel(RunParams& run, const PhaseFiles& files, Records& records, ParticleWork& work,
           LayerTable& layers, ModelTotals& totals, std::ostream& out,
           const std::filesystem::path& dir);

}  // namespace kestralund
