// The zero finder and the power law of a given effective radius and variance.
#include "particles/power_law.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "particles/zeroin.hpp"

namespace kestralund {
namespace {

TEST(Zeroin, WallisEquation) {
  // x^3 - 2x - 5 = 0 on [2, 3], the example of Forsythe, Malcolm and Moler (1977), section
  // 7.2; the root is 2.0945514815423265.
  const double root = 2.0945514815423265;
  int calls = 0;
  auto f = [&](double x) {
    ++calls;
    return x * (x * x - 2.0) - 5.0;
  };
  EXPECT_NEAR(zeroin(2.0, 3.0, f, 1.0E-10), root, 1.0E-10);
  EXPECT_NEAR(zeroin(2.0, 3.0, f, 0.0), root, 4.0 * 0x1p-53 * root);
  EXPECT_LT(calls, 30);  // superlinear, not bisection (which would need 50 steps)
  // A zero at an end of the interval is returned at once.
  EXPECT_EQ(zeroin(
                0.0, 1.0, [](double x) { return x; }, 0.0),
            0.0);
}

TEST(PowerLaw, EffectiveRadiusAndVariance) {
  double r1 = 0.0, r2 = 0.0;
  ASSERT_TRUE(power_law(1.0, 0.1, r1, r2));
  EXPECT_NEAR(r1 + r2, 2.2, 1e-15);
  EXPECT_NEAR((r2 - r1) / std::log(r2 / r1), 1.0, 1e-14);
  EXPECT_GT(r1, 1.0E-5);
  EXPECT_LT(r1, 1.0);

  // Variance 0: the law of nearly one size, at the end of the search interval.
  ASSERT_TRUE(power_law(1.0, 0.0, r1, r2));
  EXPECT_EQ(r1, 1.0 - 1.0E-5);
  EXPECT_NEAR(r2, 1.0 + 1.0E-5, 1e-15);

  // No power law starting above 1.0E-5 um: a radius too small for the interval, or a variance
  // too large.
  EXPECT_FALSE(power_law(1.0E-5, 0.1, r1, r2));
  EXPECT_FALSE(power_law(1.0, 50.0, r1, r2));
}

}  // namespace
}  // namespace kestralund
