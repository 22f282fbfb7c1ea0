#include "control/moment_weights.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/consts.hpp"

namespace kestralund {

namespace {

using Real = long double;
using Vector = std::vector<Real>;
using Matrix = std::vector<Vector>;  // [row][column]

// Every weight stays at least this share of its band weight.
constexpr Real weight_floor = 0.01L;
// The equations count as solved when the residual of the Legendre moments is below this.
constexpr Real moment_tolerance = 1.0e-14L;

// P_0..P_K of 2 x - 1: the shifted Legendre polynomials, whose integrals over [0, 1] are 1, 0,
// 0, ...
Vector shifted_legendre(int K, Real x) {
  Vector p(std::size_t(K) + 1);
  const Real t = 2 * x - 1;
  p[0] = 1;
  if (K >= 1) p[1] = t;
  for (int k = 1; k < K; ++k) p[k + 1] = ((2 * k + 1) * t * p[k] - k * p[k - 1]) / (k + 1);
  return p;
}

// Gaussian elimination with partial pivoting of the square system M x = r.
Vector solve_square(Matrix m, Vector r) {
  const std::size_t n = r.size();
  for (std::size_t c = 0; c < n; ++c) {
    std::size_t pivot = c;
    for (std::size_t i = c + 1; i < n; ++i)
      if (std::fabs(m[i][c]) > std::fabs(m[pivot][c])) pivot = i;
    std::swap(m[c], m[pivot]);
    std::swap(r[c], r[pivot]);
    for (std::size_t i = c + 1; i < n; ++i) {
      const Real f = m[i][c] / m[c][c];
      for (std::size_t j = c; j < n; ++j) m[i][j] -= f * m[c][j];
      r[i] -= f * r[c];
    }
  }
  Vector x(n);
  for (std::size_t i = n; i-- > 0;) {
    Real s = r[i];
    for (std::size_t j = i + 1; j < n; ++j) s -= m[i][j] * x[j];
    x[i] = s / m[i][i];
  }
  return x;
}

// The moment equations A w = e: A[k][j] = P_k(2 mu_j - 1), e = (1, 0, ..., 0).
struct MomentEquations {
  Matrix a;
  Vector e;
  MomentEquations(int K, const Vector& mu) : a(std::size_t(K) + 1, Vector(mu.size())), e(a.size()) {
    for (std::size_t j = 0; j < mu.size(); ++j) {
      const Vector p = shifted_legendre(K, mu[j]);
      for (std::size_t k = 0; k < a.size(); ++k) a[k][j] = p[k];
    }
    e[0] = 1;
  }
  Vector residual(const Vector& w) const {
    Vector r = e;
    for (std::size_t k = 0; k < a.size(); ++k)
      for (std::size_t j = 0; j < w.size(); ++j) r[k] -= a[k][j] * w[j];
    return r;
  }
  Real residual_norm(const Vector& w) const {
    Real s = 0;
    for (Real r : residual(w)) s += r * r;
    return std::sqrt(s);
  }
};

// The weights nearest to w0 in the metric sum (w - w0)^2 / b that solve the equations:
// w = w0 + D A^T (A D A^T)^-1 (e - A w0), D = diag(b); two passes, the second refining the first.
Vector nearest_solution(const MomentEquations& eq, const Vector& w0, const Vector& b) {
  const std::size_t rows = eq.a.size(), n = b.size();
  Matrix m(rows, Vector(rows));
  for (std::size_t p = 0; p < rows; ++p)
    for (std::size_t q = 0; q < rows; ++q) {
      Real s = 0;
      for (std::size_t j = 0; j < n; ++j) s += eq.a[p][j] * b[j] * eq.a[q][j];
      m[p][q] = s;
    }
  Vector w = w0;
  for (int pass = 0; pass < 2; ++pass) {
    const Vector y = solve_square(m, eq.residual(w));
    for (std::size_t j = 0; j < n; ++j) {
      Real s = 0;
      for (std::size_t k = 0; k < rows; ++k) s += eq.a[k][j] * y[k];
      w[j] += b[j] * s;
    }
  }
  return w;
}

// Least squares over the columns `cols` of A: the normal equations, solved in long double.
Vector least_squares(const Matrix& a, const Vector& y, const std::vector<std::size_t>& cols) {
  const std::size_t n = cols.size();
  Matrix m(n, Vector(n));
  Vector g(n);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::size_t q = 0; q < n; ++q) {
      Real s = 0;
      for (std::size_t i = 0; i < a.size(); ++i) s += a[i][cols[p]] * a[i][cols[q]];
      m[p][q] = s;
    }
    Real s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i][cols[p]] * y[i];
    g[p] = s;
  }
  return solve_square(m, g);
}

// Non-negative least squares, min |A x - y| over x >= 0 (Lawson and Hanson's active-set
// algorithm, with bounded loops).
Vector nnls(const Matrix& a, const Vector& y) {
  const std::size_t rows = a.size(), n = a[0].size();
  Vector x(n, 0);
  std::vector<bool> passive(n, false);
  for (std::size_t outer = 0; outer < 3 * n; ++outer) {
    Vector r = y;
    for (std::size_t i = 0; i < rows; ++i)
      for (std::size_t j = 0; j < n; ++j) r[i] -= a[i][j] * x[j];
    // The inactive column along which the residual falls fastest.
    std::size_t best = n;
    Real steepest = 1.0e-30L;
    for (std::size_t j = 0; j < n; ++j) {
      if (passive[j]) continue;
      Real s = 0;
      for (std::size_t i = 0; i < rows; ++i) s += a[i][j] * r[i];
      if (s > steepest) {
        steepest = s;
        best = j;
      }
    }
    if (best == n) break;
    passive[best] = true;
    for (std::size_t inner = 0; inner < 3 * n; ++inner) {
      std::vector<std::size_t> cols;
      for (std::size_t j = 0; j < n; ++j)
        if (passive[j]) cols.push_back(j);
      const Vector z = least_squares(a, y, cols);
      if (std::all_of(z.begin(), z.end(), [](Real v) { return v > 0; })) {
        for (std::size_t p = 0; p < cols.size(); ++p) x[cols[p]] = z[p];
        break;
      }
      // Step from x toward z as far as x stays non-negative; drop the columns that reach 0.
      Real alpha = 1;
      for (std::size_t p = 0; p < cols.size(); ++p)
        if (z[p] <= 0) alpha = std::min(alpha, x[cols[p]] / (x[cols[p]] - z[p]));
      for (std::size_t p = 0; p < cols.size(); ++p) {
        Real& v = x[cols[p]];
        v += alpha * (z[p] - v);
        if (v <= 0) {
          v = 0;
          passive[cols[p]] = false;
        }
      }
    }
  }
  return x;
}

bool above_floor(const Vector& w, const Vector& b) {
  for (std::size_t j = 0; j < w.size(); ++j)
    if (!(w[j] >= weight_floor * b[j])) return false;
  return true;
}

// Weights of degree K at least the floor, or an empty vector when the method finds none.
Vector weights_of_degree(int K, const Vector& mu, const Vector& b) {
  const MomentEquations eq(K, mu);
  Vector w = nearest_solution(eq, b, b);
  if (above_floor(w, b) && eq.residual_norm(w) < moment_tolerance) return w;
  // w = floor b + v, v >= 0: A v = e - floor A b.
  Vector floor_part(b.size());
  for (std::size_t j = 0; j < b.size(); ++j) floor_part[j] = weight_floor * b[j];
  const Vector y = eq.residual(floor_part);
  const Vector v = nnls(eq.a, y);
  for (std::size_t j = 0; j < b.size(); ++j) w[j] = floor_part[j] + v[j];
  if (above_floor(w, b) && eq.residual_norm(w) < moment_tolerance) return w;
  return {};
}

}  // namespace

HemisphereWeights moment_weights(std::span<const double> mu, std::span<const double> band) {
  HemisphereWeights result;
  const Vector x(mu.begin(), mu.end()), b(band.begin(), band.end());
  for (int K = static_cast<int>(x.size()) - 1; K >= 0; --K) {
    const Vector w = weights_of_degree(K, x, b);
    if (w.empty()) continue;
    result.degree = K;
    result.weights.assign(w.begin(), w.end());
    return result;
  }
  return result;
}

void gauss_half_range(int n, std::vector<double>& nodes, std::vector<double>& weights) {
  nodes.assign(std::size_t(n), 0.0);
  weights.assign(std::size_t(n), 0.0);
  const Real pi = 3.141592653589793238462643383279502884L;
  for (int i = 1; i <= n; ++i) {
    // Newton's method on P_n from Tricomi's estimate of the i-th largest root on [-1, 1].
    Real t = std::cos(pi * (i - 0.25L) / (n + 0.5L));
    Real derivative = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
      Real p0 = 1, p1 = t;
      for (int k = 1; k < n; ++k) {
        const Real p2 = ((2 * k + 1) * t * p1 - k * p0) / (k + 1);
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (t * p1 - p0) / (t * t - 1);
      const Real step = p1 / derivative;
      t -= step;
      if (std::fabs(step) < 1.0e-19L) break;
    }
    // Mapped from [-1, 1] to [0, 1]: the weights halve.
    nodes[std::size_t(i - 1)] = static_cast<double>((t + 1) / 2);
    weights[std::size_t(i - 1)] = static_cast<double>(1 / ((1 - t * t) * derivative * derivative));
  }
}

void band_weights(const AngleSet& a, FArray1<double>& wmu, FArray1<double>& wflx) {
  // The cells of the solver's band weights: from the mid-angle to the previous line to the
  // mid-angle to the next, the first from 0, the last to 180 degrees, split at the horizon.
  const int n = a.n;
  int ndown = 0;
  for (int j = 1; j <= n; ++j)
    if (a.theta(j) < 90.0) ndown = j;
  const double horizon = 90.0 * consts::dtr, nadir = 180.0 * consts::dtr;
  for (int j = 1; j <= n; ++j) {
    double lo = 0.0, hi = nadir;
    if (j == ndown + 1 && j != 1)
      lo = horizon;
    else if (j != 1)
      lo = (a.theta(j - 1) * consts::dtr + a.theta(j) * consts::dtr) / 2;
    if (j == ndown && j != n)
      hi = horizon;
    else if (j != n)
      hi = (a.theta(j) * consts::dtr + a.theta(j + 1) * consts::dtr) / 2;
    const double ca = std::cos(lo), cb = std::cos(hi);
    wmu(j) = ca - cb;
    wflx(j) = (ca * ca - cb * cb) / 2;
  }
}

void zenith_weights(AngleSet& a, int iangletype, bool momentwts) {
  ZenithWeights& z = a.weights;
  z = ZenithWeights{};
  const bool gauss = iangletype == angle_set_double_gauss;
  if (a.n < 1 || (!gauss && !momentwts)) return;

  FArray1<double> band_mu{param::mlos}, band_flux{param::mlos};
  band_weights(a, band_mu, band_flux);
  z.wmu.fill(0.0);
  z.wflx.fill(0.0);
  // Each hemisphere on its own: the lines below 90 degrees (mu = cos theta) and the others
  // (mu = -cos theta).
  for (const bool down : {true, false}) {
    std::vector<int> lines;
    for (int j = 1; j <= a.n; ++j)
      if ((a.theta(j) < 90.0) == down) lines.push_back(j);
    std::vector<double> mu, band;
    for (int j : lines) {
      const double c = std::cos(a.theta(j) * consts::dtr);
      mu.push_back(down ? c : -c);
      band.push_back(band_mu(j));
    }
    HemisphereWeights h;
    if (gauss) {
      std::vector<double> nodes;
      gauss_half_range(static_cast<int>(lines.size()), nodes, h.weights);
      h.degree = 2 * static_cast<int>(lines.size()) - 1;
      // Downward lines run from the largest cosine, upward lines from the smallest.
      if (!down) std::reverse(h.weights.begin(), h.weights.end());
    } else {
      h = moment_weights(mu, band);
    }
    (down ? z.degree_down : z.degree_up) = h.degree;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int j = lines[i];
      z.wmu(j) = h.weights[i];
      z.wflx(j) = (down ? 1.0 : -1.0) * mu[i] * h.weights[i];
    }
  }
  z.present = true;
  z.gauss = gauss;
}

}  // namespace kestralund
