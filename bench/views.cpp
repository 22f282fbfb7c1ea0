// One view direction on the program's 28 lines over 60 layers of molecules, a tabulated aerosol
// (the synthetic sphere table) and absorption: with interpms off (the view matrices, about 1e5
// point matrices of the aerosol averaged over the solver's bins, and the integration of the
// source over the column) and on (the interpolation of the solver's field); and viewr after it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

#include "solver/synthetic_phase.hpp"
#include "views/view_problem.hpp"

namespace {

using namespace kestralund;

std::unique_ptr<testing::ViewProblem> problem(int nstokes) {
  auto p = std::make_unique<testing::ViewProblem>(
      testing::lines_28, 60, testing::Columns{.rayleigh = 0.2, .aerosol = 0.1, .absorption = 0.01},
      30.0, nstokes, 0.0143);
  std::ofstream(p->dir.path() / "aerosol.phs") << testing::SyntheticParticle(0.7, 0.9).file_text(2);
  p->atm.caerphs = Cparticle{0.9, 0.7, dist_log_normal, "aerosol.phs"};
  p->settings.itmax = 3;
  p->solve();
  return p;
}

void View(benchmark::State& state, bool interpms) {
  const auto p = problem(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const ViewWork& w = p->view(1, 127.0, 50.0, view_full, interpms);
    benchmark::DoNotOptimize(w.vout(1, 1));
  }
}

void ViewIntegrated(benchmark::State& state) { View(state, false); }
BENCHMARK(ViewIntegrated)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void ViewInterpolated(benchmark::State& state) { View(state, true); }
BENCHMARK(ViewInterpolated)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// viewr after the view of the same direction (interpms off): the azimuth sums and the column.
void ViewrIntegrated(benchmark::State& state) {
  const auto p = problem(static_cast<int>(state.range(0)));
  p->view(1, 127.0, 50.0, view_full, false);
  for (auto _ : state) benchmark::DoNotOptimize(p->viewr(1, 127.0, false));
}
BENCHMARK(ViewrIntegrated)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
