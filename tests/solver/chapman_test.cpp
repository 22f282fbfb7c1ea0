// The Chapman function and the single-precision error function behind it.
#include "solver/chapman.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "solver/single_scattering.hpp"

namespace kestralund {
namespace {

// The Chapman function from its definition (Chapman, Proc. Phys. Soc. 43, 483, 1931): the
// column of an exponential atmosphere along the ray from r = X H at zenith-angle cosine mu,
// in units of the vertical column, Ch = int_0^inf exp(X - sqrt(X^2 + s^2 + 2 X s mu)) ds
// (s in scale heights), by Simpson's rule far beyond the point where the integrand has
// fallen below 1e-26. For mu < 0 the ray passes its tangent point first.
double chapman_integral(double x, double mu) {
  auto f = [&](double s) {
    const double q = s * s + 2 * x * s * mu;           // X^2 + q under the root; X - root without
    return std::exp(-q / (x + std::sqrt(x * x + q)));  // cancellation
  };
  const double s_max = std::max(0.0, -2 * x * mu) + 60 + std::sqrt(120 * x);
  const int n = 40000;
  const double h = s_max / n;
  double sum = f(0) + f(s_max);
  for (int i = 1; i < n; ++i) sum += f(i * h) * (i % 2 == 1 ? 4 : 2);
  return sum * h / 3;
}

TEST(Chapman, AgreesWithTheDefiningIntegral) {
  // chap rests on expansions in 1/X (the series in y = 1/(X mu^2), f2's expansion of the
  // column about the tangent point, and the grazing form sqrt(pi X / 2) exp(y^2) erfc(y)
  // with the rational erfc of Abramowitz & Stegun 7.1.26), so its error shrinks like 1/X:
  // about 1 % at X = 20 .. 100, 0.2 % at the X = 809 of a Rayleigh column of scale height
  // 8 km at 100 km. The tolerances are those bounds.
  struct Case {
    double x, mu, tolerance;
  };
  const Case cases[] = {
      {809, 1.0, 2e-3},   {809, 0.5, 2e-3},    {809, 0.25, 2e-3},  {809, 0.19, 2e-3},
      {809, 0.05, 2e-3},  {809, 0.0, 2e-3},    {809, -0.1, 2e-3},  {809, -0.25, 2e-3},
      {100, 1.0, 1.5e-2}, {100, 0.21, 1.5e-2}, {100, 0.1, 1.5e-2}, {100, -0.2, 1.5e-2},
      {50, 0.21, 1.5e-2}, {50, 0.3, 1.5e-2},   {20, 0.5, 1.5e-2},  {20, 0.0, 2.5e-2},
      {20, -0.3, 2.5e-2},
  };
  std::ostringstream out;
  for (const Case& c : cases) {
    SCOPED_TRACE("X=" + std::to_string(c.x) + " mu=" + std::to_string(c.mu));
    const double h = 8.0;
    const double exact = chapman_integral(c.x, c.mu);
    EXPECT_NEAR(chap(c.x * h, h, c.mu, out) / exact, 1.0, c.tolerance);
  }
  EXPECT_EQ(out.str(), "");
}

TEST(Chapman, TopColumnAtVerticalAndGrazingIncidence) {
  std::ostringstream out;
  const double r = 6471.4, h = 8.0;
  // Vertical: exactly one scale height, i.e. the vertical column.
  EXPECT_EQ(topchap(0.0, r, h, out), h);
  // At the tangent point, and for a ray passing above the sphere, the grazing column
  // sqrt(pi X / 2) H (to the accuracy above), not a NaN.
  const double grazing = h * std::sqrt(std::acos(-1.0) * (r / h) / 2);
  EXPECT_NEAR(topchap(r, r, h, out) / grazing, 1.0, 2e-3);
  EXPECT_EQ(topchap(r + 10, r, h, out), topchap(r, r, h, out));
}

TEST(ErfSingle, MatchesTheErrorFunctionToSinglePrecision) {
  // The series and the continued fraction stop at a relative accuracy of 3e-7 and run in
  // single precision (spacing 6e-8 just below 1), so 5e-7 is the bound.
  std::ostringstream out;
  for (double x = -4.0; x <= 4.0; x += 0.01) {
    const float xf = static_cast<float>(x);
    ASSERT_NEAR(erf_single(xf, out), std::erf(static_cast<double>(xf)), 5e-7) << x;
    ASSERT_EQ(erf_single(-xf, out), -erf_single(xf, out)) << x;
  }
  EXPECT_EQ(out.str(), "");
}

TEST(IncompleteGamma, ReportsInvalidArgumentsAndExhaustedTermsAndContinues) {
  struct Case {
    float a, x;
    const char* messages;
  };
  const Case cases[] = {
      {0.5f, -1.0f, " bad arguments in gammp\n x < 0 in gser\n"},
      {1.0e4f, 1.0e4f, " a too large, ITMAX too small in gser\n"},
      {1.0e4f, 1.0002e4f, " a too large, ITMAX too small in gcf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messages);
    std::ostringstream out;
    const float p = gammp(c.a, c.x, out);
    EXPECT_EQ(out.str(), c.messages);
    EXPECT_TRUE(std::isfinite(p));
  }
  // The series sums its terms for x < a + 1, the continued fraction beyond: P(1, x) is
  // 1 - exp(-x) on both sides.
  std::ostringstream out;
  for (float x : {0.5f, 1.9f, 2.1f, 8.0f}) {
    EXPECT_NEAR(gammp(1.0f, x, out), 1.0 - std::exp(-double(x)), 3e-7) << x;
  }
  EXPECT_NEAR(gammln(0.5f), std::lgamma(0.5), 1e-6);
  EXPECT_NEAR(gammln(10.0f), std::lgamma(10.0), 1e-6);
}

}  // namespace
}  // namespace kestralund
