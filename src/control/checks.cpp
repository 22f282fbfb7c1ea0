#include "control/checks.hpp"

#include <cmath>

#include "fortio/output.hpp"

namespace kestralund {

void chkodndist(const SizeDist& dist, double& tau, std::ostream& out) {
  if (dist.flag_class() == dist_none && tau > 0.0) {
    fortio::print(out, "chkodndist. The size distribution is set to zero (no size distribution)");
    fortio::print(out,
                  "            but the optical depth is > 0.  Will set the optical depth to 0.");
    tau = 0.0;
  }
}

void chksunmirror(double& s, const AngleSet& angles, std::ostream& out) {
  constexpr double tolerance = double(0.1f);
  const double target = 180.0 - s;
  auto distance = [&](int i) { return std::fabs(angles.theta(i) - target); };
  // Walk from the last angle towards the first while the distance keeps shrinking.
  int i = angles.n;
  while (i > 1 && distance(i) > distance(i - 1)) --i;
  if (distance(i) > tolerance) {
    fortio::print(out, "chksunmirror. Must reset sun to closest grid angle for mirror surface.");
    const double snapped = 180.0 - angles.theta(i);
    fortio::write(out, "(a26,f6.2,a4,f6.2)", "chksunmirror. Reset from ", s, " to ", snapped);
    s = snapped;
  }
}

}  // namespace kestralund
