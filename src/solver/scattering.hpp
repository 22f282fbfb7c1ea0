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

#include "common/array.hpp"
#include "solver/state.hpp"

namespace kestralund {

struct CellGrid;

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
//
// The fine table has a row per scattering angle, row l at (l - 1) * 0.1 degrees (rows 1..1801,
// 0 to 180 degrees). Its seven columns, as rdphas fills them, depend on the type (the
// distribution flag of the particle's phase file, runparams.hpp):
// - dist_power_law ... dist_trimodal (spheres; the phase-matrix file of phasf): columns 1-4 the
//   sums over the size distribution T1 = sum |D1|^2, T2 = sum |D2|^2, T3 = sum Re(D1 D2*),
//   T4 = -sum Im(D1 D2*) of the amplitude combinations D1 = (S2 - mu S1)/(1 - mu^2) and
//   D2 = (S1 - mu S2)/(1 - mu^2), mu = cos(scattering angle) (phasf.hpp); column 5 the
//   un-normalised phase function P = sum (|S1|^2 + |S2|^2)/2, which the matrices do not use;
//   columns 6 and 7 unused. paero turns T1..T4 into the matrix; w = 1/(k^2 Csca), Csca in um^2,
//   normalises it to unit integral over the sphere.
// - dist_nonspherical (the non-spherical-particle tool's file): column 1 the scattering angle
//   in degrees; columns 2-7 the elements a1, a2, a3, a4, b1, b2 of the scattering matrix
//   ((a1 b1 0 0) (b1 a2 0 0) (0 0 a3 b2) (0 0 -b2 a4)) in the Stokes basis (I, Q, U, V), each
//   divided by 4 pi w, so that w times a column is the element over 4 pi. paero2 converts them
//   to the basis (I1, I2, I3, I4) and rotates them into the meridian frames.
// - dist_henyey_greenstein: all zero; phg gives the phase function from g in closed form.
struct ParticlePhase {
  const FArray2<double>& table;  // [row 1..1801, column 1..7], as above
  double w;                      // normalisation constant of the tabulated matrix
  double g;                      // asymmetry parameter (dist_henyey_greenstein)
  int type;                      // distribution flag
};

// Cell-averaged particle matrices from the incident direction (mu_in = cos theta_in, the true
// cosine of the incident propagation direction) into every line and azimuth of `geometry`.
// `dphi_deg` is the azimuth width of a cell (30).
void aerophase(double mu_in, double sin_in, double theta_in_deg, const SlabGeometry& geometry,
               MatrixSlab slab, const ParticlePhase& phase, double dphi_deg, bool avgall,
               int nstokes, std::ostream& out);
// The same with the cells' sample points of `geometry` from cell_grid (dphi_deg wide), for
// callers that average from many incident directions.
void aerophase(double mu_in, double sin_in, double theta_in_deg, const SlabGeometry& geometry,
               const CellGrid& grid, MatrixSlab slab, const ParticlePhase& phase, double dphi_deg,
               bool avgall, int nstokes, std::ostream& out);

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
