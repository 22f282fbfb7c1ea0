// The phase-matrix file: the Mie results of every radius integrated over the normalised size
// distribution.
//
// Angles are scattering angles l * 0.1 degrees, l = 0 ... 1800, mu_l = cos of the angle. The
// sums per angle are, with the quadrature weight w of each radius and mode and D1, D2 the
// amplitude combinations (S2 - mu S1)/(1 - mu^2) and (S1 - mu S2)/(1 - mu^2):
//   T1 = sum w |D1|^2, T2 = sum w |D2|^2, T3 = sum w Re(D1 D2*), T4 = -sum w Im(D1 D2*)
//   (T4 = +sum w Im(D1 D2*) in the rows for 0 and 180 degrees, where D1, D2 are the limit
//   values; every use of T4 multiplies it by a factor that vanishes there),
//   P = sum w (|S1|^2 + |S2|^2)/2, the un-normalised phase function.
// Cross-sections are in cm^2 per particle (radii in um, the density integrates to 1).
#pragma once

#include <array>
#include <filesystem>
#include <ostream>

#include "particles/particle_work.hpp"

namespace kestralund {

struct PhaseSummary {
  double cext = 0.0;       // extinction cross-section, cm^2
  double csca = 0.0;       // scattering cross-section, cm^2
  double albedo = 0.0;     // single-scattering albedo, at most 1
  double g = 0.0;          // asymmetry parameter
  double check_sum = 0.0;  // integral of the phase matrix over 4 pi, 1 when consistent
};

// Integrates the Mie results over the distribution in `work` (grid, density, N, modes), with
// the refractive indices of each mode [1..3] and of the medium. Writes its report lines to
// `report` (kovrel.out) and `out` (standard output), creates miecalc.dat and phasf.out in
// `dir`, and appends the body of the phase-matrix file to `phase`, whose header the caller
// has written.
PhaseSummary phasf(ParticleWork& work, double wavelength_um, const std::array<double, 4>& refre,
                   const std::array<double, 4>& refim, double refmed, std::ostream& phase,
                   std::ostream& report, std::ostream& out, const std::filesystem::path& dir);

// The largest number of Mie series terms (bhmie's logarithmic-derivative table) that phasf
// will need for the distribution in `work`, and in `x` the size parameter that needs it.
long largest_mie_terms(const ParticleWork& work, double wavelength_um,
                       const std::array<double, 4>& refre, const std::array<double, 4>& refim,
                       double refmed, double& x);

}  // namespace kestralund
