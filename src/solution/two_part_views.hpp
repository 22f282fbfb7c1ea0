// The isotropic-source intensities of the view tables' rows.
#pragma once

#include <array>

#include "common/param.hpp"

namespace kestralund {

// The isotropic-source intensity of every table row, [table 0 top, 1 bottom][row 0..45]: a
// two-part solution computes it with its first sun (it does not depend on the sun), the later
// suns of the run reuse it.
struct TwoPartViews {
  std::array<std::array<std::array<double, 4>, param::mview_theta>, 2> values{};
};

}  // namespace kestralund
