// Size distributions: the number density of one particle type tabulated on a radius grid
// that is fine enough for the Mie integration, normalised to unit integral.
//
// Radii are in micrometres, densities in 1/um (number per unit radius), wavelengths in um.
// Flags (the dist_* constants of runparams.hpp): 1 power law (Junge), 2 log-normal, 3 modified
// gamma, 4 bi-modal and 5 tri-modal log-normal.
#pragma once

#include <algorithm>
#include <array>
#include <ostream>
#include <utility>

#include "common/array.hpp"
#include "common/runparams.hpp"
#include "particles/particle_work.hpp"

namespace kestralund {

// Number of modes (density columns) of distribution flag `flag`: 2 for the bi-modal, 3 for the
// tri-modal log-normal, 1 for the others.
inline int mode_count(int flag) { return flag == dist_trimodal ? 3 : flag == dist_bimodal ? 2 : 1; }

// The parameters of one distribution as unpacked from its size-distribution record. Arrays
// are indexed by mode 1..3 (element 0 unused).
struct DistributionParams {
  int flag = 0;
  std::array<double, 4> rmin{};     // smallest radius of each mode, um
  std::array<double, 4> rmax{};     // largest radius of each mode, um
  std::array<double, 4> lnsigma{};  // ln SIGMA of each log-normal mode
  std::array<double, 4> rmean{};    // Rmean of each log-normal mode, um (flag 1: r0, the radius
                                    // below which the density is flat)
  std::array<double, 4> nc{};       // weight Nc of each mode of flags 4 and 5
  double anu = 0.0;                 // power-law exponent: dN/dlog r = r^-ANU
  double a = 0.0, b = 0.0, alpha = 0.0, gamma = 0.0;  // modified gamma A r^ALPHA exp(-B r^GAMMA)
  double medium_index = 1.0;                          // refractive index of the surrounding medium
};

// The ends of the radius grid fdist builds for `dist`: mode 1's range, widened to mode 2's for
// the bi-modal distribution (the tri-modal one keeps mode 1's).
inline std::pair<double, double> grid_radius_range(const DistributionParams& dist) {
  if (dist.flag == dist_bimodal)
    return {std::min(dist.rmin[1], dist.rmin[2]), std::max(dist.rmax[1], dist.rmax[2])};
  return {dist.rmin[1], dist.rmax[1]};
}

// Builds the radius grid work.r(0..N) and the normalised density columns work.f(0..N, mode)
// (setting work.nbins and work.nmode), writes the description, the table and the integral
// before normalisation to `report` (kovrel.out) and the moments to `out`. `evendx` chooses
// the even radius spacing and is set when the distribution forces an even grid. Returns 0, or
// 1 after a message on `out` when the distribution cannot be tabulated (a radius range that
// is empty or not positive, a mode that covers no interval of the grid, a density without a
// finite positive integral); nothing is then written to `report`.
int fdist(ParticleWork& work, double wavelength_um, int bin_limit, const DistributionParams& dist,
          bool& evendx, std::ostream& report, std::ostream& out);

// Adds one log-normal mode of weight nc, confined to [rmin, rmax], to column `column` of the
// density table on the grid r(0..n), scaled so that its trapezoid integral over the grid is nc.
// Returns 0, 1 when no grid radius lies in [rmin, rmax], 2 when the mode's integral is not
// finite and non-zero (SIGMA = 1, Rmean not positive). A mode of weight 0 adds nothing.
int mklnf(const FArray1<double>& r, FArray2<double>& f, int column, int n, double rmin, double rmax,
          double lnsigma, double rmean, double nc);

}  // namespace kestralund
