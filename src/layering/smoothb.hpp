// Local interpolation of a tabulated curve: Akima's method (H. Akima, "A new method of
// interpolation and smooth curve fitting based on local procedures", J. ACM 17 (1970) 589-602)
// or linear, optionally in logarithmic variables.
//
// Modes:
//   0: Akima, y against x                 4: linear between the two bracketing nodes
//   1: Akima, y against ln x              5: linear, ln y against ln x, exponentiated
//   2: Akima, ln y against x, exponentiated   6: linear, ln y against x, exponentiated
//   3: Akima, ln y against ln x, exponentiated
// A logarithm that cannot be taken on the nodes used for a point is dropped (3 -> 2, 1 or 0;
// 1, 2 -> 0; 5, 6 -> 4), and `mode` returns the method used for the last point. The abscissas
// may ascend or descend; beyond the end nodes the end interval is extrapolated; an abscissa
// equal to a node's gives that node's value exactly. With `guard`, an Akima value outside the
// range of its two bracketing nodes is replaced by the linear one (no overshoot).
#pragma once

#include <ostream>
#include <span>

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
