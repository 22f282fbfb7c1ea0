// The program with the zenith-weight keyword and the double-Gauss set: the report's set-up
// tables print the weights that replace the band weights.
#include <gtest/gtest.h>

#include <string>

#include "support/deck.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

// The test deck with a Henyey-Greenstein aerosol (no Mie computation) and the given keyword
// group; returns the solution report.
std::string report_with(const std::string& switches) {
  RunDirectory dir;
  for (const char* name :
       {"pressure.prf", "aerosol.prf", "ozone.prf", "water.prf", "temperature.prf"})
    dir.write(name, RunDirectory::slurp(testing::source_dir() / "examples" / "typical" / name));
  auto lines = testing::base_deck();
  lines[testing::deck_aerosol_flag] = "6";
  lines[testing::deck_aerosol_params] = "0.95 0.7   albedo, asymmetry";
  dir.write("flat.in", testing::join_lines(lines));
  if (!switches.empty()) dir.write("addswitchs", switches);
  const auto r = dir.run();
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read("vireriz.s30.0.out");
}

TEST(ZenithWeightsRun, TheReportShowsTheWeightsInUse) {
  const std::string band = report_with("");
  EXPECT_EQ(band.find("ZENITH INTEGRATION WEIGHTS"), std::string::npos);

  const std::string moment = report_with("&addswitchs momentwts=T /\n");
  EXPECT_NE(moment.find("      ------- ZENITH INTEGRATION WEIGHTS: MOMENT-EXACT ------\n"
                        "       ---------- EXACT TO DEGREE 12 DOWN AND 12 UP ----------\n"),
            std::string::npos);
  // The first line: 5 degrees, its band weight 1 - cos 10, the moment weight and mu times it.
  EXPECT_NE(moment.find("          1         5.0000    0.0151922    0.0137258    0.0136736\n"),
            std::string::npos);

  const std::string gauss = report_with("&addswitchs iangletype=7 /\n");
  EXPECT_NE(gauss.find("NUMBER OF ANGLES --  32"), std::string::npos);
  EXPECT_NE(gauss.find("      ---------- ZENITH INTEGRATION WEIGHTS: GAUSS ---------\n"
                       "       ---------- EXACT TO DEGREE 31 DOWN AND 31 UP ----------\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kestralund
