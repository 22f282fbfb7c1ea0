// The start-up check of the aureole grid (keywords thetapminp, thetapmaxp, dthetapp).
#pragma once

#include <ostream>

#include "common/runparams.hpp"

namespace kestralund {

// With the aureole on, refuses a grid whose step is not positive, whose first or last angle
// lies outside 0 to 180 degrees (both excluded), whose first angle is above its last, or that
// holds more than 110 angles: the message goes to `out` and the result is 1. Otherwise 0.
int check_aureole_grid(const RunParams& run, std::ostream& out);

}  // namespace kestralund
