// The solar aureole: the sky radiance at the surface on rings of angular radius psi around the
// sun, from `view` (and `viewr` for the second part of a two-part Lambert solution), and what
// the aureole tables derive from it: the diffuse flux through a plane normal to the solar beam
// integrated over caps around the sun (`intaur`), and the ring means (`avgi`).
//
// Rings: for every aureole angle psi_k = psi_min + (k - 1) dpsi, the points at ring azimuths
// beta = 0, 30, ..., 180 degrees around the sun (`compang`); point 1 lies in the principal
// plane at zenith angle theta0 + psi, the last at theta0 - psi. By the symmetry of the
// intensity about the principal plane the half ring stands for the full circle.
//
// Radiances are I = I1 + I2 (I1 alone when one Stokes component is carried) at the surface
// level nlev, in the units of `view`; the cap integrals are per unit solar flux F0.
#pragma once

#include <array>
#include <ostream>
#include <span>

#include "common/param.hpp"
#include "views/view.hpp"

namespace kestralund {

// Ring azimuth step of the aureole, degrees.
inline constexpr double aureole_ring_step_deg = 30.0;

// The aureole angles, degrees.
struct AureoleGrid {
  int n = 0;
  double first_deg = 0.0, step_deg = 0.0;
  double psi_deg(int k) const { return first_deg + (k - 1) * step_deg; }  // k = 1..n
};

// The number of aureole angles from first to last by step: floor((last - first)/step) + 1,
// the quotient taken with a tolerance of 1e-9 of a step, so that a last angle the step reaches
// up to rounding (0.1 to 0.7 by 0.1) is not lost. Returns -1 when the quotient is not a number
// or absurdly large; the caller refuses such grids (and those over param::maur_angle).
long aureole_angle_count(double first_deg, double last_deg, double step_deg);

// The grid of a count accepted by the caller.
AureoleGrid aureole_grid(double first_deg, double last_deg, double step_deg);

// One radiance (total or single scattered) over the aureole.
struct AureoleField {
  double sun = 0.0;  // in the sun's direction (theta0, azimuth 0)
  // [angle 1..n][ring point 1..points], stored from index 0
  std::array<std::array<double, param::maur_ring>, param::maur_angle> ring{};
  double at(int k, int i) const {
    return ring[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(i - 1)];
  }
  std::span<const double> ring_of(int k, int points) const {
    return std::span<const double>(ring[static_cast<std::size_t>(k - 1)].data(),
                                   static_cast<std::size_t>(points));
  }
};

struct AureoleRadiances {
  AureoleGrid grid;
  int points = 0;       // ring points per angle
  AureoleField total;   // the total field (composed for the deck's albedo in a two-part solution)
  AureoleField single;  // its single scattering of the direct beam
};

// The sun and, for a two-part Lambert solution, what composes the radiance for the deck's
// albedo: I + (T1 + T2) fluxfactor rho/(1 - rho sbar), T the isotropic-source field (`viewr`).
struct AureoleSun {
  double theta0_deg = 0.0;
  bool two_part = false;
  double rho = 0.0, sbar = 0.0, fluxfactor = 0.0;
};

// The radiances of the sun's direction and of every ring of `grid`; after each ring the line
// "aureolep. done with thetap=" goes to `out`, as do the messages of `view`.
void aureolep(const ViewInputs& in, ViewWork& work, const AureoleSun& sun, const AureoleGrid& grid,
              AureoleRadiances& result, std::ostream& out);

// The parabola f(t) = x + y t + z t^2.
struct Parabola {
  double x = 0.0, y = 0.0, z = 0.0;
};

// The parabola through f1, f2, f3 at t = a, a + e, a + 2e.
Parabola findcoe(double f1, double f2, double f3, double a, double e);

// The exact integral of f(t) sin t cos t from p to q (t in radians).
double integ(const Parabola& f, double p, double q);

// The integral over the full circle of ring azimuths of a function given at the points of a
// half ring, beta = 0 .. 180 degrees in equal steps: the trapezoidal rule, doubled.
double ring_sum(std::span<const double> g);

// The mean over the full circle of a half ring's values (the same weights as ring_sum).
double avgi(std::span<const double> ring);

// D_1..D_n: the integral of the radiance times cos psi over the cap of half-angle psi_k around
// the sun, [cap 1..n] stored from index 0. The first cap takes, per ring point, the parabola of
// zero slope at the sun through the sun's value and the first ring; the following caps the
// parabolas through the angles in pairs, the last interval of an even count the parabola
// through the last three angles (with two angles, the straight line through them).
std::array<double, param::maur_angle> intaur(const AureoleField& field, const AureoleGrid& grid,
                                             int points);

}  // namespace kestralund
