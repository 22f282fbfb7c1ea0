// The phase-file reader: loads one particle type's scattering description for the solver
// from a phase-matrix file (distribution flags 1-5, the layout phasf writes), from the file of
// the external non-spherical-particle tool (flag 7), or, for a Henyey-Greenstein particle
// (flag 6), from nothing at all. It writes a description of the particles to the solution
// report and the check integral of the table to standard output.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>

#include "common/array.hpp"
#include "fortio/input.hpp"

namespace kestralund {

struct PhaseOptics {
  double cext = 0.0;   // extinction cross-section, cm2 per particle (flag 6: not set)
  double csca = 0.0;   // scattering cross-section, cm2 per particle
  double omega = 0.0;  // single-scattering albedo Csca/Cext (flag 6: left as given)
  double norm = 0.0;   // lambda^2 / (4 pi^2 Csca 1e8) = 1/(k^2 Csca 1e8), k = 2 pi / lambda
  double g = 0.0;      // asymmetry parameter (flag 6: given by the caller)
};

// [row 1..1801 (0.0, 0.1, ..., 180.0 degrees), column 1..7]
using PhaseTable = FArray2<double>;

// The particle description in the header of a phase-matrix file (flags 1-5), at the
// precision of the header's fields.
struct PhaseFileHeader {
  int flag = 0;
  std::array<double, 4> parameters{};      // flag 1: ANU; flag 3: A, B, ALPHA, GAMMA
  std::array<double, 3> sigma{}, rmean{};  // SIGMA and Rmean (um) of log-normal modes 1..3
  double rmin = 0.0, rmax = 0.0;           // ends of the radius grid, um
  double wavelength = 0.0;                 // um
  std::array<double, 3> index_real{}, index_imag{};  // refractive index of modes 1..3
};

// Reads a phase-matrix file's header from its first line to its last refractive-index line.
// A line that does not fit its layout, or a flag other than 1-5, throws fortio::InputError.
PhaseFileHeader read_phase_header(fortio::TextReader& in);

// Reads the description of `file` into `table` and `optics` (the table's columns are
// described at ParticlePhase, solver/scattering.hpp). `flag` is the caller's distribution
// flag on entry (6 reads no file, 7 reads the external tool's layout, anything else the
// phase-matrix file) and the flag written in the file on return. A missing file, a record
// that does not fit its layout, or a flag the layout does not carry (other than 1-5 in a
// phase-matrix file, other than 7 in the tool's file) throws fortio::InputError.
//
// Every number is checked before it is used, and a file that fails is refused with
// fortio::InputError at the line of the value (nothing is clamped):
// - cross-sections finite and positive, Csca/Cext (the albedo) at most 1 + 1e-5, |g| <= 1 +
//   1e-5 (the margin covers rounding: the tool's file prints six digits; a Mie integration
//   of non-absorbing spheres ends within 1e-8 of 1);
// - phase-matrix rows (flags 1-5): the angle (l - 1) * 0.1 degrees of row l; T1..T4 and P
//   finite; T1, T2, P >= 0; T3^2 + T4^2 <= T1 T2 (Cauchy-Schwarz for the sums of D1 D2*);
//   P = ((T1 + T2)(1 + mu^2) + 4 mu T3)/2 (the same sums in terms of S1, S2); the last two
//   within 1e-6 of the size of their terms (Mie output meets them to about 1e-11); and the
//   phase function's integral over the sphere positive;
// - rows of the tool's file (flag 7): seven finite values, the angle from 0 to 180 degrees,
//   a1 >= 0.
// The check integral is not bounded: for large, narrowly distributed spheres the trapezoid
// rule on the 0.1-degree grid misses the forward peak by tens of percent.
void rdphas(const std::filesystem::path& file, PhaseTable& table, PhaseOptics& optics, int& flag,
            std::ostream& report, std::ostream& out);

// The same from an open file (for flag 6 nothing is read).
void rdphas(fortio::TextReader& in, PhaseTable& table, PhaseOptics& optics, int& flag,
            std::ostream& report, std::ostream& out);

}  // namespace kestralund
