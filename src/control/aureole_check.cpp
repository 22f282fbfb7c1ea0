/*
 * Validates the aureole angle grid once at start-up, and only when the aureole is on: the step
 * first, then each endpoint, then their order, then the angle count. The first failure prints one
 * message and returns 1; a grid that passes all four returns 0.
 */
#include "control/aureole_check.hpp"

#include <cmath>

#include "common/param.hpp"
#include "fortio/output.hpp"
#include "views/aureole.hpp"

namespace kestralund {

namespace {

bool inside_half_circle(double angle_deg) { return angle_deg > 0.0 && angle_deg < 180.0; }

}  // namespace

int check_aureole_grid(const RunParams& run, std::ostream& out) {
  if (!run.laureole) return 0;
  const double first = run.thetapmin, last = run.thetapmax, step = run.dthetap;
  // Written as a negated test so that a NaN step fails as well; zero, negative and infinite steps
  // are refused here.
  if (!(step > 0.0 && std::isfinite(step))) {
    fortio::print(out, "main. The aureole angle step dthetapp=", step,
                  "is not positive. Will stop now");
    return 1;
  }
  // The first angle is checked before the last, so when both are out of range only the first is
  // reported.
  for (const auto& [name, angle] : {std::pair{"thetapminp=", first}, {"thetapmaxp=", last}}) {
    if (!inside_half_circle(angle)) {
      fortio::print(out, "main. The aureole angle ", name, angle,
                    "is not between 0 and 180 degrees. Will stop now");
      return 1;
    }
  }
  if (first > last) {
    fortio::print(out, "main. The first aureole angle thetapminp=", first,
                  "is above the last, thetapmaxp=", last, "Will stop now");
    return 1;
  }
  // Counting needs a positive step and first <= last, so it comes only after the checks above have
  // passed.
  const long n = aureole_angle_count(first, last, step);
  if (n < 1 || n > param::maur_angle) {  // n < 1: more than a million
    fortio::print(out, "main. The aureole grid from thetapminp=", first, "to thetapmaxp=", last,
                  "by dthetapp=", step, "has more than", param::maur_angle,
                  "angles. Will stop now");
    return 1;
  }
  return 0;
}

}  // namespace kestralund
