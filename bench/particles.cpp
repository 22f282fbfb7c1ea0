// The Mie integration: bhmie for one sphere at several size parameters, and a whole phase
// file of the example aerosol on 1 and 2 threads (log-normal, SIGMA 2.0, Rmean 0.1 um, radii
// 0.01-10 um, m = 1.45 + 0.001i, 0.55 um; the deck examples/typical/flat.in).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "particles/bhmie.hpp"
#include "particles/cfnp.hpp"

namespace {

using namespace kestralund;

// Times the Mie code two ways: Bhmie runs bhmie for one sphere of index 1.45 + 0.001i at the size
// parameter given as the argument, reusing one work buffer and result, and reports the series
// terms for that size; ExampleAerosolPhaseFile times cfnp building a whole phase file on 1 or 2
// threads in a fresh temporary directory, removed at the end, and reports the bin count.
void Bhmie(benchmark::State& state) {
  const double x = static_cast<double>(state.range(0));
  auto work = std::make_unique<BhmieWork>();
  auto result = std::make_unique<MieAmplitudes>();
  std::ostringstream messages;
  for (auto _ : state) {
    bhmie(x, {1.45, 0.001}, param::mmie_angle, *work, *result, messages);
    benchmark::DoNotOptimize(result->qext);
  }
  state.counters["terms"] = static_cast<double>(mie_series_terms(x));
}
BENCHMARK(Bhmie)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void ExampleAerosolPhaseFile(benchmark::State& state) {
  // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable buffer.
  std::string templ = (std::filesystem::temp_directory_path() / "kl-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::filesystem::path dir = templ;
  SizeDist aerosol;
  aerosol(1) = 2.0;
  aerosol(2) = 1.45;
  aerosol(3) = 0.001;
  aerosol(4) = 0.01;
  aerosol(5) = 10.0;
  aerosol(6) = 2.0;
  aerosol(7) = 0.1;
  auto work = std::make_unique<ParticleWork>();
  work->threads = static_cast<int>(state.range(0));
  double albedo = 0.0, cext = 0.0, g = 0.0;
  for (auto _ : state) {
    // cfnp reads back a phase file it finds instead of computing one, so removing the file makes
    // every iteration compute.
    std::filesystem::remove(dir / "aerosol.phs");
    bool evendx = false;
    std::ostringstream report, out;
    if (cfnp(0.55, aerosol, "aerosol.phs", evendx, *work, report, out, dir, albedo, cext, g) != 0)
      state.SkipWithError("cfnp failed");
  }
  state.counters["bins"] = work->nbins;
  std::filesystem::remove_all(dir);
}
BENCHMARK(ExampleAerosolPhaseFile)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
