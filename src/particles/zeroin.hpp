// Brent's zero finder in the published form of G. E. Forsythe, M. A. Malcolm and C. B. Moler,
// "Computer Methods for Mathematical Computations", Prentice-Hall 1977, function ZEROIN
// (after R. P. Brent, "Algorithms for Minimization without Derivatives", 1973, chapter 4).
#pragma once

#include <cmath>

namespace kestralund {

// A zero of f in [ax, bx], where f(ax) and f(bx) should have opposite signs, to within
// 4 eps |x| + tol (eps = 2^-53). Each step takes bisection, the secant step or inverse
// quadratic interpolation by Brent's rules; the search ends when half the bracket is within
// 2 eps |b| + tol/2 or f(b) = 0, and returns b.
template <class F>
double zeroin(double ax, double bx, F&& f, double tol) {
  // The relative machine precision as the published routine finds it (1 halved until adding
  // it to 1 changes nothing): 2^-53.
  constexpr double eps = 0x1p-53;

  double a = ax, b = bx;
  double fa = f(a), fb = f(b);
  double c = 0.0, fc = 0.0, d = 0.0, e = 0.0;
  bool new_bracket = true;
  for (;;) {
    if (new_bracket) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    // b is the best estimate: the one of b and c with the smaller |f|.
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c;
      c = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }

    // Convergence test.
    const double tol1 = 2.0 * eps * std::fabs(b) + 0.5 * tol;
    const double xm = 0.5 * (c - b);
    if (std::fabs(xm) <= tol1 || fb == 0.0) return b;

    if (std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
      double p, q;
      const double s = fb / fa;
      if (a == c) {
        // Linear interpolation (secant).
        p = 2.0 * xm * s;
        q = 1.0 - s;
      } else {
        // Inverse quadratic interpolation.
        const double qa = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * xm * qa * (qa - r) - (b - a) * (r - 1.0));
        q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      if (2.0 * p < 3.0 * xm * q - std::fabs(tol1 * q) && p < std::fabs(0.5 * e * q)) {
        // Interpolation accepted.
        e = d;
        d = p / q;
      } else {
        d = xm;
        e = d;
      }
    } else {
      // Bisection.
      d = xm;
      e = d;
    }

    // Complete the step.
    a = b;
    fa = fb;
    if (std::fabs(d) > tol1)
      b += d;
    else
      b += std::copysign(tol1, xm);
    fb = f(b);
    new_bracket = fb * (fc / std::fabs(fc)) > 0.0;
  }
}

}  // namespace kestralund
