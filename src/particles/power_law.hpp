// A power-law size distribution dN/dlog r = r^-2 (dN/dr = r^-3) between r1 and r2, found from
// its effective radius and effective variance. For this law the effective radius is the
// logarithmic mean (r2 - r1)/ln(r2/r1) and the effective variance satisfies
// r1 + r2 = 2 reff (1 + veff).
#pragma once

namespace kestralund {

// Finds r1 in [1.0E-5, reff - 1.0E-5] with (r2 - r1)/ln(r2/r1) = reff, r2 = 2 reff (1 + veff)
// - r1, by zeroin with tolerance 0. Returns false, leaving r1 and r2 unchanged, when that
// interval does not bracket a solution (veff not positive, reff too small, or veff too large
// for a radius above 1.0E-5).
bool power_law(double reff, double veff, double& r1, double& r2);

}  // namespace kestralund
