#include "views/interpms.hpp"

#include <cmath>
#include <span>

#include "common/consts.hpp"
#include "layering/interpolation.hpp"
#include "layering/spline.hpp"

namespace kestralund {

namespace {

// The most nodes of a spline over one hemisphere: all its lines and the two reflected ones.
constexpr int max_nodes = param::mlos + 2;
// The azimuth nodes 0, 30, ..., 360 degrees.
constexpr int azimuth_nodes = 13;

// The zenith nodes of the view's hemisphere and, for each, the solver line whose value it
// takes and whether it is a reflected node.
struct ZenithNodes {
  int count = 0;
  std::array<double, max_nodes> theta{};
  std::array<int, max_nodes> line{};
  std::array<bool, max_nodes> reflected{};

  void add(double t, int j, bool r) {
    const auto i = static_cast<std::size_t>(count++);
    theta[i] = t;
    line[i] = j;
    reflected[i] = r;
  }
  std::span<const double> x() const { return {theta.data(), static_cast<std::size_t>(count)}; }
};

ZenithNodes zenith_nodes(const SolverState& st, double theta_v_deg) {
  ZenithNodes n;
  if (theta_v_deg < 90.0) {
    n.add(-st.theta_deg(2), 2, true);
    n.add(-st.theta_deg(1), 1, true);
    for (int j = 1; j <= st.ndown; ++j) n.add(st.theta_deg(j), j, false);
  } else {
    for (int j = st.ndown + 1; j <= st.nmu; ++j) n.add(st.theta_deg(j), j, false);
    n.add(360.0 - st.theta_deg(st.nmu), st.nmu, true);
    n.add(360.0 - st.theta_deg(st.nmu - 1), st.nmu - 1, true);
  }
  return n;
}

// The natural cubic spline through (x, y) at xv.
double natural_spline_at(std::span<const double> x, std::span<const double> y, double xv,
                         std::ostream& out) {
  std::array<double, max_nodes> y2{};
  int mode = interp_cubic;
  spline(x, y, natural_end, natural_end, std::span<double>(y2.data(), x.size()), mode, out);
  return splint(x, y, std::span<const double>(y2.data(), x.size()), xv, mode, out);
}

}  // namespace

std::array<double, 4> interpms(const SolverState& st, int level, double theta_v_deg,
                               double phi_v_deg, std::ostream& out) {
  const ZenithNodes nodes = zenith_nodes(st, theta_v_deg);
  const auto count = static_cast<std::size_t>(nodes.count);
  // [component][azimuth node 1..13] the zenith interpolation at the 13 azimuths
  std::array<std::array<double, azimuth_nodes>, 4> along{};
  std::array<double, max_nodes> y{};
  for (int s = 1; s <= st.nstokes; ++s) {
    const double parity = s >= 3 ? -1.0 : 1.0;  // U and V change sign in the mirror image
    for (int k = 1; k <= param::mazim; ++k) {
      for (std::size_t i = 0; i < count; ++i) {
        const int j = nodes.line[i];
        const int kk = nodes.reflected[i] ? param::mazim + 1 - k : k;
        const double ms = st.esi0(s, kk, j, level) - st.esing0(s, kk, j, level);
        y[i] = nodes.reflected[i] ? parity * ms : ms;
      }
      along[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(k - 1)] =
          natural_spline_at(nodes.x(), std::span<const double>(y.data(), count), theta_v_deg, out);
    }
    // Azimuths 210..360 degrees: the mirror images of 150..0.
    auto& a = along[static_cast<std::size_t>(s - 1)];
    for (int n = param::mazim + 1; n <= azimuth_nodes; ++n) {
      a[static_cast<std::size_t>(n - 1)] =
          parity * a[static_cast<std::size_t>(2 * param::mazim - n - 1)];
    }
  }
  std::array<double, azimuth_nodes> phi{};
  for (int n = 1; n <= azimuth_nodes; ++n) {
    phi[static_cast<std::size_t>(n - 1)] = (n - 1) * consts::azimuth_step_deg;
  }
  double phi_v = std::fmod(phi_v_deg, 360.0);
  if (phi_v < 0) phi_v += 360.0;
  std::array<double, 4> result{};
  for (int s = 1; s <= st.nstokes; ++s) {
    result[static_cast<std::size_t>(s - 1)] =
        natural_spline_at(phi, along[static_cast<std::size_t>(s - 1)], phi_v, out);
  }
  return result;
}

std::array<double, 4> interpmsr(const SolverState& st, int level, double theta_v_deg,
                                std::ostream& out) {
  const ZenithNodes nodes = zenith_nodes(st, theta_v_deg);
  const auto count = static_cast<std::size_t>(nodes.count);
  std::array<double, max_nodes> y{};
  std::array<double, 4> result{};
  for (int s = 1; s <= st.nstokes; ++s) {
    for (std::size_t i = 0; i < count; ++i) y[i] = st.esi0r(s, nodes.line[i], level);
    result[static_cast<std::size_t>(s - 1)] =
        natural_spline_at(nodes.x(), std::span<const double>(y.data(), count), theta_v_deg, out);
  }
  return result;
}

}  // namespace kestralund
