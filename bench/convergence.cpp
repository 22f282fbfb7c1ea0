// How close the iteration's stopping point is to the converged field, for optically thick
// atmospheres: for each case one solution with the solver's own settings, and a reference
// solution iterated until no intensity changes by more than 1e-4 percent (a relative 1e-6)
// without the geometric series; printed are the iterations each part of the solution ran, how
// it ended, and the worst relative error of the intensity I1 + I2 over the whole field (every
// level, line of sight and azimuth) against the reference.
//
// The atmospheres are those of the solver driver's tests (tests/support/solver_fixture.hpp):
// equal layers of optical depth 0.02 (at most 640 layers) between 10 km and a black ground,
// the program's 28 lines of sight, four Stokes components, the sun at 30 degrees; the ground
// is a two-part Lambert surface, so both the solar field and the isotropic-surface-source
// field are iterated and measured. Cases: Rayleigh scattering of optical depth 2, 8, 16, 32;
// a Henyey-Greenstein cloud (albedo 0.999, asymmetry 0.85) of the same optical depths under
// Rayleigh scattering of optical depth 0.1.
//
//   convergence [tau ...]     the optical depths to run (default 2 8 16 32)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/solver_fixture.hpp"

namespace kestralund {
namespace {

using testing::Columns;

struct Part {
  int iterations = 0;
  std::string end;
};

struct Solution {
  Part solar, source;
  std::vector<double> intensity;         // I1 + I2 of esi0 [azimuth, line, level]
  std::vector<double> source_intensity;  // I1 + I2 of esi0r [line, level]
  double seconds = 0.0;
};

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// How a part of the log ended.
std::string ending(const std::string& log) {
  if (log.find("SOLUTION CONVERGED") != std::string::npos) return "converged";
  if (log.find("geometric series") != std::string::npos) return "series";
  return "limit";
}

Solution solve(const Columns& totals, int nlayers, bool reference) {
  testing::DriverCase c("bench.s30.0", nlayers, totals, testing::lines_28, 4);
  c.theta0 = 30.0;
  c.gamma = 0.0143;
  c.params.flux_file = false;
  c.params.itmax = 20000;
  c.atm.ccldphs = testing::hg_cloud;
  if (reference) {
    c.state->convrg = 1e-4;
    c.params.luseigeo = false;
  }
  const auto start = std::chrono::steady_clock::now();
  if (c.run() != 0) std::abort();
  Solution s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string log = c.out.str();
  const auto split = log.find("NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE");
  const std::string first = log.substr(0, split), second = log.substr(split);
  s.solar = {count(first, "COMPUTE DOWNWARD INTENSITIES"), ending(first)};
  s.source = {count(second, "COMPUTE DOWNWARD INTENSITIES"), ending(second)};
  const SolverState& st = *c.state;
  for (int l = 1; l <= st.nlev; ++l)
    for (int j = 1; j <= st.nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k)
        s.intensity.push_back(st.esi0(1, k, j, l) + st.esi0(2, k, j, l));
      s.source_intensity.push_back(st.esi0r(1, j, l) + st.esi0r(2, j, l));
    }
  return s;
}

// The worst relative error, percent, of `field` against `reference` where the latter is not 0.
double worst_error(const std::vector<double>& field, const std::vector<double>& reference) {
  double worst = 0.0;
  for (std::size_t i = 0; i < field.size(); ++i)
    if (reference[i] != 0.0)
      worst = std::max(worst, std::fabs(field[i] / reference[i] - 1.0) * 100.0);
  return worst;
}

}  // namespace
}  // namespace kestralund

int main(int argc, char** argv) {
  using namespace kestralund;
  std::vector<double> depths;
  for (int i = 1; i < argc; ++i) depths.push_back(std::atof(argv[i]));
  if (depths.empty()) depths = {2, 8, 16, 32};

  std::printf("%-6s %5s %6s | %-24s %8s | %-24s %8s | %12s\n", "case", "tau", "layers",
              "solar: iterations, end", "error %", "surface source", "error %", "reference it");
  for (const bool cloud : {false, true}) {
    for (const double tau : depths) {
      const int nlayers = std::min(640, static_cast<int>(std::lround(tau / 0.02)));
      const Columns totals =
          cloud ? Columns{.rayleigh = 0.1, .cloud = tau} : Columns{.rayleigh = tau};
      const Solution run = solve(totals, nlayers, false);
      const Solution ref = solve(totals, nlayers, true);
      std::printf("%-6s %5.0f %6d | %5d %-18s %8.4f | %5d %-18s %8.4f | %5d %5d\n",
                  cloud ? "HG" : "Ray", tau, nlayers, run.solar.iterations, run.solar.end.c_str(),
                  worst_error(run.intensity, ref.intensity), run.source.iterations,
                  run.source.end.c_str(), worst_error(run.source_intensity, ref.source_intensity),
                  ref.solar.iterations, ref.source.iterations);
      std::fflush(stdout);
      if (ref.solar.end != "converged" || ref.source.end != "converged")
        std::printf("  (the reference did not converge)\n");
    }
  }
  return 0;
}
