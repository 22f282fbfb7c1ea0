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

#include "common/consts.hpp"
#include "solver/readin.hpp"
#include "support/solver_fixture.hpp"

namespace {

using namespace kestralund;

struct Atmosphere {
  static constexpr int nlev = 100;
  LayerTable layers = testing::equal_layers(
      nlev - 1, 50.0,
      {.rayleigh = 0.1 / (nlev - 1), .aerosol = 0.2 / (nlev - 1), .absorption = 0.01 / (nlev - 1)},
      testing::scale_height_pressure);
  std::vector<double> angles = testing::both_halves(testing::lines_28);
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();

  explicit Atmosphere(int nstokes) {
    for (int m = 90; m < 94; ++m) layers.dtauc(m) = 1.0;  // the cloud
    const testing::Columns totals{
        .rayleigh = 0.1, .aerosol = 0.2, .absorption = 0.01, .cloud = 4.0};
    set_up(*state, testing::model_atmosphere(layers, totals),
           testing::solution_settings(angles, nstokes), testing::discard(), testing::discard(), {});
    SolverState& st = *state;
    // Layer paths along every line and a smooth field.
    testing::set_layer_paths(st);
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
    downit(*a.state, change, testing::discard());
    upit(*a.state, 1, change, testing::discard());
    benchmark::DoNotOptimize(a.state->esi0.data());
  }
}
BENCHMARK(Iteration)->Arg(4)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
