// The solver's set of zenith angles (lines of sight), their band boundaries and the azimuth
// band boundaries.
#pragma once

#include <ostream>

#include "common/angles.hpp"

namespace kestralund {

// Fills `angles` for the angle set `iangletype` (0 to 7), with the set's own zenith weights: the
// Gauss weights of the double-Gauss set (7), the moment-exact weights of any other set when
// `momentwts` is on (none otherwise: the solver then uses the band weights). Returns 0, or 1 when
// the set exceeds the table (type 2) or the type selects no set; the messages go to `out`, and
// for a set that exceeds the table one line saying by how much to `err` when it is given.
int settheta(int iangletype, AngleSet& angles, std::ostream& out, bool momentwts = false,
             std::ostream* err = nullptr);

// 0 when `requested` angles fit the limit, otherwise prints two messages (their fixed text names
// the limit as the build parameter mlos of param.inc) and returns 1; then, when `err` is given,
// one line on it saying in this program's terms which limit was exceeded and by how much.
int chkint(int requested, int limit, std::ostream& out, std::ostream* err = nullptr);

}  // namespace kestralund
