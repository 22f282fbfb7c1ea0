// Output and phase-file names, and the driver's two consistency checks.
#include "control/names.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "control/checks.hpp"

namespace kestralund {
namespace {

TEST(Names, BaseNames) {
  struct Case {
    bool loop;
    double wavelength, sun;
    const char* base;
  } cases[] = {
      {false, 0.55, 45.0, "vireriz.s45.0"},
      {false, 0.55, 5.0, "vireriz.s05.0"},
      {false, 0.55, 0.5, "vireriz.s00.5"},
      {false, 0.55, 0.0, "vireriz.s00.0"},
      {false, 0.55, 9.96, "vireriz.s10.0"},  // rounds up through the two-digit layout
      {false, 0.55, 9.94, "vireriz.s09.9"},
      // The thresholds are the single-precision 0.95 and 9.95.
      {false, 0.55, 0.9499999, "vireriz.s00.9"},
      {false, 0.55, double(0.95f), "vireriz.s00.9"},
      {true, 0.5, 45.0, "w0.5000.s45.0"},
      {true, 1.0, 30.0, "w1.0000.s30.0"},
      // Beyond the ranges of the original layouts, which gave ".1E+02" for every wavelength
      // from 10 to 15 um and asterisks for suns from 99.95 degrees on: distinct names.
      {true, 12.0, 30.0, "w12.000.s30.0"},
      {true, 14.0, 30.0, "w14.000.s30.0"},
      {true, 123.456, 30.0, "w123.46.s30.0"},
      {true, 0.99996, 30.0, "w1.0000.s30.0"},
      {true, 9.99996, 30.0, "w10.000.s30.0"},
      {false, 0.55, 99.96, "vireriz.s100.0"},
      {false, 0.55, 120.0, "vireriz.s120.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    const std::string base = mbasename(c.loop, c.wavelength, c.sun);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(base.size(), c.sun < 99.95 ? 13u : 14u);
  }
}

TEST(Names, PhaseFileNames) {
  EXPECT_EQ(phase_file_name("aerosol", 0.55), "aerosol.w0.5500.phs");
  EXPECT_EQ(phase_file_name("aerosol", 0.5), "aerosol.w0.5000.phs");
  EXPECT_EQ(phase_file_name("aerosol", 1.0), "aerosol.w1.0000.phs");
  EXPECT_EQ(phase_file_name("aerosol", 12.0), "aerosol.w12.000.phs");
  EXPECT_EQ(phase_file_name("aerosol", 14.0), "aerosol.w14.000.phs");
  EXPECT_EQ(phase_file_name("cloud", 1.02), "cloud.w1.0200.phs");
  EXPECT_EQ(phase_file_name("cloud", 0.55), "cloud.w0.5500.phs");
}

TEST(Checks, SunSnapsToTheMirrorDirection) {
  AngleSet angles;
  std::ostringstream quiet;
  settheta(5, angles, quiet);
  // Within 0.1 degree of 180 minus a solver angle (175): unchanged, silent.
  double s = 5.05;
  std::ostringstream out;
  chksunmirror(s, angles, out);
  EXPECT_EQ(s, 5.05);
  EXPECT_EQ(out.str(), "");
  // 30 degrees: the mirror direction 150 lies halfway between the solver angles 145 and 155;
  // the walk from the last angle stops at the first of the two it meets, 155, giving 25.
  s = 30.0;
  chksunmirror(s, angles, out);
  EXPECT_EQ(s, 25.0);
  EXPECT_EQ(out.str(),
            " chksunmirror. Must reset sun to closest grid angle for mirror surface.\n"
            " chksunmirror. Reset from  30.00 to  25.00\n");
  // 88 degrees: the nearest solver angle to the mirror direction 92 is 91.25.
  s = 88.0;
  std::ostringstream out2;
  chksunmirror(s, angles, out2);
  EXPECT_EQ(s, 180.0 - 91.25);
}

TEST(Checks, OpticalDepthWithoutDistribution) {
  SizeDist none;
  none(1) = 0.05;  // integer part of 0.15 is 0
  double tau = 0.3;
  std::ostringstream out;
  chkodndist(none, tau, out);
  EXPECT_EQ(tau, 0.0);
  EXPECT_EQ(out.str(),
            " chkodndist. The size distribution is set to zero (no size distribution)\n"
            "             but the optical depth is > 0.  Will set the optical depth to 0.\n");
  SizeDist lognormal;
  lognormal(1) = 2.0;
  tau = 0.3;
  std::ostringstream quiet;
  chkodndist(lognormal, tau, quiet);
  EXPECT_EQ(tau, 0.3);
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace kestralund
