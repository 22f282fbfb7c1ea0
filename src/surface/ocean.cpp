/*
 * Builds polarized reflection matrices of a water surface. sangaa finds the facet that turns the
 * incident into the reflected direction. frenel and fresnel_matrix give that facet's Fresnel
 * matrix, scat2vert rotates it into the meridian planes, and sprob weights it by the Cox-Munk
 * slope density. brdfsea chains all four and scales by slope.p * 0.25 / (mu_n^4 mu_r) / x. brdfmir
 * keeps the unrotated Fresnel matrix only when the facet is level. Both round the refractive index
 * to single precision first.
 */
#include "surface/ocean.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "common/single_precision.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Thresholds of the facet geometry, single-precision decimals widened to double.
constexpr double azimuth_cosine_clamp = double(0.9999f);  // |cos| at or above: exactly +-1
constexpr double azimuth_sine_zero = double(1.0e-4f);     // |sin| at or below: exactly 0
constexpr double vertical_cosine = double(0.99999f);      // cosines at or above count as 1
constexpr double negligible_probability = double(1.0e-20f);

// Gram-Charlier coefficients of Cox and Munk, single-precision literals widened. The two
// peakedness products are formed in single precision.
constexpr double su2_per_wind = double(0.00316f);  // upwind variance per m/s
constexpr double sc2_calm = double(0.003f);        // crosswind variance at zero wind
constexpr double sc2_per_wind = double(0.00192f);  // crosswind variance per m/s
constexpr double c21_calm = double(0.01f);         // skewness c21 = 0.01 - 0.0086 W
constexpr double c21_per_wind = double(0.0086f);
constexpr double one_sixth = double(0.167f);
constexpr double c03_calm = double(0.04f);  // skewness c03 = 0.04 - 0.033 W
constexpr double c03_per_wind = double(0.033f);
constexpr double c40_term = double(0.40f * 0.0417f);  // c40 / 24
constexpr double c22_term = double(0.03f);            // c22 / 4
constexpr double c04_term = double(0.23f * 0.0417f);  // c04 / 24
constexpr double one_over_two_pi = double(0.159155f);

// Cosine and sine of an azimuth difference with the near-degenerate values snapped.
void clamp_azimuth(double& cosine, double& sine) {
  // Snapping gives exact limits to the later branch tests. E.g. an azimuth difference of 0.005 rad
  // gives cos ≈ 0.9999875 and sin ≈ 0.005: the cosine becomes 1, while the sine, above 1e-4, is
  // kept, so the pair need not stay on the unit circle.
  if (cosine >= azimuth_cosine_clamp) cosine = 1.0;
  if (cosine <= -azimuth_cosine_clamp) cosine = -1.0;
  if (std::abs(sine) <= azimuth_sine_zero) sine = 0.0;
}

// |z| as the complex absolute value (hypot) and squared.
double abs_squared(std::complex<double> z) {
  const double a = std::abs(z);
  return a * a;
}

// x^4 by two squarings; brdfsea uses it for mu_n^4.
double pow4(double x) {
  const double x2 = x * x;
  return x2 * x2;
}

}  // namespace

Stokes4x4 matmul(const Stokes4x4& a, const Stokes4x4& b) {
  Stokes4x4 c;
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= 4; ++k) sum += a(i, k) * b(k, j);
      c(i, j) = sum;
    }
  }
  return c;
}

// mu_i and mu_r are cosines in [-1, 1]; s_i and s_r are their non-negative sines.
FacetGeometry sangaa(double mu_i, double phi_i, double mu_r, double phi_r) {
  FacetGeometry g;
  double s = std::sin(phi_r - phi_i);
  double c = std::cos(phi_r - phi_i);
  clamp_azimuth(c, s);
  const double s_i = std::sqrt(1.0 - mu_i * mu_i);
  const double s_r = std::sqrt(1.0 - mu_r * mu_r);

  // 2 omega is the angle between the reversed incident and the reflected direction.
  const double cos2w = mu_i * mu_r - s_i * s_r * c;

  // Backscatter branch. When cos2w ≥ 0.99999 the reflected ray nearly retraces the incident one,
  // so the local incidence is normal (cos_omega = 1). The general formulas below would divide by
  // sin2w ≈ 0. E.g. mu_i = mu_r = 1 gives s_i = s_r = 0 and cos2w = 1.
  if (cos2w >= vertical_cosine) {
    // Light returns the way it came: the facet faces the incident direction.
    g.cos_omega = 1.0;
    // The facet normal is the incident direction, so its tilt cosine is mu_i, while cos_alpha,
    // sin_alpha and the rotation pairs keep their defaults of 1 and 0.
    if (mu_i < vertical_cosine) {
      g.mu_n = mu_i;
    } else {
      // Both directions vertical: the meridian planes are fixed by the azimuths alone.
      double c1 = std::cos(2.0 * phi_i), s1 = std::sin(2.0 * phi_i);
      // Angles are doubled because the Stokes rotations take 2 sigma. E.g. phi_i = pi/2 gives c1 ≈
      // -1 and a sine of order 1e-16 that snaps to 0.
      clamp_azimuth(c1, s1);
      double c2 = std::cos(2.0 * phi_r), s2 = std::sin(2.0 * phi_r);
      clamp_azimuth(c2, s2);
      g.cos2s1 = c1;
      g.sin2s1 = s1;
      g.cos2s2 = c2;
      g.sin2s2 = s2;
      g.mu_n = 1.0;
    }
    return g;
  }

  // Here cos2w < 0.99999, so sin2w exceeds about 0.0045 and the divisions below stay finite. The
  // half-angle forms give omega in [0, pi/2].
  const double sin2w = std::sqrt(1.0 - cos2w * cos2w);
  const double cos_w = std::sqrt((1.0 + cos2w) / 2.0);
  const double sin_w = std::sqrt((1.0 - cos2w) / 2.0);
  // The difference here is phi_i - phi_r, the opposite of the one used for s above.
  double sp = std::sin(phi_i - phi_r);
  double cp = std::cos(phi_i - phi_r);
  clamp_azimuth(cp, sp);

  // a is cos sigma2 and s s_i / sin2w its sine; the double-angle forms give the pair for 2 sigma2.
  const double a = (s_r * mu_i + mu_r * s_i * cp) / sin2w;
  g.cos2s2 = 2.0 * (a * a) - 1.0;
  g.sin2s2 = 2.0 * a * (s * s_i / sin2w);

  // b is cos sigma1 and d its sine; b is reused below for the facet normal.
  const double b = (mu_r * s_i + cp * s_r * mu_i) / sin2w;
  const double d = s_r * sp / sin2w;
  g.cos2s1 = 2.0 * (b * b) - 1.0;
  g.sin2s1 = 2.0 * b * d;

  g.cos_omega = cos_w;
  // Specular check: phi_r = phi_i and mu_r = mu_i = cos theta give cos2w = cos 2theta and b = 1.
  // So mu_n = sin^2 + cos^2 = 1, a level facet, which is the case brdfmir accepts.
  g.mu_n = s_i * sin_w * b + cos_w * mu_i;
  // A near-vertical normal has no defined azimuth and s_n would be near zero, so it is snapped to
  // level with alpha = 0.
  if (g.mu_n < vertical_cosine) {
    const double s_n = std::sqrt(1.0 - g.mu_n * g.mu_n);
    g.cos_alpha = (s_i * cos_w - b * mu_i * sin_w) / s_n;
    g.sin_alpha = d * sin_w / s_n;
  } else {
    g.mu_n = 1.0;
    g.cos_alpha = 1.0;
    g.sin_alpha = 0.0;
  }
  return g;
}

std::complex<double> smith_divide(std::complex<double> a, std::complex<double> b) {
  const double ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
  // Dividing through by the larger of |br| and |bi| keeps |e| ≤ 1. E.g. a = 1 and b = 1 + 2i take
  // the second branch: e = 0.5, f = 2.5, giving (0.2, -0.4) = 1/(1+2i).
  if (std::abs(br) >= std::abs(bi)) {
    const double e = bi / br;
    const double f = br + bi * e;
    return {(ar + ai * e) / f, (ai - ar * e) / f};
  }
  const double e = br / bi;
  const double f = br * e + bi;
  return {(ar * e + ai) / f, (ai * e - ar) / f};
}

FresnelCoefficients frenel(double n_re, double n_im, double cos_omega) {
  // m2 is the squared complex index, and root = sqrt(cos^2 + m^2 - 1). E.g. n = 1.33 with
  // cos_omega = 1 gives root = 1.33, r1 = -0.33/2.33 ≈ -0.1416 and r2 = 0.4389/3.0989 ≈ 0.1416:
  // reflectance about 0.02.
  const std::complex<double> m2(n_re * n_re - n_im * n_im, 2.0 * n_re * n_im);
  const std::complex<double> root =
      std::sqrt(std::complex<double>(cos_omega * cos_omega + m2.real() - 1.0, m2.imag()));
  const std::complex<double> m2_cos(m2.real() * cos_omega, m2.imag() * cos_omega);
  FresnelCoefficients f;
  f.r1 = smith_divide(cos_omega - root, cos_omega + root);
  f.r2 = smith_divide(m2_cos - root, m2_cos + root);
  return f;
}

// I_l takes |r2|^2 and I_r takes |r1|^2; the U, V block comes from r1 conj(r2). At normal
// incidence with n = 1.33, re ≈ -0.02 and im = 0.
Stokes4x4 fresnel_matrix(std::complex<double> r1, std::complex<double> r2) {
  // r1 * conj(r2), written out.
  const double re = r1.real() * r2.real() + r1.imag() * r2.imag();
  const double im = r1.imag() * r2.real() - r1.real() * r2.imag();
  Stokes4x4 f;
  f(1, 1) = abs_squared(r2);
  f(2, 2) = abs_squared(r1);
  f(3, 3) = re;
  f(4, 4) = re;
  f(4, 3) = im;
  f(3, 4) = -im;
  return f;
}

Stokes4x4 scat2vert(std::complex<double> r1, std::complex<double> r2, double cos2s1, double sin2s1,
                    double cos2s2, double sin2s2, std::ostream& out) {
  const Stokes4x4 f = fresnel_matrix(r1, r2);
  // The printed value is (|r1|^2 + |r2|^2)/2, before any rotation, once per call.
  fortio::print(out, "scat2vert. ", (f(1, 1) + f(2, 2)) / 2.0);

  // Rotation of (I_l, I_r, U, V) by the angle sigma, given (cos 2 sigma, sin 2 sigma).
  const auto rotation = [](double c, double s) {
    // With c = 1 and s = 0 this is the identity, so the FacetGeometry defaults left by the
    // backscatter branch leave F unrotated.
    Stokes4x4 l;
    l(1, 1) = (1.0 + c) / 2.0;
    l(1, 2) = (1.0 - c) / 2.0;
    l(1, 3) = -s / 2.0;
    l(2, 1) = (1.0 - c) / 2.0;
    l(2, 2) = (1.0 + c) / 2.0;
    l(2, 3) = s / 2.0;
    l(3, 1) = s;
    l(3, 2) = -s;
    l(3, 3) = c;
    l(4, 4) = 1.0;
    return l;
  };
  // The rightmost rotation (incident side) acts first on the incoming Stokes vector, then F, then
  // the reflected-side rotation.
  return matmul(matmul(rotation(cos2s1, sin2s1), f), rotation(cos2s2, sin2s2));
}

SlopeProbability sprob(double mu_n, double cos_alpha, double sin_alpha, double wind,
                       double wind_azimuth, double phi_r) {
  SlopeProbability result;
  // The variances grow linearly with wind. E.g. W = 5 m/s gives sigma_u2 = 0.0158 and sigma_c2 =
  // 0.003 + 0.0096 = 0.0126.
  result.sigma_u2 = su2_per_wind * wind;
  result.sigma_c2 = sc2_calm + sc2_per_wind * wind;
  // mu_n = 1 gives tan_beta = 0, hence xi = eta = 0 and p = 1 + 3(0.01668) + 0.03 + 3(0.00959) ≈
  // 1.109. At W = 5 the density is then 1.109 / (2 pi * 0.01411) ≈ 12.5.
  const double tan_beta = std::sqrt(1.0 - mu_n * mu_n) / mu_n;
  const double d = phi_r - wind_azimuth;
  const double cos_d = std::cos(d), sin_d = std::sin(d);

  // Slope components in units of their standard deviations.
  const double xi = (sin_alpha * cos_d + cos_alpha * sin_d) * tan_beta / std::sqrt(result.sigma_c2);
  // xi = tan_beta sin(alpha + d)/sigma_c and eta = tan_beta cos(alpha + d)/sigma_u, written out by
  // the angle-sum formulas: the slopes across and along the wind.
  const double eta =
      (cos_alpha * cos_d - sin_alpha * sin_d) * tan_beta / std::sqrt(result.sigma_u2);
  const double xi2 = xi * xi;
  const double eta2 = eta * eta;

  // The c21 and c03 terms are odd in eta and the rest are even. The series can go negative, hence
  // the p > 0 test below.
  const double p = 1.0 - ((c21_calm - c21_per_wind * wind) / 2.0) * (xi2 - 1.0) * eta -
                   one_sixth * (c03_calm - c03_per_wind * wind) * (eta2 * eta - 3.0 * eta) +
                   c40_term * (xi2 * xi2 - 6.0 * xi2 + 3.0) +
                   c22_term * (xi2 - 1.0) * (eta2 - 1.0) +
                   c04_term * (eta2 * eta2 - 6.0 * eta2 + 3.0);
  const double exponent = (xi2 + eta2) / 2.0;
  // The density stays 0 when p ≤ 0 or when the Gaussian factor is below e^-30 ≈ 9.4e-14, i.e. xi^2
  // + eta^2 > 60.
  if (p > 0.0 && exponent <= 30.0) {
    result.p =
        p * std::exp(-exponent) * one_over_two_pi / std::sqrt(result.sigma_u2 * result.sigma_c2);
  }
  return result;
}

Stokes4x4 brdfsea(double theta_r, double phi_r, double theta_i, double phi_i, double n_re,
                  double n_im, double wind, double wind_azimuth, double x, std::ostream& out) {
  // brdfmir rounds the same way, so both kernels feed identical index values to frenel.
  const double index_re = round_to_single(n_re);
  const double index_im = round_to_single(n_im);
  const double mu_i = std::cos(theta_i * consts::dtr);
  // The absolute value folds a reflected zenith angle past 90 degrees back upward; brdfmir takes
  // the cosine as it is.
  const double mu_r = std::abs(std::cos(theta_r * consts::dtr));

  const FacetGeometry g = sangaa(mu_i, phi_i, mu_r, phi_r);
  const SlopeProbability slope = sprob(g.mu_n, g.cos_alpha, g.sin_alpha, wind, wind_azimuth, phi_r);
  Stokes4x4 r;
  // At or below 1e-20 the matrix stays zero, and frenel, scat2vert and its diagnostic line are
  // skipped.
  if (slope.p > negligible_probability) {
    const FresnelCoefficients f = frenel(index_re, index_im, g.cos_omega);
    const Stokes4x4 rotated = scat2vert(f.r1, f.r2, g.cos2s1, g.sin2s1, g.cos2s2, g.sin2s2, out);
    // factor = p / (4 mu_n^4 mu_r x). E.g. the level facet at W = 5 (p ≈ 12.5) with mu_r = 1 and x
    // = 1 gives about 3.1.
    const double factor = slope.p * 0.25 / (pow4(g.mu_n) * mu_r) / x;
    for (int k = 1; k <= 4; ++k)
      for (int l = 1; l <= 4; ++l) r(k, l) = rotated(k, l) * factor;
  }
  return r;
}

Stokes4x4 brdfmir(double theta_r, double phi_r, double theta_i, double phi_i, double n_re,
                  double n_im, double x) {
  const double index_re = round_to_single(n_re);
  const double index_im = round_to_single(n_im);
  const double mu_i = std::cos(theta_i * consts::dtr);
  const double mu_r = std::cos(theta_r * consts::dtr);

  const FacetGeometry g = sangaa(mu_i, phi_i, mu_r, phi_r);
  Stokes4x4 r;
  // Only a facet within the vertical tolerance passes, e.g. theta_i = theta_r = 30 with phi_r =
  // phi_i, where sangaa gives mu_n = 1.
  if (g.mu_n >= vertical_cosine) {
    const FresnelCoefficients f = frenel(index_re, index_im, g.cos_omega);
    // The Fresnel matrix is used without the scat2vert rotation and without its diagnostic line.
    const Stokes4x4 fm = fresnel_matrix(f.r1, f.r2);
    for (int k = 1; k <= 4; ++k)
      for (int l = 1; l <= 4; ++l) r(k, l) = fm(k, l) / x;
  }
  return r;
}

}  // namespace kestralund
