// The standard-atmosphere record: a fixed grid of standard altitudes (0 to 100 km) with the
// cumulative optical depth of every constituent above each altitude. The layering builds it on
// every call; the pseudo-spherical solar path reads it.
#pragma once

#include "common/array.hpp"
#include "common/param.hpp"

namespace kestralund {

struct Cstdatm {
  FArray1<double> zstd{param::mstd};       // [altitude 1..232] height, km, ascending
  FArray1<double> dzstd{param::mstd - 1};  // [standard layer 1..231] zstd(j+1) - zstd(j), km
  FArray1<double> cumtot{param::mstd};     // [altitude 1..232] total optical depth above zstd(j)
  FArray1<double> cumray{param::mstd};     // [altitude 1..232] Rayleigh optical depth above
  FArray1<double> cumaer{param::mstd};     // [altitude 1..232] aerosol optical depth above
  FArray1<double> cumo3{param::mstd};      // [altitude 1..232] ozone optical depth above
  FArray1<double> cumh2o{param::mstd};     // [altitude 1..232] water-vapour optical depth above
  FArray1<double> cumcld{param::mstd};     // [altitude 1..232] cloud optical depth above
  // Scale heights (km) of the Rayleigh, ozone, aerosol and water-vapour optical depth just
  // below the bottom of the top layer; 0 when undefined.
  double hpres = 0.0;
  double ho3 = 0.0;
  double haer = 0.0;
  double hh2o = 0.0;
  int nstd = 0;  // standard altitudes in use
};

}  // namespace kestralund
