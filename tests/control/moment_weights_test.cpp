// The zenith weights that replace the band weights: the moment-exact weights of every angle set
// and the Gauss weights of the double-Gauss set.
#include "control/moment_weights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "common/consts.hpp"
#include "control/settheta.hpp"

namespace kestralund {
namespace {

using consts::dtr;

// The weights of one hemisphere of `a` as (mu, wmu, wflx) triples, mu = |cos theta|.
struct Line {
  double mu, wmu, wflx;
};
std::vector<Line> hemisphere(const AngleSet& a, bool down) {
  std::vector<Line> lines;
  for (int j = 1; j <= a.n; ++j) {
    if ((a.theta(j) < 90.0) != down) continue;
    lines.push_back({std::fabs(std::cos(a.theta(j) * dtr)), a.weights.wmu(j), a.weights.wflx(j)});
  }
  return lines;
}

// Per hemisphere: every weight positive, the flux weight mu times the weight (negative upward),
// and sum_j w_j mu_j^k = 1/(k + 1) for k = 0..degree to rounding (1e-13), which includes a sum
// of 1. The degree is the highest the method reaches on the set (Gauss: 2 n - 1); one degree
// more is no longer exact (tested for all but the Gauss set), so the degree is not understated. On
// the 24-angle set the weights nearest the band weights turn negative at degree 8, and the
// non-negative least-squares step finds positive ones.
TEST(MomentWeights, ExactPositiveAndNormalisedOnEverySet) {
  struct Case {
    int set;
    int degree;  // per hemisphere
  };
  const Case cases[] = {{angle_set_coulson, 13},     {angle_set_24, 8},
                        {angle_set_24_cosines, 9},   {angle_set_26, 11},
                        {angle_set_28, 12},          {angle_set_even_cosines, 7},
                        {angle_set_double_gauss, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "set " << c.set);
    AngleSet a;
    std::ostringstream out;
    ASSERT_EQ(settheta(c.set, a, out, true), 0);
    ASSERT_TRUE(a.weights.present);
    EXPECT_EQ(a.weights.degree_down, c.degree);
    EXPECT_EQ(a.weights.degree_up, c.degree);
    for (const bool down : {true, false}) {
      const std::vector<Line> lines = hemisphere(a, down);
      for (const Line& l : lines) {
        EXPECT_GT(l.wmu, 0.0);
        EXPECT_NEAR(l.wflx, (down ? 1 : -1) * l.mu * l.wmu, 1e-16);
      }
      // The Gauss rule's error for mu^32 is below rounding: no test one degree beyond.
      const int beyond = c.set == angle_set_double_gauss ? c.degree : c.degree + 1;
      for (int k = 0; k <= beyond; ++k) {
        long double sum = 0;
        for (const Line& l : lines) sum += l.wmu * std::pow((long double)l.mu, k);
        const double error = std::fabs(double(sum * (k + 1) - 1));
        if (k <= c.degree) {
          EXPECT_LT(error, 1e-13) << "k " << k;
        } else {
          EXPECT_GT(error, 1e-10) << "k " << k;
        }
      }
    }
  }
}

// Without the keyword the program's sets keep the band weights (none of their own); the
// double-Gauss set always has its Gauss weights.
TEST(MomentWeights, OnlyTheKeywordOrTheGaussSetReplaceTheBandWeights) {
  std::ostringstream out;
  for (const int set : {angle_set_coulson, angle_set_24, angle_set_24_cosines, angle_set_26,
                        angle_set_28, angle_set_even_cosines}) {
    AngleSet a;
    ASSERT_EQ(settheta(set, a, out), 0);
    EXPECT_FALSE(a.weights.present) << "set " << set;
  }
  AngleSet gauss;
  ASSERT_EQ(settheta(angle_set_double_gauss, gauss, out), 0);
  EXPECT_TRUE(gauss.weights.present);
  EXPECT_TRUE(gauss.weights.gauss);
}

// The 16-point Gauss-Legendre rule on [0, 1]: its largest node and weight are those of the rule
// on [-1, 1] (Abramowitz and Stegun 1964, table 25.4, n = 16: x = 0.989400934991650, w =
// 0.027152459411754) mapped to [0, 1].
TEST(MomentWeights, GaussHalfRange) {
  std::vector<double> nodes, weights;
  gauss_half_range(16, nodes, weights);
  ASSERT_EQ(nodes.size(), 16u);
  EXPECT_NEAR(nodes[0], (1 + 0.989400934991650) / 2, 1e-15);
  EXPECT_NEAR(weights[0], 0.027152459411754 / 2, 1e-15);
  for (std::size_t i = 1; i < nodes.size(); ++i) EXPECT_LT(nodes[i], nodes[i - 1]);
}

// The double-Gauss set: 32 lines symmetric about 90 degrees, band boundaries at the midpoints.
TEST(MomentWeights, DoubleGaussSet) {
  AngleSet a;
  std::ostringstream out;
  ASSERT_EQ(settheta(angle_set_double_gauss, a, out), 0);
  EXPECT_TRUE(out.str().empty());
  ASSERT_EQ(a.n, 32);
  for (int i = 1; i <= 16; ++i) EXPECT_NEAR(a.theta(33 - i), 180.0 - a.theta(i), 1e-12);
  EXPECT_NEAR(a.theta(1), std::acos((1 + 0.989400934991650) / 2) / dtr, 1e-10);
  for (int i = 1; i < 32; ++i) EXPECT_EQ(a.boundaries(i), (a.theta(i) + a.theta(i + 1)) / 2);
  EXPECT_NEAR(a.boundaries(16), 90.0, 1e-12);
  EXPECT_EQ(a.boundaries(32), 180.0);
}

}  // namespace
}  // namespace kestralund
