// Reflection kernels of water-like surfaces: the wind-roughened ocean (randomly tilted Fresnel
// facets with a Gram-Charlier slope distribution) and the flat Fresnel mirror.
//
// Conventions of this module:
// - Stokes vectors are (I_l, I_r, U, V): I_l and I_r the intensities polarized parallel and
//   perpendicular to the meridian plane. Matrices are indexed (row, column) from 1.
// - The incident zenith angle theta_i (degrees) is measured from the downward vertical, the
//   reflected zenith angle theta_r (degrees, 0..90) from the upward vertical.
// - Azimuths are in radians in the solver's frame (0 = the solar beam); phi_r = phi_i is the
//   forward, specular side.
// - Every kernel returns the reflection matrix already multiplied by the cosine of incidence,
//   so that it maps incident radiance to reflected radiance the way mu_in * A / pi does for a
//   Lambert surface.
#pragma once

#include <complex>
#include <ostream>

namespace kestralund {

// A 4x4 Stokes matrix indexed (row 1..4, column 1..4).
struct Stokes4x4 {
  double m[4][4] = {};
  double& operator()(int row, int column) { return m[row - 1][column - 1]; }
  double operator()(int row, int column) const { return m[row - 1][column - 1]; }
};

// The product a * b, summed over the inner index from 1 to 4.
Stokes4x4 matmul(const Stokes4x4& a, const Stokes4x4& b);

// Geometry of the facet that reflects light from the incident into the reflected direction.
struct FacetGeometry {
  double cos_omega = 1.0;  // cosine of the local angle of incidence on the facet
  double cos2s1 = 1.0;     // (cos, sin) of 2 sigma1: rotation into the facet's plane of incidence
  double sin2s1 = 0.0;     //   on the reflected side
  double cos2s2 = 1.0;     // (cos, sin) of 2 sigma2: the same on the incident side
  double sin2s2 = 0.0;
  double mu_n = 1.0;       // cosine of the facet tilt
  double cos_alpha = 1.0;  // (cos, sin) of the azimuth of the facet normal
  double sin_alpha = 0.0;
};

// Facet geometry for incidence (mu_i = cos theta_i, phi_i) and reflection (mu_r, phi_r).
FacetGeometry sangaa(double mu_i, double phi_i, double mu_r, double phi_r);

// Complex quotient a / b by Smith's algorithm, which scales by the larger component of b so
// that no intermediate overflows where the quotient itself is representable
// (R. L. Smith, "Algorithm 116: Complex division", Commun. ACM 5(8), 435, 1962).
std::complex<double> smith_divide(std::complex<double> a, std::complex<double> b);

struct FresnelCoefficients {
  std::complex<double> r1;  // amplitude reflection coefficient, perpendicular polarization
  std::complex<double> r2;  // amplitude reflection coefficient, parallel polarization
};

// Fresnel coefficients of a medium of refractive index n_re + i n_im for the local cosine of
// incidence cos_omega.
FresnelCoefficients frenel(double n_re, double n_im, double cos_omega);

// The Fresnel reflection matrix in the facet's plane of incidence.
Stokes4x4 fresnel_matrix(std::complex<double> r1, std::complex<double> r2);

// The Fresnel matrix of (r1, r2) rotated from the facet's plane of incidence to the meridian
// planes: L(cos2s1, sin2s1) * F * L(cos2s2, sin2s2). Writes the diagnostic line
// " scat2vert. " with the reflectance for unpolarized light to `out` first.
Stokes4x4 scat2vert(std::complex<double> r1, std::complex<double> r2, double cos2s1, double sin2s1,
                    double cos2s2, double sin2s2, std::ostream& out);

struct SlopeProbability {
  double p = 0.0;         // probability density of the facet slope
  double sigma_u2 = 0.0;  // upwind slope variance
  double sigma_c2 = 0.0;  // crosswind slope variance
};

// Slope probability of a facet with tilt cosine mu_n and normal azimuth (cos_alpha,
// sin_alpha) for wind speed `wind` (m/s) from azimuth `wind_azimuth` (radians), seen from the
// reflected azimuth phi_r (radians). Gram-Charlier series of Cox and Munk, J. Opt. Soc. Am. 44,
// 838-850 (1954).
SlopeProbability sprob(double mu_n, double cos_alpha, double sin_alpha, double wind,
                       double wind_azimuth, double phi_r);

// Rough-ocean reflection matrix for reflected (theta_r, phi_r) and incident (theta_i, phi_i),
// refractive index n_re + i n_im, wind speed and azimuth, divided by x. Writes a scat2vert
// line whenever the facet probability is not negligible.
Stokes4x4 brdfsea(double theta_r, double phi_r, double theta_i, double phi_i, double n_re,
                  double n_im, double wind, double wind_azimuth, double x, std::ostream& out);

// Mirror reflection matrix: the Fresnel matrix divided by x (the solid angle of the reflected
// direction's bin) when the reflected direction lies in the specular cone, else zero.
Stokes4x4 brdfmir(double theta_r, double phi_r, double theta_i, double phi_i, double n_re,
                  double n_im, double x);

}  // namespace kestralund
