// Interpolation of the solver's fields to an arbitrary view direction: natural cubic splines
// (spline/splint) over the lines of sight of the view's hemisphere, extended past that
// hemisphere's pole by two reflected nodes, then, for the solar field, over the azimuths of the
// full circle.
#pragma once

#include <array>
#include <ostream>

#include "solver/state.hpp"

namespace kestralund {

// The multiple-scattered part esi0 - esing0 of the solar field at `level`, interpolated to
// (theta_v_deg, phi_v_deg); components 1..state.nstokes, the rest 0.
//
// In zenith angle, at each stored azimuth phi_k: the lines of the hemisphere (theta_1 ..
// theta_ndown going down, theta_ndown+1 .. theta_nmu going up) and the two lines nearest the
// pole reflected through it (-theta_2, -theta_1, or 360 - theta_nmu, 360 - theta_nmu-1). A
// reflected node is the direction (theta, phi_k + 180): the mirror image about the principal
// plane of the stored azimuth 180 - phi_k, i.e. that azimuth's intensity with U and V negated.
// Then in azimuth over the 13 nodes 0, 30, .., 360 degrees, the azimuths beyond 180 the mirror
// images of 180 - 0 with U and V negated.
std::array<double, 4> interpms(const SolverState& state, int level, double theta_v_deg,
                               double phi_v_deg, std::ostream& out);

// The field of the isotropic surface source, state.esi0r, at `level`, interpolated in zenith
// angle to theta_v_deg over the nodes of interpms (no azimuth dependence); components
// 1..state.nstokes, the rest 0.
std::array<double, 4> interpmsr(const SolverState& state, int level, double theta_v_deg,
                                std::ostream& out);

}  // namespace kestralund
