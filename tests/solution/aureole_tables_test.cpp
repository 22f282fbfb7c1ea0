// The aureole tables: their text for grids of one, an even and an odd number of rings, what
// the cap tables print against the direct flux, and their place in a solution's files.
#include "solution/aureole_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "solution/vireriz.hpp"
#include "support/solver_fixture.hpp"

namespace kestralund {
namespace {

using testing::contains;

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Radiances for a beam of flux f0 that fall off away from the sun and along the ring.
AureoleRadiances falling_sky(const AureoleGrid& grid, double f0) {
  AureoleRadiances r;
  r.grid = grid;
  r.points = 7;
  r.total.sun = 0.4 * f0;
  r.single.sun = 0.3 * f0;
  for (int k = 1; k <= grid.n; ++k)
    for (int i = 0; i < 7; ++i) {
      const double fall = 1.0 / (1.0 + grid.psi_deg(k) + 0.01 * i);
      r.total.ring[std::size_t(k - 1)][std::size_t(i)] = 0.4 * f0 * fall;
      r.single.ring[std::size_t(k - 1)][std::size_t(i)] = 0.3 * f0 * fall * fall;
    }
  return r;
}

// The rows of the two cap tables: the lines after each "theta (deg)" heading that start with
// three blanks and a vertex angle.
std::vector<std::string> cap_rows(const std::string& text) {
  std::vector<std::string> rows;
  bool in_table = false;
  for (const std::string& line : lines_of(text)) {
    if (line.find("Diffuse Flux") != std::string::npos) {
      in_table = true;
      continue;
    }
    if (in_table && line.size() == 58 && line.compare(0, 3, "   ") == 0) {
      rows.push_back(line);
    } else {
      in_table = false;
    }
  }
  return rows;
}

TEST(AureoleTables, RowsForOneEvenAndOddNumbersOfRings) {
  struct Case {
    double first, last, step;
    int n;
    const char* first_vertex;  // twice the first aureole angle
  };
  const Case cases[] = {
      {1.5, 1.5, 0.25, 1, "    3.00"},   // one ring: the first cap alone
      {0.25, 1.0, 0.25, 4, "    0.50"},  // even: the last interval from the last three angles
      {0.5, 1.5, 0.25, 5, "    1.00"},   // odd: pairs only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n);
    const AureoleGrid grid = aureole_grid(c.first, c.last, c.step);
    ASSERT_EQ(grid.n, c.n);
    const std::string text = aureole_text(falling_sky(grid, 1.0), 30.0, 1.0, 0.8);
    EXPECT_EQ(count(text, " aureole angle="), c.n + 1);
    EXPECT_EQ(count(text, "the direct flux value is 8.000E-01\n"), 2);
    const std::vector<std::string> rows = cap_rows(text);
    ASSERT_EQ(rows.size(), std::size_t(2 * c.n));
    for (int k = 1; k <= c.n; ++k) {
      std::ostringstream vertex;
      vertex << "   " << std::fixed;
      vertex.precision(2);
      vertex.width(5);
      vertex << 2 * grid.psi_deg(k);
      EXPECT_EQ(rows[std::size_t(k - 1)].substr(0, 8), vertex.str());
      EXPECT_EQ(rows[std::size_t(c.n + k - 1)].substr(0, 8), vertex.str());
    }
    EXPECT_EQ(rows[0].substr(0, 8), c.first_vertex);
    // Ring means: the sun's row, then one per ring.
    const auto means = text.substr(text.find(" Cap Theta    Mean Intensity    Single/Total\n"));
    EXPECT_EQ(int(lines_of(means).size()), 1 + 1 + c.n);
  }
}

// The whole text of one ring, each line checked by hand against its layout: the ring values
// 0.4/(2.5 + 0.01 i) and 0.3/(2.5 + 0.01 i)^2; the first cap with psi = 1.5 degrees.
TEST(AureoleTables, TextOfOneRing) {
  const std::string text =
      aureole_text(falling_sky(aureole_grid(1.5, 1.5, 0.25), 1.0), 30.0, 1.0, 0.8);
  const std::string expected_head =
      " The intensity values for the aureole are: (Values are at a constant aureole\n"
      " angle from the sun with the first value in the solar plane at an\n"
      " angle of 30.00 + the aureole angle and the last value is also in\n"
      " the solar plane at an angle of 30.00 - the aureole angle.)\n"
      " aureole angle=  0.00(deg)\n"
      "Itotal = 4.000E-01\n"
      "Isingle= 3.000E-01\n"
      " aureole angle=  1.50(deg)\n"
      "Itotal = 1.600E-01 1.594E-01 1.587E-01 1.581E-01 1.575E-01 1.569E-01 1.562E-01\n"
      "Isingle= 4.800E-02 4.762E-02 4.724E-02 4.687E-02 4.650E-02 4.614E-02 4.578E-02\n"
      "\n"
      "the direct flux value is 8.000E-01\n";
  EXPECT_EQ(text.substr(0, expected_head.size()), expected_head);
  EXPECT_TRUE(contains(text,
                       " the integrated diffuse Flux over the peak:\n"
                       " solid angle with\n"
                       "  vertex angle of     Integrated            Diffuse/Direct*100\n"
                       "   theta (deg)        Diffuse Flux\n"
                       "    3.00"));
  EXPECT_TRUE(contains(text, "\n   \n now for the single scattered values\n   \n\nthe direct"));
  EXPECT_TRUE(contains(text,
                       " Average Intensity for a constant scattering angle of Cap Theta\n"
                       "  Cap Theta    Mean Intensity    Single/Total\n"
                       "     0.00       4.0000E-01       7.5000E-01\n"
                       "     1.50       1.5811E-01       2.9647E-01\n"));
}

// The radiances are those of a beam of flux F0: the cap tables' fluxes scale with F0 once, and
// their share of the direct flux F0 t_dir does not depend on F0 (a solar flux of pi is a
// common choice of decks).
TEST(AureoleTables, CapTablesDoNotCountTheSolarFluxTwice) {
  const AureoleGrid grid = aureole_grid(0.25, 1.0, 0.25);
  const std::string one = aureole_text(falling_sky(grid, 1.0), 30.0, 1.0, 0.8);
  const std::string pi = aureole_text(falling_sky(grid, consts::pi), 30.0, consts::pi, 0.8);
  const std::vector<std::string> rows_one = cap_rows(one), rows_pi = cap_rows(pi);
  ASSERT_EQ(rows_one.size(), rows_pi.size());
  for (std::size_t i = 0; i < rows_one.size(); ++i) {
    SCOPED_TRACE(rows_one[i]);
    EXPECT_EQ(rows_one[i].substr(33), rows_pi[i].substr(33));  // the percentage
    const double flux_one = std::stod(rows_one[i].substr(8, 25));
    const double flux_pi = std::stod(rows_pi[i].substr(8, 25));
    EXPECT_NEAR(flux_pi, consts::pi * flux_one, 5e-4 * flux_pi);  // printed to 4 digits
  }
  // The diffuse flux of the first cap as a share of the direct flux: for a small cap of
  // half-angle psi whose radiance goes as a parabola from I0 at the sun to the ring mean I1,
  // pi psi^2 (I0 + I1)/2 (to psi^2, 2e-5 here) for a beam of flux 1.
  const double psi = 0.25 * consts::dtr;
  double ring_mean = 0.0;
  for (int i = 0; i < 7; ++i) ring_mean += (i == 0 || i == 6 ? 1.0 : 2.0) * 0.4 / (1.25 + 0.01 * i);
  ring_mean /= 12.0;
  const double share = 100 * consts::pi * psi * psi * (0.4 + ring_mean) / 2 / 0.8;
  EXPECT_NEAR(std::stod(rows_pi[0].substr(33)), share, 5e-4 * share);
}

// In a solution: ".aur" holds the aureole tables, and the report the same text after the
// flux summary and before the view tables; "aureolep. done with thetap=" once per ring.
TEST(AureoleTables, FilesOfASolutionWithTheAureole) {
  testing::DriverCase a("vireriz.s30.0", 4, {.rayleigh = 0.1}, testing::lines_28, 4);
  a.theta0 = 30.0;
  a.isurf = surface_lambert_two_part;
  a.params.refl = 0.2;
  a.params.laureole = true;
  a.params.thetapmin = 1.0;
  a.params.thetapmax = 2.0;
  a.params.dthetap = 0.5;
  a.params.top_view.on = true;
  ASSERT_EQ(a.run(), 0);
  const std::string aur = a.dir.read("vireriz.s30.0.aur");
  const std::string report = a.report();
  EXPECT_EQ(count(aur, " aureole angle="), 4);
  const auto at = report.find(aur);
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(report.find("NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE"), at);
  EXPECT_GT(report.find("CALCULATIONS FOR TOP OF THE ATMOSPHERE"), at);
  EXPECT_EQ(count(a.out.str(), " aureolep. done with thetap="), 3);
  EXPECT_TRUE(contains(a.out.str(), " aureolep. done with thetap=   1.5000000000000000     \n"));
}

}  // namespace
}  // namespace kestralund
