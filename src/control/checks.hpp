// Consistency checks of the run driver.
#pragma once

#include <ostream>

#include "common/runparams.hpp"
#include "control/settheta.hpp"

namespace kestralund {

// A particle type without a size distribution cannot have an optical depth: sets it to 0 with
// a message.
void chkodndist(const SizeDist& dist, double& tau, std::ostream& out);

// A mirror reflects the sun only into a solver direction: moves the sun angle `s` (degrees) so
// that its mirror direction 180 - s is the nearest solver angle, with a message, when it lies
// farther than 0.1 degree from it.
void chksunmirror(double& s, const AngleSet& angles, std::ostream& out);

}  // namespace kestralund
