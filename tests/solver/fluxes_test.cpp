// Hemispheric integrals of a field: the quadrature weights over lines of sight and azimuths,
// and which Stokes components form the intensity.
#include "solver/fluxes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/consts.hpp"
#include "solver/readin.hpp"

namespace kestralund {
namespace {

// Six lines of sight, three per hemisphere, with their weights; `ndown` may be moved.
std::unique_ptr<SolverState> geometry(int nstokes, int ndown = 3) {
  auto st = std::make_unique<SolverState>();
  const double angles[] = {20, 50, 80, 100, 130, 160};
  st->nmu = 6;
  st->ndown = ndown;
  st->nlev = 2;
  st->nstokes = nstokes;
  for (int j = 1; j <= 6; ++j) st->theta(j) = angles[j - 1] * consts::dtr;
  mucomput(st->wmu, st->wflx, ndown, st->theta, st->nmu);
  return st;
}

TEST(Fluxes, UniformFieldGivesTheHemisphericIntegrals) {
  // Intensity 1 everywhere (I1 = 1 alone, or I1 = I2 = 1/2): the actinic flux is 2 pi over
  // each hemisphere, the flux +pi downward and -pi upward. Components that are not part of
  // the intensity (I2 with one component, I3 and I4 always) are set huge and must not enter.
  for (int nstokes : {1, 2, 4}) {
    SCOPED_TRACE(nstokes);
    auto st = geometry(nstokes);
    for (int j = 1; j <= st->nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k) {
        const double v[4] = {nstokes == 1 ? 1.0 : 0.5, nstokes == 1 ? 1e30 : 0.5, 1e30, -1e30};
        for (int s = 1; s <= 4; ++s) st->esi0(s, k, j, 2) = v[s - 1];
      }
      for (int s = 1; s <= 4; ++s) {
        st->esi0r(s, j, 2) = s == 1                  ? (nstokes == 1 ? 1.0 : 0.5)
                             : s == 2 && nstokes > 1 ? 0.5
                                                     : 1e30;
      }
    }
    EXPECT_NEAR(actflux(*st, 2, Hemisphere::down), 2 * consts::pi, 1e-14);
    EXPECT_NEAR(actflux(*st, 2, Hemisphere::up), 2 * consts::pi, 1e-14);
    EXPECT_NEAR(flux(*st, 2, Hemisphere::down), consts::pi, 1e-14);
    EXPECT_NEAR(flux(*st, 2, Hemisphere::up), -consts::pi, 1e-14);
    EXPECT_NEAR(actfluxr(*st, 2, Hemisphere::down), 2 * consts::pi, 1e-14);
    EXPECT_NEAR(actfluxr(*st, 2, Hemisphere::up), 2 * consts::pi, 1e-14);
    EXPECT_EQ(flux(*st, 1, Hemisphere::down), 0.0);  // another level
  }
}

TEST(Fluxes, AzimuthWeightsAreTheDoubledTrapezoid) {
  // I = k at azimuth index k: 1 + 2 (2 + 3 + 4 + 5 + 6) + 7 = 48 times pi/6 and the
  // hemisphere's weights (1 for d(mu), 1/2 for mu d(mu)).
  auto st = geometry(1);
  for (int j = 1; j <= st->nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) st->esi0(1, k, j, 1) = k;
  }
  EXPECT_NEAR(actflux(*st, 1, Hemisphere::down), 8 * consts::pi, 1e-13);
  EXPECT_NEAR(flux(*st, 1, Hemisphere::up), -4 * consts::pi, 1e-13);
}

TEST(Fluxes, EmptyHemisphereGivesZero) {
  auto st = geometry(1, 6);  // every line counted as downward
  st->esi0.fill(1.0);
  st->esi0r.fill(1.0);
  EXPECT_EQ(flux(*st, 1, Hemisphere::up), 0.0);
  EXPECT_EQ(actflux(*st, 1, Hemisphere::up), 0.0);
  EXPECT_EQ(actfluxr(*st, 1, Hemisphere::up), 0.0);
}

}  // namespace
}  // namespace kestralund
