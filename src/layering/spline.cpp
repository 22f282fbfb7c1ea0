// The classical tridiagonal cubic spline (Press et al., Numerical Recipes, 2nd ed., sec. 3.3)
// evaluated in the variables of an interpolation mode, and the per-layer reading of
// cumulative optical-depth curves.
#include "layering/spline.hpp"

#include <array>
#include <cmath>

#include "common/param.hpp"
#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// End derivatives above this mean a natural end.
constexpr double natural_threshold = 9.9e29;

bool all_positive(std::span<const double> v) {
  for (double a : v)
    if (!(a > 0.0)) return false;
  return true;
}

}  // namespace

void spline(std::span<const double> x, std::span<const double> y, double yp1, double ypn,
            std::span<double> y2, int& mode, std::ostream& out) {
  const int n = static_cast<int>(x.size());
  if (n > param::mspline) {
    fortio::print(out, "spline:  n gt nmax. will stop now");
    throw Stop("spline: more than 487 nodes");
  }
  if (interp_takes_log_x(mode) && !all_positive(x)) mode = interp_without_log_x(mode);
  if (interp_takes_log_y(mode) && !all_positive(y)) mode = interp_without_log_y(mode);
  for (int i = 0; i < n; ++i) y2[i] = 0.0;
  if (interp_is_linear(mode) || n < 2) return;

  // Transformed nodes, 1-based as the recurrence is written.
  std::array<double, param::mspline + 1> xs, ys, u;
  const bool lx = interp_takes_log_x(mode), ly = interp_takes_log_y(mode);
  for (int i = 1; i <= n; ++i) {
    xs[i] = lx ? std::log(x[i - 1]) : x[i - 1];
    ys[i] = ly ? std::log(y[i - 1]) : y[i - 1];
  }
  auto d2 = [&](int i) -> double& { return y2[i - 1]; };

  if (yp1 > natural_threshold) {
    d2(1) = 0.0;
    u[1] = 0.0;
  } else {
    d2(1) = -0.5;
    u[1] = (3.0 / (xs[2] - xs[1])) * ((ys[2] - ys[1]) / (xs[2] - xs[1]) - yp1);
  }
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (xs[i] - xs[i - 1]) / (xs[i + 1] - xs[i - 1]);
    const double p = sig * d2(i - 1) + 2.0;
    d2(i) = (sig - 1.0) / p;
    u[i] = (6.0 *
                ((ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) -
                 (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1])) /
                (xs[i + 1] - xs[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  double qn = 0.0, un = 0.0;
  if (!(ypn > natural_threshold)) {
    qn = 0.5;
    un = (3.0 / (xs[n] - xs[n - 1])) * (ypn - (ys[n] - ys[n - 1]) / (xs[n] - xs[n - 1]));
  }
  d2(n) = (un - qn * u[n - 1]) / (qn * d2(n - 1) + 1.0);
  for (int k = n - 1; k >= 1; --k) d2(k) = d2(k) * d2(k + 1) + u[k];
}

double splint(std::span<const double> x, std::span<const double> y, std::span<const double> y2,
              double xv, int mode, std::ostream& out) {
  const int n = static_cast<int>(x.size());
  auto X = [&](int i) { return x[i - 1]; };
  auto Y = [&](int i) { return y[i - 1]; };
  if (n == 1) return Y(1);

  // Bisection; the nodes may ascend or descend.
  const bool ascending = X(n) > X(1);
  int klo = 1, khi = n;
  while (khi - klo > 1) {
    const int k = (khi + klo) / 2;
    if (X(k) == xv) return Y(k);
    if ((X(k) > xv) == ascending)
      khi = k;
    else
      klo = k;
  }

  const bool lx = interp_takes_log_x(mode), ly = interp_takes_log_y(mode);
  const double xlo = lx ? std::log(X(klo)) : X(klo);
  const double xhi = lx ? std::log(X(khi)) : X(khi);
  const double xt = lx ? std::log(xv) : xv;
  const double h = xhi - xlo;
  if (h == 0.0) {
    fortio::print(out, "bad xa input");
    throw Stop("splint: two equal abscissas");
  }
  const double a = (xhi - xt) / h;
  const double b = (xt - xlo) / h;
  if (interp_is_linear(mode)) {
    if (!ly) return a * Y(klo) + b * Y(khi);
    return std::exp(a * std::log(Y(klo)) + b * std::log(Y(khi)));
  }
  const double ylo = ly ? std::log(Y(klo)) : Y(klo);
  const double yhi = ly ? std::log(Y(khi)) : Y(khi);
  const double v = a * ylo + b * yhi +
                   ((a * a * a - a) * y2[klo - 1] + (b * b * b - b) * y2[khi - 1]) * (h * h) / 6.0;
  return ly ? std::exp(v) : v;
}

namespace {

// Whether the curve's nodes anywhere between the heights z_low and z_high (or in the intervals
// holding them) give less optical depth below than above: a negative density.
bool rises_downward(std::span<const double> zstd, std::span<const double> cum, double z_low,
                    double z_high) {
  const std::size_t n = zstd.size();
  const bool ascending = zstd[n - 1] > zstd[0];
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const std::size_t lo = ascending ? j : j + 1, hi = ascending ? j + 1 : j;  // by height
    if (zstd[hi] < z_low || zstd[lo] > z_high) continue;
    if (cum[lo] < cum[hi]) return true;
  }
  return false;
}

}  // namespace

IntdtauResult intdtau(std::span<const double> zstd, std::span<const double> cum, int& mode, int nz,
                      double total, const FArray1<double>& zmod, FArray1<double>& dtau,
                      double& last_layer_sum, std::ostream& out) {
  const int nstd = static_cast<int>(zstd.size());
  IntdtauResult r;
  // The cumulative value at the lowest standard altitude bounds every reading.
  const double taumax = (zstd[nstd - 1] < zstd[0]) ? cum[nstd - 1] : cum[0];

  std::array<double, param::mspline> y2_store;
  std::span<double> y2(y2_store.data(), static_cast<std::size_t>(nstd));
  spline(zstd, cum, natural_end, natural_end, y2, mode, out);

  double t = splint(zstd, cum, y2, zmod(1), mode, out);
  dtau(1) = t;
  r.sum = t;
  const double below = splint(zstd, cum, y2, zmod(1) - 1.0, mode, out);
  if (t > 0.0 && below > t) r.scale_height = 1.0 / std::log(below / t);

  double tprev = t;
  for (int i = 2; i <= nz - 1; ++i) {
    t = splint(zstd, cum, y2, zmod(i), mode, out);
    dtau(i) = t - tprev;
    if (dtau(i) < 0.0) {
      // The cubic dips between the nodes here: read this level linearly.
      int linear = interp_linear;
      spline(zstd, cum, natural_end, natural_end, y2, linear, out);
      t = splint(zstd, cum, y2, zmod(i), linear, out);
      dtau(i) = t - tprev;
      // Still negative although the curve does not decrease across the layer: the level above
      // was read where the cubic overshoots. The layer is empty, and the next one starts from
      // the same value, so that the layers still add up. A curve that does decrease (a
      // negative density) keeps its negative layer; a curve that is flat across the layer,
      // whose two linear readings may differ in the last bit, does not.
      if (dtau(i) < 0.0 && (t >= splint(zstd, cum, y2, zmod(i - 1), linear, out) ||
                            !rises_downward(zstd, cum, zmod(i), zmod(i - 1)))) {
        t = tprev;
        dtau(i) = 0.0;
      }
      spline(zstd, cum, natural_end, natural_end, y2, mode, out);
    }
    if (t > taumax) t = taumax;
    r.sum += dtau(i);
    tprev = t;
  }
  dtau(nz) = total - tprev;
  r.sum += dtau(nz);
  last_layer_sum += dtau(nz);
  return r;
}

}  // namespace kestralund
