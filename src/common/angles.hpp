// The direction grids fixed once per run: the solver's lines of sight with their band
// boundaries, and the view directions of the top and bottom radiance tables.
#pragma once

#include "common/array.hpp"
#include "common/param.hpp"

namespace kestralund {

// The solver's angle sets (the keyword iangletype).
inline constexpr int angle_set_coulson = 0;       // 32 lines at Coulson's cosines
inline constexpr int angle_set_24 = 1;            // 24 tabulated angles
inline constexpr int angle_set_one_degree = 2;    // 90 one-degree bands: more than the table
inline constexpr int angle_set_24_cosines = 3;    // 12 cosines per hemisphere
inline constexpr int angle_set_26 = 4;            // 13 angles per hemisphere
inline constexpr int angle_set_28 = 5;            // 14 angles per hemisphere (the default)
inline constexpr int angle_set_even_cosines = 6;  // 20 evenly spaced cosines; view grids in cosines
inline constexpr int angle_set_double_gauss = 7;  // 16 Gauss-Legendre lines per hemisphere

// Zenith integration weights that an angle set carries in place of the band weights (the width
// in mu of each line's band): the Gauss weights of the double-Gauss set, or the moment-exact
// weights of the keyword momentwts. Per hemisphere they are positive, sum to 1 and integrate
// mu^k exactly for k = 0..degree.
struct ZenithWeights {
  bool present = false;  // false: the solver uses the band weights
  bool gauss = false;    // the Gauss weights of the double-Gauss set
  int degree_down = 0;   // exactness degree over the downward lines
  int degree_up = 0;     // and over the upward lines
  // [angle 1..32] integral of d(mu) (positive) and of mu d(mu) (negative for upward lines)
  FArray1<double> wmu{param::mlos};
  FArray1<double> wflx{param::mlos};
};

struct AngleSet {
  int n = 0;  // number of solver angles
  // [angle 1..32] zenith angles of propagation from the downward vertical, degrees; entries
  // after n are 0.
  FArray1<double> theta{param::mlos};
  // [boundary 0..32] band boundaries, degrees: 0, midpoints of neighbouring angles, 180.
  FArray1<double> boundaries = FArray1<double>::with_bounds({0}, {param::mlos});
  // [boundary 0..7] azimuth band boundaries, degrees: bands of 30 degrees centred on 0..180.
  FArray1<double> azimuth_boundaries = FArray1<double>::with_bounds({0}, {param::mazim});
  ZenithWeights weights;  // the set's own zenith weights, when it has them
};

struct ViewGrid {
  // [row 1..46, column 1..2] zenith angles in degrees; column 1 the top of the atmosphere
  // (stored as 180 minus the view angle), column 2 the bottom.
  FArray2<double> theta{param::mview_theta, 2};
  // [row 1..7, column 1..2] azimuths in degrees.
  FArray2<double> phi{param::mview_phi, 2};
  int ntheta_top = 0, nphi_top = 0;
  int ntheta_bottom = 0, nphi_bottom = 0;
};

}  // namespace kestralund
