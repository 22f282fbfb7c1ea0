// The Chapman function Ch(X, mu): the slant column of an exponential atmosphere of scale
// height H above radius r = X H along a ray whose zenith-angle cosine at r is mu, in units of
// the vertical column above r. The pseudo-spherical solar path uses it for the constituents
// above the top of the standard grid.
#include "solver/chapman.hpp"

#include <algorithm>
#include <cmath>

#include "common/consts.hpp"
#include "fortio/output.hpp"
#include "solver/single_scattering.hpp"

namespace kestralund {

namespace {

// Incomplete gamma function: term limit, relative accuracy, smallest magnitude (single).
constexpr int gamma_max_terms = 100;
constexpr float gamma_eps = 3.0e-7f;
constexpr float gamma_fpmin = 1.0e-30f;

// Lanczos coefficients for ln Gamma (gamma = 5, six terms).
constexpr double lanczos_c0 = 1.000000000190015;
constexpr double lanczos_c[6] = {76.18009172947146,  -86.50532032941678,   24.01409824083091,
                                 -1.231739572450155, 0.001208650973866179, -5.395239384953e-06};
constexpr double lanczos_sqrt2pi = 2.5066282746310007;

// Below this cosine (0.2 as a single-precision literal) the grazing approximation is used.
constexpr double grazing_mu = double(0.2f);
// Above this X the asymptotic series replaces f2 for mu >= grazing_mu ...
constexpr double asymptotic_x = 50.0;
// ... while its expansion variable y = 1/(X mu^2) stays below this. Beyond it the truncated
// series is no longer an approximation (at X = 50, mu = 0.21 it is negative) and f2 is used.
constexpr double asymptotic_y = 0.1;
// Above this a the expansion of exp(a) erfc(sqrt(a)) replaces the error function in f2.
constexpr double f2_expansion_a = 9.5;
// A ray closer to the vertical than this (in 1 - mu) sees the vertical column.
constexpr double vertical_limit = 1e-7;

// Ch for large X and mu >= 0.2: the first terms of its expansion in y = 1/(X mu^2)
// (e.g. Smith & Smith, J. Geophys. Res. 77, 3592, 1972), or f2 where y is too large for them.
double chap_asymptotic(double x, double mu, std::ostream& out) {
  const double y = 1 / (x * (mu * mu));
  if (y > asymptotic_y) return f2(x, mu, out);
  return (1 - y * (1 - 3 * y * (1 - 5 * y))) / mu;
}

// Ch near grazing incidence: sqrt(pi X / 2) exp(y^2) erfc(y), y = mu sqrt(X/2), with the
// rational approximation of Abramowitz & Stegun, Handbook of Mathematical Functions (1964),
// 7.1.26.
double chap_grazing(double x, double mu) {
  const double t = 1 / (1 + 0.3275911 * std::sqrt(x / 2) * mu);
  return std::sqrt(consts::pi * x / 2) * t *
         (0.254829592 +
          t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
}

}  // namespace

float gammln(float xx) {
  const double x = xx;
  double y = x;
  double tmp = x + 5.5;
  tmp = (x + 0.5) * std::log(tmp) - tmp;
  double ser = lanczos_c0;
  for (double c : lanczos_c) {
    y = y + 1;
    ser = ser + c / y;
  }
  return static_cast<float>(tmp + std::log(lanczos_sqrt2pi * ser / x));
}

float gser(float a, float x, float& gln, std::ostream& out) {
  gln = gammln(a);
  if (x <= 0.0f) {
    if (x < 0.0f) fortio::print(out, "x < 0 in gser");
    return 0.0f;
  }
  float ap = a;
  float sum = 1.0f / a;
  float del = sum;
  bool converged = false;
  for (int n = 1; n <= gamma_max_terms; ++n) {
    ap = ap + 1.0f;
    del = del * x / ap;
    sum = sum + del;
    if (std::abs(del) < std::abs(sum) * gamma_eps) {
      converged = true;
      break;
    }
  }
  if (!converged) fortio::print(out, "a too large, ITMAX too small in gser");
  return sum * std::exp(-x + a * std::log(x) - gln);
}

float gcf(float a, float x, float& gln, std::ostream& out) {
  gln = gammln(a);
  float b = x + 1.0f - a;
  float c = 1.0f / gamma_fpmin;
  float d = 1.0f / b;
  float h = d;
  bool converged = false;
  for (int i = 1; i <= gamma_max_terms; ++i) {
    const float fi = static_cast<float>(i);
    const float an = -(fi * (fi - a));
    b = b + 2.0f;
    d = an * d + b;
    if (std::abs(d) < gamma_fpmin) d = gamma_fpmin;
    c = b + an / c;
    if (std::abs(c) < gamma_fpmin) c = gamma_fpmin;
    d = 1.0f / d;
    const float del = d * c;
    h = h * del;
    if (std::abs(del - 1.0f) < gamma_eps) {
      converged = true;
      break;
    }
  }
  if (!converged) fortio::print(out, "a too large, ITMAX too small in gcf");
  return std::exp(-x + a * std::log(x) - gln) * h;
}

float gammp(float a, float x, std::ostream& out) {
  if (x < 0.0f || a <= 0.0f) fortio::print(out, "bad arguments in gammp");
  float gln = 0.0f;
  if (x < a + 1.0f) return gser(a, x, gln, out);
  return 1.0f - gcf(a, x, gln, out);
}

float erf_single(float x, std::ostream& out) {
  const float p = gammp(0.5f, x * x, out);
  return x < 0.0f ? -p : p;
}

double f2(double x, double mu, std::ostream& out) {
  const double a = x * (1 - std::sqrt(1 - mu * mu));
  const double g = std::sqrt(a);
  const double h = std::sqrt(2 * x + 1 - a);
  if (a < f2_expansion_a) {
    const double erfc_g = 1 - static_cast<double>(erf_single(static_cast<float>(g), out));
    return (std::exp(a) * erfc_g * std::sqrt(consts::pi) / 2 + g) * h - x * mu;
  }
  // exp(a) erfc(sqrt(a)) sqrt(pi) / 2 by its asymptotic expansion (Abramowitz & Stegun 7.1.23).
  return ((0.75 / (a * a) + (1 - 0.5 / a) - 1.875 / (a * a * a)) * 0.5 / g + g) * h - x * mu;
}

double chap(double xh, double h, double mu, std::ostream& out) {
  const double x = xh / h;
  if (mu >= grazing_mu) {
    if (x < asymptotic_x) return f2(x, mu, out);
    return chap_asymptotic(x, mu, out);
  }
  if (mu >= 0) return chap_grazing(x, mu);
  // Below the horizontal the ray passes its tangent point at radius r sin(chi): twice the
  // horizontal column from there, less the column along the mirrored upward ray. The
  // density at the tangent point is exp(X (1 - sin chi)) times that at r.
  const double sin_chi = std::sqrt(1 - mu * mu);
  const double mirrored = -mu >= grazing_mu ? chap_asymptotic(x, -mu, out) : chap_grazing(x, -mu);
  return 2 * 0.999999999 * std::sqrt(consts::pi * x * sin_chi / 2) * std::exp(x * (1 - sin_chi)) -
         mirrored;
}

double topchap(double w, double r, double h, std::ostream& out) {
  const double ratio = w / r;
  // A ray that never comes down to radius r (w > r) is taken at grazing incidence.
  const double mu_top = std::sqrt(std::max(1 - ratio * ratio, 0.0));
  if (1 - mu_top < vertical_limit) return h;
  return h * chap(r, h, mu_top, out);
}

}  // namespace kestralund
