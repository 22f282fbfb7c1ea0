#include "surface/ice.hpp"

#include <algorithm>
#include <cmath>

#include "common/consts.hpp"

namespace kestralund {

namespace {

// Coefficients of the high-angle fit, v_k(x) = a_k + b_k x + c_k x^2, k = 0..3.
constexpr float hi_a[4] = {0.9216f, 0.1994f, 0.1234f, 0.0751f};
constexpr float hi_b[4] = {-0.3758f, 0.7084f, 2.0702f, 0.844f};
constexpr float hi_c[4] = {1.0016f, -1.8176f, -4.9036f, -2.2769f};

// cos 67 degrees, where the two fits meet.
constexpr double cos67 = double(0.39073f);
constexpr float theta_switch = 67.0f;  // degrees

// The low-sun fit for theta_v below 67 degrees is quadratic in theta_v, its coefficients
// linear in f and g, the high-angle fit at 67 degrees on the backward and forward sides.
constexpr double q2_f = double(7.69349e-5f);
constexpr double q2_g = double(2.01694e-4f);
constexpr double q2_0 = double(2.7489537e-4f);
constexpr double q1_fg = double(0.00746269f);
constexpr double q1_0 = double(1.83769049e-9f);
constexpr double q0_f = double(0.154639f);
constexpr double q0_g = double(0.405405f);
constexpr double q0_0 = double(1.234009682f);

// Steps of the normalisation sum in radians: 1 degree in zenith, 2 degrees in azimuth.
constexpr double zenith_step = double(0.0174532f);
constexpr double azimuth_step = double(0.0349065f);

double cosd(float degrees) { return std::cos(double(degrees) * consts::dtr); }

double v(int k, double x) { return hi_a[k] + hi_b[k] * x + hi_c[k] * (x * x); }

bool high_sun_fit(float theta_s) { return cosd(theta_s) < cos67; }

// Hemispheric integral of a reflectance factor arf(theta_v, mu_v, c1, c2) for one sun angle:
// midpoint sums over theta_v = 0.5..89.5 degrees and phi = 1..179 degrees in steps of 1 and 2.
template <class Arf>
double hemispheric_integral(Arf arf) {
  double sum = 0.0;
  for (int iv = 0; iv < 90; ++iv) {
    const float theta_v = 0.5f + static_cast<float>(iv);
    const double mu_v = cosd(theta_v);
    const double sin_v = std::sin(double(theta_v) * consts::dtr);
    for (int ip = 0; ip < 90; ++ip) {
      const float phi = 1.0f + 2.0f * static_cast<float>(ip);
      const double c1 = cosd(phi);
      const double c2 = cosd(2.0f * phi);
      // Factor 2: the other half of the azimuth circle.
      sum += arf(theta_v, mu_v, c1, c2) * 2.0 * mu_v * sin_v * zenith_step * azimuth_step;
    }
  }
  return sum;
}

}  // namespace

double brdfhi(double x, double q, double c1, double c2) {
  return v(0, x) + (1.0 - q) * (v(1, x) + v(2, x) * c1 + v(3, x) * c2);
}

double brdflo(float theta_s, float theta_v, double c1, double c2) {
  const double mu_s = cosd(theta_s);
  if (theta_v >= theta_switch) return brdfhi(cosd(theta_v), mu_s, c1, c2);
  const double f = brdfhi(cos67, mu_s, -std::abs(c1), c2);
  const double g = brdfhi(cos67, mu_s, std::abs(c1), c2);
  const float theta_v2 = theta_v * theta_v;
  // sgn(c1). cos phi is not exactly 0 even at phi = 90 degrees in double; were it 0, f = g and
  // the linear term would be a negligible 1.8e-9 theta_v of either sign: take +1 rather than
  // dividing 0 by 0.
  const double sign = c1 == 0.0 ? 1.0 : c1 / std::abs(c1);
  return (q2_f * f + q2_g * g - q2_0) * double(theta_v2) +
         (q1_fg * g - q1_fg * f - q1_0) * sign * double(theta_v) + (q0_f * f - q0_g * g + q0_0);
}

double ice_reflectance_factor(float theta_s, float theta_v, double c1, double c2) {
  if (high_sun_fit(theta_s)) return brdfhi(cosd(theta_s), cosd(theta_v), c1, c2);
  return brdflo(theta_s, theta_v, c1, c2);
}

float IceModel::brdfice(float theta_s, float theta_v, float phi) {
  if (!lnormed_) normalise();
  const double c1 = cosd(phi);
  const double c2 = cosd(2.0f * phi);
  const double arf = ice_reflectance_factor(theta_s, theta_v, c1, c2);
  // Entry k holds solar zenith k - 1 degrees. A sun outside 0..90 degrees (possible for an
  // unchecked deck angle) takes the nearest entry instead of reading past the table.
  const int entry = std::clamp(static_cast<int>(std::floor(theta_s + 1.0f)), 1, 91);
  // At 67 degrees itself the low-sun fit applies: normalise it by its own integral, so that
  // the reflectance keeps unit albedo there as at every other whole degree.
  const double norm = entry == 68 && !high_sun_fit(theta_s) ? xnrm67_low_ : xnrm_(entry);
  return static_cast<float>(arf / norm);
}

void IceModel::normalise() {
  for (int s = 0; s <= 90; ++s) {
    const float theta_s = static_cast<float>(s);
    const double mu_s = cosd(theta_s);
    xnrm_(s + 1) = hemispheric_integral([&](float theta_v, double mu_v, double c1, double c2) {
      return s <= 66 ? brdflo(theta_s, theta_v, c1, c2) : brdfhi(mu_s, mu_v, c1, c2);
    });
  }
  xnrm67_low_ = hemispheric_integral([](float theta_v, double, double c1, double c2) {
    return brdflo(theta_switch, theta_v, c1, c2);
  });
  lnormed_ = true;
}

}  // namespace kestralund
