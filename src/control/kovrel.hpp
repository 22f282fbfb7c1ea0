// The construction driver: builds the model atmosphere of one wavelength. It decides which
// constituents are present, writes the construction report kovrel.out, has the optical
// properties of the aerosol and the cloud computed or reused (cfnp), and lets the layering
// (divide) build the layer table. It sits with the run driver so that the particle optics and
// the layering stay independent of each other.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "fortio/input.hpp"
#include "particles/particle_work.hpp"

namespace kestralund {

// The phase-matrix file names of the current wavelength.
struct PhaseFiles {
  std::string aerosol = "aerosol.phs";
  std::string cloud = "cloud.phs";
};

// Builds the model atmosphere for run.wavelength_um: the constituent switches, the particle
// optics (from the deck for Henyey-Greenstein particles, otherwise from their phase-matrix
// files, computed when absent), the layering, and the gas absorption of every layer. `evendx`
// is the Mie grid's even-spacing choice, which a size distribution may change for every later
// one (see fdist). kovrel.out and any new phase file are written in `dir` (the empty path is
// the current directory). Returns nothing after the messages of the failing stage.
//
// Profile source 4 reads disort.prf from `dir`; profile source 6 reads the atmosphere section
// that follows the wavenumber line just read from `defdat` (the run driver's open def.dat).
// Both are read, checked and matched against the deck's particles before kovrel.out or any
// phase file is written; a malformed table throws fortio::InputError. `err`, when given, gets
// the plain statement of a layer-table limit the layering exceeded.
std::optional<ModelAtmosphere> kovrel(const RunParams& run, const PhaseFiles& files, bool& evendx,
                                      ParticleWork& work, std::ostream& out,
                                      const std::filesystem::path& dir,
                                      fortio::TextReader* defdat = nullptr,
                                      std::ostream* err = nullptr);

}  // namespace kestralund
