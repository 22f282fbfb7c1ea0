// Rounding to single precision of the quantities that are kept in single precision (the
// Riccati-Bessel xi of the Mie series, the refractive indices of particles and of the ocean),
// the same at every optimisation level.
#pragma once

namespace kestralund {

// v rounded to the nearest float and widened back to double.
//
// The float passes through a volatile variable. A plain static_cast<double>(static_cast<float>
// (v)) is not enough: when GCC 12 (at -O2 and above) vectorises two such round trips side by
// side, for instance the real and imaginary parts of a complex number loaded from adjacent
// memory, it folds the vector float-to-double conversion of the vector double-to-float
// conversion back to the unrounded value, so the rounding happened in a Debug build but not in
// a Release build. A volatile store and load is neither vectorised nor folded.
inline double round_to_single(double v) {
  volatile float rounded = static_cast<float>(v);
  return rounded;
}

}  // namespace kestralund
