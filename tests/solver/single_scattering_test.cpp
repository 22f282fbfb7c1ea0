// Single scattering of the direct beam and the slant path of the beam, flat and
// pseudo-spherical.
#include "solver/single_scattering.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "common/stop.hpp"
#include "layering/divide.hpp"
#include "solution/set_up.hpp"
#include "solver/readin.hpp"

namespace kestralund {
namespace {

constexpr double re = consts::rearth;

// A Rayleigh-scattering, ozone-absorbing atmosphere on the 232 standard altitudes with
// cumulative optical depths tau0 exp(-z/H), so that the scale heights above the grid are
// exactly H. The layer table has its levels at the given heights (top down); every layer's
// optical depth is the grid's column between its levels, the column varying linearly inside
// a standard layer (constant extinction), and the top layer holds the whole column above
// level 2. The solver sees Rayleigh scattering only (no phase file is needed).
struct Atmosphere {
  static constexpr double tau_ray = 0.25, h_ray = 8.0, tau_o3 = 0.03, h_o3 = 12.0;

  Cstdatm cst;
  LayerTable layers;
  std::vector<double> angles{0, 20, 45, 70, 88, 92, 110, 135, 160, 180};
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();
  SunPath tausun;
  std::ostringstream report, out;

  explicit Atmosphere(const std::vector<double>& heights) {
    build_standard_grid(cst);
    for (int j = 1; j <= cst.nstd; ++j) {
      cst.cumray(j) = tau_ray * std::exp(-cst.zstd(j) / h_ray);
      cst.cumo3(j) = tau_o3 * std::exp(-cst.zstd(j) / h_o3);
    }
    cst.hpres = h_ray;
    cst.ho3 = h_o3;
    layers.nz = static_cast<int>(heights.size());
    for (int l = 1; l <= layers.nz; ++l) layers.zmod(l) = heights[static_cast<std::size_t>(l - 1)];
    for (int m = 1; m <= layers.nz - 1; ++m) {
      auto layer = [&](const FArray1<double>& cum) {
        return column(cum, layers.zmod(m + 1)) - (m == 1 ? 0.0 : column(cum, layers.zmod(m)));
      };
      layers.dtauray(m) = layer(cst.cumray);
      layers.dtauo3(m) = layer(cst.cumo3);
      layers.dtaugas(m) = layers.dtauo3(m);
    }
  }

  double column(const FArray1<double>& cum, double z) const {
    int i = 1;
    while (i < cst.nstd - 1 && z >= cst.zstd(i + 1)) ++i;
    const double f = (cst.zstd(i + 1) - z) / (cst.zstd(i + 1) - cst.zstd(i));
    return cum(i + 1) + (cum(i) - cum(i + 1)) * f;
  }

  void setup(double theta0, int ipseudo, int nstokes = 1, double gamma = 0.0) {
    const SolutionSettings settings{.theta_deg = angles,
                                    .theta0_deg = theta0,
                                    .wavelength_um = 0.4,
                                    .solar_flux = 1.0,
                                    .nstokes = nstokes,
                                    .itmax = 0,
                                    .ipseudo = ipseudo,
                                    .gamma = gamma};
    ModelAtmosphere atm;
    atm.catmdata = Catmdata{1, 0, 0, 0, 0};
    atm.layers = layers;
    atm.totals.tauray = tau_ray;
    set_up(*state, atm, settings, report, out, {});
  }

  void run(int isurf = 0, const SunReflection* rsfsun = nullptr) {
    cmpsng(*state, layers, cst, isurf, rsfsun, tausun, out);
  }
};

// Levels on and between standard altitudes, one of them at the top of the grid.
const std::vector<double> levels{101, 100, 60, 35.3, 20, 10, 4.5, 1.03, 0};

// The model's extinction (1/km) at height h: constant in each standard layer, the first
// layer continued downward, and the exponential columns above the grid.
class Extinction {
 public:
  explicit Extinction(const Cstdatm& c) : top_(c.zstd(c.nstd)), c_(c) {
    for (int i = 1; i <= c.nstd - 1; ++i) {
      bottoms_.push_back(c.zstd(i));
      const double s = c.cumray(i) + c.cumo3(i), s_above = c.cumray(i + 1) + c.cumo3(i + 1);
      values_.push_back((s - s_above) / (c.zstd(i + 1) - c.zstd(i)));
    }
  }
  double top() const { return top_; }
  double operator()(double h) const {
    const int n = c_.nstd;
    if (h >= top_) {
      const double above = h - top_;
      return c_.cumray(n) / c_.hpres * std::exp(-above / c_.hpres) +
             c_.cumo3(n) / c_.ho3 * std::exp(-above / c_.ho3);
    }
    const auto it = std::upper_bound(bottoms_.begin() + 1, bottoms_.end(), h);
    return values_[static_cast<std::size_t>(it - bottoms_.begin() - 1)];
  }

 private:
  double top_;
  const Cstdatm& c_;
  std::vector<double> bottoms_, values_;
};

// The slant optical depth from height z toward a sun at cosine mu0, by the midpoint rule
// along the straight ray through the sphere (steps of 5 m inside the grid, where the
// extinction jumps at every standard altitude, 100 m above it), up to 200 km above the grid.
double ray_integral(const Extinction& ext, double z, double mu0) {
  const double rz = re + z;
  double tau = 0.0, s = 0.0;
  for (;;) {
    const double h0 = std::sqrt(rz * rz + s * s + 2 * rz * s * mu0) - re;
    if (h0 > ext.top() + 200 && s > -2 * rz * mu0) break;
    const double ds = h0 < ext.top() + 1 ? 0.005 : 0.1;
    const double sm = s + ds / 2;
    tau += ext(std::sqrt(rz * rz + sm * sm + 2 * rz * sm * mu0) - re) * ds;
    s += ds;
  }
  return tau;
}

TEST(SolarPath, FlatAtmosphereRefusesTheSunAtOrBelowTheHorizon) {
  Atmosphere a(levels);
  a.setup(30.0, 0);
  for (double theta0 : {90.0, 95.0, 135.0}) {
    SCOPED_TRACE(theta0);
    a.state->theta0_deg = theta0;
    a.state->mu0 = std::cos(theta0 * consts::dtr);
    a.state->sin0 = std::sin(theta0 * consts::dtr);
    std::ostringstream out;
    EXPECT_THROW(cmppa(*a.state, a.layers, a.cst, a.tausun, out), Stop);
    EXPECT_EQ(out.str(), " Cannot have a solar zenith angle ge 90 in flat atmo\n");
  }
}

TEST(SolarPath, PseudoSphericalWithTheSunAtZenithEqualsFlat) {
  // w = 0: every chord is the vertical distance, and the Chapman columns are vertical.
  Atmosphere a(levels);
  a.setup(0.0, 1);
  a.run();
  std::vector<double> spherical, field;
  for (int l = 1; l <= a.layers.nz; ++l) spherical.push_back(a.tausun(l));
  for (int j = 1; j <= a.state->nmu; ++j)
    field.push_back(a.state->esing0(1, 1, j, j <= a.state->ndown ? a.layers.nz : 1));

  a.setup(0.0, 0);
  a.run();
  for (int l = 1; l <= a.layers.nz; ++l) {
    EXPECT_NEAR(spherical[static_cast<std::size_t>(l - 1)], a.tausun(l), 1e-10 * a.tausun(l)) << l;
  }
  for (int j = 1; j <= a.state->nmu; ++j) {
    const double flat = a.state->esing0(1, 1, j, j <= a.state->ndown ? a.layers.nz : 1);
    EXPECT_NEAR(field[static_cast<std::size_t>(j - 1)], flat, 1e-10 * flat) << j;
  }
}

TEST(SolarPath, PseudoSphericalPathMatchesTheIntegralAlongTheRay) {
  // Sun high, low, and below the horizon (the ray descends to its tangent point first and
  // crosses the layers below the level twice). The level at 100 km is the top of the grid:
  // only the Chapman columns reach it, and they carry the error of the Chapman function at
  // X = 809 and 539 (about 1/X). Below, the grid dominates and the midpoint rule errs by
  // less than 1e-4.
  for (double theta0 : {60.0, 85.0, 95.0}) {
    SCOPED_TRACE(theta0);
    Atmosphere a(levels);
    a.setup(theta0, 1);
    cmppa(*a.state, a.layers, a.cst, a.tausun, a.out);
    const Extinction ext(a.cst);
    const double mu0 = std::cos(theta0 * consts::dtr);
    const double sin0 = std::sin(theta0 * consts::dtr);
    for (int l = 2; l <= a.layers.nz; ++l) {
      const double z = a.layers.zmod(l);
      SCOPED_TRACE(z);
      if (mu0 < 0 && sin0 * (re + z) - re < 0.0) {  // tangent point below the surface
        EXPECT_EQ(a.tausun(l), blocked_beam);
        continue;
      }
      const double expected = ray_integral(ext, z, mu0);
      EXPECT_NEAR(a.tausun(l) / expected, 1.0, z >= ext.top() ? 2.5e-3 : 2e-4);
    }
    EXPECT_EQ(a.tausun(1), 0.0);
  }
}

TEST(SolarPath, EarthShadowBlocksTheBeam) {
  // At 95 degrees the tangent point of the ray from a level lies below the surface for
  // levels under 24.4 km: those get the blocked value. At 102 degrees even the level at
  // 100 km is in the shadow, the top level is blocked as well, and nothing is scattered.
  Atmosphere a(levels);
  a.setup(95.0, 1);
  a.run();
  for (int l = 2; l <= a.layers.nz; ++l) {
    const bool shadow = a.layers.zmod(l) < 24.4;
    EXPECT_EQ(a.tausun(l) == blocked_beam, shadow) << a.layers.zmod(l);
  }
  EXPECT_EQ(a.tausun(1), 0.0);

  a.setup(102.0, 1);
  a.run();
  for (int l = 1; l <= a.layers.nz; ++l) EXPECT_EQ(a.tausun(l), blocked_beam) << l;
  for (int l = 1; l <= a.layers.nz; ++l) {
    for (int j = 1; j <= a.state->nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k) {
        ASSERT_EQ(a.state->esing0(1, k, j, l), 0.0) << l << " " << j << " " << k;
      }
    }
  }
}

TEST(SingleScattering, RayleighSlabMatchesTheAnalyticSingleScattering) {
  // A homogeneous conservative Rayleigh slab (no depolarisation) of optical depth 0.2 in four
  // layers, sun at 30 degrees, one Stokes component. Single scattering in closed form
  // (e.g. Liou, An Introduction to Atmospheric Radiation, 2002, eqs. 6.2.x):
  //   below, downward:  F P mu0 / (mu0 - mu) (exp(-tau/mu0) - exp(-tau/mu)),
  //   above, upward:    F P mu0 / (mu0 + |mu|) (1 - exp(-tau (1/mu0 + 1/|mu|))),
  // P = 3 (1 + cos^2 Theta) / (16 pi) per steradian; for small tau both tend to
  // tau P F / |mu|. The solver's phase matrices are normalised by its own quadrature of the
  // sphere, which differs from the exact integral by 2e-5 for these 22 lines.
  Atmosphere a({50, 12, 6, 2, 0});
  a.angles = {5,    15, 25, 35,  45,  55,  65,  75,  82,  86,  88.5,
              91.5, 94, 98, 105, 115, 125, 135, 145, 155, 165, 175};
  const double dtau[] = {0.02, 0.06, 0.05, 0.07};
  for (int m = 1; m <= 4; ++m) {
    a.layers.dtauray(m) = dtau[m - 1];
    a.layers.dtaugas(m) = 0.0;
  }
  const double tau = 0.2, theta0 = 30.0;
  a.setup(theta0, 0);
  a.run();
  const SolverState& st = *a.state;
  const double mu0 = std::cos(theta0 * consts::dtr), sin0 = std::sin(theta0 * consts::dtr);
  for (int j = 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      const double cos_scat = mu0 * st.mu(j) + sin0 * st.sin_theta(j) * st.cos_phi(k);
      const double p = 3 * (1 + cos_scat * cos_scat) / (16 * consts::pi);
      const double mu = st.mu(j);
      double expected, actual;
      if (j <= st.ndown) {
        expected = p * mu0 / (mu0 - mu) * (std::exp(-tau / mu0) - std::exp(-tau / mu));
        actual = st.esing0(1, k, j, 5);
      } else {
        expected = p * mu0 / (mu0 - mu) * (1 - std::exp(-tau * (1 / mu0 - 1 / mu)));
        actual = st.esing0(1, k, j, 1);
      }
      EXPECT_NEAR(actual / expected, 1.0, 1e-4) << st.theta_deg(j) << " " << k;
    }
  }
  EXPECT_EQ(a.out.str(), " cmpsng. DONE WITH SINGLE SCATTERING CALCULATIONS\n");
}

TEST(SingleScattering, LineAlongTheBeamUsesTheLimitOfTheLayerFactor) {
  // Sun at zenith in a flat atmosphere, line at 0 degrees: every layer has N = 0 and the
  // intensity is tau_s P F / mu0 exp(-tau/mu0) exactly, the sum of the scattering optical
  // depths above the level times the forward solar vector.
  Atmosphere a(levels);
  a.setup(0.0, 0);
  a.run();
  const SolverState& st = *a.state;
  ASSERT_EQ(st.theta_deg(1), 0.0);
  double scattering = 0.0;
  for (int l = 2; l <= a.layers.nz; ++l) {
    scattering += a.layers.dtauray(l - 1);
    for (int k = 1; k <= param::mazim; ++k) {
      const double expected = st.rsolar(1, k, 1) * scattering * std::exp(-a.tausun(l));
      EXPECT_NEAR(st.esing0(1, k, 1, l), expected, 1e-12 * expected) << l << " " << k;
      EXPECT_EQ(st.esi0(1, k, 1, l), st.esing0(1, k, 1, l));
    }
  }
}

TEST(SingleScattering, LayerWithoutOpticalDepthChangesNothing) {
  // A repeated level makes a layer of zero optical depth: along every line its factor is the
  // limit 0 * 1 (0/0 if taken literally), flat and pseudo-spherical.
  std::vector<double> repeated = levels;
  repeated.insert(repeated.begin() + 2, repeated[2]);  // 60 km twice: layer 3
  for (int ipseudo : {0, 1}) {
    SCOPED_TRACE(ipseudo);
    Atmosphere a(levels), b(repeated);
    a.setup(50.0, ipseudo);
    a.run();
    b.setup(50.0, ipseudo);
    b.run();
    ASSERT_EQ(b.state->dtau(3), 0.0);
    for (int l = 1; l <= a.layers.nz; ++l) {
      const int lb = l <= 3 ? l : l + 1;
      for (int j = 1; j <= a.state->nmu; ++j) {
        for (int k = 1; k <= param::mazim; ++k) {
          const double va = a.state->esing0(1, k, j, l), vb = b.state->esing0(1, k, j, lb);
          ASSERT_NEAR(vb, va, 1e-14 + 1e-12 * va) << l << " " << j << " " << k;
        }
      }
    }
  }
}

TEST(SingleScattering, ASolutionClearsWhatAnEarlierOneLeftOnItsLevels) {
  // The state is reused from one solution to the next: whatever the fields held before, every
  // level of this atmosphere ends as a first solution leaves it (the upward lines over the
  // black surface and the components the beam does not reach stay 0).
  Atmosphere a(levels);
  a.setup(40.0, 0, 4, 0.03);
  a.run();
  const SolverState& st = *a.state;
  const long used = StokesField::stride(3) * a.layers.nz;
  const std::vector<double> esi0(st.esi0.data(), st.esi0.data() + used);
  const std::vector<double> esing0(st.esing0.data(), st.esing0.data() + used);
  ASSERT_NE(std::count(esing0.begin(), esing0.end(), 0.0), 0);
  a.state->esi0.fill(9.0);
  a.state->esing0.fill(9.0);
  a.run();
  EXPECT_EQ(std::vector<double>(st.esi0.data(), st.esi0.data() + used), esi0);
  EXPECT_EQ(std::vector<double>(st.esing0.data(), st.esing0.data() + used), esing0);
}

TEST(SingleScattering, SurfaceReflectionOfTheBeamStartsTheUpwardLines) {
  // Over a black surface the upward lines start from 0; a reflecting surface adds the
  // reflected direct beam, attenuated along each upward line on its way to the top.
  Atmosphere a(levels);
  a.setup(40.0, 0, 4, 0.03);
  a.run(0);
  const SolverState& st = *a.state;
  const int nlev = a.layers.nz;
  std::vector<double> black_top;
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(st.esing0(s, k, j, nlev), 0.0);
        black_top.push_back(st.esing0(s, k, j, 1));
      }
    }
  }

  SunReflection r(4, 4, param::mazim, param::mlos);
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      for (int s = 1; s <= 4; ++s) {
        for (int t = 1; t <= 4; ++t) r(s, t, k, j) = 0.01 * (s + 2 * t) + 0.001 * (j + k);
      }
    }
  }
  a.run(1, &r);
  double column = 0.0;
  for (int m = 1; m <= nlev - 1; ++m) column += st.dtau(m);
  std::size_t n = 0;
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      for (int s = 1; s <= 4; ++s) {
        // fsun = (1/2, 1/2, 0, 0)
        const double at_surface = std::exp(-a.tausun(nlev)) * (r(s, 1, k, j) + r(s, 2, k, j)) / 2;
        EXPECT_NEAR(st.esing0(s, k, j, nlev), at_surface, 1e-15);
        const double at_top = black_top[n++] + at_surface * std::exp(column / st.mu(j));
        EXPECT_NEAR(st.esing0(s, k, j, 1), at_top, 1e-12 * std::abs(at_top));
        EXPECT_EQ(st.esi0(s, k, j, 1), st.esing0(s, k, j, 1));
      }
    }
  }
}

}  // namespace
}  // namespace kestralund
