// The scattering angle of a cosine in tenths of a degree, the row coordinate of the fine phase
// tables (row l at (l - 1) * 0.1 degrees).
//
// The arc cosine is evaluated in straight-line arithmetic (one square root, one division, no
// branches), so that loops over many samples vectorise. It is the rational approximation of
// asin on [0, 0.5] with the half-angle reduction beyond 0.5 (W. J. Cody and W. Waite, Software
// Manual for the Elementary Functions, 1980, chapter 10; the coefficients of fdlibm's e_acos,
// Sun Microsystems 1993), accurate to within one unit in the last place. What the tables need
// is the angle to a small absolute error (the row and the weight between two rows), so the
// result near +1 is not refined further for its relative precision: a division less.
#pragma once

#include <cmath>

#include "common/consts.hpp"

namespace kestralund {

// acos(x) for -1 <= x < 1, radians.
[[gnu::always_inline]] inline double fine_acos(double x) {
  constexpr double pi = 3.14159265358979311600e+00;
  constexpr double pio2_hi = 1.57079632679489655800e+00;
  constexpr double pio2_lo = 6.12323399573676603587e-17;
  constexpr double p0 = 1.66666666666666657415e-01, p1 = -3.25565818622400915405e-01,
                   p2 = 2.01212532134862925881e-01, p3 = -4.00555345006794114027e-02,
                   p4 = 7.91534994289814532176e-04, p5 = 3.47933107596021167570e-05;
  constexpr double q1 = -2.40339491173441421878e+00, q2 = 2.02094576023350569471e+00,
                   q3 = -6.88283971605453293030e-01, q4 = 7.70381505559019352791e-02;
  const double ax = std::abs(x);
  const bool central = ax < 0.5;
  // asin(y) = y + y R(y^2) on |y| <= 0.5; beyond, acos(|x|) = 2 asin(sqrt((1 - |x|) / 2)).
  const double z = central ? x * x : (1.0 - ax) * 0.5;
  const double p = z * (p0 + z * (p1 + z * (p2 + z * (p3 + z * (p4 + z * p5)))));
  const double q = 1.0 + z * (q1 + z * (q2 + z * (q3 + z * q4)));
  const double r = p / q;
  const double s = std::sqrt(z);
  const double near_minus_one = pi - 2.0 * (s + (r * s - pio2_lo));
  const double near_plus_one = 2.0 * (s + r * s);
  const double middle = pio2_hi - (x - (pio2_lo - x * r));
  return central ? middle : (x < 0.0 ? near_minus_one : near_plus_one);
}

// The scattering angle in tenths of a degree (one rounding: the factor 1800 / pi is a
// constant): 0 at and above cos = 1; not a number for a cosine that is not a number.
[[gnu::always_inline]] inline double fine_tenths(double cos_scat) {
  const double tenths = fine_acos(cos_scat) * (1800.0 / consts::pi);
  return cos_scat >= 1.0 ? 0.0 : tenths;
}

}  // namespace kestralund
