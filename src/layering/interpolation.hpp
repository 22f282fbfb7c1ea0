// The interpolation modes of the layering, one numbering for spline()/splint() and smoothb():
// in which variables a tabulated curve is interpolated, and whether by a cubic or by a straight
// line between the two nodes around the point. A logarithmic variable is exponentiated back.
//
//   mode                   abscissa  ordinate  kind
//   interp_cubic           x         y         cubic: the spline, or Akima's local cubic
//   interp_cubic_log_x     ln x      y         cubic
//   interp_cubic_log_y     x         ln y      cubic
//   interp_cubic_log_xy    ln x      ln y      cubic
//   interp_linear          x         y         linear
//   interp_linear_log_x    ln x      y         linear (spline only)
//   interp_linear_log_y    x         ln y      linear
//   interp_linear_log_xy   ln x      ln y      linear
//
// The routines take the mode by reference: a logarithm that cannot be taken on the nodes
// lowers the mode to the one without it, and the caller gets the mode that was used.
#pragma once

namespace kestralund {

inline constexpr int interp_cubic = 0;
inline constexpr int interp_cubic_log_x = 1;
inline constexpr int interp_cubic_log_y = 2;
inline constexpr int interp_cubic_log_xy = 3;
inline constexpr int interp_linear = 4;
inline constexpr int interp_linear_log_x = 5;
inline constexpr int interp_linear_log_y = 6;
inline constexpr int interp_linear_log_xy = 7;

// The parts of a mode.
constexpr bool interp_takes_log_x(int mode) {
  return mode == interp_cubic_log_x || mode == interp_cubic_log_xy || mode == interp_linear_log_x ||
         mode == interp_linear_log_xy;
}
constexpr bool interp_takes_log_y(int mode) {
  return mode == interp_cubic_log_y || mode == interp_cubic_log_xy || mode == interp_linear_log_y ||
         mode == interp_linear_log_xy;
}
constexpr bool interp_is_linear(int mode) { return mode >= interp_linear; }

// A mode that takes the logarithm of x (of y) without it.
constexpr int interp_without_log_x(int mode) { return mode - interp_cubic_log_x; }
constexpr int interp_without_log_y(int mode) { return mode - interp_cubic_log_y; }

}  // namespace kestralund
