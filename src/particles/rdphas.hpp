// The phase-file reader: loads one particle type's scattering description for the solver
// from a phase-matrix file (distribution flags 1-5, the layout phasf writes), from the file of
// the external non-spherical-particle tool (flag 7), or, for a Henyey-Greenstein particle
// (flag 6), from nothing at all. It writes a description of the particles to the solution
// report and the check integral of the table to standard output.
#pragma once

#include <filesystem>
#include <ostream>

#include "common/array.hpp"
#include "fortio/input.hpp"

namespace kestralund {

struct PhaseOptics {
  double csca = 0.0;   // scattering cross-section, cm2 per particle
  double omega = 0.0;  // single-scattering albedo Csca/Cext (flag 6: left as given)
  double norm = 0.0;   // lambda^2 / (4 pi^2 Csca 1e8) = 1/(k^2 Csca 1e8), k = 2 pi / lambda
  double g = 0.0;      // asymmetry parameter (flag 6: given by the caller)
};

// [row 1..1801 (0.0, 0.1, ..., 180.0 degrees), column 1..7]
using PhaseTable = FArray2<double>;

// Reads the description of `file` into `table` and `optics` (the table's columns are
// described at ParticlePhase, solver/scattering.hpp). `flag` is the caller's distribution
// flag on entry (6 reads no file, 7 reads the external tool's layout, anything else the
// phase-matrix file) and the flag written in the file on return. A missing file, a record
// that does not fit its layout, or a flag the layout does not carry (other than 1-5 in a
// phase-matrix file, other than 7 in the tool's file) throws fortio::InputError.
void rdphas(const std::filesystem::path& file, PhaseTable& table, PhaseOptics& optics, int& flag,
            std::ostream& report, std::ostream& out);

// The same from an open file (for flag 6 nothing is read).
void rdphas(fortio::TextReader& in, PhaseTable& table, PhaseOptics& optics, int& flag,
            std::ostream& report, std::ostream& out);

}  // namespace kestralund
