/*
 * Places the ring points by spherical trigonometry. For each ring azimuth beta, the cosine rule
 * gives the zenith angle, and the horizontal components m and l give the azimuth through an
 * arctangent resolved into its quadrant. The count is checked against param::maur_ring before any
 * point is filled.
 */
#include "views/compang.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {
// Below this a component of the ring point's horizontal direction counts as zero.
constexpr double zero_component = 1.0e-6;
}  // namespace

RingPoints compang(double theta0_deg, double psi_deg, double beta0_deg, std::ostream& out) {
  using consts::dtr;
  RingPoints ring;
  const double steps = std::floor(180.0 / beta0_deg);
  // The negated test also stops a zero step: 180/0 is infinite, so the comparison fails.
  if (!(steps + 1 <= param::maur_ring)) {
    fortio::print(out, "compang. more than", param::maur_ring,
                  " points on the ring. step=", beta0_deg);
    throw Stop("compang: more ring points than the table holds");
  }
  ring.count = static_cast<int>(steps) + 1;
  const double c0 = std::cos(theta0_deg * dtr), s0 = std::sin(theta0_deg * dtr);
  const double cp = std::cos(psi_deg * dtr), sp = std::sin(psi_deg * dtr);
  for (int i = 0; i < ring.count; ++i) {
    const double beta = i * beta0_deg * dtr;
    const auto at = static_cast<std::size_t>(i);
    ring.theta_deg[at] = std::acos(c0 * cp - sp * s0 * std::cos(beta)) / dtr;
    // The horizontal direction of the ring point: m across, l along the principal plane.
    const double m = sp * std::sin(beta);
    const double l = c0 * sp * std::cos(beta) + s0 * cp;
    double phi;
    // The axis cases avoid atan of a quotient whose denominator is near zero. E.g. beta = 0 has m
    // = 0, so phi is 0 or 180 by the sign of l.
    if (std::abs(m) <= zero_component) {
      phi = l > 0 ? 0.0 : 180.0;
    } else if (std::abs(l) <= zero_component) {
      phi = m > 0 ? 90.0 : -90.0;
    } else {
      phi = std::atan(m / l) / dtr;
      // atan returns -90..90, so negative l moves the angle into the other half, keeping phi
      // within -180..180.
      if (l < 0 && m > 0) phi += 180.0;
      if (l < 0 && m < 0) phi -= 180.0;
    }
    ring.phi_deg[at] = phi;
  }
  return ring;
}

}  // namespace kestralund
