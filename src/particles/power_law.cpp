#include "particles/power_law.hpp"

#include <cmath>

#include "particles/zeroin.hpp"

namespace kestralund {

namespace {
constexpr double smallest_radius = 1.0E-5;  // um, end of the search interval on both sides
}

bool power_law(double reff, double veff, double& r1, double& r2) {
  const double sum = 2.0 * reff * (1.0 + veff);  // r1 + r2
  auto f = [&](double x1) {
    const double x2 = sum - x1;
    return (x2 - x1) / std::log(x2 / x1) - reff;
  };
  const double a = smallest_radius;
  const double b = reff - smallest_radius;
  if (!(a < b)) return false;
  const double fa = f(a), fb = f(b);
  if (!std::isfinite(fa) || !std::isfinite(fb)) return false;
  if (fa * fb > 0.0) {
    // A vanishing variance puts the root at the end of the interval, where f is zero to
    // rounding: the law of nearly one size, r1 and r2 a hundred-thousandth of a um either side
    // of reff. Any other sign pattern has no root.
    if (!(fb <= 0.0 && std::fabs(fb) <= 1.0E-6 * reff)) return false;
    r1 = b;
  } else {
    r1 = zeroin(a, b, f, 0.0);
  }
  r2 = sum - r1;
  return true;
}

}  // namespace kestralund
