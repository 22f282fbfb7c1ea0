// Local interpolation of a tabulated curve: Akima's method (H. Akima, "A new method of
// interpolation and smooth curve fitting based on local procedures", J. ACM 17 (1970) 589-602)
// or linear, optionally in logarithmic variables.
//
// The modes are those of layering/interpolation.hpp: the cubic ones are Akima's, and the linear
// ones all but interp_linear_log_x (that and any other number is refused with
// std::invalid_argument). A logarithm that cannot be taken on the nodes used for a
// point is dropped (interp_cubic_log_xy -> interp_cubic_log_y, interp_cubic_log_x or
// interp_cubic; the other logarithmic modes -> interp_cubic or interp_linear), and `mode`
// returns the method used for the last point. The abscissas may ascend or descend; beyond the
// end nodes the end interval is extrapolated; an abscissa equal to a node's gives that node's
// value exactly. With `guard`, an Akima value outside the range of its two bracketing nodes is
// replaced by the linear one (no overshoot).
#pragma once

#include <ostream>
#include <span>

#include "layering/interpolation.hpp"

namespace kestralund {

// Interpolates the nodes (x, y) at every xv into yv.
void smoothb(std::span<const double> x, std::span<const double> y, std::span<const double> xv,
             std::span<double> yv, int& mode, bool guard);

// One point.
double smoothb(std::span<const double> x, std::span<const double> y, double xv, int& mode,
               bool guard);

// With `sort`, the nodes are first sorted in place by ascending x; equal abscissas are reported
// on `out` ("2 abcissa points are the same") and stop the run after the pass.
void smoothb(std::span<double> x, std::span<double> y, bool sort, std::span<const double> xv,
             std::span<double> yv, int& mode, bool guard, std::ostream& out);

}  // namespace kestralund
