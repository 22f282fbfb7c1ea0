// An independent reference for the radiances of one homogeneous, conservative Rayleigh layer
// (no depolarisation) over a black surface, lit by a collimated sun: polarized doubling-adding
// per azimuthal Fourier order, on a fine double-Gauss quadrature, with the directions asked for
// carried as zero-weight nodes so that their radiances come out without any interpolation.
//
// Frame of this file: z up; a direction n = (sin t cos phi, sin t sin phi, cos t) with t the
// polar angle from +z; its Stokes basis e_l = dn/dt (in the meridian plane) and e_r = z x n /
// |z x n|. Rayleigh scattering is dipole scattering: the scattered field is the incident field
// projected onto the plane normal to n, so the Jones matrix between the bases is J_ab = e_a . e'_b
// and the phase matrix (I, Q, U) is (3/2) * (1/2) tr(s_i J s_j J^T) with s_I = 1, s_Q =
// diag(1, -1), s_U = [[0, 1], [1, 0]], normalised to a mean of 1 over the sphere. The intensity
// does not depend on the sign convention of U.
//
// The sun propagates downward at azimuth 0 with the flux `flux` through a surface normal to the
// beam. Azimuths of the results are those of the propagation direction from the sun's (0 =
// forward), as in the program. Each Fourier order m = 0, 1, 2 (Rayleigh has no others) is solved
// for R and T (lit from above) and R*, T* (lit from below) of a thin layer of exact single
// scattering, then doubled to the full depth (Hansen and Travis 1974, Space Sci. Rev. 16, 527,
// sect. 3.3; Hovenier, van der Mee and Domke 2004, ch. 5). The sun enters as a node of weight 1
// that only its own direct beam reaches. With 24 Gauss nodes per hemisphere and a first layer of
// optical depth 2^-30 of the total, the intensities agree with the published tables of Natraj,
// Li and Yung (2009) to the 8 decimals printed (quadrature_accuracy_test.cpp); a first layer of
// 2^-20 leaves errors of 3e-6.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace kestralund::testing {

class RayleighReference {
 public:
  // Directions asked for: |cos| of the view zenith angle (0 < mu <= 1) at the top (light
  // leaving upward) and at the bottom (diffuse light reaching the ground).
  RayleighReference(double tau, double mu0, double flux, const std::vector<double>& view_mu,
                    int gauss_per_hemisphere = 24)
      : view_mu_(view_mu) {
    build_nodes(mu0, gauss_per_hemisphere);
    for (int m = 0; m <= 2; ++m) solve_order(m, tau, flux);
  }

  // Intensity I = I_l + I_r (the first component of (I, Q, U)) of view direction `view` (index into
  // view_mu) at azimuth phi (degrees), at the top (upward light) or the bottom (downward diffuse
  // light).
  double intensity(bool top, std::size_t view, double phi_deg) const {
    double sum = 0.0;
    const double phi = phi_deg * M_PI / 180.0;
    for (int m = 0; m <= 2; ++m) {
      const auto& mode = top ? top_[std::size_t(m)] : bottom_[std::size_t(m)];
      sum += mode[view] * std::cos(m * phi);
    }
    return sum;
  }

 private:
  using Matrix = std::vector<double>;  // n x n, row-major, n = 3 * nodes

  std::vector<double> view_mu_;
  std::vector<double> mu_;      // node cosines, all positive
  std::vector<double> weight_;  // quadrature weights over mu in [0, 1]; 0 for views
  std::size_t sun_ = 0;         // the sun's node
  std::size_t first_view_ = 0;  // nodes first_view_.. are the views
  std::size_t n_ = 0;           // 3 * nodes
  std::array<std::vector<double>, 3> top_, bottom_;  // [order][view] intensity coefficient

  void build_nodes(double mu0, int ng) {
    // Gauss-Legendre on [0, 1].
    for (int i = 1; i <= ng; ++i) {
      double t = std::cos(M_PI * (i - 0.25) / (ng + 0.5)), d = 1.0;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1.0, p1 = t;
        for (int k = 1; k < ng; ++k) {
          const double p2 = ((2 * k + 1) * t * p1 - k * p0) / (k + 1);
          p0 = p1;
          p1 = p2;
        }
        d = ng * (t * p1 - p0) / (t * t - 1);
        const double step = p1 / d;
        t -= step;
        if (std::fabs(step) < 1e-16) break;
      }
      mu_.push_back((t + 1) / 2);
      weight_.push_back(1.0 / ((1 - t * t) * d * d));
    }
    sun_ = mu_.size();
    mu_.push_back(mu0);
    weight_.push_back(1.0);
    first_view_ = mu_.size();
    for (double v : view_mu_) {
      mu_.push_back(v);
      weight_.push_back(0.0);
    }
    n_ = 3 * mu_.size();
  }

  // Unit vectors of direction (t, phi) and its basis.
  struct Basis {
    std::array<double, 3> n, l, r;
  };
  static Basis basis(double t, double phi) {
    const double st = std::sin(t), ct = std::cos(t), sp = std::sin(phi), cp = std::cos(phi);
    return {{st * cp, st * sp, ct}, {ct * cp, ct * sp, -st}, {-sp, cp, 0.0}};
  }
  static double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }

  // The Rayleigh phase matrix (I, Q, U) from direction (t1, 0) into (t2, phi).
  static std::array<std::array<double, 3>, 3> phase(double t1, double t2, double phi) {
    const Basis in = basis(t1, 0.0), out = basis(t2, phi);
    const double a = dot(out.l, in.l), b = dot(out.l, in.r), c = dot(out.r, in.l),
                 d = dot(out.r, in.r);
    // (1/2) tr(s_i J s_j J^T) for J = [[a, b], [c, d]], times 3/2.
    const double k = 0.75;
    std::array<std::array<double, 3>, 3> z{};
    z[0][0] = k * (a * a + b * b + c * c + d * d);
    z[0][1] = k * (a * a - b * b + c * c - d * d);
    z[0][2] = k * 2 * (a * b + c * d);
    z[1][0] = k * (a * a + b * b - c * c - d * d);
    z[1][1] = k * (a * a - b * b - c * c + d * d);
    z[1][2] = k * 2 * (a * b - c * d);
    z[2][0] = k * 2 * (a * c + b * d);
    z[2][1] = k * 2 * (a * c - b * d);
    z[2][2] = k * 2 * (a * d + b * c);
    return z;
  }

  // The order-m kernel between (t1 -> t2) over 4 pi: even elements with cos(m dphi), the odd
  // ones (I, Q with U) with sin(m dphi) and the signs that keep I, Q in cosines and U in sines.
  static std::array<std::array<double, 3>, 3> kernel(int m, double t1, double t2) {
    constexpr int steps = 16;  // exact for the azimuthal orders of products up to 15
    std::array<std::array<double, 3>, 3> k{};
    for (int s = 0; s < steps; ++s) {
      const double phi = 2 * M_PI * s / steps, w = 2 * M_PI / steps / (4 * M_PI);
      const auto z = phase(t1, t2, phi);
      const double c = std::cos(m * phi), si = std::sin(m * phi);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          const bool odd = (i == 2) != (j == 2);
          if (!odd) {
            k[i][j] += w * z[i][j] * c;
          } else {
            k[i][j] += w * z[i][j] * si * (i == 2 ? 1.0 : -1.0);
          }
        }
      }
    }
    return k;
  }

  // Thin layer of optical depth delta, exact single scattering. Nodes hold mu > 0; "down"
  // directions have polar angle pi - acos(mu), "up" acos(mu). R: down in -> up out at the top;
  // T: down in -> down out at the bottom; Rs: up in -> down out at the bottom; Ts: up in -> up out
  // at the top. Columns carry the incoming node's weight; the sun's row only its direct beam.
  void thin_layer(int m, double delta, Matrix& r, Matrix& t, Matrix& rs, Matrix& ts) const {
    const std::size_t nodes = mu_.size();
    r.assign(n_ * n_, 0.0);
    t.assign(n_ * n_, 0.0);
    rs.assign(n_ * n_, 0.0);
    ts.assign(n_ * n_, 0.0);
    for (std::size_t i = 0; i < nodes; ++i) {
      const double mi = mu_[i];
      const double up_i = std::acos(mi), down_i = M_PI - up_i;
      for (std::size_t j = 0; j < nodes; ++j) {
        const double mj = mu_[j];
        const double up_j = std::acos(mj), down_j = M_PI - up_j;
        // A column of weight 0 carries no diffuse light; the sun's node only enters from above.
        const double w_down = weight_[j], w_up = j == sun_ ? 0.0 : weight_[j];
        // Written with expm1: the layer is so thin that 1 - exp(-x) and a difference of two
        // exponentials of close lines would lose most of their digits.
        const double refl = -mj / (mi + mj) * std::expm1(-delta * (1 / mi + 1 / mj));
        const double tran = mi == mj ? delta / mi * std::exp(-delta / mi)
                                     : -mj / (mj - mi) * std::exp(-delta / mj) *
                                           std::expm1(delta * (mi - mj) / (mi * mj));
        const auto k_r = kernel(m, down_j, up_i), k_t = kernel(m, down_j, down_i),
                   k_rs = kernel(m, up_j, down_i), k_ts = kernel(m, up_j, up_i);
        for (int a = 0; a < 3; ++a) {
          for (int b = 0; b < 3; ++b) {
            const std::size_t row = 3 * i + std::size_t(a), col = 3 * j + std::size_t(b);
            r[row * n_ + col] = w_down * refl * k_r[a][b];
            ts[row * n_ + col] = w_up * tran * k_ts[a][b];
            if (i == sun_) continue;  // nothing scatters into the sun's direction
            t[row * n_ + col] = w_down * tran * k_t[a][b];
            rs[row * n_ + col] = w_up * refl * k_rs[a][b];
          }
        }
      }
      for (int a = 0; a < 3; ++a) {
        const std::size_t d = (3 * i + std::size_t(a)) * (n_ + 1);
        t[d] += std::exp(-delta / mi);
        ts[d] += std::exp(-delta / mi);
      }
    }
  }

  Matrix product(const Matrix& a, const Matrix& b) const {
    Matrix c(n_ * n_, 0.0);
    for (std::size_t i = 0; i < n_; ++i)
      for (std::size_t k = 0; k < n_; ++k) {
        const double v = a[i * n_ + k];
        if (v == 0.0) continue;
        for (std::size_t j = 0; j < n_; ++j) c[i * n_ + j] += v * b[k * n_ + j];
      }
    return c;
  }

  // (1 - a)^-1 b by Gaussian elimination with partial pivoting.
  Matrix solve(const Matrix& a, Matrix b) const {
    Matrix m(n_ * n_);
    for (std::size_t i = 0; i < n_ * n_; ++i) m[i] = -a[i];
    for (std::size_t i = 0; i < n_; ++i) m[i * n_ + i] += 1.0;
    for (std::size_t c = 0; c < n_; ++c) {
      std::size_t p = c;
      for (std::size_t i = c + 1; i < n_; ++i)
        if (std::fabs(m[i * n_ + c]) > std::fabs(m[p * n_ + c])) p = i;
      if (p != c)
        for (std::size_t j = 0; j < n_; ++j) {
          std::swap(m[c * n_ + j], m[p * n_ + j]);
          std::swap(b[c * n_ + j], b[p * n_ + j]);
        }
      for (std::size_t i = c + 1; i < n_; ++i) {
        const double f = m[i * n_ + c] / m[c * n_ + c];
        if (f == 0.0) continue;
        for (std::size_t j = c; j < n_; ++j) m[i * n_ + j] -= f * m[c * n_ + j];
        for (std::size_t j = 0; j < n_; ++j) b[i * n_ + j] -= f * b[c * n_ + j];
      }
    }
    for (std::size_t i = n_; i-- > 0;) {
      for (std::size_t j = 0; j < n_; ++j) {
        double s = b[i * n_ + j];
        for (std::size_t k = i + 1; k < n_; ++k) s -= m[i * n_ + k] * b[k * n_ + j];
        b[i * n_ + j] = s / m[i * n_ + i];
      }
    }
    return b;
  }

  static Matrix plus(const Matrix& a, const Matrix& b) {
    Matrix c(a);
    for (std::size_t i = 0; i < c.size(); ++i) c[i] += b[i];
    return c;
  }

  void solve_order(int m, double tau, double flux) {
    int doublings = 0;
    double delta = tau;
    while (delta > tau * std::ldexp(1.0, -30)) {
      delta /= 2;
      ++doublings;
    }
    Matrix r, t, rs, ts;
    thin_layer(m, delta, r, t, rs, ts);
    for (int d = 0; d < doublings; ++d) {
      // Two equal layers: light between them, D down and U up, for light from above (D = (1 -
      // Rs R)^-1 T) and from below (U' = (1 - R Rs)^-1 Ts).
      const Matrix down = solve(product(rs, r), t);
      const Matrix up = solve(product(r, rs), ts);
      Matrix r2 = plus(r, product(ts, product(r, down)));
      Matrix t2 = product(t, down);
      Matrix rs2 = plus(rs, product(t, product(rs, up)));
      Matrix ts2 = product(ts, up);
      r = std::move(r2);
      t = std::move(t2);
      rs = std::move(rs2);
      ts = std::move(ts2);
    }
    // The sun: unpolarised flux through a normal surface, its azimuthal delta expanded as
    // sum_m (2 - delta_m0) / (2 pi) cos(m phi), entering the node of weight 1.
    const double amplitude = flux * (m == 0 ? 1.0 : 2.0) / (2 * M_PI);
    const std::size_t sun_col = 3 * sun_;
    auto& top = top_[std::size_t(m)];
    auto& bottom = bottom_[std::size_t(m)];
    top.assign(view_mu_.size(), 0.0);
    bottom.assign(view_mu_.size(), 0.0);
    for (std::size_t v = 0; v < view_mu_.size(); ++v) {
      const std::size_t i = first_view_ + v;
      top[v] = amplitude * r[(3 * i) * n_ + sun_col];
      bottom[v] = amplitude * t[(3 * i) * n_ + sun_col];
    }
  }
};

}  // namespace kestralund::testing
