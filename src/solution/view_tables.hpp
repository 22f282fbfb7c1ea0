// The view tables of one solution: the radiances at the top (level 1) and the bottom (level
// nlev) for every direction of the deck's view grids, written to ".top" and ".bot" and copied
// into the report, and the forward direction at the surface.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <vector>

#include "common/param.hpp"
#include "common/solution_results.hpp"
#include "reports/netcdf_output.hpp"
#include "solution/solution_files.hpp"
#include "solution/two_part_views.hpp"
#include "solution/vireriz.hpp"
#include "views/view.hpp"

namespace kestralund {

// What the tables print besides the views: the flux summary of the solution.
struct ViewTableContext {
  const SolutionInput& solution;
  const EnergyBalance& balance;
  const TwoPartSummary& two_part;  // when the solution has two parts (isurf < 1)
};

// The top table, then the bottom table, of those the deck switches on. Returns their values,
// [0] the top and [1] the bottom (left empty when the deck switches the table off). The
// directions are shared among views.state.threads threads, the first working in `work`, the
// others in `helpers` (created as needed); the tables and messages come out in the order of a
// single thread.
std::array<ViewTableValues, 2> view_tables(const ViewInputs& views, ViewWork& work,
                                           std::vector<std::unique_ptr<ViewWork>>& helpers,
                                           TwoPartViews& kept, const ViewTableContext& context,
                                           SolutionFiles& files, std::ostream& out);

// The forward direction at the surface (theta0, azimuth 0) into the report; returns its values.
ForwardValues forward_direction(const ViewInputs& views, ViewWork& work,
                                const ViewTableContext& context, std::ostream& report,
                                std::ostream& out);

}  // namespace kestralund
