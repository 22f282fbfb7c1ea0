// The interpolation routines of the layering: the cubic spline pair with its eight modes,
// the local Akima interpolator, and the per-layer reading of cumulative curves.
#include "layering/interpolation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/param.hpp"
#include "common/stop.hpp"
#include "layering/smoothb.hpp"
#include "layering/spline.hpp"

namespace kestralund {
namespace {

std::vector<double> sample(const std::vector<double>& x, const std::function<double(double)>& f) {
  std::vector<double> y;
  for (double v : x) y.push_back(f(v));
  return y;
}

std::vector<double> reversed(std::vector<double> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

const std::vector<double> abscissas = {0.5, 1.0, 1.7, 2.5, 3.2, 4.0, 5.5, 7.0};

// A function that each mode represents exactly in its own variables: a natural spline and
// linear interpolation both reproduce a straight line, so the interpolant equals the function
// everywhere (to rounding), ascending or descending.
struct ExactCase {
  int mode;
  std::function<double(double)> f;
};
const ExactCase exact_cases[] = {
    {interp_cubic, [](double x) { return 2.0 * x - 1.0; }},
    {interp_cubic_log_x, [](double x) { return 3.0 * std::log(x) + 1.0; }},
    {interp_cubic_log_y, [](double x) { return 5.0 * std::exp(-x / 1.3); }},
    {interp_cubic_log_xy, [](double x) { return 2.0 * std::pow(x, -1.7); }},
    {interp_linear, [](double x) { return 4.0 - 0.5 * x; }},
    {interp_linear_log_x, [](double x) { return -2.0 * std::log(x); }},
    {interp_linear_log_y, [](double x) { return std::exp(0.4 * x); }},
    {interp_linear_log_xy, [](double x) { return std::pow(x, 2.5); }},
};

TEST(Spline, EveryModeReproducesItsStraightLineBothWays) {
  for (const ExactCase& c : exact_cases) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + (descending ? " descending" : " ascending"));
      const std::vector<double> x = descending ? reversed(abscissas) : abscissas;
      const std::vector<double> y = sample(x, c.f);
      std::vector<double> y2(x.size());
      int mode = c.mode;
      std::ostringstream out;
      spline(x, y, natural_end, natural_end, y2, mode, out);
      EXPECT_EQ(mode, c.mode);
      // Natural ends.
      EXPECT_EQ(y2.front(), 0.0);
      EXPECT_EQ(y2.back(), 0.0);
      for (double xv : {0.6, 1.33, 2.9, 4.1, 6.99}) {
        const double v = splint(x, y, y2, xv, mode, out);
        EXPECT_NEAR(v, c.f(xv), 1e-12 * std::max(1.0, std::abs(c.f(xv)))) << "at " << xv;
      }
      // At the nodes: exact in y itself, to the last bits through exp(ln y).
      const bool log_y = c.mode == interp_cubic_log_y || c.mode == interp_cubic_log_xy ||
                         c.mode == interp_linear_log_y || c.mode == interp_linear_log_xy;
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = splint(x, y, y2, x[i], mode, out);
        if (log_y)
          EXPECT_DOUBLE_EQ(v, y[i]);
        else
          EXPECT_EQ(v, y[i]);
      }
    }
  }
}

TEST(Spline, LogarithmsThatCannotBeTakenLowerTheModeForTheCaller) {
  struct Case {
    int mode;
    bool zero_x, zero_y;
    int lowered;
  };
  const Case cases[] = {
      {interp_cubic_log_x, true, false, interp_cubic},
      {interp_cubic_log_xy, true, false, interp_cubic_log_y},
      {interp_cubic_log_y, false, true, interp_cubic},
      {interp_cubic_log_xy, false, true, interp_cubic_log_x},
      {interp_cubic_log_xy, true, true, interp_cubic},
      {interp_linear_log_x, true, false, interp_linear},
      {interp_linear_log_y, false, true, interp_linear},
      {interp_linear_log_xy, true, true, interp_linear},
      {interp_cubic_log_y, true, false, interp_cubic_log_y},  // ln y does not care about x
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    std::vector<double> x = {0.0, 1.0, 2.0, 3.0, 4.0};
    std::vector<double> y = {3.0, 0.0, 1.0, 2.0, 5.0};
    if (!c.zero_x) x[0] = 0.5;
    if (!c.zero_y) y[1] = 0.25;
    std::vector<double> y2(x.size()), y2_lowered(x.size());
    int mode = c.mode;
    std::ostringstream out;
    spline(x, y, natural_end, natural_end, y2, mode, out);
    ASSERT_EQ(mode, c.lowered);
    // splint then works in the lowered variables: the same as asking for that mode.
    int direct = c.lowered;
    spline(x, y, natural_end, natural_end, y2_lowered, direct, out);
    EXPECT_EQ(splint(x, y, y2, 1.4, mode, out), splint(x, y, y2_lowered, 1.4, direct, out));
    EXPECT_TRUE(std::isfinite(splint(x, y, y2, 1.4, mode, out)));
  }
}

TEST(Spline, AcceptsAtMost487Nodes) {
  for (int n : {param::mspline, param::mspline + 1}) {
    std::vector<double> x(n), y(n), y2(n);
    for (int i = 0; i < n; ++i) {
      x[i] = i;
      y[i] = std::sin(0.1 * i);
    }
    int mode = interp_cubic;
    std::ostringstream out;
    if (n <= param::mspline) {
      EXPECT_NO_THROW(spline(x, y, natural_end, natural_end, y2, mode, out));
      EXPECT_EQ(out.str(), "");
    } else {
      EXPECT_THROW(spline(x, y, natural_end, natural_end, y2, mode, out), Stop);
      EXPECT_EQ(out.str(), " spline:  n gt nmax. will stop now\n");
    }
  }
}

TEST(Splint, TwoEqualAbscissasAroundThePointStop) {
  // Beyond a repeated end node the bracketing interval has no width.
  const std::vector<double> x = {0.0, 1.0, 2.0, 2.0}, y = {0.0, 1.0, 2.0, 3.0};
  const std::vector<double> y2(4, 0.0);
  std::ostringstream out;
  EXPECT_THROW(splint(x, y, y2, 3.0, interp_linear, out), Stop);
  EXPECT_EQ(out.str(), " bad xa input\n");
}

TEST(Intdtau, ALayerTheSplineMakesNegativeIsReadLinearly) {
  // A cumulative optical depth that falls steeply between 2 and 3 km and is nearly flat
  // elsewhere: the natural cubic overshoots above the step, so reading it at close levels
  // gives a negative difference somewhere without the linear fall-back.
  const std::vector<double> z = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> cum = {1.0, 0.99, 0.98, 0.1, 0.09, 0.08, 0.07, 0.06, 0.05};
  FArray1<double> zmod(param::mlev), dtau(param::mlay);
  int nz = 0;
  for (double level = 7.5; level > 0.0; level -= 0.25) zmod(++nz) = level;
  zmod(++nz) = 0.0;
  // The cubic alone would give a negative layer here.
  std::vector<double> y2(z.size());
  int cubic = interp_cubic;
  std::ostringstream out;
  spline(z, cum, natural_end, natural_end, y2, cubic, out);
  bool cubic_dips = false;
  for (int i = 2; i <= nz - 1; ++i)
    cubic_dips |=
        splint(z, cum, y2, zmod(i), cubic, out) < splint(z, cum, y2, zmod(i - 1), cubic, out);
  ASSERT_TRUE(cubic_dips);

  int mode = interp_cubic;
  double last = 0.0;
  const IntdtauResult r = intdtau(z, cum, mode, nz, 1.0, zmod, dtau, last, out);
  double sum = 0.0;
  for (int i = 1; i <= nz; ++i) {
    EXPECT_GE(dtau(i), 0.0) << "layer " << i;
    sum += dtau(i);
  }
  EXPECT_DOUBLE_EQ(r.sum, sum);
  EXPECT_EQ(last, dtau(nz));
}

TEST(Intdtau, ScaleHeightBelowTheTopLayer) {
  // cum = exp(-z/H) read at zmod(1) and 1 km below: H itself.
  std::vector<double> z, cum;
  for (double v = 0.0; v <= 60.0; v += 0.5) {
    z.push_back(v);
    cum.push_back(std::exp(-v / 6.5));
  }
  FArray1<double> zmod(param::mlev), dtau(param::mlay);
  zmod(1) = 40.0;
  zmod(2) = 0.0;
  int mode = interp_cubic_log_y;
  double last = 0.0;
  std::ostringstream out;
  const IntdtauResult r = intdtau(z, cum, mode, 2, 1.0, zmod, dtau, last, out);
  EXPECT_NEAR(r.scale_height, 6.5, 1e-9);
  EXPECT_NEAR(dtau(1), std::exp(-40.0 / 6.5), 1e-15);
}

// ---------------------------------------------------------------------------------------------
// smoothb

TEST(Smoothb, ExactAtTheNodesInEveryModeBothWays) {
  const std::vector<double> x = abscissas;
  const std::vector<double> y = sample(x, [](double v) { return 1.0 + std::sin(v); });
  for (int mode : {interp_cubic, interp_cubic_log_x, interp_cubic_log_y, interp_cubic_log_xy,
                   interp_linear, interp_linear_log_y, interp_linear_log_xy}) {
    for (bool descending : {false, true}) {
      const std::vector<double> xs = descending ? reversed(x) : x;
      const std::vector<double> ys = descending ? reversed(y) : y;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        int m = mode;
        EXPECT_EQ(smoothb(xs, ys, xs[i], m, true), ys[i]) << "mode " << mode << " node " << i;
        EXPECT_EQ(m, mode);
      }
    }
  }
}

TEST(Smoothb, ReproducesTheStraightLineOfItsMode) {
  // Akima interpolation is exact for straight lines (Akima 1970, sec. 2), and so is the linear
  // interpolation; the logarithmic modes make power laws and exponentials straight.
  // Every mode of the spline's but the linear one in ln x alone.
  std::vector<ExactCase> cases;
  for (const ExactCase& c : exact_cases)
    if (c.mode != interp_linear_log_x) cases.push_back(c);
  for (const ExactCase& c : cases) {
    for (bool descending : {false, true}) {
      const std::vector<double> x = descending ? reversed(abscissas) : abscissas;
      const std::vector<double> y = sample(x, c.f);
      std::vector<double> xv = {0.2, 0.75, 2.2, 3.9, 6.1, 7.8}, yv(xv.size());
      int mode = c.mode;
      smoothb(x, y, xv, yv, mode, true);
      EXPECT_EQ(mode, c.mode);
      for (std::size_t k = 0; k < xv.size(); ++k)
        EXPECT_NEAR(yv[k], c.f(xv[k]), 1e-12 * std::max(1.0, std::abs(c.f(xv[k]))))
            << "mode " << c.mode << " at " << xv[k];
    }
  }
}

TEST(Smoothb, LogarithmsThatCannotBeTakenFallBack) {
  // A zero value at x = 3; the Akima stencil of a point reaches two nodes beyond its interval.
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<double> y = {4.0, 3.0, 0.0, 1.0, 2.0, 2.5, 3.0, 3.5};
  struct Case {
    int mode;
    double xv;
    int used;
  };
  const Case cases[] = {
      {interp_cubic_log_y, 3.5, interp_cubic},  // a zero value in the stencil: Akima in y itself
      {interp_cubic_log_xy, 3.5, interp_cubic_log_x},  // ln x is still possible
      {interp_cubic_log_y, 7.5, interp_cubic_log_y},   // the stencil 5..8 holds no zero
      // Linear in ln y impossible next to the zero: linear.
      {interp_linear_log_y, 2.5, interp_linear},
      {interp_linear_log_xy, 2.5, interp_linear},
      {interp_linear_log_y, 1.5, interp_linear_log_y},
  };
  for (const Case& c : cases) {
    int mode = c.mode;
    const double v = smoothb(x, y, c.xv, mode, true);
    EXPECT_EQ(mode, c.used) << "mode " << c.mode << " at " << c.xv;
    EXPECT_TRUE(std::isfinite(v));
    int direct = c.used;
    EXPECT_EQ(v, smoothb(x, y, c.xv, direct, true)) << "mode " << c.mode << " at " << c.xv;
  }
}

TEST(Smoothb, RefusesAModeItDoesNotOffer) {
  const std::vector<double> x = {1, 2, 3, 4}, y = {1, 2, 3, 4};
  for (int mode : {interp_linear_log_x, -1, 8}) {
    int m = mode;
    EXPECT_THROW(smoothb(x, y, 2.5, m, true), std::invalid_argument) << "mode " << mode;
  }
}

TEST(Smoothb, GuardKeepsAStepBetweenEqualNodesFlat) {
  // Between the two equal nodes at 1 and 2 the Akima cubic bulges to 1.02 without the guard.
  const std::vector<double> x = {0, 1, 2, 3, 4, 5};
  const std::vector<double> y = {0, 1, 1, 0, 0, 1};
  int mode = interp_cubic;
  EXPECT_GT(smoothb(x, y, 1.05, mode, false), 1.0);
  for (double xv : {1.05, 1.5, 1.95}) {
    mode = interp_cubic;
    EXPECT_EQ(smoothb(x, y, xv, mode, true), 1.0);
  }
  // Elsewhere the guard keeps every value between its two nodes.
  for (double xv = 0.05; xv < 5.0; xv += 0.1) {
    mode = interp_cubic;
    const double v = smoothb(x, y, xv, mode, true);
    const int lo = static_cast<int>(xv);
    EXPECT_GE(v, std::min(y[lo], y[lo + 1]));
    EXPECT_LE(v, std::max(y[lo], y[lo + 1]));
  }
}

TEST(Smoothb, NodesOfZeroWidthGiveNoNotANumber) {
  // A flat stretch of a cumulative curve used as the abscissa (inverting optical depth to
  // height) has equal abscissas next to the interval in use.
  const std::vector<double> tau = {0.5, 0.3, 0.1, 0.0, 0.0, 0.0};
  const std::vector<double> z = {0, 1, 2, 3, 4, 5};
  for (int mode : {interp_cubic, interp_cubic_log_x, interp_linear}) {
    for (double t : {0.45, 0.2, 0.05, 0.0}) {
      int m = mode;
      const double v = smoothb(tau, z, t, m, true);
      EXPECT_TRUE(std::isfinite(v)) << "mode " << mode << " t " << t;
    }
  }
}

TEST(Smoothb, SortsItsNodesAndRefusesDuplicates) {
  std::vector<double> x = {3.0, 1.0, 2.0, 0.0}, y = {9.0, 1.0, 4.0, 0.0};
  std::vector<double> xv = {1.0, 2.0}, yv(2);
  int mode = interp_linear;
  std::ostringstream out;
  smoothb(x, y, true, xv, yv, mode, true, out);
  EXPECT_EQ(x, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
  EXPECT_EQ(y, (std::vector<double>{0.0, 1.0, 4.0, 9.0}));
  EXPECT_EQ(yv, (std::vector<double>{1.0, 4.0}));

  std::vector<double> xd = {2.0, 1.0, 2.0, 1.0}, yd = {1, 2, 3, 4};
  EXPECT_THROW(smoothb(xd, yd, true, xv, yv, mode, true, out), Stop);
  const std::string text = out.str();
  EXPECT_NE(text.find(" 2 abcissa points are the same   1.0000000000000000"), std::string::npos)
      << text;
  EXPECT_NE(text.find(" 2 abcissa points are the same   2.0000000000000000"), std::string::npos);
}

}  // namespace
}  // namespace kestralund
