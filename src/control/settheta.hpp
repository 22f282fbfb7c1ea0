// The solver's set of zenith angles (lines of sight), their band boundaries and the azimuth
// band boundaries.
#pragma once

#include <ostream>

#include "array.hpp"
#include "param.hpp"

namespace kestralund {

struct AngleSet {
  int n = 0;  // number of solver angles
  // [angle 1..32] zenith angles of propagation from the downward vertical, degrees; entries
  // after n are 0.
  FArray1<double> theta{param::mlos};
  // [boundary 0..32] band boundaries, degrees: 0, midpoints of neighbouring angles, 180.
  FArray1<double> boundaries = FArray1<double>::with_bounds({0}, {param::mlos});
  // [boundary 0..7] azimuth band boundaries, degrees: bands of 30 degrees centred on 0..180.
  FArray1<double> azimuth_boundaries = FArray1<double>::with_bounds({0}, {param::mazim});
};

// Fills `angles` for the angle set `iangletype` (0 to 6). Returns 0, or 1 when the set exceeds
// the table (type 2) or the type selects no set; the messages go to `out`.
int settheta(int iangletype, AngleSet& angles, std::ostream& out);

// 0 when `requested` angles fit the limit, otherwise prints two messages and returns 1.
int chkint(int requested, int limit, std::ostream& out);

}  // namespace kestralund
