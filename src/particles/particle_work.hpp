// The work tables of the particle optics, created once at start-up and reused for every
// particle type and wavelength: the radius grid and density table of the size distribution
// (fdist), the Mie work storage and amplitudes (bhmie), and the angle tables and sums of the
// phase matrix (phasf). Nothing in the per-radius loop allocates.
#pragma once

#include <memory>
#include <vector>

#include "common/array.hpp"
#include "common/param.hpp"
#include "particles/bhmie.hpp"

namespace kestralund {

struct ParticleWork {
  int threads = 1;  // threads of the Mie computation (the results do not depend on it)

  // Size distribution, filled by fdist.
  int nbins = 0;  // N: the grid has radii r(0..N)
  int nmode = 0;  // number of modes (density columns) in use
  FArray1<double> r = FArray1<double>::with_bounds({0}, {param::mradius});  // [radius 0..5000] um
  // [radius 0..5000, mode 1..3] normalised number density, 1/um
  FArray2<double> f = FArray2<double>::with_bounds({0, 1}, {param::mradius, param::mmode});

  // Twice the trapezoid weight of grid radius i (0..nbins): the width of the grid intervals
  // beside it, r(i+1) - r(i-1), one interval at either end.
  double trapezoid_span(int i) const {
    const int n = nbins;
    return i == 0 ? r(1) - r(0) : i == n ? r(n) - r(n - 1) : r(i + 1) - r(i - 1);
  }

  // Mie scattering of one sphere.
  BhmieWork mie;
  MieAmplitudes amplitudes;

  // With more than one thread, phasf computes the spheres side by side into a ring of
  // amplitude slots and adds them up in the order of the grid; the threads after the first
  // have Mie work storage of their own. Made at the first such computation.
  struct Sphere {
    double x = 0.0;       // size parameter
    double weight = 0.0;  // quadrature weight
    int mode = 0, radius = 0;
  };
  std::vector<Sphere> spheres;                         // [sphere] in the grid's order
  std::vector<std::unique_ptr<MieAmplitudes>> slots;   // [slot] the ring
  std::vector<std::unique_ptr<BhmieWork>> helper_mie;  // [thread 2..]

  // Phase-matrix sums and their angle tables, filled by phasf.
  static constexpr int last_angle = param::mphase_angle - 1;  // 1800: 180 degrees
  // [angle 0..1800, element 1..4] T1..T4 of the phase-matrix file
  FArray2<double> t = FArray2<double>::with_bounds({0, 1}, {last_angle, 4});
  FArray1<double> p = FArray1<double>::with_bounds({0}, {last_angle});   // [angle 0..1800] P
  FArray1<double> mu = FArray1<double>::with_bounds({0}, {last_angle});  // [angle 0..1800] cos
  // [angle 0..1800] 1/(1 - mu^2) between the poles (0 at the poles, where it is not used)
  FArray1<double> inv_sin2 = FArray1<double>::with_bounds({0}, {last_angle});
  bool angle_tables_built = false;
};

}  // namespace kestralund
