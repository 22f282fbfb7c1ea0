// Scattering matrices between two directions, expressed in the meridian frames of the
// incident and the scattered direction (the Stokes basis of state.hpp).
//
// Directions are given by the cosine and sine of the zenith angle of propagation (from the
// downward vertical) and the azimuth difference between scattered and incident direction.
// Matrix element (row, column) takes incident component `column` into scattered component
// `row`. The matrix for a negative azimuth difference is D P D with D = diag(1, 1, -1, -1).
//
// - rayphase: molecular scattering (Chandrasekhar, Radiative Transfer, 1950, chapter I) with
//   the depolarisation of anisotropic molecules (Hansen & Travis, Space Sci. Rev. 16, 1974).
// - aerophase: particle scattering, every element averaged over the solid-angle cell that
//   the solver direction stands for (aerohump), from the fine-angle phase table.
// - Point matrices: paero (four tabulated sums, closed-form rotation), paero2 (six tabulated
//   elements, explicit rotation matrices), phg (Henyey-Greenstein).
#pragma once

#include <array>
#include <ostream>

#include "array.hpp"
#include "solver/state.hpp"

namespace kestralund {

// A 4 x 4 matrix, column-major, indexed from 1: p(row, column).
struct Matrix4 {
  std::array<double, 16> e{};
  double& operator()(int i, int j) { return e[static_cast<std::size_t>((j - 1) * 4 + (i - 1))]; }
  double operator()(int i, int j) const {
    return e[static_cast<std::size_t>((j - 1) * 4 + (i - 1))];
  }
};

// Direction cosines and sines of the lines and azimuths a slab is computed for.
struct SlabGeometry {
  const LineTable& mu;
  const LineTable& sin_theta;
  const LineTable& theta_deg;
  const AzimuthTable& cos_phi;
  const AzimuthTable& sin_phi;
  int nmu;
};

// Rayleigh matrices from the incident direction (mu_in, sin_in) into every line and azimuth
// of `geometry`; gamma is the depolarisation input. With nstokes = 1 only (1,1) is non-zero,
// holding the intensity scattered from unpolarised light.
void rayphase(double mu_in, double sin_in, const SlabGeometry& geometry, MatrixSlab slab,
              bool aniso, double gamma, int nstokes);

// One particle type's phase description for the matrices.
struct ParticlePhase {
  const FArray2<double>& table;  // [row 1..1801, column 1..7]
  double w;                      // normalisation constant of the tabulated matrix
  double g;                      // asymmetry parameter (type 6)
  int type;
};

// Cell-averaged particle matrices from the incident direction (mu_in = cos theta_in, the true
// cosine of the incident propagation direction) into every line and azimuth of `geometry`.
// `dphi_deg` is the azimuth width of a cell (30).
void aerophase(double mu_in, double sin_in, double theta_in_deg, const SlabGeometry& geometry,
               MatrixSlab slab, const ParticlePhase& phase, double dphi_deg, bool avgall,
               int nstokes, std::ostream& out);

// Average of the particle point matrix over the cell [theta - lower, theta + upper] x
// [phi - dphi/2, phi + dphi/2] (degrees) seen from the incident zenith angle theta_in.
// `forward` or `backward` (the cell holds the exact forward or backward direction) samples
// one half of the cell in azimuth with double weight; `pair` zeroes the eight elements that
// are odd in azimuth. Stops the run on a degenerate cell.
void aerohump(const ParticlePhase& phase, Matrix4& result, double theta_in_deg, double theta_deg,
              double phi_deg, double dphi_deg, double lower, double upper, bool forward,
              bool backward, bool pair, std::ostream& out);

// Row pair and weights of the fine table for the scattering angle with cosine cos_scat.
struct FineIndex {
  double theta_deg;  // scattering angle, degrees
  double w1, w2;     // weights of row1 and row2
  int row1, row2;
};
FineIndex tfineindx(double cos_scat, std::ostream& out);

// Point matrices. mu_in, sin_in: incident direction; mu, s: scattered direction; c, n:
// cosine and sine of the azimuth difference; cos_scat: cosine of the scattering angle.
void paero(const FArray2<double>& table, double cos_scat, double mu_in, double sin_in, double mu,
           double s, double c, double n, bool pair, Matrix4& p, std::ostream& out);
void paero2(const FArray2<double>& table, double cos_scat, double mu_in, double mu, double phi_rad,
            Matrix4& p, std::ostream& out);
double phg(double cos_scat, double g);

// Rotation between the scattering plane and the two meridian planes.
struct RotationAngles {
  double cos2a, sin2a;  // scattered direction
  double cos2b, sin2b;  // incident direction
  double cos_scat;
};
RotationAngles crotang(double mu1, double phi1, double mu2, double phi2);
Matrix4 mkrot(double cos2sigma, double sin2sigma);
// c = a * b for column-major n x m and m x p matrices stored contiguously.
void matmul(const double* a, int n, int m, const double* b, int p, double* c);
double coskr(double x);
double sinkr(double x);

}  // namespace kestralund
