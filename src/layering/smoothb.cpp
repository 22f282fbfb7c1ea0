/*
 * Interpolates a tabulated curve one query point at a time: bisection finds the interval holding
 * the point, then Akima's local cubic or a linear formula evaluates it, optionally in logarithms.
 * one_point dispatches on the requested mode and writes back the method actually used. The public
 * overloads pass the same requested mode to every point, so one point's lowered mode never carries
 * into the next. The sorting overload reorders the nodes in place and refuses equal abscissas
 * before interpolating.
 */
#include "layering/smoothb.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

namespace {

// The index lo (1-based) of the interval [lo, lo + 1] that holds xv, or the end interval.
int locate(std::span<const double> x, double xv) {
  const int n = static_cast<int>(x.size());
  // The direction comes from the end nodes, and n must be at least 2. A point outside the table
  // leaves lo at 1 or n-1, which selects an end interval. Example: x = {1,2,3,4}, xv = 2.5 gives
  // k=2 (lo=2), then k=3 (hi=3), and returns 2.
  const bool ascending = x[n - 1] > x[0];
  int lo = 1, hi = n;
  while (hi - lo > 1) {
    const int k = (lo + hi) / 2;
    if ((x[k - 1] > xv) == ascending)
      hi = k;
    else
      lo = k;
  }
  return lo;
}

// Akima's derivative at a node from the four slopes around it.
double node_slope(double ma, double mb, double mc, double md) {
  // Each slope's weight is the change of slope on the far side. When both weights are zero, the
  // mean of the two middle slopes is used.
  const double w1 = std::abs(md - mc), w2 = std::abs(mb - ma);
  if (w1 + w2 == 0.0) return 0.5 * (mb + mc);
  return (w1 * mb + w2 * mc) / (w1 + w2);
}

double linear(double xlo, double xhi, double ylo, double yhi, double xv) {
  if (xhi == xlo) return ylo;
  return ylo + (xv - xlo) * (yhi - ylo) / (xhi - xlo);
}

// Akima interpolation on the interval [lo, lo + 1]; `mode`, one of the cubic modes, is lowered
// to the logarithms the stencil allows.
double akima(std::span<const double> x, std::span<const double> y, int lo, double xv, int& mode,
             bool guard) {
  const int n = static_cast<int>(x.size());
  const int hi = lo + 1;
  // The stencil covers the nodes lo-2 to lo+3 that exist. One non-positive value in it drops that
  // logarithm for this point only.
  const int first = std::max(1, lo - 2), last = std::min(n, lo + 3);
  bool lx = interp_takes_log_x(mode) && xv > 0.0;
  bool ly = interp_takes_log_y(mode);
  for (int i = first; i <= last; ++i) {
    if (!(x[i - 1] > 0.0)) lx = false;
    if (!(y[i - 1] > 0.0)) ly = false;
  }
  mode = lx ? (ly ? interp_cubic_log_xy : interp_cubic_log_x)
            : (ly ? interp_cubic_log_y : interp_cubic);
  auto X = [&](int i) { return lx ? std::log(x[i - 1]) : x[i - 1]; };
  auto Y = [&](int i) { return ly ? std::log(y[i - 1]) : y[i - 1]; };
  auto finish = [&](double v) { return ly ? std::exp(v) : v; };

  // Exact node hits return before any logarithm is taken, so a node's value comes back unrounded.
  if (xv == x[lo - 1]) return y[lo - 1];
  if (xv == x[hi - 1]) return y[hi - 1];
  const double xt = lx ? std::log(xv) : xv;
  const double h = X(hi) - X(lo);
  if (h == 0.0) return y[lo - 1];

  // Slopes m[1..5] of the segments (lo-2, lo-1) ... (lo+2, lo+3); m[3] is the interval's own.
  // A segment beyond the nodes, or of zero width, is missing, and so is every segment
  // beyond it.
  double m[6] = {};
  auto segment = [&](int i, double& slope) {
    if (i < 1 || i + 1 > n) return false;
    const double w = X(i + 1) - X(i);
    if (w == 0.0) return false;
    slope = (Y(i + 1) - Y(i)) / w;
    return true;
  };
  m[3] = (Y(hi) - Y(lo)) / h;
  const bool have2 = segment(lo - 1, m[2]);
  const bool have1 = have2 && segment(lo - 2, m[1]);
  const bool have4 = segment(lo + 1, m[4]);
  const bool have5 = have4 && segment(lo + 2, m[5]);
  // Missing slopes are extended linearly. Example: with m3=1, m4=2 and no left segment, m2=0 and
  // m1=-1. With neither neighbour, every slope equals m3, which gives a straight line.
  if (!have2 && !have4) {
    m[1] = m[2] = m[4] = m[5] = m[3];
  } else {
    if (!have2) {
      m[2] = 2.0 * m[3] - m[4];
      m[1] = 3.0 * m[3] - 2.0 * m[4];
    } else if (!have1) {
      m[1] = 2.0 * m[2] - m[3];
    }
    if (!have4) {
      m[4] = 2.0 * m[3] - m[2];
      m[5] = 3.0 * m[3] - 2.0 * m[2];
    } else if (!have5) {
      m[5] = 2.0 * m[4] - m[3];
    }
  }
  const double t1 = node_slope(m[1], m[2], m[3], m[4]);
  const double t2 = node_slope(m[2], m[3], m[4], m[5]);

  const double ylo = Y(lo), yhi = Y(hi);
  const double d = yhi - ylo;
  const double a = xt - X(lo);
  // This is a Hermite cubic in a: at a=0 it gives ylo with slope t1, and at a=h it gives ylo+d =
  // yhi with slope t2.
  double v = ylo + t1 * a + (3.0 * d / h - 2.0 * t1 - t2) * a * a / h +
             (t1 + t2 - 2.0 * d / h) * a * a * a / (h * h);
  // The overshoot test compares transformed values, so in log y it bounds the logarithms.
  if (guard && ((v < ylo && v < yhi) || (v > ylo && v > yhi)))
    v = linear(X(lo), X(hi), ylo, yhi, xt);
  return finish(v);
}

double one_point(std::span<const double> x, std::span<const double> y, double xv, int requested,
                 int& used, bool guard) {
  const int n = static_cast<int>(x.size());
  // used starts as requested and changes only when a logarithm is dropped. An empty table gives 0
  // and a single node its value, whatever the mode.
  used = requested;
  if (n == 0) return 0.0;
  if (n == 1) return y[0];
  const int lo = locate(x, xv), hi = lo + 1;
  const double xlo = x[lo - 1], xhi = x[hi - 1], ylo = y[lo - 1], yhi = y[hi - 1];

  switch (requested) {
    case interp_cubic:
    case interp_cubic_log_x:
    case interp_cubic_log_y:
    case interp_cubic_log_xy:
      return akima(x, y, lo, xv, used, guard);
    case interp_linear_log_xy:
      // Both bracketing nodes and xv must be positive. Otherwise the code falls through to plain
      // linear and reports interp_linear.
      if (xlo > 0.0 && xhi > 0.0 && xv > 0.0 && ylo > 0.0 && yhi > 0.0) {
        if (xv == xlo) return ylo;
        if (xv == xhi) return yhi;
        return std::exp(
            linear(std::log(xlo), std::log(xhi), std::log(ylo), std::log(yhi), std::log(xv)));
      }
      used = interp_linear;
      break;
    case interp_linear_log_y:
      if (ylo > 0.0 && yhi > 0.0) {
        if (xv == xlo) return ylo;
        if (xv == xhi) return yhi;
        return std::exp(linear(xlo, xhi, std::log(ylo), std::log(yhi), xv));
      }
      used = interp_linear;
      break;
    case interp_linear:
      break;
    default:
      throw std::invalid_argument("smoothb: mode " + std::to_string(requested) +
                                  " is not one of its interpolation modes");
  }
  if (xv == xlo) return ylo;
  if (xv == xhi) return yhi;
  return linear(xlo, xhi, ylo, yhi, xv);
}

}  // namespace

void smoothb(std::span<const double> x, std::span<const double> y, std::span<const double> xv,
             std::span<double> yv, int& mode, bool guard) {
  // The mode is captured once because `mode` is overwritten for every point.
  const int requested = mode;
  for (std::size_t k = 0; k < xv.size(); ++k)
    yv[k] = one_point(x, y, xv[k], requested, mode, guard);
}

double smoothb(std::span<const double> x, std::span<const double> y, double xv, int& mode,
               bool guard) {
  const int requested = mode;
  return one_point(x, y, xv, requested, mode, guard);
}

void smoothb(std::span<double> x, std::span<double> y, bool sort, std::span<const double> xv,
             std::span<double> yv, int& mode, bool guard, std::ostream& out) {
  const std::size_t n = x.size();
  if (sort && n > 0) {
    // A selection sort that swaps y with x, so every pair stays together.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      std::size_t smallest = i;
      for (std::size_t j = i + 1; j < n; ++j)
        if (x[j] < x[smallest]) smallest = j;
      if (smallest != i) {
        std::swap(x[i], x[smallest]);
        std::swap(y[i], y[smallest]);
      }
    }
    bool duplicate = false;
    // After sorting, equal abscissas are neighbours. Every duplicate is printed before the single
    // Stop.
    for (std::size_t i = 1; i < n; ++i) {
      if (x[i] == x[i - 1]) {
        fortio::print(out, "2 abcissa points are the same", x[i]);
        duplicate = true;
      }
    }
    if (duplicate) throw Stop("smoothb: equal abscissas");
  }
  smoothb(std::span<const double>(x), std::span<const double>(y), xv, yv, mode, guard);
}

}  // namespace kestralund
