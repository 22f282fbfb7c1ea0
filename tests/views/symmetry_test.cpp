// Mirror symmetry of the view radiances about the solar principal plane, in an atmosphere of
// molecules, a tabulated (polarising, circularly polarising) aerosol and a Henyey-Greenstein
// cloud: U and V vanish in the principal plane, and the directions phi and 360 - phi see the
// same I1 and I2 and opposite U and V.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "solver/synthetic_phase.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

// Rayleigh 0.2, a synthetic sphere table (asymmetry 0.7, albedo 0.9; its T4 makes V) 0.3 and an
// optically thin Henyey-Greenstein cloud 0.5 in ten layers, the sun at 40 degrees, four Stokes
// components, over a Lambert surface of albedo 0.2 reflecting inside the iteration.
struct MixedAtmosphere : testing::ViewProblem {
  MixedAtmosphere()
      : ViewProblem(testing::lines_28, 10, {.rayleigh = 0.2, .aerosol = 0.3, .cloud = 0.5}, 40.0, 4,
                    0.0143) {
    std::ofstream(dir.path() / "aerosol.phs") << testing::SyntheticParticle(0.7, 0.9).file_text(2);
    atm.caerphs = Cparticle{0.9, 0.7, dist_log_normal, "aerosol.phs"};
    atm.ccldphs = testing::hg_cloud;
    isurf = surface_lambert;
    refl = 0.2;
    solve();
  }
};

TEST(ViewSymmetry, MirrorImagesAboutThePrincipalPlane) {
  MixedAtmosphere p;
  const int nlev = p.state->nlev;
  struct Direction {
    double theta;
    int level;
  };
  const Direction directions[] = {{150.0, 1}, {100.0, 1}, {120.0, 6}, {20.0, nlev}, {70.0, 6}};
  for (const bool interpms : {true, false}) {
    for (const Direction& d : directions) {
      for (const double phi : {0.0, 180.0}) {
        SCOPED_TRACE(::testing::Message()
                     << "theta " << d.theta << " phi " << phi << " interpms " << interpms);
        const ViewWork& w = p.view(d.level, d.theta, phi, view_full, interpms);
        const double i = w.vout(1, d.level) + w.vout(2, d.level);
        EXPECT_GT(i, 0.0);
        EXPECT_NEAR(w.vout(3, d.level), 0.0, 1e-13 * i);
        EXPECT_NEAR(w.vout(4, d.level), 0.0, 1e-13 * i);
      }
      for (const double phi : {20.0, 75.0, 135.0, 165.0}) {
        SCOPED_TRACE(::testing::Message()
                     << "theta " << d.theta << " phi " << phi << " interpms " << interpms);
        std::array<double, 4> a{}, b{};
        const ViewWork& w = p.view(d.level, d.theta, phi, view_full, interpms);
        for (int s = 1; s <= 4; ++s) a[s - 1] = w.vout(s, d.level);
        p.view(d.level, d.theta, 360.0 - phi, view_full, interpms);
        for (int s = 1; s <= 4; ++s) b[s - 1] = w.vout(s, d.level);
        const double i = a[0] + a[1];
        EXPECT_GT(std::abs(a[2]), 1e-4 * i);  // a polarised field off the principal plane
        EXPECT_GT(std::abs(a[3]), 1e-7 * i);
        EXPECT_NEAR(b[0], a[0], 1e-13 * i);
        EXPECT_NEAR(b[1], a[1], 1e-13 * i);
        EXPECT_NEAR(b[2], -a[2], 1e-13 * i);
        EXPECT_NEAR(b[3], -a[3], 1e-13 * i);
      }
    }
  }
}

// The two ways of obtaining the multiple-scattered part, the integration along the view with
// matrices into the view direction and the interpolation of the solver's field, agree between
// the solver's lines. Measured: I within 2.4 percent (near the forward peak of the particles,
// 30 degrees from the sun, where a cubic in zenith angle through lines 10 degrees apart cannot
// follow the field; elsewhere within 0.9 percent), Q, U and V within 4.6e-4 of I.
TEST(ViewSymmetry, IntegrationAndInterpolationAgree) {
  MixedAtmosphere p;
  const int nlev = p.state->nlev;
  for (const double theta : {10.0, 40.0, 80.0, 100.0, 140.0, 170.0}) {
    const int level = theta < 90 ? nlev : 1;
    for (const double phi : {0.0, 45.0, 100.0, 180.0, 250.0}) {
      SCOPED_TRACE(::testing::Message() << "theta " << theta << " phi " << phi);
      std::array<double, 4> on{}, off{};
      const ViewWork& w = p.view(level, theta, phi, view_full, true);
      for (int s = 1; s <= 4; ++s) on[s - 1] = w.vout(s, level);
      p.view(level, theta, phi, view_full, false);
      for (int s = 1; s <= 4; ++s) off[s - 1] = w.vout(s, level);
      const double i = on[0] + on[1];
      EXPECT_NEAR(off[0] + off[1], i, 0.03 * i);
      EXPECT_NEAR(off[0] - off[1], on[0] - on[1], 1e-3 * i);
      EXPECT_NEAR(off[2], on[2], 1e-3 * i);
      EXPECT_NEAR(off[3], on[3], 1e-3 * i);
    }
  }
}

}  // namespace
}  // namespace kestralund
