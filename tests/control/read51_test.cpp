// The input deck reader: the corrections it makes with their messages, the size-distribution
// groups, the keyword group, and the errors of unreadable decks.
#include "control/read51.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "support/deck.hpp"

namespace kestralund {
namespace {

using testing::base_deck;
using testing::join_lines;

// Everything one read of a deck yields: the value read51 returned, all the text it wrote on the
// output stream, and the parameters it filled in.
struct Outcome {
  int error = 0;
  std::string messages;
  RunParams run;
};

// Joins the lines into one text and reads it as a file named "flat.in", which is why error
// messages name that file. A null `switches` means read51 gets no keyword reader at all; this is
// different from an empty or wrong group, which the later tests show is an error. Exceptions from
// read51 are not caught here, so callers can test for them.
Outcome read_deck(const std::vector<std::string>& lines, const std::string* switches = nullptr) {
  Outcome o;
  std::istringstream deck_text(join_lines(lines));
  fortio::TextReader deck(deck_text, "flat.in");
  // The keyword reader is always built so that it lives as long as the call, but its address is
  // passed only when switches were given.
  std::istringstream switch_text(switches ? *switches : "");
  fortio::TextReader switch_reader(switch_text, "addswitchs");
  std::ostringstream out;
  o.error = read51(deck, switches ? &switch_reader : nullptr, o.run, out);
  o.messages = out.str();
  return o;
}

// An edit that removes the deck line.
const std::string erase_line = "(erased)";

// One deck variant for the correction test. Edits replace a line by its 0-based index in the base
// deck, and the `erase_line` text drops that line. `check` may be null for cases that stop with an
// error, since their parameters are not examined.
struct CorrectionCase {
  const char* name;
  std::vector<std::pair<int, std::string>> edits;  // deck line -> replacement
  std::vector<std::string> extra_lines;            // appended after the flux-file line
  int error;
  std::string messages;  // the whole standard output
  std::function<void(const RunParams&)> check;
};

// Each case changes a few lines of the valid base deck and compares the return code, the whole
// standard output, and the corrected values. An empty message string means the deck must be read
// silently.
TEST(Read51, CorrectionsAndTheirMessages) {
  using namespace testing;
  const CorrectionCase cases[] = {
      {"valid deck",
       {},
       {},
       0,
       "",
       [](const RunParams& r) {
         // The values the unchanged base deck gives; the edited cases below differ from these only
         // where the edits reach.
         EXPECT_EQ(r.tauf, 0.2);
         EXPECT_EQ(r.wavelength_um, 0.55);
         EXPECT_EQ(r.aerosol.flag(), 2.0);
         EXPECT_EQ(r.aerosol(7), 0.1);
         EXPECT_EQ(r.ozone_coefficients[0], 0.0889);
         EXPECT_EQ(r.nsun, 1);
         EXPECT_EQ(r.sun_angles[1], 30.0);
         EXPECT_TRUE(r.top_view.on);
         EXPECT_EQ(r.top_view.dphi, 30.0);
         EXPECT_TRUE(r.flux_file);
         EXPECT_FALSE(r.forward);
       }},
      {"nsun 13 reads 12 angles",
       {{deck_nsun, "13"}, {deck_sun_angles, "1 2 3 4 5 6 7 8 9 10 11 12 13"}},
       {},
       0,
       " read51. Must have # of solar zenith angles < 13\n"
       " read51. nsun=          13\n"
       " read51. Will set nsun=12\n",
       [](const RunParams& r) {
         // nsun is capped at 12 and the twelfth angle is read. The solar flux still being 1.0
         // shows that the surplus thirteenth value on the angle line was not taken as the flux.
         EXPECT_EQ(r.nsun, 12);
         EXPECT_EQ(r.sun_angles[12], 12.0);
         EXPECT_EQ(r.solar_flux, 1.0);
       }},
      {"nsun 0 without the solver passes the angle line",
       {{deck_solver, "-1 4 0"}, {deck_nsun, "0"}, {deck_sun_angles, "  "}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // With the solver off ("-1 ..."), an nsun of 0 is accepted and the blank angle line is
         // passed over. With the solver on, the range test below refuses nsun 0.
         EXPECT_EQ(r.nsun, 0);
         EXPECT_EQ(r.solar_flux, 1.0);
       }},
      {"isfc 7 becomes 0 and refl is checked",
       {{deck_surface, "7 1.5"}},
       {},
       0,
       " read51. Currently must have isfc<5\n"
       " read51. So will set isfc=0\n"
       " read51. reflectivity is greater than 1.0\n"
       " read51. will set refl=1.0\n",
       [](const RunParams& r) {
         // Both corrections apply in order: isfc 7 is first set to 0, then the reflectivity 1.5 is
         // checked and cut to 1.0. The messages appear in that order.
         EXPECT_EQ(r.isfc, 0);
         EXPECT_EQ(r.refl, 1.0);
       }},
      {"negative reflectivity",
       {{deck_surface, "1 -0.2"}},
       {},
       0,
       " read51. reflectivity is less than 0.0\n"
       " read51. will set refl=0.0\n",
       [](const RunParams& r) { EXPECT_EQ(r.refl, 0.0); }},
      {"rough ocean with wind 0",
       {{deck_surface, "3 0.0 0.5 1.34 0.0  isfc, wind, azimuth, index"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // For isfc 3 the values after the type are wind, azimuth and index, and refl ends up 1.0.
         // A wind of 0 is replaced without a message by the float nearest 1e-4.
         EXPECT_EQ(r.isfc, 3);
         EXPECT_EQ(r.refl, 1.0);
         // The single-precision value of 1.0E-4.
         EXPECT_EQ(r.cocean.wind_speed, 9.999999747378752E-5);
         EXPECT_EQ(r.cocean.wind_azimuth, 0.5);
         EXPECT_EQ(r.cocean.index_real, 1.34);
       }},
      {"mirror",
       {{deck_surface, "4 1.5 0.01  isfc, index"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // For isfc 4 the two values after the type are the real and imaginary index, not a
         // reflectivity, and refl again becomes 1.0.
         EXPECT_EQ(r.refl, 1.0);
         EXPECT_EQ(r.cocean.index_real, 1.5);
         EXPECT_EQ(r.cocean.index_imag, 0.01);
       }},
      {"ipseudo 2",
       {{deck_solver, "30 4 2"}},
       {},
       0,
       " read51. Currently can only have pseudo-spherical atmo\n"
       " read51. ipseudo is set to            2\n"
       " read51. Will set ipseudo=1 (pseudo-sph)\n",
       [](const RunParams& r) { EXPECT_EQ(r.ipseudo, 1); }},
      {"ipseudo -1",
       {{deck_solver, "30 4 -1"}},
       {},
       0,
       " read51. ipseudo is set to           -1\n"
       " read51. Must be 0 or 1\n"
       " read51. Will set ipseudo=0 (flat)\n",
       [](const RunParams& r) { EXPECT_EQ(r.ipseudo, 0); }},
      {"nstokes 5",
       {{deck_solver, "30 5 0"}},
       {},
       0,
       " read51. # of polarization parameters > 4\n"
       " read51. Will set # to 4\n",
       [](const RunParams& r) { EXPECT_EQ(r.nstokes, 4); }},
      {"ndl 3 with the pressure scheme on",
       {{deck_layering, "0.02 50.0 T 3"}},
       {},
       4,
       " divide. ndl must be 1,2,4,5,8,10 or 20.\n"
       " divide. will stop now (ndl=           3 )\n",
       nullptr},
      {"ndl 3 with the pressure scheme off",
       {{deck_layering, "0.02 50.0 F 3"}},
       {},
       0,
       "",
       [](const RunParams& r) { EXPECT_EQ(r.ndl, 3); }},
      {"ndl 20 with the pressure scheme on",
       {{deck_layering, "0.02 50.0 T 20"}},
       {},
       0,
       "",
       [](const RunParams& r) { EXPECT_TRUE(r.pressure_scheme); }},
      {"aerosol flag 11",
       {{deck_aerosol_flag, "11.0"}},
       {},
       1,
       " rdsizedist. Input size dist flag  11 is greater than the maximum flag of  10.\n"
       " rdsizedist. Will stop now.\n",
       nullptr},
      {"a flag beyond any integer",
       {{deck_aerosol_flag, "1e30"}},
       {},
       1,
       " rdsizedist. Input size dist flag 1e+30 is greater than the maximum flag of  10.\n"
       " rdsizedist. Will stop now.\n",
       nullptr},
      {"cloud flag 11 after a good aerosol",
       {{deck_cloud_flag, "11"}},
       {},
       1,
       " rdsizedist. Input size dist flag  11 is greater than the maximum flag of  10.\n"
       " rdsizedist. Will stop now.\n",
       nullptr},
      {"flag 10 becomes a log-normal",
       {{deck_aerosol_flag, "10"}, {deck_aerosol_params, "0.1 1.0 3.0  veff reff k"}},
       {},
       0,
       " read51. veff,reff   0.10000000000000001        1.0000000000000000     \n"
       " read51. 6 7   0.30872346817876500       0.78798561094677033     \n",
       [](const RunParams& r) {
         // Worked check of the flag-10 conversion with veff 0.1, reff 1, k 3. sigma = sqrt(ln 1.1)
         // = 0.30872 and rg = exp(-2.5 sigma^2) = 0.78799, which are the two numbers printed as
         // slots 6 and 7. The radius range is rg times exp(plus or minus 3 sigma).
         const double sigma = std::sqrt(std::log(1.1));
         const double rg = std::exp(-2.5 * sigma * sigma);
         EXPECT_EQ(r.aerosol.flag(), 2.0);
         EXPECT_DOUBLE_EQ(r.aerosol(4), std::exp(std::log(rg) - 3.0 * sigma));
         EXPECT_DOUBLE_EQ(r.aerosol(5), std::exp(std::log(rg) + 3.0 * sigma));
         EXPECT_DOUBLE_EQ(r.aerosol(6), std::exp(sigma));
         EXPECT_DOUBLE_EQ(r.aerosol(7), rg);
         EXPECT_EQ(r.aerosol(2), 1.45);  // the index line is read as for a log-normal
       }},
      {"flag 9 becomes a power law",
       {{deck_aerosol_flag, "9"}, {deck_aerosol_params, "0.1 1.0  veff reff"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // dN/dlog r = r^-2 between r1 and r2 with effective radius (r2 - r1)/ln(r2/r1) = 1 and
         // effective variance (r1 + r2)/2 - 1 = 0.1.
         const double r1 = r.aerosol(4), r2 = r.aerosol(5);
         // Flag 9 is stored as flag 1. From veff 0.1 it follows that (r1 + r2)/2 - 1 = 0.1, so r1
         // + r2 = 2.2. The radii themselves come from solving the reff equation.
         EXPECT_EQ(r.aerosol.flag(), 1.0);
         EXPECT_NEAR(r1 + r2, 2.2, 1e-15);
         EXPECT_NEAR((r2 - r1) / std::log(r2 / r1), 1.0, 1e-14);
         EXPECT_EQ(r.aerosol(6), 2.0);
         EXPECT_EQ(r.aerosol(7), r1);
         EXPECT_EQ(r.aerosol(2), 1.45);
       }},
      {"flag 9 without a power law",
       {{deck_aerosol_flag, "9"}, {deck_aerosol_params, "50.0 1.0"}},
       {},
       1,
       " rdsizedist. No power law between 1.0E-5 um and reff-1.0E-5 um has the effective radius"
       " 1.0000E+00 um and the effective variance 5.0000E+01.\n"
       " rdsizedist. Will stop now.\n",
       nullptr},
      {"flag 0 zeroes the record and passes three lines",
       {{deck_aerosol_flag, "0"},
        {deck_aerosol_index, "junk"},
        {deck_aerosol_radii, "junk"},
        {deck_aerosol_params, "junk"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // Flag 0 zeroes slots 2 to 22, and the three junk lines are passed without parsing. The
         // surface pressure 1013 shows that the next line was still read as the pressure line.
         for (int i = 2; i <= 22; ++i) EXPECT_EQ(r.aerosol(i), 0.0) << i;
         EXPECT_EQ(r.surface_pressure_mb, 1013.0);
       }},
      {"flag 6 reads albedo and asymmetry",
       {{deck_aerosol_flag, "6"},
        {deck_aerosol_index, "skipped"},
        {deck_aerosol_radii, "x"},
        {deck_aerosol_params, "0.95 0.7"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // For flag 6 the index line is skipped, and the parameter line gives the albedo (slot 6)
         // and the asymmetry (slot 7). The index and radius slots stay 0.
         EXPECT_EQ(r.aerosol(2), 0.0);
         EXPECT_EQ(r.aerosol(5), 0.0);
         EXPECT_EQ(r.aerosol(6), 0.95);
         EXPECT_EQ(r.aerosol(7), 0.7);
       }},
      {"flag 7 passes three lines",
       {{deck_aerosol_flag, "7"},
        {deck_aerosol_index, "x"},
        {deck_aerosol_radii, "x"},
        {deck_aerosol_params, "x"}},
       {},
       0,
       "",
       [](const RunParams& r) { EXPECT_EQ(r.king_factor, 1.048); }},
      {"flag 8 reads nothing more",
       {{deck_cloud_flag, "8"},
        {deck_cloud_index, erase_line},
        {deck_cloud_radii, erase_line},
        {deck_cloud_params, erase_line}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // Flag 8 reads no further lines. With those three lines erased, the ozone line and the
         // flux-file switch are still read at their places.
         EXPECT_EQ(r.cloud.flag(), 8.0);
         EXPECT_EQ(r.ozone_coefficients[0], 0.0889);
         EXPECT_TRUE(r.flux_file);
       }},
      {"bimodal and trimodal positions",
       {{deck_aerosol_flag, "4"},
        {deck_aerosol_index, "1.4 0.01 1.5 0.02"},
        {deck_aerosol_radii, "0.01 1 0.1 10"},
        {deck_aerosol_params, "2 0.1 100 2.5 1.0 1"},
        {deck_cloud_flag, "5"},
        {deck_cloud_index, "1 2 3 4 5 6"},
        {deck_cloud_radii, "7 8 9 10 11 12"},
        {deck_cloud_params, "13 14 15 16 17 18 19 20 21"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // Spot checks of the bimodal aerosol: the third index value goes to slot 19 and the
         // fourth radius to slot 10.
         EXPECT_EQ(r.aerosol(19), 1.5);
         EXPECT_EQ(r.aerosol(10), 10.0);
         EXPECT_EQ(r.aerosol(13), 1.0);
         // The trimodal cloud lines carry the values 1 to 21 in reading order. pos[i] is the
         // record slot where the value i + 1 lands. The six index values go to 2, 3, 19 to 22; the
         // six radii to 4, 5, 9, 10, 14, 15; the nine parameters to 6 to 8, 11 to 13, 16 to 18.
         const int pos[] = {2,  3, 19, 20, 21, 22, 4,  5,  9,  10, 14,
                            15, 6, 7,  8,  11, 12, 13, 16, 17, 18};
         for (int i = 0; i < 21; ++i) EXPECT_EQ(r.cloud(pos[i]), i + 1.0) << pos[i];
       }},
      {"modified gamma",
       {{deck_aerosol_flag, "3"}, {deck_aerosol_params, "1 2 3 4"}},
       {},
       0,
       "",
       [](const RunParams& r) { EXPECT_EQ(r.aerosol(9), 4.0); }},
      {"Gaussian layer lines of profile source 3",
       {{deck_profile_source, "3 T"}},
       {"2.0 1.5  centre width", "0.05  ozone to remove"},
       0,
       "",
       [](const RunParams& r) {
         // Profile source 3 makes the reader take the two appended lines (layer centre and width,
         // then ozone to remove). The logical "T" on the source line sets gravity.
         EXPECT_TRUE(r.gravity);
         EXPECT_EQ(r.aerosol_layer_width_km, 1.5);
         EXPECT_EQ(r.ozone_to_remove, 0.05);
       }},
      {"values spanning lines and comments",
       {{deck_depths, "0.2, 0.0973,\n  0.0 0.343 0.0 0.55 ! rest of the values"}},
       {},
       0,
       "",
       [](const RunParams& r) {
         // The depth line may be split with commas, carry on onto the next line, and end in a "!"
         // comment. Every value still lands in its field, and the line after it is still read as
         // the aerosol flag.
         EXPECT_EQ(r.tauray, 0.0973);
         EXPECT_EQ(r.ozone_column, 0.343);
         EXPECT_EQ(r.wavelength_um, 0.55);
         EXPECT_EQ(r.aerosol.flag(), 2.0);
       }},
  };
  // All edits are applied by base-deck index before any erasing, so erasing one line cannot shift
  // the index of another edit. Extra lines go at the very end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = base_deck();
    for (const auto& [line, text] : c.edits) lines[line] = text;
    // Removes every line that is equal to the sentinel text.
    std::erase(lines, erase_line);
    for (const auto& l : c.extra_lines) lines.push_back(l);
    const Outcome o = read_deck(lines);
    EXPECT_EQ(o.error, c.error);
    EXPECT_EQ(o.messages, c.messages);
    // Cases that stop with an error have no check, because their parameters are left half-filled.
    if (c.check) c.check(o.run);
  }
}

// The keyword group overrides defaults. The first block fixes the defaults when no keyword reader
// is given.
TEST(Read51, KeywordGroup) {
  // Absent: every key keeps its default.
  {
    const Outcome o = read_deck(base_deck());
    EXPECT_TRUE(o.run.linterpms);
    EXPECT_TRUE(o.run.luseigeo);
    EXPECT_EQ(o.run.iangtyp, 5);
    EXPECT_FALSE(o.run.lchkdz);
    EXPECT_FALSE(o.run.laureole);
    EXPECT_EQ(o.run.thetapmin, 0.25);
    EXPECT_EQ(o.run.thetapmax, 7.0);
    EXPECT_EQ(o.run.dthetap, 0.25);
    EXPECT_TRUE(o.run.lthkcld);
    EXPECT_FALSE(o.run.evendx);
    EXPECT_FALSE(o.run.lwaveloop);
  }
  // Keys in any order and case; absent keys keep their values.
  {
    // The group may follow other text and may run over lines. Keys match in any case and order,
    // are separated by commas or spaces, take T or .true., and end at "/". The key names
    // thetapmaxp and iangletype set the fields thetapmax and iangtyp.
    const std::string group =
        "some text before the group\n"
        " &ADDSWITCHS Waveloop=T, iangletype=0,\n"
        "  evendx=.true. thetapmaxp=12.5 aureole=T /\n";
    const Outcome o = read_deck(base_deck(), &group);
    EXPECT_EQ(o.error, 0);
    EXPECT_TRUE(o.run.lwaveloop);
    EXPECT_EQ(o.run.iangtyp, 0);
    EXPECT_TRUE(o.run.evendx);
    EXPECT_EQ(o.run.thetapmax, 12.5);
    EXPECT_TRUE(o.run.laureole);
    // Keys that are not in the group keep the defaults shown in the first block.
    EXPECT_EQ(o.run.thetapmin, 0.25);
    EXPECT_TRUE(o.run.lthkcld);
  }
}

// Type errors are thrown as exceptions rather than returned as codes, and the message names the
// file, the 1-based line and the offending token.
TEST(Read51, UnreadableDecksNameFileLineAndToken) {
  struct Case {
    const char* name;
    int line;  // 0-based deck line to replace
    const char* text;
    const char* where;  // expected in the message
    const char* found;
  } cases[] = {
      {"word for a real", testing::deck_depths, "0.2 abc 0 0 0 0.55", "flat.in, line 1", "abc"},
      {"real for an integer", testing::deck_solver, "30.5 4 0", "flat.in, line 16", "30.5"},
      {"number for a logical", testing::deck_forward, "1", "flat.in, line 23", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = base_deck();
    lines[c.line] = c.text;
    try {
      read_deck(lines);
      ADD_FAILURE() << "no error";
    } catch (const fortio::InputError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.where), std::string::npos) << what;
      EXPECT_NE(what.find(c.found), std::string::npos) << what;
    }
  }
  // A deck that ends early.
  auto lines = base_deck();
  // Cutting the deck just before the forward line makes the reader run out of input. That raises
  // EndOfFile, a different type from InputError.
  lines.resize(testing::deck_forward);
  EXPECT_THROW(read_deck(lines), fortio::EndOfFile);
  // A keyword group with an unknown key, or without the group.
  const std::string bad_key = "&addswitchs waveloop=T, colour=3 /\n";
  EXPECT_THROW(read_deck(base_deck(), &bad_key), fortio::InputError);
  const std::string no_group = "nothing here\n";
  EXPECT_THROW(read_deck(base_deck(), &no_group), fortio::InputError);
}

}  // namespace
}  // namespace kestralund

namespace kestralund {
namespace {

// Values that read but cannot be used stop the deck at their line, with the value, on standard
// output (the routine's line) and in the error that the driver writes on standard error.
TEST(Read51, RefusesValuesOutOfRangeAtTheirLine) {
  using namespace testing;
  // A second, optional edit is needed where a value only becomes readable with another line
  // changed, such as the cloud parameters under flag 6. line2 -1 means no second edit.
  struct Case {
    int line;  // 0-based deck line to replace
    const char* text;
    const char* message;  // "flat.in, line N: expected ..., found ..."
    int line2 = -1;       // and a second one
    const char* text2 = "";
  } cases[] = {
      {deck_depths, "0.2 0.0973 0.0 0.343 0.0 -0.55",
       "flat.in, line 1: expected a wavelength above 0 (um), found -0.55"},
      {deck_depths, "0.2 nan 0.0 0.343 0.0 0.55",
       "flat.in, line 1: expected a Rayleigh optical depth of at least 0, found nan"},
      {deck_depths, "0.2 0.0973 -1 0.343 0.0 0.55",
       "flat.in, line 1: expected a cloud optical depth of at least 0, found -1"},
      {deck_aerosol_flag, "nan",
       "flat.in, line 2: expected a size-distribution flag from 0 to 10, found nan"},
      {deck_aerosol_flag, "-3",
       "flat.in, line 2: expected a size-distribution flag from 0 to 10, found -3"},
      {deck_aerosol_index, "1.45 -0.001",
       "flat.in, line 3: expected an imaginary part of the particle refractive index of at least "
       "0, found -0.001"},
      {deck_aerosol_radii, "10.0 0.01",
       "flat.in, line 4: expected a maximum radius above the minimum, 10 um, found 0.01"},
      {deck_aerosol_params, "inf 0.1", "flat.in, line 5: expected finite distribution parameters"},
      {5, "1013.0 0.9", "flat.in, line 6: expected a King factor of at least 1, found 0.9"},
      {deck_cloud_flag, "6",
       "flat.in, line 11: expected a particle single-scattering albedo from 0 to 1, found 1.5",
       deck_cloud_params, "1.5 0.8"},
      {deck_cloud_flag, "6",
       "flat.in, line 11: expected a particle asymmetry parameter between -1 and 1, found 1",
       deck_cloud_params, "0.9 1"},
      {11, "-0.1 0 0",
       "flat.in, line 12: expected an ozone absorption coefficient c0 of at least 0"},
      {deck_profile_source, "7 F",
       "flat.in, line 14: expected a profile source from 0 to 6, found 7"},
      {deck_layering, "0 50.0 F 1",
       "flat.in, line 15: expected an optical depth per layer above 0"},
      {deck_solver, "30 0 0",
       "flat.in, line 16: expected a number of Stokes parameters from 1 to 4, found 0"},
      {deck_surface, "1 nan",
       "flat.in, line 17: expected a finite surface reflectivity, found nan"},
      {deck_surface, "3 7.0 0.0 1.34 -0.1",
       "flat.in, line 17: expected an imaginary part of the surface refractive index of at least "
       "0, found -0.1"},
      {deck_nsun, "0", "flat.in, line 18: expected a number of solar zenith angles from 1 to 12"},
      {deck_sun_angles, "-5", "flat.in, line 19: expected solar zenith angles from 0 to below 90"},
      {deck_solar_flux, "0", "flat.in, line 20: expected a solar flux above 0, found 0"},
      {deck_top_view, "T 0.0 nan 10.0 0.0 180.0 30.0",
       "flat.in, line 21: expected finite view angles and steps, found nan"},
  };
  // read51 is called directly; a normal return fails the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = base_deck();
    lines[c.line] = c.text;
    if (c.line2 >= 0) lines[c.line2] = c.text2;
    std::istringstream text(join_lines(lines));
    fortio::TextReader deck(text, "flat.in");
    std::ostringstream out;
    RunParams run;
    try {
      read51(deck, nullptr, run, out);
      ADD_FAILURE() << "no error";
    } catch (const fortio::InputError& e) {
      const std::string expected = c.message;
      // rfind(expected, 0) == 0 holds only when the error text starts with the expected message.
      // On standard output the same text follows the routine's name and ". ", and "Will stop now."
      // must also appear there.
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
      EXPECT_NE(out.str().find(". " + expected), std::string::npos) << out.str();
      EXPECT_NE(out.str().find("Will stop now."), std::string::npos) << out.str();
    }
  }
}

}  // namespace
}  // namespace kestralund

namespace kestralund {
namespace {

// A line with too few values reads on into the next line, and the deck then fails lines later:
// the failure is reported at the short line. Values that span lines on purpose still read.
TEST(Read51, ShortLineIsNamedAsTheCause) {
  // The first two cases pin the message for a line short of values, which names the short line,
  // the line the read went on to, and the line where it failed. The third has no short line, so
  // only the ordinary type error is expected.
  struct Case {
    const char* name;
    int line;
    const char* text;
    const char* message;  // the start of the error
  } cases[] = {
      {"wavelength missing", testing::deck_depths, "0.2 0.0973 0.0 0.343 0.0",
       "flat.in, line 1: expected all the values of the line on it, found fewer: the read went "
       "on to line 2 and failed at line 5 (expected a maximum radius above the minimum"},
      {"azimuth step missing", testing::deck_top_view, "T 0.0 80.0 10.0 0.0 180.0",
       "flat.in, line 21: expected all the values of the line on it, found fewer: the read went "
       "on to line 22 and failed at line 22 (expected a real number, found \"T\")"},
      {"no short line", testing::deck_forward, "x",
       "flat.in, line 23: expected a logical (T or F), found \"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = testing::base_deck();
    lines[c.line] = c.text;
    std::istringstream text(testing::join_lines(lines));
    fortio::TextReader deck(text, "flat.in");
    std::ostringstream out;
    RunParams run;
    try {
      read51(deck, nullptr, run, out);
      ADD_FAILURE() << "no error";
    } catch (const fortio::InputError& e) {
      // Only the start of the message is compared; the text after it may vary.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// A c0 below 1e-15 is a cross-section per molecule: converted with a message, the others kept.
TEST(Read51, OzoneCrossSectionPerMolecule) {
  // For each c0 line: the three coefficients expected after reading, and whether the conversion
  // message should appear.
  struct Case {
    const char* text;
    std::array<double, 3> expected;
    bool message;
  } cases[] = {
      {"0.0889 1e-4 0", {0.0889, 1e-4, 0.0}, false},
      {"0 0 0", {0.0, 0.0, 0.0}, false},
      // 3.31e-21 cm2 times 2.6867811e19 molecules per atm-cm: 0.0889 per atm-cm.
      {"3.31e-21 1e-24 2e-26",
       {3.31e-21 * 2.6867811e19, 1e-24 * 2.6867811e19, 2e-26 * 2.6867811e19},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto lines = testing::base_deck();
    lines[11] = c.text;
    const Outcome o = read_deck(lines);
    // Exact equality holds because the expected values are the same products by 2.6867811e19 that
    // the conversion is expected to form.
    EXPECT_EQ(o.run.ozone_coefficients, c.expected);
    // The message appears only in the converted case. A c0 of 0 is kept as it is without a
    // message, even though 0 is below 1e-15.
    EXPECT_EQ(o.messages.find(" ozone. The ozone coefficient c0=") != std::string::npos, c.message)
        << o.messages;
  }
  // Checks the worked example: 3.31e-21 times 2.6867811e19 is about 0.08893, within 5e-5 of
  // 0.0889.
  EXPECT_NEAR(3.31e-21 * 2.6867811e19, 0.0889, 5e-5);
}

}  // namespace
}  // namespace kestralund
