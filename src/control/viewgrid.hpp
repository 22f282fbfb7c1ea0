// The view-direction grids of the top and bottom radiance tables.
#pragma once

#include <ostream>

#include "common/angles.hpp"
#include "common/runparams.hpp"

namespace kestralund {

// Builds the grids of the switched-on views. A grid that does not fit its table (more than 46
// zenith angles or 7 azimuths), has no row, has a step that is not positive, or (for angle set
// 6) holds a cosine outside -1..1 is refused: the message goes to `out` and the result is 1.
int build_view_grids(const RunParams& run, ViewGrid& grid, std::ostream& out);

}  // namespace kestralund
