// Points on a ring of angular radius psi around a direction in the solar principal plane:
// their zenith angles and azimuths, in the solver's frame (zenith angles of propagation from
// the downward vertical, azimuth 0 the direction of the solar beam). The aureole walks such
// rings around the sun; the views use one of radius 0.267 degrees, the solar disc, as the
// incident bin of the ice surface.
#pragma once

#include <array>
#include <ostream>

#include "common/param.hpp"

namespace kestralund {

// The ring points, beta = 0, beta0, 2 beta0, ... up to 180 degrees around the centre; point 1
// (beta = 0) lies in the principal plane on the far side of the centre from the zenith, the
// last point (beta = 180) on the near side.
struct RingPoints {
  int count = 0;
  std::array<double, param::maur_ring> theta_deg{};  // [point 1..count] zenith angles
  std::array<double, param::maur_ring> phi_deg{};    // [point 1..count] azimuths, -180..180
};

// The floor(180 / beta0_deg) + 1 points of the ring of radius psi_deg around the direction of
// zenith angle theta0_deg and azimuth 0 (spherical trigonometry of the triangle zenith - centre
// - ring point; e.g. Smart, Textbook on Spherical Astronomy, 1977, ch. I). A step that asks for
// more than 20 points stops the run after its message on `out`.
RingPoints compang(double theta0_deg, double psi_deg, double beta0_deg, std::ostream& out);

}  // namespace kestralund
