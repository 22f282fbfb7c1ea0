// The view-direction grids of the top and bottom radiance tables.
#pragma once

#include <ostream>

#include "array.hpp"
#include "param.hpp"
#include "runparams.hpp"

namespace kestralund {

struct ViewGrid {
  // [row 1..46, column 1..2] zenith angles in degrees; column 1 the top of the atmosphere
  // (stored as 180 minus the view angle), column 2 the bottom.
  FArray2<double> theta{param::mview_theta, 2};
  // [row 1..7, column 1..2] azimuths in degrees.
  FArray2<double> phi{param::mview_phi, 2};
  int ntheta_top = 0, nphi_top = 0;
  int ntheta_bottom = 0, nphi_bottom = 0;
};

// Builds the grids of the switched-on views. A grid that does not fit its table (more than 46
// zenith angles or 7 azimuths), has no row, has a step that is not positive, or (for angle set
// 6) holds a cosine outside -1..1 is refused: the message goes to `out` and the result is 1.
int build_view_grids(const RunParams& run, ViewGrid& grid, std::ostream& out);

}  // namespace kestralund
