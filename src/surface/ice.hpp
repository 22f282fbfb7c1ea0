// The AVHRR ice model: an empirical, depolarizing anisotropic reflectance model for snow and
// ice, fitted as polynomials in the cosines of the solar and viewing zenith angles and in the
// cosines of the relative azimuth and of its double.
//
// Angles are in degrees: solar zenith theta_s, viewing zenith theta_v (0..90, from the upward
// vertical for the reflected light), relative azimuth phi (0..180, 0 on the forward side). The
// model works in single precision at its interface: angles in and the reflectance out are
// float, and its coefficients are single-precision decimals.
#pragma once

#include "common/array.hpp"

namespace kestralund {

// The high-angle fit H(x, q, c1, c2) = v0(x) + (1 - q) (v1(x) + v2(x) c1 + v3(x) c2), with
// v_k(x) quadratic in x. Used directly when one zenith angle exceeds 67 degrees.
double brdfhi(double x, double q, double c1, double c2);

// The fit for a solar zenith angle at or below 67 degrees; c1 = cos phi, c2 = cos 2 phi.
double brdflo(float theta_s, float theta_v, double c1, double c2);

// The anisotropic reflectance factor: brdfhi for a sun more than 67 degrees from the zenith
// (cos theta_s < 0.39073), brdflo otherwise.
double ice_reflectance_factor(float theta_s, float theta_v, double c1, double c2);

// The ice model with its normalisation table. Create one per run and keep it: the table is
// filled by the first call of brdfice and reused by every later one.
class IceModel {
 public:
  // The reflectance factor divided by its hemispheric integral for the sun angle, i.e. a
  // bidirectional reflectance of unit albedo.
  float brdfice(float theta_s, float theta_v, float phi);

  bool normalised() const { return lnormed_; }
  // [solar zenith 1..91 for 0..90 degrees] hemispheric integral of the reflectance factor
  const FArray1<double>& xnrm() const { return xnrm_; }

 private:
  void normalise();

  bool lnormed_ = false;
  FArray1<double> xnrm_{91};  // [solar zenith 1..91 for 0..90 degrees]
  // Integral of the low-sun fit at 67 degrees. Entry 68 of xnrm integrates the high-angle
  // fit, which applies only once cos theta_s < 0.39073, about 7e-5 degrees past 67.
  double xnrm67_low_ = 0.0;
};

}  // namespace kestralund
