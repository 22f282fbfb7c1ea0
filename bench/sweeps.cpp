// One iteration of the solver (a downward and an upward sweep) on a 100-level atmosphere with
// 28 lines of sight: Rayleigh scattering, a Henyey-Greenstein aerosol in every layer and a
// Henyey-Greenstein cloud of optical depth 4 in four layers near the surface (cloud share
// above 0.5, so each of those layers is repeated itlmax = 10 times per sweep). nstokes = 4 is
// the target case; nstokes = 1 the scalar one.
#include "solver/sweeps.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "consts.hpp"
#include "solver/readin.hpp"

namespace {

using namespace kestralund;

std::vector<double> angles_28() {
  const float h[14] = {5.f,   15.f,  25.f,  35.f,   45.f,   55.f,   62.5f,
                       67.5f, 72.5f, 77.5f, 81.25f, 83.75f, 86.25f, 88.75f};
  std::vector<double> a(28);
  for (int i = 0; i < 14; ++i) {
    a[static_cast<std::size_t>(i)] = h[i];
    a[static_cast<std::size_t>(27 - i)] = 180.0 - h[i];
  }
  return a;
}

std::ostream& discard() {
  static std::ostream null(nullptr);
  return null;
}

struct Atmosphere {
  static constexpr int nlev = 100;
  LayerTable layers;
  Cparticle caerphs{0.9, 0.7, 6}, ccldphs{0.999, 0.85, 6};
  std::vector<double> angles = angles_28();
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();

  explicit Atmosphere(int nstokes) {
    layers.nz = nlev;
    for (int l = 1; l <= nlev; ++l) {
      layers.zmod(l) = 50.0 * (nlev - l) / (nlev - 1);
      layers.pmod(l) = 1013.25 * std::exp(-layers.zmod(l) / 8.0);
    }
    for (int m = 1; m < nlev; ++m) {
      layers.dtauray(m) = 0.1 / (nlev - 1);
      layers.dtauf(m) = 0.2 / (nlev - 1);
      layers.dtaugas(m) = 0.01 / (nlev - 1);
      layers.dtauc(m) = (m >= 90 && m < 94) ? 1.0 : 0.0;
    }
    const SetupInput in{.layers = layers,
                        .theta_deg = angles,
                        .tauf = 0.2,
                        .tauray = 0.1,
                        .tauo3 = 0.01,
                        .tauh2o = 0.0,
                        .tauc = 4.0,
                        .wavelength_um = 0.55,
                        .theta0_deg = 30.0,
                        .fsun = solar_vector(1.0, nstokes),
                        .nstokes = nstokes,
                        .itmax = 10,
                        .ipseudo = 0,
                        .gamma = 0.0143,
                        .catmdata = Catmdata{1, 1, 1, 1, 0},
                        .caerphs = caerphs,
                        .ccldphs = ccldphs,
                        .phase_dir = {}};
    readin(*state, in, discard(), discard());
    SolverState& st = *state;
    // Layer paths along every line and a smooth field.
    for (int j = 1; j <= st.nmu; ++j) {
      for (int l = 1; l <= nlev; ++l) {
        const int layer = j <= st.ndown ? l - 1 : l;
        const double tau = layer >= 1 && layer < nlev ? st.dtau(layer) / std::fabs(st.mu(j)) : 0;
        st.pal(j, l) = tau;
        st.trans(j, l) = std::exp(-tau);
      }
    }
    for (int l = 1; l <= nlev; ++l) {
      for (int j = 1; j <= st.nmu; ++j) {
        for (int k = 1; k <= param::mazim; ++k) {
          const double base =
              0.05 * (1.0 + 0.5 * st.cos_phi(k)) * (1.0 + 0.3 * st.mu(j)) * std::exp(-0.01 * l);
          const double v[4] = {base, 0.8 * base, 0.1 * base * st.sin_phi(k),
                               0.01 * base * st.sin_phi(k)};
          for (int s = 1; s <= nstokes; ++s) {
            st.esing0(s, k, j, l) = v[s - 1];
            st.esi0(s, k, j, l) = 1.5 * v[s - 1];
          }
        }
      }
    }
  }
};

void Iteration(benchmark::State& state) {
  Atmosphere a(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    int change = change_clear;
    downit(*a.state, change, discard());
    upit(*a.state, 1, change, discard());
    benchmark::DoNotOptimize(a.state->esi0.data());
  }
}
BENCHMARK(Iteration)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
