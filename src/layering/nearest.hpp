// Layer counts rounded from real quotients.
#pragma once

#include <cmath>
#include <limits>

namespace kestralund {

// The nearest integer, halves away from zero. Far outside the int range (or NaN) it saturates
// at a count beyond any layer table, so that the level-count checks refuse it rather than the
// conversion overflowing.
inline int nearest(double v) {
  if (std::isnan(v)) return std::numeric_limits<int>::max() / 2;
  if (v > 1.0e9) return 1000000000;
  if (v < -1.0e9) return -1000000000;
  return static_cast<int>(std::lround(v));
}

}  // namespace kestralund
