// The rough-ocean and ice kernels against evaluations made outside the code: the ocean's
// reflection from an independent construction of the reflecting facet and the Cox-Munk slope
// density with its skewness and peakedness terms, its reflected flux against the flat water's
// Fresnel reflectance, and the ice model's reflectance factors computed from the published fit
// by a separate Fortran program.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>

#include "common/consts.hpp"
#include "surface/ice.hpp"
#include "surface/ocean.hpp"

namespace kestralund {
namespace {

// Fresnel reflectances of a dielectric of real index n at the local angle of incidence whose
// cosine is c (E. Hecht, Optics, 4th ed., eqs. 4.42-4.43), for unpolarized light: the mean of
// the parallel and perpendicular reflectances.
double unpolarized_fresnel(double n, double c) {
  const double root = std::sqrt(n * n - (1.0 - c * c));
  const double rs = (c - root) / (c + root);
  const double rp = (n * n * c - root) / (n * n * c + root);
  return (rs * rs + rp * rp) / 2.0;
}

struct Vec {
  double x, y, z;
};
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The light reflected by a wind-roughened sea of facets, each a Fresnel mirror, whose slopes
// follow the Gram-Charlier density of C. Cox and W. Munk, J. Opt. Soc. Am. 44, 838-850 (1954),
// eqs. (2)-(3) with the coefficients of their clean-surface fit: sigma_u^2 = 0.00316 W,
// sigma_c^2 = 0.003 + 0.00192 W, c21 = 0.01 - 0.0086 W, c03 = 0.04 - 0.033 W, c40 = 0.40,
// c22 = 0.12, c04 = 0.23. The reflected radiance per unit incident radiance times mu_i is
// R_F(omega) p(slopes) / (4 mu_r mu_n^4) (the facet counting of the same paper, section 3).
// Directions: the sun's light travels along (theta_i from the downward vertical, phi_i); the
// reflected light along (theta_r from the upward vertical, phi_r). The reflecting facet's normal
// is found here from the two direction vectors. Its azimuth alpha is counted from the azimuth
// phi_i + pi (towards the sun), and the program resolves the slope into its upwind and
// crosswind parts along alpha + phi_r - phi_w: that is the program's frame of the slope
// components, taken over here as it is.
struct Glint {
  double value;  // unpolarized reflection: (R11 + R12 + R21 + R22) / 2
  double xi;     // crosswind slope over its deviation
  double eta;    // upwind slope over its deviation
};
Glint cox_munk(double theta_r_deg, double phi_r, double theta_i_deg, double phi_i, double n,
               double wind, double phi_w) {
  const double ti = theta_i_deg * consts::dtr, tr = theta_r_deg * consts::dtr;
  const Vec in{std::sin(ti) * std::cos(phi_i), std::sin(ti) * std::sin(phi_i), -std::cos(ti)};
  const Vec out{std::sin(tr) * std::cos(phi_r), std::sin(tr) * std::sin(phi_r), std::cos(tr)};
  // The facet that mirrors `in` into `out` has its normal along out - in.
  Vec normal{out.x - in.x, out.y - in.y, out.z - in.z};
  const double length = std::sqrt(dot(normal, normal));
  normal = {normal.x / length, normal.y / length, normal.z / length};
  const double cos_omega = dot(out, normal);
  const double tan_beta = std::hypot(normal.x, normal.y) / normal.z;
  const double alpha = std::atan2(normal.y, normal.x) - phi_i - consts::pi;
  const double su2 = 0.00316 * wind, sc2 = 0.003 + 0.00192 * wind;
  const double eta = tan_beta * std::cos(alpha + phi_r - phi_w) / std::sqrt(su2);
  const double xi = tan_beta * std::sin(alpha + phi_r - phi_w) / std::sqrt(sc2);
  const double c21 = 0.01 - 0.0086 * wind, c03 = 0.04 - 0.033 * wind;
  const double series = 1.0 - c21 / 2.0 * (xi * xi - 1.0) * eta -
                        c03 / 6.0 * (eta * eta * eta - 3.0 * eta) +
                        0.40 / 24.0 * (xi * xi * xi * xi - 6.0 * xi * xi + 3.0) +
                        0.12 / 4.0 * (xi * xi - 1.0) * (eta * eta - 1.0) +
                        0.23 / 24.0 * (eta * eta * eta * eta - 6.0 * eta * eta + 3.0);
  const double density =
      series * std::exp(-(xi * xi + eta * eta) / 2.0) / (2.0 * consts::pi * std::sqrt(su2 * sc2));
  const double mu_n = normal.z, mu_r = std::cos(tr);
  return {unpolarized_fresnel(n, cos_omega) * density / (4.0 * mu_r * std::pow(mu_n, 4)), xi, eta};
}

double unpolarized(const Stokes4x4& r) { return (r(1, 1) + r(1, 2) + r(2, 1) + r(2, 2)) / 2.0; }

std::ostream& discard() {
  static std::ostream null(nullptr);
  return null;
}

TEST(RoughOceanKernel, OffSpecularGlintFollowsTheCoxMunkDensity) {
  // Reflections away from the specular point at a light and a strong wind blowing along and
  // across the sun's plane, where the skewness (c21, c03) and peakedness (c40, c22, c04) terms
  // change the density by up to tens of percent. The kernel's constants are 3-4 digit decimals
  // (0.167 for 1/6, 0.0417 for 1/24): 1e-3 relative.
  const double n = double(1.34f);  // the kernel rounds the index to single precision
  struct Case {
    double wind, phi_w, theta_r, phi_r;
  };
  const Case cases[] = {
      {2.0, 0.0, 30.0, 0.15},
      {2.0, 0.0, 48.0, -0.1},
      {2.0, consts::pi / 2, 33.0, 0.2},
      {2.0, consts::pi / 2, 46.0, 0.0},
      {10.0, 0.0, 20.0, 0.4},
      {10.0, 0.0, 60.0, -0.3},
      {10.0, consts::pi / 2, 25.0, 0.5},
      {10.0, consts::pi / 2, 55.0, 0.2},
      {10.0, consts::pi, 28.0, -0.6},
  };
  const double theta_i = 40.0, phi_i = 0.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "W=" << c.wind << " phi_w=" << c.phi_w
                                    << " theta_r=" << c.theta_r << " phi_r=" << c.phi_r);
    const Glint expected = cox_munk(c.theta_r, c.phi_r, theta_i, phi_i, n, c.wind, c.phi_w);
    // Only points inside the density's cut-off, and well away from the centre.
    EXPECT_LT((expected.xi * expected.xi + expected.eta * expected.eta) / 2, 30.0);
    EXPECT_GT(std::hypot(expected.xi, expected.eta), 0.6);
    const Stokes4x4 r =
        brdfsea(c.theta_r, c.phi_r, theta_i, phi_i, 1.34, 0.0, c.wind, c.phi_w, 1.0, discard());
    EXPECT_NEAR(unpolarized(r) / expected.value, 1.0, 1e-3)
        << "xi=" << expected.xi << " eta=" << expected.eta;
  }
}

TEST(RoughOceanKernel, ReflectedFluxIsTheFresnelReflectanceOfTheSun) {
  // Integrated over the upward hemisphere, sum R mu_r dOmega, the kernel reflects the sun's
  // flux mu_i times the Fresnel reflectance averaged over the facets, which for a narrow slope
  // distribution and a high sun is the flat water's at the sun's angle (the facets' slopes of
  // about 0.13 at 3 m/s change the local angle and the facets' projected area by a few
  // percent). Midpoint rule on a grid of 0.2 degree in zenith and 0.5 degree in azimuth.
  const double n = double(1.34f);
  for (const double theta_i : {15.0, 30.0}) {
    SCOPED_TRACE(theta_i);
    const double wind = 3.0;
    double flux = 0.0;
    const double dtheta = 0.2, dphi = 0.5;
    for (double t = dtheta / 2; t < 70.0; t += dtheta) {
      const double tr = t * consts::dtr;
      const double weight = std::cos(tr) * std::sin(tr) * dtheta * consts::dtr * dphi * consts::dtr;
      for (double p = -180.0 + dphi / 2; p < 180.0; p += dphi) {
        const Stokes4x4 r =
            brdfsea(t, p * consts::dtr, theta_i, 0.0, 1.34, 0.0, wind, 0.0, 1.0, discard());
        flux += unpolarized(r) * weight;
      }
    }
    const double mu_i = std::cos(theta_i * consts::dtr);
    EXPECT_NEAR(flux / (mu_i * unpolarized_fresnel(n, mu_i)), 1.0, 0.03) << flux;
  }
}

TEST(IceModel, PublishedFitAtSeveralSunAndViewAngles) {
  // The anisotropic reflectance factor and the normalised value of the AVHRR ice model,
  // computed from the published fit (the high-angle polynomials v_k and the quadratic in the
  // view angle that joins them at 67 degrees) and the midpoint normalisation over 1-degree
  // zenith and 2-degree azimuth cells, by a Fortran program in double precision. 1e-6
  // relative: the kernel takes its angles and coefficients as single-precision values.
  struct Case {
    float theta_s, theta_v, phi;
    double arf, normalised;
  };
  const Case cases[] = {
      // Sun lower than 67 degrees: the high-angle fit in (mu_s, mu_v).
      {70.0f, 30.0f, 50.0f, 9.6086099582150E-01, 3.0999486675238E-01},
      {80.0f, 10.0f, 0.0f, 8.9802469792350E-01, 2.9294200792216E-01},
      {85.0f, 75.0f, 180.0f, 9.7955397117115E-01, 3.1850816612039E-01},
      // High sun, view lower than 67 degrees: the same fit with the angles exchanged.
      {30.0f, 70.0f, 120.0f, 9.1712545005343E-01, 3.0189966568020E-01},
      // High sun, high view: the quadratic in theta_v.
      {30.0f, 0.0f, 50.0f, 9.8618041689757E-01, 3.2463120300979E-01},
      {45.0f, 40.0f, 20.0f, 1.0009272139430E+00, 3.2690206934507E-01},
      {60.0f, 50.0f, 160.0f, 9.2859590548001E-01, 3.0021099399380E-01},
      {10.0f, 60.0f, 100.0f, 9.4344506092758E-01, 3.1240896017924E-01},
  };
  IceModel ice;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.theta_s << " " << c.theta_v << " " << c.phi);
    const double phi = double(c.phi) * consts::dtr;
    EXPECT_NEAR(
        ice_reflectance_factor(c.theta_s, c.theta_v, std::cos(phi), std::cos(2 * phi)) / c.arf, 1.0,
        1e-6);
    EXPECT_NEAR(ice.brdfice(c.theta_s, c.theta_v, c.phi) / c.normalised, 1.0, 1e-6);
  }
}

}  // namespace
}  // namespace kestralund
