// The wavelength table coes and the wavenumber lines of def.dat.
#include "control/waveloop.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "control/checks.hpp"

namespace kestralund {
namespace {

RunParams params_with_flags(double aerosol_flag, double cloud_flag) {
  RunParams run;
  run.aerosol(1) = aerosol_flag;
  run.cloud(1) = cloud_flag;
  return run;
}

TEST(Coes, RecordLayoutFollowsTheFlagClasses) {
  struct Case {
    const char* name;
    double aerosol_flag, cloud_flag;
    int values;                // on one line
    std::vector<int> aerosol;  // positions filled, in order
    std::vector<int> cloud;
  } cases[] = {
      {"log-normal and Henyey-Greenstein", 2, 6, 15, {2, 3}, {6, 7}},
      {"both bi-modal", 4, 4, 21, {2, 3, 19, 20, 21, 22}, {2, 3, 19, 20}},
      {"tri-modal and single mode", 5, 1, 19, {2, 3, 19, 20, 21, 22}, {2, 3}},
      {"bi-modal and none", 4, 0, 17, {2, 3, 19, 20}, {2, 3}},
      {"non-spherical and gamma", 7, 3, 15, {2, 3}, {2, 3}},
      // A type without a table layout (refused later when present) has no values.
      {"no layout and log-normal", 8, 2, 13, {}, {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams run = params_with_flags(c.aerosol_flag, c.cloud_flag);
    // Value i is i/64 (exact in binary, and within every range: albedos, asymmetry parameters
    // and the reflectivity below 1), the King factor 1 + 3/64.
    auto value = [](int i) { return (i == 3 ? 64.0 + i : i) / 64.0; };
    std::string line;
    for (int i = 1; i <= c.values; ++i) line += value_text(value(i)) + " ";
    std::istringstream text(line + " comment\n9 9 9\n");
    fortio::TextReader coes(text, "coes");
    std::ostringstream out;
    r1linecoes(coes, run, out);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(run.wavelength_um, value(1));
    EXPECT_EQ(run.tauray, value(2));
    EXPECT_EQ(run.king_factor, value(3));
    EXPECT_EQ(run.ozone_coefficients[2], value(6));
    EXPECT_EQ(run.water_coefficient, value(7));
    EXPECT_EQ(run.solar_flux, value(8));
    EXPECT_EQ(run.tauf, value(9));
    EXPECT_EQ(run.tauc, value(10));
    int next = 11;
    for (int p : c.aerosol) EXPECT_EQ(run.aerosol(p), value(next++)) << "aerosol " << p;
    for (int p : c.cloud) EXPECT_EQ(run.cloud(p), value(next++)) << "cloud " << p;
    EXPECT_EQ(run.refl, value(next));
    EXPECT_EQ(coes.line(), 1);  // the rest of the line is ignored, nothing more is read
  }
}

TEST(Coes, RecordsSpanLinesAndTheTableEnds) {
  RunParams run = params_with_flags(2, 0);
  std::istringstream text(
      "0.55 0.0973 1.048 3.3e-21 0 0 0\n"
      "1.0 0.2 0.0 1.45 0.001 1.33 0 0.1\n"
      "\n"
      "   \n");
  fortio::TextReader coes(text, "coes");
  std::ostringstream out;
  r1linecoes(coes, run, out);
  EXPECT_EQ(run.wavelength_um, 0.55);
  EXPECT_EQ(run.aerosol(3), 0.001);
  EXPECT_EQ(run.refl, 0.1);
  // Only blank records remain: the end of the table.
  r1linecoes(coes, run, out);
  EXPECT_EQ(run.wavelength_um, -1.0);
}

TEST(Coes, TruncatedRecordIsAnError) {
  RunParams run = params_with_flags(2, 0);
  std::istringstream text("0.55 0.0973 1.048\n");
  fortio::TextReader coes(text, "coes");
  try {
    std::ostringstream out;
    r1linecoes(coes, run, out);
    ADD_FAILURE() << "no error";
  } catch (const fortio::InputError& e) {
    EXPECT_EQ(e.file(), "coes");
  }
}

TEST(DefDat, WavenumberLines) {
  RunParams run;
  run.solar_flux = 1.0;
  std::istringstream text(
      "       18181.818      1.8500000E+00\n"
      "       20000.000      2.0000000E+00\n");
  fortio::TextReader defdat(text, "def.dat");
  std::ostringstream out;
  EXPECT_NEAR(read_defdat_wavenumber(defdat, run, out), 0.55, 1e-8);
  EXPECT_EQ(run.solar_flux, 1.85);
  EXPECT_EQ(read_defdat_wavenumber(defdat, run, out), 0.5);
  EXPECT_EQ(run.solar_flux, 2.0);
  // The end of the file reads as the wavenumber -999: a negative wavelength ends the loop.
  EXPECT_EQ(read_defdat_wavenumber(defdat, run, out), 10000.0 / -999.0);
  EXPECT_EQ(run.solar_flux, 2.0);
}

}  // namespace
}  // namespace kestralund

namespace kestralund {
namespace {

// The whole table is read and checked before the first wavelength: its end, the records it
// refuses (at their line, with the value) and wavelengths whose output names would coincide.
TEST(Coes, WholeTableCheckedBeforeTheFirstWavelength) {
  // Log-normal aerosol, no cloud: 10 + 2 + 2 + 1 values per record.
  const std::string head = "h1\nh2\nh3\n";
  const std::string r055 = "0.55 0.0973 1.048 0.0889 0 0 0 1.8 0.2 0.0 1.45 0.001 0 0 0.1\n";
  const std::string r102 = "1.02 0.0078 1.045 0 0 0 0 0.7 0.1 0.0 1.44 0.002 0 0 0.2\n";
  struct Case {
    const char* name;
    std::string table;
    std::vector<double> wavelengths;  // read, when accepted
    const char* error;                // the start of the refusal, when refused
  } cases[] = {
      {"two records", head + r055 + "\n" + r102 + "  \n", {0.55, 1.02}, ""},
      {"a negative wavelength as the last record", head + r055 + "-1\n\n", {0.55}, ""},
      {"a negative wavelength with records after it",
       head + r055 + "-1 end\n" + r102,
       {},
       "coes, line 5: expected a wavelength above 0 (um), or a negative one as the last record "
       "of the table; line 6 follows it, found -1"},
      {"no record", head + "\n", {}, "coes, line 5: expected a line of values per wavelength"},
      {"a King factor below 1",
       head + r055 + "1.02 0.0078 0.9 0 0 0 0 0.7 0.1 0.0 1.44 0 0 0 0\n",
       {},
       "coes, line 5: expected a King factor of at least 1, found 0.9"},
      {"a reflectivity above 1",
       head + "0.55 0.0973 1.048 0.0889 0 0 0 1.8 0.2 0.0 1.45 0.001 0 0\n 1.5\n",
       {},
       "coes, line 5: expected a surface reflectivity from 0 to 1, found 1.5"},
      {"two wavelengths of one name",
       head + r055 + "0.55004 0.0973 1.048 0.0889 0 0 0 1.8 0.2 0.0 1.45 0.001 0 0 0.1\n",
       {},
       "coes, line 5: expected a wavelength whose output names differ from those of the "
       "wavelength 0.55 of line 4, found 0.55004 (both named w0.5500)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams deck = params_with_flags(2, 0);
    deck.king_factor = 1.048;
    std::istringstream text(c.table);
    fortio::TextReader coes(text, "coes");
    for (int i = 0; i < 3; ++i) coes.skip_record();
    std::ostringstream out;
    try {
      const std::vector<CoesRecord> table = read_coes(coes, deck, out);
      EXPECT_EQ(*c.error, '\0') << "accepted";
      std::vector<double> read;
      for (const CoesRecord& r : table) read.push_back(r.params.wavelength_um);
      EXPECT_EQ(read, c.wavelengths);
    } catch (const fortio::InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
      EXPECT_NE(*c.error, '\0');
      EXPECT_NE(out.str().find(c.error), std::string::npos) << out.str();
    }
  }
}

}  // namespace
}  // namespace kestralund
