// The record I/O runtime on the shapes of the program's largest files: the 1801 rows of a
// phase-matrix body, written and read back.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "fortio/input.hpp"
#include "fortio/output.hpp"

namespace {

using namespace kestralund;

// Times the record I/O runtime on a phase-matrix body: phase_body formats 1801 rows with one
// layout, WritePhaseBody times that formatting, ReadPhaseBody times parsing a body built once, and
// FormatTableRow times one mixed-edit row.
constexpr int rows = 1801;
constexpr const char* row_layout = "(1x,f5.1,5(1x,z16))";

std::string phase_body() {
  std::ostringstream out;
  for (int i = 0; i < rows; ++i) {
    // Angles run from 0.0 to 180.0 in steps of 0.1, and the last one, 180.0, just fills the five
    // characters of f5.1.
    const double angle = 0.1 * i;
    fortio::write(out, row_layout, angle, 1.0 / (1 + i), 0.5 / (1 + i), -0.25 / (1 + i), 1e-3 * i,
                  2.0);
  }
  return out.str();
}

void WritePhaseBody(benchmark::State& state) {
  for (auto _ : state) {
    std::string body = phase_body();
    benchmark::DoNotOptimize(body);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(WritePhaseBody)->Unit(benchmark::kMillisecond);

void ReadPhaseBody(benchmark::State& state) {
  // The body is built outside the timed loop, so only parsing is timed; each iteration's fresh
  // stream and reader start at the first row.
  const std::string body = phase_body();
  for (auto _ : state) {
    std::istringstream in(body);
    fortio::TextReader reader(in, "aerosol.phs");
    double angle, a, b, c, d, e;
    for (int i = 0; i < rows; ++i) fortio::read_formatted(reader, row_layout, angle, a, b, c, d, e);
    benchmark::DoNotOptimize(e);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(ReadPhaseBody)->Unit(benchmark::kMillisecond);

void FormatTableRow(benchmark::State& state) {
  for (auto _ : state) {
    std::string s =
        fortio::format("(i4,5x,0PF6.2,1x,1P6E10.3)", 12, 3.25, 0.1, 0.2, 0.3, 0.4, 0.5, 1.5);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(FormatTableRow);

}  // namespace
