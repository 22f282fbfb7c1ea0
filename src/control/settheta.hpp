// The solver's set of zenith angles (lines of sight), their band boundaries and the azimuth
// band boundaries.
#pragma once

#include <ostream>

#include "common/angles.hpp"

namespace kestralund {

// Fills `angles` for the angle set `iangletype` (0 to 7), with the set's own zenith weights: the
// Gauss weights of the double-Gauss set (7), the moment-exact weights of any other set when
// `momentwts` is on (none otherwise: the solver then uses the band weights). Returns 0, or 1 when
// the set exceeds the table (type 2) or the type selects no set; the messages go to `out`.
int settheta(int iangletype, AngleSet& angles, std::ostream& out, bool momentwts = false);

// 0 when `requested` angles fit the limit, otherwise prints two messages and returns 1.
int chkint(int requested, int limit, std::ostream& out);

}  // namespace kestralund
