// Clouds (extinction profile and the cloud's own layers) and the Dave pressure scheme.
#include "layering/clouds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "common/param.hpp"
#include "layering/czdave.hpp"
#include "layering/divide.hpp"

namespace kestralund {
namespace {

// The optical depths of the cloud layers that cncldlay places in a cloud of optical depth
// tauc between 2 and 3 km.
std::vector<double> cloud_layers(double tauc, double dtau, std::string* message = nullptr) {
  const double zct = 3.0, zcb = 2.0;
  FArray1<double> zmod(param::mlev);
  int k = 5;
  zmod(k) = zct;
  int m = 0;
  std::ostringstream out;
  EXPECT_EQ(cncldlay(tauc, dtau, zct, zcb, zmod, param::mlay, k, m, out), 0);
  EXPECT_EQ(k, 5 + m);
  zmod(k) = zcb;
  if (message) *message = out.str();
  std::vector<double> tau;
  for (int i = 6; i <= k; ++i) tau.push_back((zmod(i - 1) - zmod(i)) * tauc / (zct - zcb));
  return tau;
}

TEST(Cncldlay, ThickCloudIsFineAtItsEdgesAndSymmetric) {
  // tauc = 10, dtau = 0.05: ten layers of 0.05 at the top edge, then ten each of 0.05, 0.1 and
  // 0.2, three of 1/3 (a fourth group of 0.4 would pass the middle), the same groups in
  // reverse, and ten of 0.05 at the bottom edge.
  std::string message;
  const std::vector<double> tau = cloud_layers(10.0, 0.05, &message);
  EXPECT_EQ(message, " cncldlay. cloud top=   3.00 (km);cloud bot=   2.00 (km)\n");
  ASSERT_EQ(tau.size(), 86u);
  std::vector<double> expected;
  auto group = [&](int n, double step) { expected.insert(expected.end(), n, step); };
  group(10, 0.05);
  group(10, 0.05);
  group(10, 0.1);
  group(10, 0.2);
  group(3, 1.0 / 3.0);
  group(3, 1.0 / 3.0);
  group(10, 0.2);
  group(10, 0.1);
  group(10, 0.05);
  group(10, 0.05);
  double sum = 0.0;
  for (std::size_t i = 0; i < tau.size(); ++i) {
    EXPECT_NEAR(tau[i], expected[i], 1e-12) << "layer " << i;
    EXPECT_NEAR(tau[i], tau[tau.size() - 1 - i], 1e-12) << "layer " << i;
    sum += tau[i];
  }
  EXPECT_NEAR(sum, 10.0, 1e-12);
}

TEST(Cncldlay, ThinCloudsAndTheCapacity) {
  // tauc = 1 with dtau = 0.1: ten equal layers.
  const std::vector<double> ten = cloud_layers(1.0, 0.1);
  ASSERT_EQ(ten.size(), 10u);
  for (double t : ten) EXPECT_NEAR(t, 0.1, 1e-12);
  // A cloud thinner than half a step still gets one layer (rounding would give none).
  const std::vector<double> one = cloud_layers(0.02, 0.1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0], 0.02, 1e-15);

  // Too many levels: the message and nothing written. A minute step gives layer counts whose
  // sum passes the int range; it is refused all the same.
  struct Case {
    double dtau;
    int k;
    const char* needed;
  };
  const Case cases[] = {{0.05, 700, "        787"}, {3.33e-10, 5, " 2000000072"}};
  for (const Case& c : cases) {
    FArray1<double> zmod(param::mlev);
    zmod.fill(-1.0);
    int k = c.k, m = 0;
    zmod(k) = 3.0;
    std::ostringstream out;
    EXPECT_EQ(cncldlay(10.0, c.dtau, 3.0, 2.0, zmod, param::mlay, k, m, out), 1);
    EXPECT_EQ(k, c.k);
    EXPECT_EQ(zmod(c.k + 1), -1.0);
    EXPECT_NE(out.str().find(std::string(" cncldlay. nz is greater that maxnz\n"
                                         " cncldlay. you must recompile kovrel.x with maxnz "
                                         "greater than or equal to ") +
                             c.needed + " .\n"),
              std::string::npos)
        << out.str();
  }
}

TEST(Mkcld, ExtinctionProfileAroundTheCloud) {
  struct Case {
    double zct, zcb;
    int n;
    std::vector<double> zero_heights;  // the points of zero extinction, from the bottom
  };
  const Case cases[] = {
      // 0, whole km below the cloud, its bottom, its top, every 5 km below the top of 100 km.
      {6.0, 2.5, 46, {0,  1,  2,  2.5, 6.0, 10, 15, 20, 25, 30, 35, 40,
                      45, 50, 55, 60,  65,  70, 75, 80, 85, 90, 95, 100}},
      // A cloud bottom below 1 km: only the point at 0 below it; a top less than 5 km below
      // the profile top: directly below it.
      {97.0, 0.6, 46, {0, 0.6, 97.0, 100}},
      // Too few points for the cloud: the profile grows so that the cloud keeps one.
      {6.0, 2.5, 5, {0,  1,  2,  2.5, 6.0, 10, 15, 20, 25, 30, 35, 40,
                     45, 50, 55, 60,  65,  70, 75, 80, 85, 90, 95, 100}},
  };
  for (const Case& c : cases) {
    FArray1<double> z(param::mprof), e(param::mprof);
    int n = c.n;
    z(n) = 100.0;
    e(n) = 0.0;
    ASSERT_TRUE(mkcld(c.zct, c.zcb, 2.0, z, e, n));
    std::vector<double> zeros;
    int inside = 0;
    for (int i = 1; i <= n; ++i) {
      if (i > 1) {
        EXPECT_GT(z(i), z(i - 1)) << "point " << i;
      }
      if (e(i) == 0.0) {
        zeros.push_back(z(i));
      } else {
        ++inside;
        EXPECT_GT(z(i), c.zcb);
        EXPECT_LT(z(i), c.zct);
        EXPECT_EQ(e(i), 2.0 / (c.zct - c.zcb));
      }
    }
    EXPECT_EQ(zeros, c.zero_heights);
    EXPECT_GE(inside, 1);
    EXPECT_GE(n, c.n);
  }
}

TEST(Mkcld, RefusesAProfileThatDoesNotFit) {
  // A point every 5 km from a cloud at 6 km up to 1000 km, or one every km below a cloud at
  // 150 km: more points than the arrays hold. Nothing is written.
  struct Case {
    double zct, zcb, ztop;
  };
  const Case cases[] = {{6.0, 2.5, 1000.0}, {160.0, 150.0, 170.0}};
  for (const Case& c : cases) {
    FArray1<double> z(param::mprof), e(param::mprof);
    z.fill(-1.0);
    e.fill(-1.0);
    int n = 46;
    z(n) = c.ztop;
    EXPECT_FALSE(mkcld(c.zct, c.zcb, 2.0, z, e, n)) << c.ztop;
    EXPECT_EQ(n, 46);
    for (int i = 1; i <= param::mprof; ++i) {
      EXPECT_EQ(z(i), i == n ? c.ztop : -1.0) << "point " << i;
      EXPECT_EQ(e(i), -1.0) << "point " << i;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The pressure scheme

TEST(Czdave, LevelsAtTheSchemePressures) {
  // An exponential atmosphere p = 1000 exp(-z/8) on the standard grid: the height of a
  // pressure p is 8 ln(1000/p), which the spline in ln p reproduces.
  Cstdatm s;
  build_standard_grid(s);
  FArray1<double> p(param::mstd);
  for (int j = 1; j <= s.nstd; ++j) p(j) = 1000.0 * std::exp(-s.zstd(j) / 8.0);
  s.hpres = 8.0;
  EXPECT_DOUBLE_EQ(davedps(dave_scheme_top, 20, 1),
                   std::exp(-160 * 0.0034219 * (0.067056 * 160 + 1)));
  EXPECT_EQ(davedps(dave_scheme_top, 20, 9), 1.0);

  struct Case {
    double zu;
    int levels;
  };
  // With ndl = 20 the scheme's levels lie at 8 ln(1/davedps): 51.3, 39.9, ... km. A bottom of
  // the top layer at 60 km keeps all eight above the surface, one at 45 km skips the first.
  const Case cases[] = {{60.0, 8}, {45.0, 7}};
  for (const Case& c : cases) {
    FArray1<double> zmod(param::mlev);
    int k = 1;
    zmod(1) = c.zu;
    std::ostringstream out;
    ASSERT_EQ(czdave(p, s, c.zu, 0.0, zmod, 20, k, out), 0);
    ASSERT_EQ(k, 1 + c.levels);
    for (int i = 2; i <= k; ++i) {
      const int j = i - 1 + (8 - c.levels);
      const double expected = -8.0 * std::log(davedps(dave_scheme_top, 20, j));
      EXPECT_NEAR(zmod(i), expected, 1e-6) << "level " << i;
    }
  }
  // Above the grid the heights follow the pressure scale height.
  s.nstd = 40;  // the grid ends at 2.95 km
  FArray1<double> zmod(param::mlev);
  int k = 1;
  std::ostringstream out;
  ASSERT_EQ(czdave(p, s, 60.0, 0.0, zmod, 20, k, out), 0);
  EXPECT_NEAR(zmod(2), -8.0 * std::log(davedps(dave_scheme_top, 20, 1)), 1e-9);
}

}  // namespace
}  // namespace kestralund
