// The AVHRR ice model: normalisation to unit albedo and the choice between its two fits.
#include "surface/ice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/consts.hpp"

namespace kestralund {
namespace {

double cosd(double degrees) { return std::cos(degrees * consts::dtr); }

TEST(IceModel, UnitAlbedoAtEveryWholeDegreeAndTableFilledOnce) {
  IceModel ice;
  EXPECT_FALSE(ice.normalised());
  ice.brdfice(30.0f, 20.0f, 40.0f);
  ASSERT_TRUE(ice.normalised());
  const FArray1<double> first = ice.xnrm();
  for (int k = 1; k <= 91; ++k) EXPECT_GT(first(k), 3.0) << k;

  // The normalised reflectance summed over the hemisphere with the quadrature of the
  // normalisation (midpoints, 1 degree in zenith, 2 in azimuth, twice for the other half) is
  // the albedo, 1. Tolerance 1e-7: the reflectance is rounded to single precision.
  // 67 degrees, where the two fits meet, is included.
  for (int s = 0; s <= 90; ++s) {
    double sum = 0.0;
    for (int iv = 0; iv < 90; ++iv) {
      const float theta_v = 0.5f + iv;
      for (int ip = 0; ip < 90; ++ip) {
        const float phi = 1.0f + 2.0f * ip;
        sum += ice.brdfice(static_cast<float>(s), theta_v, phi) * 2.0 * cosd(theta_v) *
               std::sin(theta_v * consts::dtr) * double(0.0174532f) * double(0.0349065f);
      }
    }
    EXPECT_NEAR(sum, 1.0, 1e-7) << "solar zenith " << s;
  }
  for (int k = 1; k <= 91; ++k) EXPECT_EQ(ice.xnrm()(k), first(k));
}

TEST(IceModel, BranchesOfTheFit) {
  IceModel ice;
  ice.brdfice(0.0f, 0.0f, 0.0f);
  const double phi = 50.0;
  const double c1 = cosd(phi), c2 = cosd(2 * phi);
  const FArray1<double>& xnrm = ice.xnrm();

  // A sun lower than 67 degrees: the high-angle fit in (mu_s, mu_v), whatever theta_v.
  for (float theta_v : {30.0f, 80.0f}) {
    EXPECT_FLOAT_EQ(ice.brdfice(70.0f, theta_v, phi),
                    brdfhi(cosd(70), cosd(theta_v), c1, c2) / xnrm(71));
  }
  // A high sun and a low view: the same fit with the two angles exchanged.
  EXPECT_FLOAT_EQ(ice.brdfice(30.0f, 70.0f, phi), brdfhi(cosd(70), cosd(30), c1, c2) / xnrm(31));
  // A high sun seen from the zenith: only the constant term of the quadratic in theta_v,
  // built from the high-angle fit at 67 degrees on the backward (f) and forward (g) side.
  const double f = brdfhi(double(0.39073f), cosd(30), -std::abs(c1), c2);
  const double g = brdfhi(double(0.39073f), cosd(30), std::abs(c1), c2);
  EXPECT_FLOAT_EQ(ice.brdfice(30.0f, 0.0f, phi),
                  (0.154639 * f - 0.405405 * g + 1.234009682) / xnrm(31));
}

}  // namespace
}  // namespace kestralund
