// The single scattering of the direct beam along the view path against closed forms: a
// homogeneous Rayleigh layer, thin and thick, seen from the top and from the bottom, with the
// sign of U anchored to the published convention.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "common/consts.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

using consts::dtr;

// Stokes (I, Q, U) in the convention of the published Rayleigh tables (Hovenier, Van der Mee &
// Domke, Transfer of Polarized Light in Planetary Atmospheres, 2004; the "DA" convention of
// our validation notes): z up; a direction by its zenith angle from +z and its azimuth,
// counter-clockwise seen from above, 0 the direction the solar beam travels; e_l = e_theta,
// e_r = e_phi; U = I(+45) - I(-45), +45 being e_l turned towards e_r.
struct Iqu {
  double i, q, u;
};

double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Once-scattered light per unit optical depth in the thin limit, for an unpolarised beam of
// flux pi (F = 1) propagating at zenith angle theta0 (from the downward vertical) and azimuth
// 0, seen travelling in the direction (theta_v from the downward vertical, phi_v). Built from
// the dipole field of a molecule, not from meridian-plane formulas: the field scattered from an
// incident polarisation p is p - n (n.p), n the scattered direction; an unpolarised beam is
// the mean of two orthogonal p; the phase function is 3/(16 pi) (1 + cos^2 Theta).
Iqu rayleigh_thin(double theta0, double theta_v, double phi_v) {
  const std::array<double, 3> n{std::sin(theta_v * dtr) * std::cos(phi_v * dtr),
                                std::sin(theta_v * dtr) * std::sin(phi_v * dtr),
                                -std::cos(theta_v * dtr)};
  const double tz = (180.0 - theta_v) * dtr, f = phi_v * dtr;
  const std::array<double, 3> el{std::cos(tz) * std::cos(f), std::cos(tz) * std::sin(f),
                                 -std::sin(tz)};
  const std::array<double, 3> er{-std::sin(f), std::cos(f), 0.0};
  const double tzi = (180.0 - theta0) * dtr;
  const std::array<std::array<double, 3>, 2> incident{
      {{std::cos(tzi), 0.0, -std::sin(tzi)}, {0.0, 1.0, 0.0}}};
  double il = 0, ir = 0, u = 0;
  for (const auto& p : incident) {
    const double np = dot(n, p);
    const std::array<double, 3> a{p[0] - n[0] * np, p[1] - n[1] * np, p[2] - n[2] * np};
    const double al = dot(a, el), ar = dot(a, er);
    il += al * al;
    ir += ar * ar;
    u += 2 * al * ar;
  }
  const double k = 3.0 / (16.0 * std::abs(std::cos(theta_v * dtr)));
  return {k * (il + ir), k * (il - ir), k * u};
}

// The exact path factor of a homogeneous layer of optical depth tau, by which the thin-limit
// value per unit tau is multiplied (Chandrasekhar, Radiative Transfer, 1950, sec. 7): leaving
// the top, mu mu0/(mu + mu0) (1 - exp(-tau (1/mu + 1/mu0))); leaving the bottom,
// mu mu0/(mu0 - mu) (exp(-tau/mu0) - exp(-tau/mu)).
double path_factor(double tau, double mu0, double mu, bool top) {
  if (top) return mu * mu0 / (mu + mu0) * -std::expm1(-tau * (1 / mu + 1 / mu0));
  return mu * mu0 / (mu0 - mu) * (std::exp(-tau / mu0) - std::exp(-tau / mu));
}

// The published sign anchor: theta0 = 60, a view 45 degrees from the vertical, thin limit
// (validation notes, section 1.1, I/tau, Q/tau, U/tau for F = 1, six decimals).
TEST(ViewSingleScattering, ClosedFormReproducesThePublishedSignAnchor) {
  struct Row {
    double phi;
    Iqu top, bottom;
  };
  const Row rows[] = {
      {0, {0.282928, -0.247402, 0}, {0.512567, -0.017763, 0}},
      {60, {0.265760, 0.033741, 0.262410}, {0.380580, 0.148560, 0.018840}},
      {90, {0.298311, 0.165728, 0.162380}, {0.298311, 0.165728, 0.162380}},
      {120, {0.380580, 0.148560, 0.018840}, {0.265760, 0.033741, 0.262410}},
      {180, {0.512567, -0.017763, 0}, {0.282928, -0.247402, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.phi);
    const Iqu top = rayleigh_thin(60, 135, r.phi), bottom = rayleigh_thin(60, 45, r.phi);
    EXPECT_NEAR(top.i, r.top.i, 5e-7);
    EXPECT_NEAR(top.q, r.top.q, 5e-7);
    EXPECT_NEAR(top.u, r.top.u, 5e-7);
    EXPECT_NEAR(bottom.i, r.bottom.i, 5e-7);
    EXPECT_NEAR(bottom.q, r.bottom.q, 5e-7);
    EXPECT_NEAR(bottom.u, r.bottom.u, 5e-7);
  }
}

// The view's single scattering (mode 0: vout = vss) of one Rayleigh layer without
// depolarisation, at the top (upward view at 135 degrees, mu = cos 45) and the bottom (downward
// view at 45 degrees), for a solar flux pi: I = I1 + I2, Q = I1 - I2 and U = -I3 in the
// published convention (our azimuths increase the other way round, which mirrors U). One layer
// of tau = 1e-4 is the thin limit; one of tau = 0.5 checks the exact path factor, which differs
// between the two directions of travel. The single scattering along the view is exact for a
// homogeneous layer, so it meets the closed form to rounding; the criterion is 1e-9 of I.
TEST(ViewSingleScattering, HomogeneousRayleighLayerMatchesClosedForm) {
  struct Case {
    double tau;
    int nstokes;
  };
  const Case cases[] = {{1e-4, 4}, {1e-4, 3}, {1e-4, 1}, {0.5, 4}, {0.5, 1}};
  const double theta0 = 60.0, mu0 = std::cos(theta0 * dtr);
  for (const Case& c : cases) {
    testing::ViewProblem p(testing::lines_28, 1, {.rayleigh = c.tau}, theta0, c.nstokes, 0.0,
                           consts::pi);
    p.settings.itmax = 0;
    p.solve();
    const int nlev = p.state->nlev;
    for (double phi : {0.0, 60.0, 90.0, 120.0, 180.0, 240.0, 300.0}) {
      for (const bool top : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "tau " << c.tau << " nstokes " << c.nstokes << " phi "
                                          << phi << (top ? " top" : " bottom"));
        const double theta_v = top ? 135.0 : 45.0;
        const int level = top ? 1 : nlev;
        const ViewWork& w = p.view(level, theta_v, phi, view_single_scattering, false);
        const Iqu thin = rayleigh_thin(theta0, theta_v, phi);
        const double f = path_factor(c.tau, mu0, std::cos(45.0 * dtr), top);
        const double tol = 1e-9 * thin.i * f;
        if (c.nstokes == 1) {
          EXPECT_NEAR(w.vout(1, level), thin.i * f, tol);
          EXPECT_EQ(w.vout(2, level), 0.0);
          continue;
        }
        EXPECT_NEAR(w.vout(1, level) + w.vout(2, level), thin.i * f, tol);
        EXPECT_NEAR(w.vout(1, level) - w.vout(2, level), thin.q * f, tol);
        EXPECT_NEAR(-w.vout(3, level), thin.u * f, tol);
        EXPECT_EQ(w.vout(4, level), 0.0);
        for (int s = 1; s <= 4; ++s) EXPECT_EQ(w.vout(s, level), w.vss(s, level));
      }
    }
  }
}

// The once-scattered light of a Henyey-Greenstein aerosol layer (albedo 0.9, asymmetry 0.7),
// for a solar flux F: leaving the top, F omega p(Theta) mu0/(mu + mu0) (1 - exp(-tau (1/mu +
// 1/mu0))), p normalised to 1 over the sphere (Chandrasekhar 1950, sec. 7). Like the solver's
// own solar vectors, the view's carry the particles' albedo and the constant that normalises
// the sun's cell-averaged matrices over the solver's quadrature, aer_sun_const (the cell
// averages integrate the phase function closely, so it is 1 + 1.1e-6 here); the point phase
// function is exact otherwise. Unpolarised: I1 = I2 = I/2 with four components.
TEST(ViewSingleScattering, AerosolLayerCarriesAlbedoAndTheSolarNormalisation) {
  const double theta0 = 50.0, tau = 0.3, mu0 = std::cos(theta0 * dtr);
  for (const int nstokes : {1, 4}) {
    testing::ViewProblem p(testing::lines_28, 1, {.aerosol = tau}, theta0, nstokes, 0.0, 2.0);
    p.atm.caerphs = testing::hg_aerosol;
    p.settings.itmax = 0;
    p.solve();
    const SolverState& st = *p.state;
    for (const double theta_v : {100.0, 130.0, 175.0}) {
      for (const double phi : {0.0, 45.0, 180.0}) {
        SCOPED_TRACE(::testing::Message() << nstokes << " " << theta_v << " " << phi);
        const ViewWork& w = p.view(1, theta_v, phi, view_single_scattering, false);
        const double mu = -std::cos(theta_v * dtr);
        const double cos_scat = mu0 * std::cos(theta_v * dtr) + std::sin(theta0 * dtr) *
                                                                    std::sin(theta_v * dtr) *
                                                                    std::cos(phi * dtr);
        const double hg = 0.51 / (4 * consts::pi * std::pow(1.49 - 1.4 * cos_scat, 1.5));
        const double expected = st.aer_sun_const * 2.0 * 0.9 * hg * mu0 / (mu + mu0) *
                                -std::expm1(-tau * (1 / mu + 1 / mu0));
        if (nstokes == 1) {
          EXPECT_NEAR(w.vout(1, 1), expected, 1e-12 * expected);
        } else {
          EXPECT_NEAR(w.vout(1, 1), expected / 2, 1e-12 * expected);
          EXPECT_EQ(w.vout(2, 1), w.vout(1, 1));
          EXPECT_EQ(w.vout(3, 1), 0.0);
        }
      }
    }
  }
}

// A view along the horizon crosses a layer on an infinitely long path: the once-scattered light
// it sees tends to the layer's source function at the level it reaches, exp(-u) times the
// light scattered per unit path, mu I_thin of the thin layer. The factor of a downward view,
// exp(-u_top - x) (1 - exp(-A))/A with A = u_bottom - u_top - x, is then 0 times an overflow;
// written as exp(-u_bottom) (exp(A) - 1)/A it stays finite. The flat-atmosphere limit is met to
// the relative size of the path's correction, mu/tau.
TEST(ViewSingleScattering, ViewsAlongTheHorizonSeeTheLocalSource) {
  const double theta0 = 60.0, tau = 0.5;
  testing::ViewProblem p(testing::lines_28, 1, {.rayleigh = tau}, theta0, 3, 0.0, consts::pi);
  p.settings.itmax = 0;
  p.solve();
  const int nlev = p.state->nlev;
  struct Case {
    double theta_v;
    int level;
    double beam;  // exp(-u) at the level
  };
  const Case cases[] = {{90.0 - 1e-7, nlev, std::exp(-tau / std::cos(theta0 * dtr))},
                        {90.0, 1, 1.0},
                        {90.0 + 1e-7, 1, 1.0}};
  for (const Case& c : cases) {
    for (const double phi : {0.0, 90.0, 150.0}) {
      SCOPED_TRACE(::testing::Message() << c.theta_v << " " << phi);
      const ViewWork& w = p.view(c.level, c.theta_v, phi, view_single_scattering, false);
      const double mu = std::abs(std::cos(c.theta_v * dtr));
      const Iqu source = rayleigh_thin(theta0, c.theta_v, phi);
      const double i = source.i * mu * c.beam;
      ASSERT_TRUE(std::isfinite(w.vout(1, c.level)));
      EXPECT_NEAR(w.vout(1, c.level) + w.vout(2, c.level), i, 1e-6 * i);
      EXPECT_NEAR(w.vout(1, c.level) - w.vout(2, c.level), source.q * mu * c.beam, 1e-6 * i);
      EXPECT_NEAR(-w.vout(3, c.level), source.u * mu * c.beam, 1e-6 * i);
    }
  }
}

}  // namespace
}  // namespace kestralund
