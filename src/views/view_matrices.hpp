// Scattering matrices into one view direction: from the sun (single scattering) and from every
// solver line of sight at twelve azimuths around the full circle (multiple scattering of the
// converged field). Matrices act on the Stokes basis of the solver (state.hpp): I1, I2 polarised
// parallel and perpendicular to the meridian plane, then I3, I4; element (row, column) takes
// incident component `column` into scattered component `row`.
//
// The twelve incident azimuths of line j are phi_a = 30 (a - 1) degrees, a = 1..12; the matrix
// for (j, a) is the one for the azimuth difference phi_v - phi_a (scattered minus incident), in
// the same sense as the solver's matrices.
//
// - pray: molecular scattering, the matrix at the centre of the solver direction (rayphase).
// - oneaerop: particle scattering between two directions (the point matrix of paero, paero2 or
//   phg, as the particle's type selects) in the storage of the solver's particle matrices.
// - caerovmsmat: the particle matrix from each solver line's solid-angle bin into the view
//   direction, averaged over the bin (pavinp), so that a forward-peaked phase function meets
//   the coarse solver quadrature the way the solver's own cell-averaged matrices do.
#pragma once

#include <array>
#include <ostream>

#include "common/fixedarray.hpp"
#include "common/param.hpp"
#include "solver/scattering.hpp"
#include "solver/state.hpp"

namespace kestralund {

// Incident azimuths of a solver line around the full circle, 30 degrees apart.
inline constexpr int view_azimuths = 12;

// [element 1..16 (4 x 4, column-major), incident azimuth 1..12, solver line 1..32]
using ViewMatrices = FixedArray<double, 16, view_azimuths, param::mlos>;

// The view direction with the tables the matrix routines read. Built once (it owns storage)
// and set per direction.
struct ViewGeometry {
  double theta_deg = 0.0, phi_deg = 0.0;  // zenith angle of propagation, azimuth
  double mu = 1.0, sin_theta = 0.0;
  // [a 1..12] the azimuth difference phi_v - 30 (a - 1), degrees in (-180, 180], its cosine
  // and sine (exact at multiples of 90 degrees).
  std::array<double, view_azimuths> dphi_deg{}, cos_dphi{}, sin_dphi{};

  // The view direction as a one-line set and the azimuth differences a = 1..7 and 8..14 in
  // the shape rayphase reads.
  LineTable line_mu, line_sin, line_theta;
  AzimuthTable cos_first, sin_first, cos_second, sin_second;

  void set(double theta_v_deg, double phi_v_deg);
};

// Rayleigh matrices from the incident direction (mu_in, sin_in) into the view direction for
// the twelve azimuth differences: m[a - 1] for a = 1..12 (a = 1 is phi_v itself, the
// difference from an incident azimuth 0). gamma is the depolarisation input; with one Stokes
// component only (1,1) is set, the intensity scattered from unpolarised light.
void pray(double mu_in, double sin_in, const ViewGeometry& view, bool aniso, double gamma,
          int nstokes, std::array<Matrix4, view_azimuths>& m);

// The particle matrix from the incident direction (mu_in, sin_in) into the scattered direction
// (mu, s) for the azimuth difference dphi (scattered minus incident; cosine, sine, and radians),
// stored as the solver stores its particle matrices (the tabulated types times the table's
// normalisation w; with one Stokes component (P11 + P12 + P21 + P22)/2 alone; a
// Henyey-Greenstein particle unpolarising) and multiplied by `factor`.
Matrix4 oneaerop(const ParticlePhase& phase, double mu_in, double sin_in, double mu, double s,
                 double cos_dphi, double sin_dphi, double dphi_rad, int nstokes, double factor,
                 std::ostream& out);

// The azimuth sub-bands of one bin: their azimuth differences (cosine, sine, radians) and the
// weight of each (radians).
struct AzimuthSubBands {
  int count = 0;
  double weight = 0.0;
  std::array<double, 30> cos_psi{}, sin_psi{}, psi_rad{};
};

// Work storage of caerovmsmat, the sub-bands of every bin: about 17 KB, no allocation.
struct BinSamples {
  // [line 1..32][sub-band 1..10] (0-based here) zenith sub-band centres of each line's bin
  // (cosine, sine) and their d(mu)
  std::array<std::array<double, 10>, param::mlos> mu{}, sin_theta{}, dmu{};
  std::array<double, param::mlos> solid_angle{};         // [line] solid angle of the bin
  std::array<AzimuthSubBands, view_azimuths> azimuth{};  // [a] the 30 sub-bands of bin a
};

// For every solver line j = 1..state.nmu and incident azimuth a = 1..12, the particle matrix
// averaged over the bin of line j, [theta_j - h-, theta_j + h+] (h- = theta_1 for j = 1, else
// half the distance to line j - 1; h+ = 180 - theta_nmu for the last line, else half the
// distance to line j + 1) times 30 degrees of azimuth centred on phi_a, into the view
// direction; stored as oneaerop stores it and multiplied by constants(j) * omega. When the view
// direction is exactly the forward (backward) direction of the bin's centre a line
// "forward" ("backward") with the line's and the view's zenith angles and the azimuth
// difference is written to `out`, and the half of the bin on one side of the principal plane
// is sampled with double weight. A degenerate bin (a grid that does not increase) stops the
// run after pavinp's messages.
void caerovmsmat(const SolverState& state, const ParticlePhase& phase, double omega,
                 const LineTable& constants, const ViewGeometry& view, BinSamples& samples,
                 ViewMatrices& matrices, std::ostream& out);

}  // namespace kestralund
