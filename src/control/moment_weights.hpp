// Zenith integration weights that replace the band weights of the lines of sight: the
// moment-exact weights of the keyword momentwts and the Gauss weights of the double-Gauss set.
//
// The band weight of a line is the width in mu of its band (the cell between the mid-angles to
// its neighbours). On the program's sets these weights integrate only mu^0 and mu^1 well, and
// the error of the source integral shows as a bias of the radiances of a few tenths of a
// percent that finer layers do not remove. The moment-exact weights keep the lines and replace
// only the weights, per hemisphere, by positive weights that integrate every polynomial in mu
// up to the highest degree they can.
#pragma once

#include <span>
#include <vector>

#include "common/angles.hpp"

namespace kestralund {

// Weights of one hemisphere's lines: positive, summing to 1, exact for mu^0..mu^degree.
struct HemisphereWeights {
  int degree = -1;  // -1 for a hemisphere without lines
  std::vector<double> weights;
};

// The moment-exact weights of the lines at the cosines `mu` (in [0, 1]) whose band widths are
// `band` (positive, summing to 1). For the degree K, from one less than the number of lines
// down, the weights solve sum_j w_j P_k(2 mu_j - 1) = delta_k0 for k = 0..K (the shifted
// Legendre polynomials span the same space as mu^0..mu^K and keep the equations well
// conditioned), computed in long double:
//   1. the solution nearest to the band weights, min sum_j (w_j - b_j)^2 / b_j, is taken when
//      every weight is at least 1/100 of its band weight;
//   2. otherwise w = b/100 + v with v >= 0 from non-negative least squares (Lawson and Hanson,
//      Solving Least Squares Problems, 1974, ch. 23) is taken when it solves the equations;
//   3. otherwise the next lower degree is tried.
// The first degree that succeeds is the result: deterministic, with every weight at least 1/100
// of its band weight.
HemisphereWeights moment_weights(std::span<const double> mu, std::span<const double> band);

// The n-point Gauss-Legendre rule on [0, 1]: nodes in decreasing order (increasing zenith angle)
// and their weights; exact to degree 2n - 1.
void gauss_half_range(int n, std::vector<double>& nodes, std::vector<double>& weights);

// The band widths in mu of the lines of `a` (0 to 90 and 90 to 180 degrees split at the horizon)
// into `wmu`, their flux moments (integral of mu d(mu)) into `wflx`, as the solver's band weights.
void band_weights(const AngleSet& a, FArray1<double>& wmu, FArray1<double>& wflx);

// Fills a.weights for the set `iangletype` built in `a`: the Gauss weights for the double-Gauss
// set (whose Gauss weights are already moment-exact to the highest degree), the moment-exact
// weights of both hemispheres when `momentwts` is on, nothing otherwise.
void zenith_weights(AngleSet& a, int iangletype, bool momentwts);

}  // namespace kestralund
