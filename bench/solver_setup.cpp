// The solver set-up for one solution: Rayleigh matrices alone, and with aerosol and cloud
// phase tables (the cell-averaged particle matrices are the set-up's cost), on the largest
// angle set (32 lines of sight) and a 28-line set; and one cell average on its own.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <vector>

#include "solver/readin.hpp"
#include "solver/scattering.hpp"
#include "solver/synthetic_phase.hpp"
#include "support/solver_fixture.hpp"

namespace {

using namespace kestralund;

// 32 lines from the Coulson cosines (16 per hemisphere), as the angle set of type 0 builds
// them.
std::vector<double> coulson_angles() {
  const float c[16] = {0.9962f, 0.98f, 0.96f, 0.92f, 0.84f, 0.72f, 0.64f, 0.52f,
                       0.40f,   0.32f, 0.28f, 0.20f, 0.16f, 0.10f, 0.06f, 0.02f};
  std::vector<double> a(32);
  for (int i = 0; i < 16; ++i) {
    a[static_cast<std::size_t>(i)] = std::acos(double(c[i])) / consts::dtr;
    a[static_cast<std::size_t>(31 - i)] = std::acos(-double(c[i])) / consts::dtr;
  }
  return a;
}

// A 60-layer atmosphere and, in a scratch directory, an aerosol and a cloud phase file.
struct Setup {
  LayerTable layers = testing::equal_layers(
      60, 60.0, {.rayleigh = 0.2 / 60, .aerosol = 0.1 / 60, .absorption = 0.01 / 60},
      testing::scale_height_pressure);
  Cparticle caerphs{0.9, 0.7, 2, "aerosol.phs"}, ccldphs{0.999, 0.85, 2, "cloud.phs"};
  std::filesystem::path dir;
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();

  Setup() {
    for (int m = 51; m <= 60; ++m) layers.dtauc(m) = 0.5;  // a cloud in the lowest ten layers
    dir = std::filesystem::temp_directory_path() / "kestralund-bench-solver-setup";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "aerosol.phs") << testing::SyntheticParticle(0.7, 0.9).file_text(2);
    std::ofstream(dir / "cloud.phs") << testing::SyntheticParticle(0.85, 0.999).file_text(2);
  }
  ~Setup() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  ModelAtmosphere atmosphere(bool particles) const {
    const testing::Columns totals{.rayleigh = 0.2,
                                  .aerosol = particles ? 0.1 : 0.0,
                                  .absorption = 0.01,
                                  .cloud = particles ? 5.0 : 0.0};
    return testing::model_atmosphere(layers, totals, caerphs, ccldphs);
  }
};

void run_setup(benchmark::State& state, const std::vector<double>& angles, bool particles,
               bool cloud = true, double theta0_deg = 30.0) {
  Setup s;
  const int nstokes = static_cast<int>(state.range(0));  // range(1): threads
  ModelAtmosphere atm = s.atmosphere(particles);
  if (!cloud) atm.catmdata.cloud = 0;
  SolutionSettings settings = testing::solution_settings(angles, nstokes);
  settings.theta0_deg = theta0_deg;
  s.state->threads = state.range(1);
  for (auto _ : state) {
    // Every set-up computes its matrices: none is kept from the one before.
    s.state->matrices_of.valid = false;
    set_up(*s.state, atm, settings, testing::discard(), testing::discard(), s.dir);
    benchmark::DoNotOptimize(s.state->fmatrx.data());
  }
}

void SetupRayleigh32(benchmark::State& state) { run_setup(state, coulson_angles(), false); }
BENCHMARK(SetupRayleigh32)->Args({4, 1})->Unit(benchmark::kMillisecond);

void SetupAerosolCloud32(benchmark::State& state) { run_setup(state, coulson_angles(), true); }
BENCHMARK(SetupAerosolCloud32)->Args({1, 1})->Args({4, 1})->Unit(benchmark::kMillisecond);

void SetupAerosolCloud28(benchmark::State& state) {
  run_setup(state, testing::both_halves(testing::lines_28), true);
}
BENCHMARK(SetupAerosolCloud28)->Args({4, 1})->Unit(benchmark::kMillisecond);

// The set-up of the realistic case (examples/realistic): molecules and one aerosol on the
// 28-line set, sun at 60 degrees.
void SetupRealistic(benchmark::State& state) {
  run_setup(state, testing::both_halves(testing::lines_28), true, false, 60.0);
}
BENCHMARK(SetupRealistic)->Args({4, 1})->Args({4, 2})->UseRealTime()->Unit(benchmark::kMillisecond);

// One cell average of the four-element table (900 samples).
void CellAverage(benchmark::State& state) {
  const testing::SyntheticParticle particle;
  FArray2<double> table(param::mphase_angle, 7);
  for (int l = 1; l <= param::mphase_angle; ++l) {
    for (int c = 1; c <= 5; ++c) {
      table(l, c) = particle.rows[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(c - 1)];
    }
  }
  const ParticlePhase phase{table, 1.0, 0.7, static_cast<int>(state.range(0))};
  Matrix4 p;
  for (auto _ : state) {
    aerohump(phase, p, 40.0, 60.0, 60.0, 30.0, 5.0, 5.0, false, false, false, testing::discard());
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * 900);
}
BENCHMARK(CellAverage)
    ->Arg(dist_log_normal)
    ->Arg(dist_henyey_greenstein)
    ->Arg(dist_nonspherical)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
