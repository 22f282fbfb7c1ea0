// The program as a user runs it: in a directory of its own, on a deck, with its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "support/deck.hpp"
#include "support/external_tables.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

constexpr const char* construct_055 =
    " main. Will now construct the model atmosphere and calculate the necessary\n"
    "       phase function files for wavelength=  0.5500 (u).\n";

// The lines of the run driver itself (and its checks), without those of the stages it calls.
std::string driver_lines(const std::string& out) {
  std::istringstream in(out);
  std::string line, kept;
  while (std::getline(in, line)) {
    if (line.rfind(" main.", 0) == 0 || line.rfind("       phase function", 0) == 0 ||
        line.rfind(" chkodndist.", 0) == 0 || line.rfind("             but", 0) == 0)
      kept += line + "\n";
  }
  return kept;
}

// A run directory with the U.S. Standard Atmosphere profiles of the example deck.
void copy_profiles(const RunDirectory& dir) {
  for (const char* name :
       {"pressure.prf", "aerosol.prf", "ozone.prf", "water.prf", "temperature.prf"})
    dir.write(name, RunDirectory::slurp(testing::source_dir() / "examples" / "typical" / name));
}

// The test deck with a Henyey-Greenstein aerosol, so that no Mie computation slows the run.
std::vector<std::string> quick_deck() {
  auto lines = testing::base_deck();
  lines[testing::deck_aerosol_flag] = "6";
  lines[testing::deck_aerosol_params] = "0.95 0.7   albedo, asymmetry";
  return lines;
}

TEST(Program, ExampleDeckBuildsTheModelAtmosphere) {
  RunDirectory dir;
  dir.copy_from(testing::source_dir() / "examples" / "typical");
  std::set<std::string> expected = dir.files();
  const auto r = dir.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(driver_lines(r.out),
            std::string(construct_055) +
                " main. Will now run the radiative transfer code for solar zenith angle  "
                "30.00\n");
  EXPECT_NE(r.out.find(" divide. # OF LEVELS NEEDED IN OTHER PROGRAMS (NZ) IS  18\n"),
            std::string::npos);
  // The construction's files and the solution's report, view tables, flux table and netCDF
  // file; nothing else (the fields of the geometric series are kept in memory).
  for (const char* written :
       {"kovrel.out", "aerosol.phs", "miecalc.dat", "phasf.out", "vireriz.s30.0.out",
        "vireriz.s30.0.top", "vireriz.s30.0.bot", "vireriz.s30.0.flx", "vireriz.s30.0.nc"})
    expected.insert(written);
  EXPECT_EQ(dir.files(), expected);
  EXPECT_EQ(dir.read("kovrel.out").rfind("  RESULTS FROM PROGRAM KOVREL \n", 0), 0u);
  // The report opens with the banner and ends with its copy of the flux table.
  const std::string report = dir.read("vireriz.s30.0.out");
  EXPECT_EQ(report.rfind("\n           " + std::string(56, '*') +
                             "\n           ---------- RESULTS FROM KESTRALUND",
                         0),
            0u);
  // Each view table (9 zenith angles by 7 azimuths, two-part rows) is copied into the report.
  for (const char* table : {"vireriz.s30.0.top", "vireriz.s30.0.bot"}) {
    const std::string text = dir.read(table);
    EXPECT_NE(report.find(text), std::string::npos) << table;
    const auto rows = std::count(text.begin(), text.end(), '\n');
    EXPECT_EQ(rows, 7 + 4 + 2 + 63) << table;  // heading, summary, column heading, rows
  }
  EXPECT_NE(r.out.find(" vireriz. Computing Table for top of atmo\n  flatpsv. finished with phi "
                       "angle     0.0\n"),
            std::string::npos);
  const std::string fluxes = dir.read("vireriz.s30.0.flx");
  ASSERT_GT(fluxes.size(), 0u);
  ASSERT_GE(report.size(), fluxes.size());
  EXPECT_EQ(report.substr(report.size() - fluxes.size()), fluxes);

  // A second run reuses the phase-matrix file: no Mie computation, the file unchanged.
  const std::string phase_file = dir.read("aerosol.phs");
  const auto again = dir.run();
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out.find("phasf."), std::string::npos);
  EXPECT_EQ(dir.read("aerosol.phs"), phase_file);
}

TEST(Program, CommandLine) {
  RunDirectory dir;
  auto help = dir.run("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("flat.in"), std::string::npos);
  auto version = dir.run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("kestralund ", 0), 0u);
  auto bad = dir.run("deck.in");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("unexpected argument 'deck.in'"), std::string::npos);
  EXPECT_TRUE(dir.files().empty());
}

struct StopCase {
  const char* name;
  std::vector<std::pair<int, std::string>> edits;
  std::vector<std::pair<const char*, const char*>> files;  // further input files: name, text
  const char* out_tail;                                    // the last line(s) of standard output
  const char* err_part;                                    // part of standard error, or "" for none
  bool writes_report;                                      // kovrel.out is written before the stop
};

// Every stop ends the program with a non-zero status; a stop before the model atmosphere leaves
// no file behind.
TEST(Program, StopsEndWithFailureStatus) {
  using namespace testing;
  auto records = disort_records();
  records[10].fa = 0.5;
  const std::string disort_with_aerosol = disort_text(records);
  const StopCase cases[] = {
      {"size distribution flag above 10",
       {{deck_aerosol_flag, "12"}},
       {},
       " rdsizedist. Will stop now.\n main. error in read51. Will stop now\n",
       "",
       false},
      {"angle set 2",
       {},
       {{"addswitchs", "&addswitchs iangletype=2 /\n"}},
       "settheta. Must set mlos to  90 in param.inc\n main. error in settheta. Will stop now\n",
       "kestralund: the angle set has 90 zenith angles, 58 more than the 32 lines of sight the "
       "solver holds\n",
       false},
      {"angle set 9",
       {},
       {{"addswitchs", "&addswitchs iangletype=9 /\n"}},
       " main. error in settheta. Will stop now\n",
       "",
       false},
      {"view grid too long",
       {{deck_top_view, "T 0 90 1 0 180 30"}},
       {},
       "the most is           46 and the fewest 1. Will stop now\n",
       "",
       false},
      // Refused before any particle optics or file.
      {"aureole grid too long",
       {},
       {{"addswitchs", "&addswitchs aureole=T thetapmaxp=30 /\n"}},
       "has more than         110 angles. Will stop now\n",
       "",
       false},
      {"aureole angles backwards",
       {},
       {{"addswitchs", "&addswitchs aureole=T thetapminp=8 /\n"}},
       "is above the last, thetapmaxp=   7.0000000000000000      Will stop now\n",
       "",
       false},
      {"coes missing",
       {},
       {{"addswitchs", "&addswitchs waveloop=T /\n"}},
       " main. error opening coes file for looping of wavelengths.  Will stop now.\n",
       "",
       false},
      // Values that read but cannot be used: refused with their line before any work or file,
      // on standard output and on standard error.
      {"negative wavelength",
       {{deck_depths, "0.2 0.0973 0.0 0.343 0.0 -0.55"}},
       {},
       " read51. flat.in, line 1: expected a wavelength above 0 (um), found -0.55. Will stop "
       "now.\n",
       "kestralund: flat.in, line 1: expected a wavelength above 0 (um), found -0.55\n",
       false},
      {"two suns of one name",
       {{deck_nsun, "2"}, {deck_sun_angles, "30.0 30.04"}},
       {},
       " main. flat.in, line 19: expected solar zenith angles whose output names differ, found 30 "
       "and 30.04 (both named vireriz.s30.0). Will stop now.\n",
       "flat.in, line 19: expected solar zenith angles whose output names differ, found 30 and "
       "30.04",
       false},
      {"coes with a negative wavelength before its last record",
       {},
       {{"addswitchs", "&addswitchs waveloop=T /\n"},
        {"coes", "h\nh\nh\n-1\n0.55 0.0973 1.048 0.0889 0 0 0 1.8 0.2 0.0 0.95 0.7 0 0 0.1\n"}},
       " r1linecoes. coes, line 4: expected a wavelength above 0 (um), or a negative one as the "
       "last record of the table; line 5 follows it, found -1. Will stop now.\n",
       "coes, line 4: expected a wavelength above 0 (um)",
       false},
      {"a deck line short of a value",
       {{deck_depths, "0.2 0.0973 0.0 0.343 0.0"}},
       {},
       "",
       "flat.in, line 1: expected all the values of the line on it, found fewer: the read went "
       "on to line 2",
       false},
      {"malformed deck",
       {{deck_nsun, "one"}},
       {},
       "",
       "flat.in, line 18: expected an integer, found \"one\"",
       false},
      {"malformed keyword group",
       {},
       {{"addswitchs", "&addswitchs waveloop=maybe /\n"}},
       "",
       "addswitchs, line 1",
       false},
      {"malformed coes",
       {},
       {{"addswitchs", "&addswitchs waveloop=T /\n"}, {"coes", "h\nh\nh\n0.55 0.1 x\n"}},
       "",
       "coes, line 4",
       false},
      // The layered tables are read and checked before any particle optics or file.
      {"disort.prf missing",
       {{deck_profile_source, "4 F"}},
       {},
       construct_055,
       "cannot open \"disort.prf\"",
       false},
      {"def.dat ending inside the atmosphere section",
       {{deck_profile_source, "6 F"}},
       {{"def.dat", "       18181.818      1.8500000E+00\n header\n   1 0 0 0.1\n"}},
       construct_055,
       "def.dat, line 4: expected a layer record of the atmosphere section",
       false},
      {"disort.prf with aerosol, the deck without",
       {{deck_profile_source, "4 F"}, {deck_depths, "0.0 0.0973 0.0 0.343 0.0 0.55"}},
       {{"disort.prf", disort_with_aerosol.c_str()}},
       ", but the deck's aerosol optical depth is 0: the run has no aerosol for it. Will stop "
       "now\n main. error in kovrel. Will stop now\n",
       "",
       false},
      // A build parameter the program does not have is named on standard output (fixed text);
      // standard error says which limit was exceeded, by how much, and what to change.
      {"layer step too small for the layer table",
       {{deck_layering, "0.0001 50.0 F 1"}},
       {},
       " divide. Look in the file param.inc\n kovrel. Error encountered in divide.\n"
       " main. error in kovrel. Will stop now\n",
       "kestralund: divide: the atmosphere needs at least ",
       false},
      {"non-spherical particles without their file",
       {{deck_aerosol_flag, "7"}},
       {},
       " cfnp. Will stop now\n kovrel. Error encountered in cfnp.\n"
       " main. error in kovrel. Will stop now\n",
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDirectory dir;
    copy_profiles(dir);
    auto lines = quick_deck();
    for (const auto& [line, text] : c.edits) lines[line] = text;
    dir.write("flat.in", join_lines(lines));
    for (const auto& [name, text] : c.files) dir.write(name, text);
    auto expected_files = dir.files();
    if (c.writes_report) expected_files.insert("kovrel.out");
    const auto r = dir.run();
    EXPECT_EQ(r.status, 1);
    const std::string tail = c.out_tail;
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    if (*c.err_part)
      EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.files(), expected_files);
  }
}

// Profile source 6: one pass per wavelength of def.dat, each with its own atmosphere section.
// A section that is refused stops the run before anything of its wavelength is written, and
// leaves the files of the wavelengths before it as they were.
TEST(Program, WavelengthLoopOverDefdat) {
  using namespace testing;
  auto lines = quick_deck();
  lines[deck_profile_source] = "6 F";
  lines[deck_solver] = "0 4 0";  // single scattering: the loop is under test here
  const std::string deck = join_lines(lines);
  DefdatBlock second = defdat_block();
  second.wavenumber = 10000.0;
  second.flux = 0.9;
  const std::string first = defdat_text(defdat_block());

  RunDirectory good;
  good.write("flat.in", deck);
  good.write("def.dat", first + defdat_text(second));
  const auto r = good.run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(driver_lines(r.out),
            std::string(construct_055) +
                " main. Will now run the radiative transfer code for solar zenith angle  30.00\n"
                " main. Will now construct the model atmosphere and calculate the necessary\n"
                "       phase function files for wavelength=  1.0000 (u).\n"
                " main. Will now run the radiative transfer code for solar zenith angle  30.00\n");
  for (const char* file : {"w0.5500.s30.0.out", "w1.0000.s30.0.out"})
    EXPECT_TRUE(good.files().count(file)) << file;

  RunDirectory one;  // the first wavelength alone
  one.write("flat.in", deck);
  one.write("def.dat", first);
  ASSERT_EQ(one.run().status, 0);

  RunDirectory bad;
  second.rayleigh[6] = -0.01;
  bad.write("flat.in", deck);
  bad.write("def.dat", first + defdat_text(second));
  const auto refused = bad.run();
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("def.dat, line 114: expected a Rayleigh optical depth of at least 0"),
            std::string::npos)
      << refused.err;
  auto files = one.files();
  EXPECT_EQ(bad.files(), files);
  files.erase("def.dat");
  for (const std::string& file : files) EXPECT_EQ(bad.read(file), one.read(file)) << file;
}

TEST(Program, MissingDeck) {
  RunDirectory dir;
  const auto r = dir.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("cannot open \"flat.in\""), std::string::npos) << r.err;
  EXPECT_TRUE(dir.files().empty());
}

TEST(Program, WavelengthLoopOverCoes) {
  RunDirectory dir;
  copy_profiles(dir);
  auto lines = quick_deck();
  lines[testing::deck_nsun] = "2";
  lines[testing::deck_sun_angles] = "0.5 45";
  lines[testing::deck_solver] = "0 4 0";  // single scattering: the loop is under test here
  dir.write("flat.in", testing::join_lines(lines));
  dir.write("addswitchs", "&addswitchs waveloop=.true. /\n");
  // Henyey-Greenstein aerosol, no cloud: 10 + 2 + 2 + 1 values per line.
  dir.write("coes",
            "wavelength table\nheader 2\nheader 3\n"
            "0.55 0.0973 1.048 0.0889 0 0 0 1.8 0.2 0.0 0.95 0.7 0 0 0.1\n"
            "1.02 0.0078 1.045 0 0 0 0 0.7\n 0.1 0.0 0.99 0.75 0 0 0.2\n");
  const auto r = dir.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(driver_lines(r.out),
            std::string(construct_055) +
                " main. Will now run the radiative transfer code for solar zenith angle   0.50\n"
                " main. Will now run the radiative transfer code for solar zenith angle  45.00\n"
                " main. Will now construct the model atmosphere and calculate the necessary\n"
                "       phase function files for wavelength=  1.0200 (u).\n"
                " main. Will now run the radiative transfer code for solar zenith angle   0.50\n"
                " main. Will now run the radiative transfer code for solar zenith angle  45.00\n");
  // One report and one flux table per wavelength and sun, named after both.
  for (const char* base : {"w0.5500.s00.5", "w0.5500.s45.0", "w1.0200.s00.5", "w1.0200.s45.0"})
    for (const char* extension : {".out", ".flx"})
      EXPECT_TRUE(dir.files().count(std::string(base) + extension)) << base << extension;

  // A table of headers only would compute nothing: refused before any wavelength.
  const auto files = dir.files();
  dir.write("coes", "a\nb\nc\n");
  const auto empty = dir.run();
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.out,
            " main. coes, line 4: expected a line of values per wavelength after the three header "
            "lines, found the end of the file. Will stop now.\n");
  EXPECT_EQ(empty.err,
            "kestralund: coes, line 4: expected a line of values per wavelength after the three "
            "header lines, found the end of the file\n");
  EXPECT_EQ(dir.files(), files);
}

TEST(Program, NegativeIterationLimitSkipsTheSolver) {
  RunDirectory dir;
  copy_profiles(dir);
  auto lines = testing::base_deck();
  lines[testing::deck_solver] = "-1 4 0";
  lines[testing::deck_aerosol_flag] = "0";  // with the optical depth still 0.2
  dir.write("flat.in", testing::join_lines(lines));
  const auto r = dir.run();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(driver_lines(r.out),
            " chkodndist. The size distribution is set to zero (no size distribution)\n"
            "             but the optical depth is > 0.  Will set the optical depth to 0.\n" +
                std::string(construct_055) +
                " main. Will NOT run the radiative transfer code since the # of iterations < 0\n");
}

}  // namespace
}  // namespace kestralund

namespace kestralund {
namespace {

// A deck refused at start-up leaves the files of an earlier run as they were, and a report
// that cannot be written completely is a failure, not a success.
TEST(Program, FailedOutputIsNeverLeftLookingComplete) {
  using testing::RunDirectory;
  RunDirectory dir;
  copy_profiles(dir);
  auto lines = quick_deck();
  lines[testing::deck_solver] = "0 1 1";  // single scattering, pseudo-spherical
  lines[testing::deck_sun_angles] = "90.0";
  dir.write("flat.in", testing::join_lines(lines));
  ASSERT_EQ(dir.run().status, 0);
  ASSERT_TRUE(dir.files().count("vireriz.s90.0.out"));
  ASSERT_TRUE(dir.files().count("vireriz.s90.0.flx"));

  // The same sun over a flat atmosphere is refused with the deck, before any file is opened.
  const auto files = dir.files();
  const std::string report = dir.read("vireriz.s90.0.out");
  lines[testing::deck_solver] = "0 1 0";
  dir.write("flat.in", testing::join_lines(lines));
  const auto stopped = dir.run();
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("flat.in, line 19: expected solar zenith angles from 0 to below 90 "
                             "degrees over a flat atmosphere, found 90"),
            std::string::npos)
      << stopped.err;
  EXPECT_EQ(dir.files(), files);
  EXPECT_EQ(dir.read("vireriz.s90.0.out"), report);

  // The construction report cannot take its name: a directory is in the way.
  lines[testing::deck_solver] = "0 1 1";
  dir.write("flat.in", testing::join_lines(lines));
  std::filesystem::remove(dir.path() / "kovrel.out");
  std::filesystem::create_directories(dir.path() / "kovrel.out" / "kept");
  const auto full = dir.run();
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.out.find(" kovrel. Cannot create the file kovrel.out: Is a directory"),
            std::string::npos)
      << full.out;
}

}  // namespace
}  // namespace kestralund
