// The aureole: the parabola fit and its exact integral against closed forms, the grid of
// aureole angles, the cap integrals against a finely integrated closed-form sky, and the ring
// radiances against the views they come from.
#include "views/aureole.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "common/consts.hpp"
#include "views/compang.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

using consts::dtr;
using consts::pi;

// Composite Simpson rule with `m` (even) intervals.
template <class F>
double simpson(F f, double a, double b, int m) {
  const double h = (b - a) / m;
  double s = f(a) + f(b);
  for (int i = 1; i < m; ++i) s += (i % 2 ? 4.0 : 2.0) * f(a + i * h);
  return s * h / 3.0;
}

TEST(AureoleNumerics, FindcoeRecoversAParabolaAndIntegIsExact) {
  struct Case {
    double x, y, z, a, e;
  };
  const Case cases[] = {{1.0, 0.0, 0.0, 0.0, 0.1},
                        {0.3, -2.0, 5.0, 0.01, 0.004},
                        {-1.5, 4.0, -30.0, 0.5, 0.2},
                        {2e-3, 1e-2, 7.0, 1.2, 0.05},
                        {1.0, 1.0, 1.0, 0.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "x " << c.x << " y " << c.y << " z " << c.z);
    auto f = [&](double t) { return c.x + c.y * t + c.z * t * t; };
    const Parabola p = findcoe(f(c.a), f(c.a + c.e), f(c.a + 2 * c.e), c.a, c.e);
    const double scale = std::abs(c.x) + std::abs(c.y) + std::abs(c.z);
    EXPECT_NEAR(p.x, c.x, 1e-9 * scale / (c.e * c.e));
    EXPECT_NEAR(p.y, c.y, 1e-9 * scale / (c.e * c.e));
    EXPECT_NEAR(p.z, c.z, 1e-9 * scale / (c.e * c.e));
    // Over the fitted interval and far beyond it, against Simpson's rule with 2000 intervals
    // (its error, h^4 times the fourth derivative, is below 1e-13 here).
    for (const auto& [lo, hi] : {std::pair{c.a, c.a + 2 * c.e}, std::pair{0.0, 3.0}}) {
      const double quadrature =
          simpson([&](double t) { return f(t) * std::sin(t) * std::cos(t); }, lo, hi, 2000);
      EXPECT_NEAR(integ(Parabola{c.x, c.y, c.z}, lo, hi), quadrature, 1e-11 * scale);
    }
  }
  // A known value: int_0^{pi/2} sin t cos t dt = 1/2.
  EXPECT_NEAR(integ(Parabola{1.0, 0.0, 0.0}, 0.0, pi / 2), 0.5, 1e-15);
}

TEST(AureoleNumerics, RingSumAndMeanWeighTheEndsOnce) {
  const std::vector<double> g{1, 2, 3, 4, 5, 6, 7};
  EXPECT_DOUBLE_EQ(avgi(g), (1 + 2 * (2 + 3 + 4 + 5 + 6) + 7) / 12.0);
  EXPECT_DOUBLE_EQ(ring_sum(g), 30 * dtr * (1 + 2 * (2 + 3 + 4 + 5 + 6) + 7));
  // A constant over the circle: 2 pi times it; cos(beta) sums to zero.
  EXPECT_DOUBLE_EQ(ring_sum(std::vector<double>(7, 2.5)), 2 * pi * 2.5);
  std::vector<double> c;
  for (int i = 0; i < 7; ++i) c.push_back(std::cos(i * 30 * dtr));
  EXPECT_NEAR(ring_sum(c), 0.0, 1e-15);
}

TEST(AureoleNumerics, GridCountsTheAnglesTheStepReaches) {
  struct Case {
    double first, last, step;
    long n;
  };
  const Case cases[] = {
      {0.25, 7.0, 0.25, 28},  // the defaults
      {1.0, 1.0, 0.25, 1},    // one ring
      {0.5, 2.0, 0.5, 4},     // an even count
      {0.5, 2.2, 0.5, 4},     // a step that does not divide the span: floor
      {0.1, 0.7, 0.1, 7},     // 6/0.1 is 5.999...: the last angle is kept
      {0.3, 0.9, 0.1, 7},    {0.25, 27.5, 0.25, 110},
      {1.0, 0.5, 0.25, -1},  // below one angle: refused by the caller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " " << c.last << " " << c.step);
    EXPECT_EQ(aureole_angle_count(c.first, c.last, c.step), c.n);
  }
  EXPECT_EQ(aureole_angle_count(1.0, 2.0, 0.0), -1);
  EXPECT_EQ(aureole_angle_count(1.0, std::nan(""), 0.5), -1);
  const AureoleGrid g = aureole_grid(0.1, 0.7, 0.1);
  EXPECT_NEAR(g.psi_deg(g.n), 0.7, 1e-15);
}

// A sky whose radiance is known at every angle from the sun: the cap integrals of the tables
// against the same integral by fine quadrature. The tables see the sky at the 7 ring points of
// each ring only (a trapezoidal rule in ring azimuth, exact for the cos beta terms of a smooth
// sky up to its cos 6 beta harmonics) and between the rings through parabolas in psi, so their
// error is the parabola's: of order dpsi^3 per interval times the third derivative in psi.
double smooth_sky(double psi, double beta) {
  return 2.0 + 3.0 * psi * psi - 10.0 * psi * psi * psi * psi + 0.5 * psi * std::cos(beta);
}

double cap_by_quadrature(double (*sky)(double, double), double cap) {
  return simpson(
      [&](double psi) {
        const double around = 2.0 * simpson([&](double b) { return sky(psi, b); }, 0.0, pi, 200);
        return around * std::sin(psi) * std::cos(psi);
      },
      0.0, cap, 2000);
}

AureoleField field_of(double (*sky)(double, double), const AureoleGrid& grid) {
  AureoleField f;
  f.sun = sky(0.0, 0.0);
  for (int k = 1; k <= grid.n; ++k)
    for (int i = 0; i < 7; ++i)
      f.ring[std::size_t(k - 1)][std::size_t(i)] = sky(grid.psi_deg(k) * dtr, i * 30 * dtr);
  return f;
}

TEST(AureoleNumerics, CapIntegralsOfASmoothSky) {
  // Odd counts (pairs only), even counts (a trailing interval), one angle, two angles.
  for (const int n : {1, 2, 3, 4, 9, 28}) {
    const AureoleGrid grid{n, 2.0, 2.0};
    const AureoleField f = field_of(smooth_sky, grid);
    const auto d = intaur(f, grid, 7);
    for (int k = 1; k <= n; ++k) {
      SCOPED_TRACE(::testing::Message() << "n " << n << " cap " << k);
      const double exact = cap_by_quadrature(smooth_sky, grid.psi_deg(k) * dtr);
      // The first cap's parabola of zero slope misses this sky's psi^4 term: 4e-3 relative.
      EXPECT_NEAR(d[std::size_t(k - 1)], exact, 5e-3 * exact);
      if (k == 1) continue;
      // Beyond the first cap the parabolas through the rings miss the psi^4 term by some
      // dpsi^3 psi, up to 3e-5 relative with dpsi = 2 degrees out to 56 degrees; two angles
      // are joined by a straight line, some 3e-4.
      const double first = cap_by_quadrature(smooth_sky, grid.psi_deg(1) * dtr);
      EXPECT_NEAR(d[std::size_t(k - 1)] - d[0], exact - first, (n == 2 ? 5e-4 : 5e-5) * exact);
    }
  }
}

// Henyey-Greenstein phase function, normalised to 1 over the sphere.
double henyey_greenstein(double g, double cos_theta) {
  return (1 - g * g) / (4 * pi * std::pow(1 + g * g - 2 * g * cos_theta, 1.5));
}

// The aureole of a thin Henyey-Greenstein layer seen from the surface. Single scattering in a
// homogeneous layer of optical depth tau seen from below (Chandrasekhar, Radiative Transfer,
// 1950, sec. 7): I = F omega P(Theta) mu0/(mu0 - mu) (exp(-tau/mu0) - exp(-tau/mu)), F = 1 the
// flux of the beam normal to itself; Theta the angle from the sun. `norm` is the factor by which
// the solver normalises the sun's phase matrix over its quadrature (aer_sun_const, here
// 1 - 2.7e-6), which the views apply too.
struct ThinLayer {
  double tau, omega, g, theta0, norm;
  double radiance(double theta, double cos_scattering) const {
    const double mu0 = std::cos(theta0 * dtr), mu = std::cos(theta);
    const double path = std::abs(mu - mu0) < 1e-12
                            ? tau / mu0 * std::exp(-tau / mu0)
                            : mu0 / (mu0 - mu) * (std::exp(-tau / mu0) - std::exp(-tau / mu));
    return norm * omega * henyey_greenstein(g, cos_scattering) * path;
  }
  // At angle psi from the sun and ring azimuth beta (zenith angle from compang's formula).
  double sky(double psi, double beta) const {
    const double c0 = std::cos(theta0 * dtr), s0 = std::sin(theta0 * dtr);
    const double theta = std::acos(c0 * std::cos(psi) - std::sin(psi) * s0 * std::cos(beta));
    return radiance(theta, std::cos(psi));
  }
};

TEST(Aureole, CapIntegralsOfAThinHenyeyGreensteinLayerMatchTheClosedForm) {
  const double tau = 1e-4;
  testing::ViewProblem p(testing::lines_28, 4, {.aerosol = tau}, 30.0, 4);
  p.settings.itmax = 0;  // single scattering is all the closed form holds
  p.solve();
  static ThinLayer layer;
  layer = ThinLayer{tau, testing::hg_aerosol.albedo, testing::hg_aerosol.asymmetry, 30.0,
                    p.state->aer_sun_const};
  const AureoleGrid grid = aureole_grid(0.25, 7.0, 0.25);
  AureoleRadiances r;
  std::ostringstream out;
  {
    const SurfaceModel s = p.surface();
    const ViewInputs in{*p.state, p.tausun, p.angles, s, p.atm.catmdata, false};
    aureolep(in, *p.work, AureoleSun{30.0}, grid, r, out);
  }
  // The ring radiances themselves: the closed form to 1e-7, the rounding of the path factor's
  // difference of nearly equal exponentials where a ring point's zenith angle is near the sun's.
  EXPECT_NEAR(r.single.sun, layer.sky(0.0, 0.0), 1e-7 * r.single.sun);
  for (int k : {1, 10, 28})
    for (int i = 1; i <= 7; ++i)
      EXPECT_NEAR(r.single.at(k, i), layer.sky(grid.psi_deg(k) * dtr, (i - 1) * 30 * dtr),
                  1e-7 * r.single.at(k, i));
  // The cap integrals: the parabolas in psi through rings 0.25 degrees apart follow this smooth
  // sky closely (the error is of order dpsi^3 times its third derivative in psi); 6e-8
  // relative at worst, over the 28 caps.
  const auto d = intaur(r.single, grid, r.points);
  for (int k = 1; k <= grid.n; ++k) {
    SCOPED_TRACE(::testing::Message() << "cap " << k);
    const double exact = cap_by_quadrature(
        [](double psi, double beta) { return layer.sky(psi, beta); }, grid.psi_deg(k) * dtr);
    EXPECT_NEAR(d[std::size_t(k - 1)], exact, 1e-6 * exact);
  }
}

// Computes the aureole of problem `p` on `grid`.
void aureole_of(testing::ViewProblem& p, const AureoleGrid& grid, const AureoleSun& sun,
                bool interpms, AureoleRadiances& r) {
  const SurfaceModel s = p.surface();
  const ViewInputs in{*p.state, p.tausun, p.angles, s, p.atm.catmdata, interpms};
  std::ostringstream out;
  aureolep(in, *p.work, sun, grid, r, out);
}

// Rayleigh scattering (0.2) and the Henyey-Greenstein aerosol (0.3) in 10 layers, four Stokes
// components, solved for a sun at theta0.
std::unique_ptr<testing::ViewProblem> solved_atmosphere(double theta0) {
  auto p = std::make_unique<testing::ViewProblem>(
      testing::lines_28, 10, testing::Columns{.rayleigh = 0.2, .aerosol = 0.3}, theta0, 4, 0.0143);
  p->solve();
  return p;
}

// Ring points that are solver nodes (sun at 30 degrees, ring of 5 degrees: point 1 at zenith
// angle 35, point 7 at 25, both at azimuth 0): with interpms on the multiple-scattered part
// there is the solver's own, in both Stokes components, and for a two-part solution the
// isotropic-source part is the solver's esi0r at the node.
TEST(Aureole, RingPointsOnSolverNodesGiveTheSolverValues) {
  for (const bool two_part : {false, true}) {
    SCOPED_TRACE(two_part ? "two-part" : "one part");
    const auto problem = solved_atmosphere(30.0);
    testing::ViewProblem& p = *problem;
    if (two_part) p.solve_surface_source();
    const SolverState& st = *p.state;
    const AureoleSun sun{30.0, two_part, 0.3, 0.15, 1.7};
    AureoleRadiances r;
    aureole_of(p, AureoleGrid{1, 5.0, 0.25}, sun, true, r);
    ASSERT_EQ(r.points, 7);
    struct Node {
      int point, line, azimuth;
    };
    for (const Node n : {Node{1, 4, 1}, Node{7, 3, 1}}) {
      ASSERT_DOUBLE_EQ(st.theta_deg(n.line), n.point == 1 ? 35.0 : 25.0);
      const int l = st.nlev, a = n.azimuth, j = n.line;
      double expected = st.esi0(1, a, j, l) + st.esi0(2, a, j, l) - st.esing0(1, a, j, l) -
                        st.esing0(2, a, j, l) + r.single.at(1, n.point);
      if (two_part)
        expected += (st.esi0r(1, j, l) + st.esi0r(2, j, l)) * 1.7 * 0.3 / (1.0 - 0.3 * 0.15);
      EXPECT_NEAR(r.total.at(1, n.point), expected, 1e-13 * expected);
    }
  }
}

// A sun at the zenith: every point of a ring is as far from the sun and from the zenith, so
// the ring's radiances, total and single scattered, are equal and so is their mean; to 1e-6,
// as far as the solver's own field is free of azimuth (its intensities at the surface differ
// between its azimuths by up to 6e-7 relative here).
TEST(Aureole, RingsAroundASunAtTheZenithAreUniform) {
  for (const bool interpms : {true, false}) {
    SCOPED_TRACE(interpms ? "interpms" : "integrated");
    const auto problem = solved_atmosphere(0.0);
    AureoleRadiances r;
    const AureoleGrid grid = aureole_grid(1.0, 4.0, 1.0);
    aureole_of(*problem, grid, AureoleSun{0.0}, interpms, r);
    for (int k = 1; k <= grid.n; ++k) {
      for (const AureoleField* f : {&r.total, &r.single}) {
        const double mean = avgi(f->ring_of(k, r.points));
        for (int i = 1; i <= r.points; ++i) EXPECT_NEAR(f->at(k, i), mean, 1e-6 * mean);
      }
    }
  }
}

}  // namespace
}  // namespace kestralund
