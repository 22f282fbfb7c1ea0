// Fresnel coefficients, the mirror and the rough-ocean kernels.
#include "surface/ocean.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>

#include "common/consts.hpp"

namespace kestralund {
namespace {

using cplx = std::complex<double>;

// Amplitude coefficients for light from vacuum onto a medium of (possibly complex) index m at
// incidence theta (radians), from Snell's law: E. Hecht, Optics, 4th ed. (2002), eqs. (4.34)
// and (4.40). r_perp belongs to the perpendicular, r_par to the parallel polarization.
struct Amplitudes {
  cplx r_perp, r_par;
};
Amplitudes hecht(cplx m, double theta) {
  const double ci = std::cos(theta), si = std::sin(theta);
  const cplx ct = std::sqrt(1.0 - si * si / (m * m));
  return {(ci - m * ct) / (ci + m * ct), (m * ci - ct) / (m * ci + ct)};
}

TEST(Fresnel, NormalIncidenceObliqueAndBrewster) {
  // Normal incidence: r_par = (n - 1)/(n + 1) = -r_perp (Hecht eq. 4.47). At Brewster's angle,
  // tan(theta_B) = n, the parallel coefficient vanishes and r_perp = (1 - n^2)/(1 + n^2)
  // (Hecht sec. 4.6.3). 1e-14: a few roundings of terms of order 1.
  for (double n : {1.33, 1.5, 2.4}) {
    SCOPED_TRACE(n);
    const FresnelCoefficients normal = frenel(n, 0.0, 1.0);
    EXPECT_NEAR(normal.r2.real(), (n - 1) / (n + 1), 1e-14);
    EXPECT_NEAR(normal.r1.real(), -(n - 1) / (n + 1), 1e-14);
    EXPECT_EQ(normal.r1.imag(), 0.0);

    const double brewster = std::atan(n);
    const FresnelCoefficients b = frenel(n, 0.0, std::cos(brewster));
    EXPECT_NEAR(std::abs(b.r2), 0.0, 1e-14);
    EXPECT_NEAR(b.r1.real(), (1 - n * n) / (1 + n * n), 1e-14);

    for (double degrees : {30.0, 60.0, 85.0}) {
      const FresnelCoefficients f = frenel(n, 0.0, std::cos(degrees * consts::dtr));
      const Amplitudes h = hecht(n, degrees * consts::dtr);
      EXPECT_NEAR(std::abs(f.r1 - h.r_perp), 0.0, 1e-14) << degrees;
      EXPECT_NEAR(std::abs(f.r2 - h.r_par), 0.0, 1e-14) << degrees;
    }
  }
}

TEST(Fresnel, SmithDivisionAvoidsOverflow) {
  struct Case {
    cplx a, b, quotient;
  } cases[] = {
      {{3, 4}, {1, -2}, {-1, 2}},  // |Re b| < |Im b|
      {{3, 4}, {2, 1}, {2, 1}},    // |Re b| >= |Im b|
      // |b|^2 overflows (and underflows) where the quotient is plainly representable.
      {{1e300, 1e300}, {1e300, -1e300}, {0, 1}},
      {{1e-300, 2e-300}, {1e-300, 0}, {1, 2}},
  };
  for (const auto& c : cases) {
    const cplx q = smith_divide(c.a, c.b);
    EXPECT_NEAR(q.real(), c.quotient.real(), 1e-15);
    EXPECT_NEAR(q.imag(), c.quotient.imag(), 1e-15);
  }
}

TEST(Mirror, NormalIncidenceGivesTheFresnelReflectance) {
  // The index is used in single precision: 1.33 enters as 1.33000004291534.
  for (double n : {1.5, 1.33}) {
    const double nf = static_cast<float>(n);
    const double reflectance = ((nf - 1) / (nf + 1)) * ((nf - 1) / (nf + 1));
    const double x = 0.5;
    const Stokes4x4 r = brdfmir(0.0, 0.7, 0.0, 0.0, n, 0.0, x);
    for (int k = 1; k <= 4; ++k) {
      for (int l = 1; l <= 4; ++l) {
        const double expected = k != l ? 0.0 : (k <= 2 ? 1 : -1) * reflectance / x;
        EXPECT_NEAR(r(k, l), expected, 1e-15) << n << " " << k << "," << l;
      }
    }
  }
}

TEST(Mirror, AbsorbingMirrorAtObliqueSpecularReflection) {
  // n = 1.5 + 0.25i is exact in single precision. In the plane of incidence the Fresnel matrix
  // is unrotated; a complex index makes r_perp and r_par differ in phase, coupling U and V.
  const cplx m(1.5, 0.25);
  const double theta = 40.0;
  const Amplitudes h = hecht(m, theta * consts::dtr);
  const cplx cross = h.r_perp * std::conj(h.r_par);
  const Stokes4x4 r = brdfmir(theta, 0.0, theta, 0.0, m.real(), m.imag(), 1.0);
  EXPECT_NEAR(r(1, 1), std::norm(h.r_par), 1e-14);
  EXPECT_NEAR(r(2, 2), std::norm(h.r_perp), 1e-14);
  EXPECT_NEAR(r(3, 3), cross.real(), 1e-14);
  EXPECT_NEAR(r(4, 4), cross.real(), 1e-14);
  EXPECT_NEAR(r(4, 3), cross.imag(), 1e-14);
  EXPECT_GT(std::abs(r(4, 3)), 1e-3);
  EXPECT_EQ(r(3, 4), -r(4, 3));
  EXPECT_EQ(r(1, 2), 0.0);
  EXPECT_EQ(r(1, 3), 0.0);
}

TEST(Mirror, OffTheSpecularConeReflectsNothing) {
  // The cone admits facet tilts up to arccos(0.99999) = 0.256 degrees, i.e. reflected zenith
  // angles within 0.51 degrees of the specular one.
  const struct {
    double theta_r, phi_r;  // degrees
  } cases[] = {{45.0, 0.0}, {40.0, 30.0}, {40.0, 180.0}, {40.6, 0.0}};
  for (const auto& c : cases) {
    const Stokes4x4 r = brdfmir(c.theta_r, c.phi_r * consts::dtr, 40.0, 0.0, 1.33, 0.0, 1.0);
    for (int k = 1; k <= 4; ++k)
      for (int l = 1; l <= 4; ++l) EXPECT_EQ(r(k, l), 0.0) << c.theta_r << " " << c.phi_r;
  }
}

TEST(RoughOcean, SpecularPointFollowsCoxMunk) {
  // At the specular point the reflecting facet is horizontal (zero slope), where the
  // Gram-Charlier density of C. Cox and W. Munk, J. Opt. Soc. Am. 44, 838 (1954), is
  // (1 + c40/8 + c22/4 + c04/8) / (2 pi sigma_u sigma_c), with sigma_u^2 = 0.00316 W,
  // sigma_c^2 = 0.003 + 0.00192 W, c40 = 0.40, c22 = 0.12, c04 = 0.23. The reflection matrix
  // is the unrotated Fresnel matrix times density / (4 mu_r mu_n^4), mu_n = 1. Tolerance 1e-4
  // relative: the kernel's constants are 3-4 digit decimals (0.0417 for 1/24).
  const double wind = 5.0, theta = 30.0, n = 1.34;
  const double density = (1 + 0.40 / 8 + 0.12 / 4 + 0.23 / 8) /
                         (2 * consts::pi * std::sqrt(0.00316 * wind * (0.003 + 0.00192 * wind)));
  const double mu = std::cos(theta * consts::dtr);
  const Amplitudes h = hecht(double(static_cast<float>(n)), theta * consts::dtr);
  const double scale = density / (4 * mu);

  std::ostringstream out;
  const Stokes4x4 r = brdfsea(theta, 0.3, theta, 0.3, n, 0.0, wind, 1.0, 1.0, out);
  EXPECT_NEAR(r(1, 1) / (std::norm(h.r_par) * scale), 1.0, 1e-4);
  EXPECT_NEAR(r(2, 2) / (std::norm(h.r_perp) * scale), 1.0, 1e-4);
  EXPECT_NEAR(r(3, 3) / ((h.r_perp * std::conj(h.r_par)).real() * scale), 1.0, 1e-4);
  EXPECT_NEAR(r(1, 2), 0.0, 1e-12);
  EXPECT_NEAR(r(3, 1), 0.0, 1e-12);
  EXPECT_EQ(out.str().rfind(" scat2vert. ", 0), 0u) << out.str();

  // Divisor x scales the whole matrix.
  std::ostringstream ignored;
  const Stokes4x4 halved = brdfsea(theta, 0.3, theta, 0.3, n, 0.0, wind, 1.0, 2.0, ignored);
  EXPECT_DOUBLE_EQ(halved(2, 2), r(2, 2) / 2);
}

TEST(RoughOcean, FarFromSpecularReflectsNothingAndSaysNothing) {
  // Backscatter at 60 degrees needs facets tilted by 60 degrees: about 20 standard deviations
  // of slope at 2 m/s, beyond the cut-off of the distribution. At the minimum wind speed any
  // visibly off-specular pair is cut off.
  const struct {
    double theta_r, phi_r, theta_i, wind;
  } cases[] = {{60.0, consts::pi, 60.0, 2.0}, {30.0, 0.0, 20.0, double(1.0e-4f)}};
  for (const auto& c : cases) {
    std::ostringstream out;
    const Stokes4x4 r =
        brdfsea(c.theta_r, c.phi_r, c.theta_i, 0.0, 1.34, 0.0, c.wind, 0.0, 1.0, out);
    for (int k = 1; k <= 4; ++k)
      for (int l = 1; l <= 4; ++l) EXPECT_EQ(r(k, l), 0.0);
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace kestralund
