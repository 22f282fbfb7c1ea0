#include "layering/czdave.hpp"

#include <algorithm>
#include <cmath>

#include "common/param.hpp"
#include "fortio/output.hpp"
#include "layering/interpolation.hpp"
#include "layering/level_limit.hpp"
#include "layering/spline.hpp"

namespace kestralund {

namespace {

constexpr double level_tolerance = 1.0e-10;  // km
// The last level index czdave may fill: the caller's closing level and the top level added at
// the end of the layering must still fit in the layer table.
constexpr int last_fillable_level = param::mlay - 1;

// The coefficients of the inverse of the scheme, as the float literals widened.
constexpr double inverse_c1 = double(7.4564538f);
constexpr double inverse_c2 = double(55.598701f);
constexpr double inverse_c3 = double(4358.08f);
static_assert(inverse_c1 == 7.456453800201416 && inverse_c2 == 55.59870147705078 &&
              inverse_c3 == 4358.080078125);

}  // namespace

bool is_pressure_divisor(int ndl) {
  for (int d : {1, 2, 4, 5, 8, 10, 20})
    if (ndl == d) return true;
  return false;
}

double davedps(int n, int ndl, int j) {
  const double x = n - (j - 1) * ndl;
  return std::exp(-x * 0.0034219 * (0.067056 * x + 1.0));
}

std::optional<double> dave_x(double ratio) {
  const double root_arg = inverse_c2 - inverse_c3 * std::log(ratio);
  if (!(root_arg >= 0.0)) return std::nullopt;
  return -inverse_c1 + std::sqrt(root_arg);
}

int czdave(const FArray1<double>& pgrid, const Cstdatm& s, double zu, double zl,
           FArray1<double>& zmod, int ndl, int& k, std::ostream& out, std::ostream* err) {
  const int nstd = s.nstd;
  const std::span<const double> p = pgrid.leading(nstd);
  const std::span<const double> z = s.zstd.leading(nstd);
  const double p0 = pgrid(1);
  // The height against ln p on the grid.
  double y2[param::mstd];
  int mode = interp_cubic_log_x;
  spline(p, z, natural_end, natural_end, std::span<double>(y2, nstd), mode, out);
  const double pmin = std::min(pgrid(1), pgrid(nstd));
  auto height = [&](double pressure) {
    if (pressure > pmin)
      return splint(p, z, std::span<const double>(y2, nstd), pressure, mode, out);
    return s.zstd(nstd) + s.hpres * std::log(pgrid(nstd) / pressure);
  };

  int j = 1;
  double zlev = height(p0 * davedps(dave_scheme_top, ndl, j));
  // The first scheme level below the upper level (bounded: far below the grid the heights
  // come from extrapolation).
  const int jmax = 100 * (dave_scheme_top / ndl + 1);
  while (zu - zlev < level_tolerance && j < jmax) {
    ++j;
    zlev = height(p0 * davedps(dave_scheme_top, ndl, j));
  }
  while (zlev - zl > level_tolerance) {
    ++k;
    if (k > last_fillable_level) {
      fortio::print(out, "czdave. nz is greater that maxnz", param::mlev);
      fortio::print(out, "czdave. you must recompile with ", "maxnz greater than or equal to",
                    k + 2, ".");
      fortio::print(out, "czdave. root-z2 smallest", zlev - zl, level_tolerance);
      report_level_limit(err, "czdave", k + 2, param::mlev,
                         "the pressure scheme needs a larger level step (ndl)");
      return 4;
    }
    zmod(k) = zlev;
    ++j;
    zlev = height(p0 * davedps(dave_scheme_top, ndl, j));
  }
  return 0;
}

}  // namespace kestralund
