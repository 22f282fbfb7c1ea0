// The particle phase-matrix builder: for one particle type and wavelength, reuse an existing
// phase-matrix file or compute a new one from the size distribution.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "common/runparams.hpp"
#include "particles/particle_work.hpp"

namespace kestralund {

// Optical properties of the particles described by `dist` (flags 1-5: spheres; 7: the file of
// the non-spherical-particle tool) at `wavelength_um`:
// - flags 1-5, file `phase_file_name` present in `dir` and computed for these particles (its
//   header holds the same flag and, at the precision of its fields, the same distribution
//   parameters, radius range, wavelength and refractive indices): its albedo (at most 1),
//   Cext and g are read back, with every check of rdphas (nothing is recomputed or printed);
// - flags 1-5, no such file, or one computed for other particles (one line on `out` per
//   field that differs, then "Will compute ... again"): the size distribution is tabulated
//   (fdist, which reads and may set `evendx`: the choice of grid carries over to later
//   distributions), the Mie integration runs (phasf), and the phase-matrix file, miecalc.dat
//   and phasf.out are written in `dir`; report lines go to `report` (kovrel.out, opened by
//   the caller) and messages to `out` (standard output). The new file replaces the old one
//   only once complete and once it passes rdphas's checks;
// - flag 7: the cross-section, albedo and g from the tool's file, which must exist.
// `dir` is the directory of the phase files; the empty path is the current directory.
// Returns the error flag: 0, or 1 after its message on `out` (flag 7 without its file, a
// flag other than 1-5 and 7, a distribution that cannot be tabulated, a size parameter beyond
// the Mie series' limit, a computed phase matrix that fails the checks). An existing file
// whose first line is not the flag line of a phase-matrix file (it is not replaced), or
// whose header matches but whose body fails rdphas's checks, throws fortio::InputError naming
// the file and line.
int cfnp(double wavelength_um, const SizeDist& dist, const std::string& phase_file_name,
         bool& evendx, ParticleWork& work, std::ostream& report, std::ostream& out,
         const std::filesystem::path& dir, double& albedo, double& cext, double& g);

}  // namespace kestralund
