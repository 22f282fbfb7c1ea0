// The modes of `view` and what the integration writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "solver/synthetic_phase.hpp"
#include "views/view_problem.hpp"

namespace kestralund {
namespace {

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Rayleigh and an aerosol in five layers, three Stokes components: a Henyey-Greenstein aerosol,
// or a tabulated one (the synthetic sphere table of the solver's tests, which polarises).
struct Small : testing::ViewProblem {
  explicit Small(bool tabulated = false)
      : ViewProblem(testing::lines_28, 5, {.rayleigh = 0.2, .aerosol = 0.2}, 35.0, 3) {
    atm.caerphs = testing::hg_aerosol;
    if (tabulated) {
      std::ofstream(dir.path() / "aerosol.phs") << testing::SyntheticParticle().file_text(2);
      atm.caerphs = Cparticle{0.9, 0.7, dist_log_normal, "aerosol.phs"};
    }
    solve();
  }
};

TEST(ViewModes, SingleScatteringFullAndReuse) {
  Small p;
  const int nlev = p.state->nlev;
  // Mode 0: vout is vss at every level; nothing is integrated or written.
  std::ostringstream out;
  const ViewWork& w = p.view(1, 120.0, 50.0, view_single_scattering, false, out);
  for (int l = 1; l <= nlev; ++l)
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(w.vout(s, l), w.vss(s, l));
  EXPECT_GT(w.vss(1, 1), 0.0);
  EXPECT_EQ(out.str(), "");

  // Full: one line per layer in the direction of travel, the last one for the end of the column
  // (level 1 going up); the multiple scattering adds to the single scattering.
  out.str("");
  p.view(1, 120.0, 50.0, view_full, false, out);
  EXPECT_EQ(count(out.str(), " vout(1)"), nlev - 1);
  EXPECT_EQ(count(out.str(), " enew(1)"), nlev - 1);
  const std::string last = out.str().substr(out.str().rfind(" vout(1)"));
  EXPECT_NEAR(testing::last_value(last, " vout(1)"), w.vout(1, 1), 1e-15 * w.vout(1, 1));
  EXPECT_GT(w.vout(1, 1), w.vss(1, 1));
  const std::array<double, 4> full{w.vout(1, 1), w.vout(2, 1), w.vout(3, 1), w.vout(4, 1)};

  // Reuse: the matrices of the last full call, whatever the direction now asked for. Asked for
  // the same direction it repeats the full result; after another direction's matrices it does
  // not recompute them.
  p.view(1, 120.0, 50.0, view_reuse_matrices, false);
  for (int s = 1; s <= 4; ++s) EXPECT_EQ(w.vout(s, 1), full[static_cast<std::size_t>(s - 1)]);
  p.view(1, 160.0, 10.0, view_full, false);
  p.view(1, 120.0, 50.0, view_reuse_matrices, false);
  EXPECT_NE(w.vout(1, 1), full[0]);

  // interpms: the output level only, no integration written.
  out.str("");
  p.view(3, 120.0, 50.0, view_full, true, out);
  EXPECT_EQ(out.str(), "");
  for (int l = 1; l <= nlev; ++l) {
    if (l == 3) continue;
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(w.vout(s, l), 0.0);
  }
  EXPECT_GT(w.vout(1, 3), w.vss(1, 3));
}

// A view along a line whose bin holds the exact forward direction of a solver line writes
// "forward" (and the backward one "backward") with the two zenith angles and the azimuth
// difference, and samples half the bin: the elements odd in azimuth vanish, so that the field
// stays symmetric about the principal plane.
TEST(ViewModes, ForwardAndBackwardBinsAreReported) {
  Small p(true);
  std::ostringstream out;
  const ViewWork& w = p.view(1, p.state->theta_deg(20), 0.0, view_full, false, out);
  EXPECT_EQ(count(out.str(), "forward"), 1);
  EXPECT_EQ(count(out.str(), "backward"), 1);
  EXPECT_NE(out.str().find(" forward  107.50  107.50    0.00\n"), std::string::npos);
  EXPECT_NE(out.str().find(" backward   72.50  107.50  180.00\n"), std::string::npos);
  EXPECT_NEAR(w.vout(3, 1), 0.0, 1e-14 * w.vout(1, 1));
  // Three components carried: the table's circular polarisation is not.
  p.view(1, 125.0, 40.0, view_full, false);
  for (int l = 1; l <= p.state->nlev; ++l) EXPECT_EQ(w.vout(4, l), 0.0);
}

}  // namespace
}  // namespace kestralund
