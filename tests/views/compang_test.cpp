// Ring points around a direction in the principal plane.
#include "views/compang.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "common/consts.hpp"
#include "common/stop.hpp"

namespace kestralund {
namespace {

using consts::dtr;

TEST(Compang, RingPoints) {
  struct Point {
    double theta, phi;
  };
  struct Case {
    double theta0, psi, beta0;
    int count;
    std::vector<Point> points;  // the expected points, or {} to check only some below
  };
  // On the ring of radius psi around (theta0, 0): beta = 0 lies at theta0 + psi in the principal
  // plane (azimuth 0), beta = 180 at |theta0 - psi|, on the sun's side (azimuth 0) or, when the
  // ring passes over the zenith, opposite (180); beta = 90 at cos(theta) = cos(theta0) cos(psi),
  // tan(phi) = tan(psi)/sin(theta0) (a right spherical triangle at the centre).
  const double a60 = std::atan(std::tan(5 * dtr) / std::sin(60 * dtr)) / dtr;
  const double t60 = std::acos(std::cos(60 * dtr) * std::cos(5 * dtr)) / dtr;
  const double disc = std::atan(std::tan(0.267 * dtr) / std::sin(40 * dtr)) / dtr;
  const Case cases[] = {
      {60, 5, 90, 3, {{65, 0}, {t60, a60}, {55, 0}}},
      {60, 5, 30, 7, {{65, 0}, {}, {}, {t60, a60}, {}, {}, {55, 0}}},
      {3,
       5,
       90,
       3,
       {{8, 0},
        {std::acos(std::cos(3 * dtr) * std::cos(5 * dtr)) / dtr,
         std::atan(std::tan(5 * dtr) / std::sin(3 * dtr)) / dtr},
        {2, 180}}},
      // The sun in the zenith: every point 5 degrees from it, the components of compang's
      // special cases giving 0, 90 and 180 degrees exactly.
      {0, 5, 90, 3, {{5, 0}, {5, 90}, {5, 180}}},
      {40,
       0.267,
       90,
       3,
       {{40.267, 0},
        {std::acos(std::cos(40 * dtr) * std::cos(0.267 * dtr)) / dtr, disc},
        {39.733, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.theta0 << " " << c.psi << " " << c.beta0);
    std::ostringstream out;
    const RingPoints r = compang(c.theta0, c.psi, c.beta0, out);
    ASSERT_EQ(r.count, c.count);
    for (int i = 0; i < c.count; ++i) {
      const Point& p = c.points[static_cast<std::size_t>(i)];
      if (p.theta == 0 && p.phi == 0) continue;
      EXPECT_NEAR(r.theta_deg[static_cast<std::size_t>(i)], p.theta, 1e-11) << i;
      EXPECT_NEAR(r.phi_deg[static_cast<std::size_t>(i)], p.phi, 1e-11) << i;
    }
    EXPECT_EQ(out.str(), "");
  }
}

TEST(Compang, MoreRingPointsThanTheTableHoldsStop) {
  std::ostringstream out;
  EXPECT_NO_THROW(compang(30, 1, 180.0 / 19, out));  // 20 points
  EXPECT_THROW(compang(30, 1, 9.0, out), Stop);      // 21
  EXPECT_EQ(
      out.str(),
      " compang. more than          20  points on the ring. step=   9.0000000000000000     \n");
}

}  // namespace
}  // namespace kestralund
