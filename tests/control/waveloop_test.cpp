// The wavelength table coes and the wavenumber lines of def.dat.
#include "control/waveloop.hpp"

#include "control/checks.hpp"

#include <gtest/gtest.h>

#include <sstream>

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
