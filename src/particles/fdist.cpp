#include "particles/fdist.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "common/consts.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

constexpr double even_radius_step = double(0.02f);  // um, radius step of the even-radius grid
constexpr double even_radius_slack = 0.001;         // added before truncating the bin count
constexpr double size_parameter_unit = 0.1;         // the bin count estimate is delta x / 0.1
constexpr double step_tolerance = 1.0E-6;           // in the choice of the size-parameter step
constexpr double even_radius_dx = 0.1;              // dx reported for the even-radius grid
constexpr double junge_constant = 22510.0;          // removed again by the normalisation
constexpr int min_bins = 200;
constexpr int large_x_start = 100;  // the variable grid steps by 1 above x = 100
constexpr int large_x_bins = 489;   // estimated bins of the variable grid below

constexpr const char* fallback_layout =
    "(' fdist. The variable size-parameter grid would need more than ',i4,' bins; ',"
    "'will use ',i4,' even size-parameter steps instead.')";

// Nearest integer, half away from zero; values beyond the range of interest are clamped so
// that absurd input cannot overflow the conversion.
long long nearest(double v) {
  constexpr double limit = 1.0E15;
  if (!(v < limit)) return static_cast<long long>(limit);
  if (!(v > -limit)) return -static_cast<long long>(limit);
  return std::llround(v);
}

// Local step of the variable size-parameter grid at size parameter x.
double size_parameter_step(double x) {
  if (x - 10.0 <= step_tolerance) return 0.01;
  if (x - 20.0 <= step_tolerance) return 0.1;
  if (x - 30.0 <= step_tolerance) return 0.2;
  if (x - 100.0 <= step_tolerance) return 0.5;
  return 1.0;
}

// The smallest multiple of step that exceeds x.
double first_multiple_above(double x, double step) {
  const double m = std::floor(x / step);
  if (m * step > x) return m * step;  // x / step rounded up to a whole number
  return (m + 1.0) * step;
}

// Even radius spacing of about 0.02 um, 200 to bin_limit bins.
void even_radius_grid(ParticleWork& w, double rmin, double rmax, int bin_limit) {
  const double count = (rmax - rmin) / even_radius_step + even_radius_slack;
  int n = count >= bin_limit ? bin_limit : static_cast<int>(count);
  if (n < min_bins) n = min_bins;
  const double step = (rmax - rmin) / n;
  for (int i = 0; i < n; ++i) w.r(i) = rmin + i * step;
  w.r(n) = rmax;
  w.nbins = n;
}

// n bins, even in size parameter x = k r between the first multiple of the step above xmin
// and the end of the range.
void even_size_parameter_grid(ParticleWork& w, double k, double xmin, double xmax, double rmin,
                              double rmax, int n, double& dx) {
  dx = (xmax - xmin) / n;
  const double first = first_multiple_above(xmin, dx);
  w.r(0) = rmin;
  for (int i = 1; i < n; ++i) w.r(i) = (first + (i - 1) * dx) / k;
  w.r(n) = rmax;
  w.nbins = n;
}

// Steps of 0.01, 0.1, 0.2, 0.5 and 1 in size parameter below 10, 20, 30, 100 and above.
// Returns false, leaving the grid unusable, when it would need more than bin_limit bins.
bool variable_grid(ParticleWork& w, double k, double xmin, double xmax, double rmin, double rmax,
                   int bin_limit, double& last_step) {
  double step = size_parameter_step(xmin);
  const double first = first_multiple_above(xmin, step);
  w.r(0) = rmin;
  w.r(1) = first / k;
  int i = 1;
  double x = first + step;
  while (xmax > x) {
    if (i + 1 > bin_limit - 1) return false;
    w.r(++i) = x / k;
    step = size_parameter_step(x + step);
    x += step;
  }
  w.nbins = i + 1;
  w.r(w.nbins) = rmax;
  last_step = step;
  return true;
}

// A radius of 0 is allowed at the start of the range: a density that vanishes there gives it
// no weight (cfnp refuses a positive weight at radius 0, where the Mie series has no terms).
bool valid_range(double rmin, double rmax) {
  return std::isfinite(rmin) && std::isfinite(rmax) && rmin >= 0.0 && rmax > rmin;
}

}  // namespace

int mklnf(const FArray1<double>& r, FArray2<double>& f, int column, int n, double rmin, double rmax,
          double lnsigma, double rmean, double nc) {
  if (nc == 0.0) return 0;
  const double norm = std::sqrt(2.0 * consts::pi) * lnsigma;
  const double ln_rmean = std::log(rmean);
  const double two_s2 = 2.0 * lnsigma * lnsigma;
  auto density = [&](double radius) {
    if (radius < rmin || radius > rmax) return 0.0;
    const double d = std::log(radius) - ln_rmean;
    return nc / (norm * radius) * std::exp(-(d * d) / two_s2);
  };

  // Grid points from the last one not above rmin to the first one not below rmax.
  int first = 0;
  while (first < n && r(first + 1) <= rmin) ++first;
  int last = first;
  while (last < n && r(last) < rmax) ++last;
  double sum = 0.0;
  double previous = density(r(first));
  bool inside = r(first) >= rmin && r(first) <= rmax;
  for (int i = first + 1; i <= last; ++i) {
    const double current = density(r(i));
    inside = inside || (r(i) >= rmin && r(i) <= rmax);
    sum += (previous + current) / 2.0 * (r(i) - r(i - 1));
    previous = current;
  }
  if (!inside) return 1;
  if (!std::isfinite(sum) || sum == 0.0) return 2;
  const double scale = nc / sum;
  for (int i = first; i <= last; ++i) f(i, column) += density(r(i)) * scale;
  return 0;
}

int fdist(ParticleWork& work, double wavelength_um, int bin_limit, const DistributionParams& dist,
          bool& evendx, std::ostream& report, std::ostream& out) {
  using fortio::print;
  const int flag = dist.flag;
  const int nmode = mode_count(flag);

  const auto [rmin, rmax] = grid_radius_range(dist);
  if (!valid_range(rmin, rmax)) {
    fortio::write(out,
                  "(' fdist. The radius range of the size distribution must satisfy ',"
                  "'0 <= rmin < rmax; found rmin=',1PE11.4,', rmax=',1PE11.4)",
                  rmin, rmax);
    return 1;
  }

  // Radius grid.
  double dx = even_radius_dx;
  bool fell_back = false;
  if (evendx) {
    even_radius_grid(work, rmin, rmax, bin_limit);
  } else {
    const double k = 2.0 * consts::pi * dist.medium_index / wavelength_um;
    const double xmin = k * rmin;
    const double xmax = k * rmax;
    const long long j = nearest((xmax - xmin) / size_parameter_unit);
    if (j < min_bins) {
      evendx = true;
      even_size_parameter_grid(work, k, xmin, xmax, rmin, rmax, min_bins, dx);
    } else if (j <= bin_limit) {
      if (!variable_grid(work, k, xmin, xmax, rmin, rmax, bin_limit, dx)) fell_back = true;
    } else if (xmax > large_x_start && nearest(xmax - large_x_start) + large_x_bins < bin_limit) {
      evendx = false;
      if (!variable_grid(work, k, xmin, xmax, rmin, rmax, bin_limit, dx)) fell_back = true;
    } else {
      evendx = true;
      even_size_parameter_grid(work, k, xmin, xmax, rmin, rmax, bin_limit, dx);
    }
    if (fell_back) {
      // The variable grid holds about 1290 + (xmax - 100) points when xmin is small, more
      // than the estimate above allows for: keep the bin limit with the even grid instead.
      fortio::write(out, fallback_layout, bin_limit, bin_limit);
      evendx = true;
      even_size_parameter_grid(work, k, xmin, xmax, rmin, rmax, bin_limit, dx);
    }
  }
  const int n = work.nbins;
  const FArray1<double>& r = work.r;
  FArray2<double>& f = work.f;
  for (int m = 1; m <= param::mmode; ++m)
    for (int i = 0; i <= n; ++i) f(i, m) = 0.0;

  // Densities.
  switch (flag) {
    case dist_power_law: {
      const double r0 = dist.rmean[1] > 0.0 ? dist.rmean[1] : r(0);
      for (int i = 0; i <= n; ++i)
        f(i, 1) = r(i) < r0 ? junge_constant : junge_constant * std::pow(r0 / r(i), dist.anu + 1.0);
      break;
    }
    case dist_modified_gamma:
      for (int i = 0; i <= n; ++i)
        f(i, 1) =
            dist.a * std::pow(r(i), dist.alpha) * std::exp(-dist.b * std::pow(r(i), dist.gamma));
      break;
    case dist_log_normal:
    case dist_bimodal:
    case dist_trimodal:
      for (int m = 1; m <= nmode; ++m) {
        const double nc = flag == dist_log_normal ? 1.0 : dist.nc[m];
        const int status =
            mklnf(r, f, m, n, dist.rmin[m], dist.rmax[m], dist.lnsigma[m], dist.rmean[m], nc);
        if (status == 1) {
          fortio::write(out,
                        "(' fdist. Mode ',i1,' (radii',1PE11.4,' to',1PE11.4,' um) covers ',"
                        "'no interval of the radius grid from',1PE11.4,' to',1PE11.4,' um.')",
                        m, dist.rmin[m], dist.rmax[m], r(0), r(n));
          return 1;
        }
        if (status == 2) {
          fortio::write(out,
                        "(' fdist. Mode ',i1,' has no finite integral over the radius grid ',"
                        "'(SIGMA must not be 1, Rmean must be positive): SIGMA=',1PE11.4,"
                        "', Rmean=',1PE11.4)",
                        m, std::exp(dist.lnsigma[m]), dist.rmean[m]);
          return 1;
        }
      }
      break;
    default:
      fortio::write(out, "(' fdist. Size distribution flag ',i3,' is not tabulated here.')", flag);
      return 1;
  }

  // Normalisation to unit trapezoid integral.
  double s = 0.0;
  for (int i = 1; i <= n; ++i)
    for (int m = 1; m <= nmode; ++m) s += (f(i - 1, m) + f(i, m)) / 2.0 * (r(i) - r(i - 1));
  if (!std::isfinite(s) || s <= 0.0) {
    fortio::write(out,
                  "(' fdist. The size distribution integrates to',1PE11.4,' over its ',"
                  "'radius grid; it must be finite and positive.')",
                  s);
    return 1;
  }
  const double rs = 1.0 / s;
  for (int m = 1; m <= nmode; ++m)
    for (int i = 0; i <= n; ++i) f(i, m) *= rs;
  work.nmode = nmode;

  // Moments with trapezoid weights on the total density.
  double mom0 = 0.0, mom2 = 0.0, mom3 = 0.0, mom4 = 0.0;
  for (int i = 0; i <= n; ++i) {
    double total = 0.0;
    for (int m = 1; m <= nmode; ++m) total += f(i, m);
    const double w = work.trapezoid_span(i) * total / 2.0;
    const double r2 = r(i) * r(i);
    mom0 += w;
    mom2 += w * r2;
    mom3 += w * (r2 * r(i));
    mom4 += w * (r2 * r2);
  }
  const double reff = mom3 / mom2;
  const double veff = (mom4 - 2.0 * reff * mom3) / (reff * reff * mom2) + 1.0;
  const double area = consts::pi * mom2 / mom0;
  const double volume = 4.0 / 3.0 * consts::pi * mom3 / mom0;

  // Report.
  print(report, " input in subroutine fdist");
  fortio::write(report, "(3(a8,1PE12.4))", " rmin= ", rmin, " radmax= ", rmax, " dx=", dx);
  print(report, " number of bins in f(r) is ", n);
  if (fell_back) fortio::write(report, fallback_layout, bin_limit, bin_limit);
  print(report, " IFLAG= ", flag);
  switch (flag) {
    case dist_power_law:
      print(report, " F(R)=JUNGE DN/DLOG(R)=R**(-ANU)");
      print(report, " ANU= ", dist.anu);
      break;
    case dist_log_normal:
      print(report, " F(R)=LOG NORMAL");
      print(report, " SIGMA= ", dist.lnsigma[1], " RMEAN= ", dist.rmean[1]);
      break;
    case dist_modified_gamma:
      print(report, " F(R)=MODIFIED GAMMA");
      print(report, " A= ", dist.a, " B= ", dist.b);
      print(report, " ALPHA=", dist.alpha, " GAMMA=", dist.gamma);
      break;
    default:
      print(report,
            flag == dist_bimodal ? " F(R)=Bi-MODAL LOG NORMAL" : " F(R)=Tri-MODAL LOG NORMAL");
      for (int m = 1; m <= nmode; ++m)
        print(report, " SIGMA= ", dist.lnsigma[m], " RMEAN= ", dist.rmean[m], " Nc= ", dist.nc[m]);
      break;
  }
  print(report, " NORMALIZED AEROSOL SIZE DISTRIBUTION");
  print(report, "radius bin  radius      number density");
  print(report, "   #         (um)          (1/um)");
  for (int i = 0; i <= n; ++i) {
    const fortio::Item row[] = {i + 1, r(i), f(i, 1), f(i, 2), f(i, 3)};
    fortio::write(report, "(i7,1P4E14.4)",
                  std::span<const fortio::Item>(row, static_cast<std::size_t>(2 + nmode)));
  }
  fortio::write(report,
                "(\"before normalization integrated size distribution\",     \" =\",1Pe12.4)", s);

  print(out, "fdist. the mom0 = ", mom0);
  print(out, "fdist. the mom2 = ", mom2);
  print(out, "fdist. the mom3 = ", mom3);
  print(out, "fdist. the mom4 = ", mom4);
  print(out, "fdist. the avg area = ", area);
  print(out, "fdist. the avg vol. = ", volume);
  print(out, "fdist. the effective radius = ", reff);
  print(out, "fdist. the effective variance = ", veff);
  return 0;
}

}  // namespace kestralund
