// The ozone column and its optical depth with a cross-section that depends on temperature,
// against the closed form of a profile of constant or halving density: each layer's column
// Delta z n / L absorbs with the cross-section at the layer's mean temperature, and the column
// above the top, n_top H / L with H the scale height of the two highest points, with the
// cross-section at the top's temperature.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <vector>

#include "common/consts.hpp"
#include "layering/ozone.hpp"

namespace kestralund {
namespace {

// sigma(T) = c0 + c1 (T - 273) + c2 (T - 273)^2, per atm-cm.
constexpr std::array<double, 3> coefficients = {0.0889, 1.0e-3, 2.0e-5};
double sigma(double t) {
  const double d = t - 273.0;
  return coefficients[0] + coefficients[1] * d + coefficients[2] * d * d;
}

TEST(IntegozOracle, TemperatureDependentCrossSection) {
  const double l = consts::loschmidt;
  const std::vector<double> z = {0.0, 1.0, 3.0}, t = {290.0, 250.0, 210.0};
  struct Case {
    const char* name;
    std::vector<double> n;
    double column, tau;
  };
  // Constant density: no scale height, nothing above the top. Mean temperatures 270 K and
  // 230 K: sigma = c0 - 3 c1 + 9 c2 and c0 - 43 c1 + 1849 c2.
  const double n0 = 2.0e12;
  const double c1 = 1.0e5 * n0 / l, c2 = 2.0e5 * n0 / l;
  // Halving density: layer columns from the mean densities, and above the top
  // H = 2 km / ln 2 with the top's 210 K.
  const double h = 2.0 / std::log(2.0);
  const double d1 = 1.0e5 * 3.0e12 / l, d2 = 2.0e5 * 1.5e12 / l, above = 1.0e5 * 1.0e12 * h / l;
  const Case cases[] = {
      {"constant", {n0, n0, n0}, c1 + c2, c1 * sigma(270.0) + c2 * sigma(230.0)},
      {"halving",
       {4.0e12, 2.0e12, 1.0e12},
       d1 + d2 + above,
       d1 * sigma(270.0) + d2 * sigma(230.0) + above * sigma(210.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    const IntegozResult r = integoz(z, c.n, t, coefficients, out);
    EXPECT_NEAR(r.column / c.column, 1.0, 1e-13);
    EXPECT_NEAR(r.tau / c.tau, 1.0, 1e-13);
  }
}

}  // namespace
}  // namespace kestralund
