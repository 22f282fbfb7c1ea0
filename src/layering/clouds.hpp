// Clouds: the extinction profile of a cloud between two heights, and the division of a thick
// cloud into its own layers, fine at the cloud's edges and coarser inside.
#pragma once

#include <ostream>

#include "common/array.hpp"

namespace kestralund {

// Fills the cloud extinction profile (heights z in km, extinctions e in 1/km) for a cloud of
// optical depth tauc between zcb and zct. On entry point n is the top of the pressure profile
// (extinction 0). Zero extinction at 0 km, at every whole km below the cloud, at zcb, at zct
// and every 5 km below the top; the points left in between are spread evenly inside the cloud
// with extinction tauc / (zct - zcb). When fewer than one point would be left inside, n is
// raised (the top point moves up) so that the cloud keeps one. Returns false, with nothing
// written, when the points do not fit in the arrays (a profile top far above the cloud, or a
// cloud far up).
bool mkcld(double zct, double zcb, double tauc, FArray1<double>& z, FArray1<double>& e, int& n);

// Places the levels inside a cloud of optical depth tauc between zct and zcb for the layer
// step dtau. On entry zmod(k) is the cloud top; zmod(k+1..k+m) receive the levels inside the
// cloud, m is returned in `layers` and k becomes k + m (the caller sets that level to zcb
// exactly). Every cloud gets at least one layer. Returns 0, or 1 (with a message, nothing
// written; `err`, when given, gets which limit was exceeded) when k + m + 1 would exceed
// `capacity`.
int cncldlay(double tauc, double dtau, double zct, double zcb, FArray1<double>& zmod, int capacity,
             int& k, int& layers, std::ostream& out, std::ostream* err = nullptr);

}  // namespace kestralund
