/*
 * Samples the sky radiance around the sun and integrates it over caps. aureolep fills the sun's
 * direction, then every ring that compang places, through radiances. radiances runs view at level
 * nlev and, in a two-part solution, adds the viewr field scaled by fluxfactor rho/(1 - rho sbar).
 * For each ring point, intaur fits parabolas in psi through the samples, integrates them exactly
 * against sin psi cos psi with integ, and sums over the ring by ring_sum, accumulating cap after
 * cap.
 */
#include "views/aureole.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "fortio/output.hpp"
#include "views/compang.hpp"

namespace kestralund {

namespace {

using consts::dtr;

// The total and single-scattered radiance at the surface in the direction (theta, phi).
void radiances(const ViewInputs& in, ViewWork& work, const AureoleSun& sun, double theta_deg,
               double phi_deg, double& total, double& single, std::ostream& out) {
  const SolverState& st = in.state;
  // view fills work.vout and work.vss, which are read at once; the next call overwrites them.
  view(in, work, st.nlev, theta_deg, phi_deg, view_full, out);
  total = intensity_at(work.vout, st.nlev, st.nstokes);
  single = intensity_at(work.vss, st.nlev, st.nstokes);
  if (sun.two_part) {
    const std::array<double, 4> t = viewr(in, work, st.nlev, theta_deg);
    const double tt = intensity_of(t, st.nstokes);
    // E.g. rho = 0.2 and sbar = 0.1 add the isotropic field with weight fluxfactor * 0.2/0.98.
    total += tt * sun.fluxfactor * sun.rho / (1.0 - sun.rho * sun.sbar);
  }
}

// The antiderivative of f(t) sin t cos t = f(t) sin(2t)/2.
double antiderivative(const Parabola& f, double t) {
  // The three terms integrate sin(2t)/2 times 1, t and t^2. E.g. f = (1, 0, 0) from 0 to pi/2
  // gives 0.25 - (-0.25) = 0.5, the integral of sin t cos t.
  const double c = std::cos(2.0 * t), s = std::sin(2.0 * t);
  return 0.5 * (-f.x * c / 2.0 + f.y * (-t * c / 2.0 + s / 4.0) +
                f.z * (-t * t * c / 2.0 + t * s / 2.0 + c / 4.0));
}

// g_1 + 2 (g_2 + ... + g_(m-1)) + g_m.
double trapezoid_weights(std::span<const double> g) {
  // With two values the loop is empty and the result is g[0] + g[1].
  const std::size_t last = g.size() - 1;
  double inner = 0.0;
  for (std::size_t i = 1; i < last; ++i) inner += g[i];
  return g[0] + 2.0 * inner + g[last];
}

}  // namespace

long aureole_angle_count(double first_deg, double last_deg, double step_deg) {
  const double q = (last_deg - first_deg) / step_deg;
  // The negated test also rejects NaN, as from 0/0 with equal ends and a zero step.
  if (!(std::fabs(q) < 1.0e6)) return -1;
  // E.g. 1 to 5 by 0.5 gives q = 8, so 9 angles.
  return static_cast<long>(std::floor(q + 1.0e-9)) + 1;
}

AureoleGrid aureole_grid(double first_deg, double last_deg, double step_deg) {
  return AureoleGrid{static_cast<int>(aureole_angle_count(first_deg, last_deg, step_deg)),
                     first_deg, step_deg};
}

void aureolep(const ViewInputs& in, ViewWork& work, const AureoleSun& sun, const AureoleGrid& grid,
              AureoleRadiances& result, std::ostream& out) {
  result.grid = grid;
  // The sun's own value is the centre sample that intaur's first cap needs.
  radiances(in, work, sun, sun.theta0_deg, 0.0, result.total.sun, result.single.sun, out);
  for (int k = 1; k <= grid.n; ++k) {
    const double psi = grid.psi_deg(k);
    // compang's count depends only on the 30-degree step, so each ring has floor(180/30) + 1 = 7
    // points.
    const RingPoints ring = compang(sun.theta0_deg, psi, aureole_ring_step_deg, out);
    result.points = ring.count;
    const auto at = static_cast<std::size_t>(k - 1);
    for (int i = 0; i < ring.count; ++i) {
      const auto p = static_cast<std::size_t>(i);
      radiances(in, work, sun, ring.theta_deg[p], ring.phi_deg[p], result.total.ring[at][p],
                result.single.ring[at][p], out);
    }
    fortio::print(out, "aureolep. done with thetap=", psi);
  }
}

Parabola findcoe(double f1, double f2, double f3, double a, double e) {
  Parabola f;
  // z is the second difference over 2e^2. E.g. t^2 sampled at a = 1, e = 1 (values 1, 4, 9) gives
  // z = 1, y = (-15 + 15)/2 = 0 and x = 1 - 1 - 0 = 0.
  f.z = (f1 - 2.0 * f2 + f3) / (2.0 * e * e);
  f.y = ((f2 - f3) * (2.0 * a + e) - (2.0 * a + 3.0 * e) * (f1 - f2)) / (2.0 * e * e);
  f.x = f1 - f.z * a * a - f.y * a;
  return f;
}

double integ(const Parabola& f, double p, double q) {
  return antiderivative(f, q) - antiderivative(f, p);
}

// pi/intervals is the half ring's step in radians, doubled for the full circle and halved by the
// trapezoid weights. E.g. seven ones give pi/6 * 12 = 2 pi.
double ring_sum(std::span<const double> g) {
  const double intervals = static_cast<double>(g.size() - 1);
  return consts::pi / intervals * trapezoid_weights(g);
}

double avgi(std::span<const double> ring) {
  // A constant ring averages to itself: seven ones give 12/12 = 1.
  return trapezoid_weights(ring) / (2.0 * static_cast<double>(ring.size() - 1));
}

std::array<double, param::maur_angle> intaur(const AureoleField& field, const AureoleGrid& grid,
                                             int points) {
  std::array<double, param::maur_angle> d{};
  const int n = grid.n;
  const double step = grid.step_deg * dtr;
  auto psi = [&](int k) { return grid.psi_deg(k) * dtr; };
  std::array<double, param::maur_ring> g{};
  // ring views the first `points` entries of g, which ring_integral refills before each sum, so
  // points may not exceed param::maur_ring.
  const std::span<const double> ring(g.data(), static_cast<std::size_t>(points));
  auto ring_integral = [&](auto parabola_of_point, double p, double q) {
    for (int i = 1; i <= points; ++i)
      g[static_cast<std::size_t>(i - 1)] = integ(parabola_of_point(i), p, q);
    return ring_sum(ring);
  };

  // The first cap: zero slope at the sun.
  const double psi1 = psi(1);
  d[0] = ring_integral(
      [&](int i) {
        // x + z t^2 takes the sun's value at psi = 0 with zero slope, with z fitted to the first
        // ring.
        return Parabola{field.sun, 0.0, (field.at(1, i) - field.sun) / (psi1 * psi1)};
      },
      0.0, psi1);

  // The angles in pairs.
  int k = 1;
  // Each pass integrates the parabola through angles k, k+1 and k+2 over both intervals, adding to
  // the previous cap. E.g. n = 5 takes (1,2,3), then (3,4,5), and ends with k = 5.
  for (; k + 2 <= n; k += 2) {
    auto through = [&](int i) {
      return findcoe(field.at(k, i), field.at(k + 1, i), field.at(k + 2, i), psi(k), step);
    };
    d[static_cast<std::size_t>(k)] =
        d[static_cast<std::size_t>(k - 1)] + ring_integral(through, psi(k), psi(k + 1));
    d[static_cast<std::size_t>(k + 1)] =
        d[static_cast<std::size_t>(k)] + ring_integral(through, psi(k + 1), psi(k + 2));
  }

  // One interval left at the end.
  if (k == n - 1) {
    // Reached only for even n. E.g. n = 4 fits angles 2..4 and integrates from psi 3 to psi 4; n =
    // 1 never gets here and yields d[0] alone.
    auto last = [&](int i) {
      if (n == 2) {  // two angles: the line through them
        const double slope = (field.at(2, i) - field.at(1, i)) / step;
        return Parabola{field.at(1, i) - slope * psi(1), slope, 0.0};
      }
      return findcoe(field.at(n - 2, i), field.at(n - 1, i), field.at(n, i), psi(n - 2), step);
    };
    d[static_cast<std::size_t>(n - 1)] =
        d[static_cast<std::size_t>(n - 2)] + ring_integral(last, psi(n - 1), psi(n));
  }
  return d;
}

}  // namespace kestralund
