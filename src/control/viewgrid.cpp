#include "control/viewgrid.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Rows of a grid from start, end and step: the nearest integer of the span over the step, plus
// one (so the last row may lie beyond the end when the step does not divide the span).
// A span that is not a number or absurdly long counts as -1 rows (refused by the caller).
long grid_count(double start, double end, double step) {
  const double q = (end - start) / step;
  if (!(std::fabs(q) < 1.0e6)) return -1;
  return std::lround(q) + 1;
}

bool check_axis(const char* where, const char* axis, double start, double end, double step,
                long limit, std::ostream& out) {
  // A negative step runs the grid downward (80 to 0 by -10); only a zero step (or one that
  // is not a number) gives no grid.
  if (!(step != 0.0 && std::isfinite(step))) {
    fortio::print(out, "main. The ", where, " view grid has the ", axis, " step ", step,
                  "which is not a non-zero number. Will stop now");
    return false;
  }
  const long n = grid_count(start, end, step);
  if (n < 1 || n > limit) {
    fortio::print(out, "main. The ", where, " view grid has ", static_cast<int>(n), axis,
                  " angles; the most is ", static_cast<int>(limit), "and the fewest 1.",
                  " Will stop now");
    return false;
  }
  return true;
}

// `column` 1 is the top (zenith rows reflected about 180 degrees), 2 the bottom.
int build_one(const ViewSpec& v, int column, int iangletype, ViewGrid& grid, int& ntheta, int& nphi,
              std::ostream& out) {
  const char* where = column == 1 ? "top" : "bottom";
  if (!check_axis(where, "zenith", v.theta0, v.theta1, v.dtheta, param::mview_theta, out) ||
      !check_axis(where, "azimuth", v.phi0, v.phi1, v.dphi, param::mview_phi, out))
    return 1;
  ntheta = static_cast<int>(grid_count(v.theta0, v.theta1, v.dtheta));
  nphi = static_cast<int>(grid_count(v.phi0, v.phi1, v.dphi));
  for (int i = 0; i < ntheta; ++i) {
    const double value = v.theta0 + i * v.dtheta;
    double angle;
    if (iangletype == angle_set_even_cosines) {
      // The deck gives cosines for this angle set.
      if (value < -1.0 || value > 1.0) {
        fortio::print(out, "main. The ", where, " view grid has the cosine ", value,
                      "outside -1 to 1. Will stop now");
        return 1;
      }
      angle = std::acos(column == 1 ? -value : value) / consts::dtr;
    } else {
      angle = column == 1 ? 180.0 - value : value;
    }
    grid.theta(i + 1, column) = angle;
  }
  for (int j = 0; j < nphi; ++j) grid.phi(j + 1, column) = v.phi0 + j * v.dphi;
  return 0;
}

}  // namespace

int build_view_grids(const RunParams& run, ViewGrid& grid, std::ostream& out) {
  if (run.top_view.on &&
      build_one(run.top_view, 1, run.iangtyp, grid, grid.ntheta_top, grid.nphi_top, out) != 0)
    return 1;
  if (run.bottom_view.on && build_one(run.bottom_view, 2, run.iangtyp, grid, grid.ntheta_bottom,
                                      grid.nphi_bottom, out) != 0)
    return 1;
  return 0;
}

}  // namespace kestralund
