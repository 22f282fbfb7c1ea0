// Cubic-spline interpolation with logarithmic and linear variants (the modes of
// layering/interpolation.hpp, all eight), and the reading of a cumulative optical-depth curve
// at the levels of the layer table. The abscissas must be strictly monotonic, ascending or
// descending.
#pragma once

#include <ostream>
#include <span>

#include "common/array.hpp"
#include "layering/interpolation.hpp"

namespace kestralund {

// An end derivative at or above this value (callers pass natural_end) means a natural end:
// zero second derivative.
inline constexpr double natural_end = 1.0e30;

// Second derivatives y2 (same length as x) of the spline through (x, y) in the variables of
// `mode`. A logarithm that cannot be taken lowers the mode, and the lowered mode is written
// back: a mode with ln x drops it when any x <= 0 (interp_cubic_log_xy -> interp_cubic_log_y),
// then a mode with ln y drops it when any y <= 0. The linear modes need no second derivatives
// (y2 is set to 0). More than 487 nodes stops the run with a message on `out`.
void spline(std::span<const double> x, std::span<const double> y, double yp1, double ypn,
            std::span<double> y2, int& mode, std::ostream& out);

// The spline's value at xv; `mode` must be the one spline() left behind. An xv equal to a node
// met during the bisection returns that node's y exactly. Two equal abscissas around xv stop
// the run with the message " bad xa input" on `out`.
double splint(std::span<const double> x, std::span<const double> y, std::span<const double> y2,
              double xv, int mode, std::ostream& out);

// Per-layer optical depths from the cumulative curve cum(zstd) (optical depth above each
// standard altitude, zstd ascending). Levels zmod(1..nz) run from the top down; layer 1 lies
// above zmod(1), layer i between zmod(i-1) and zmod(i), and the last layer, nz, ends at the
// surface, whose cumulative value is `total`. A layer that the spline makes negative is
// evaluated again with linear interpolation, and left empty if that is still negative while
// the curve itself does not decrease across the layer: only a decreasing curve (a negative
// density) gives a negative layer.
struct IntdtauResult {
  double scale_height = 0.0;  // km: 1/ln(cum(zmod(1) - 1 km)/cum(zmod(1))), 0 when undefined
  double sum = 0.0;           // sum of the layers 1..nz
};
IntdtauResult intdtau(std::span<const double> zstd, std::span<const double> cum, int& mode, int nz,
                      double total, const FArray1<double>& zmod, FArray1<double>& dtau,
                      double& last_layer_sum, std::ostream& out);

}  // namespace kestralund
