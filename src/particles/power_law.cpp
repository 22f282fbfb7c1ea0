#include "power_law.hpp"

#include <cmath>

#include "zeroin.hpp"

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
  if (!std::isfinite(fa) || !std::isfinite(fb) || !(fa * fb <= 0.0)) return false;
  r1 = zeroin(a, b, f, 0.0);
  r2 = sum - r1;
  return true;
}

}  // namespace kestralund
