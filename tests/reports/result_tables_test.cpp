// The fixed blocks of the solution report. The expected texts were printed by gfortran 12 for
// the same layouts and values (a small Fortran program writing the same records), so they
// check the layouts, the derived columns and the order of the blocks together.
#include "reports/result_tables.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kestralund {
namespace {

TEST(Prtinfo, BannerAndNotationalBlock) {
  std::ostringstream report;
  prtinfo(report);
  const std::string stars(56, '*');
  EXPECT_EQ(report.str(),
            "\n"
            "           " +
                stars +
                "\n"
                "           ---------- RESULTS FROM KESTRALUND ----------\n"
                "           ----------        POLARIZED GAUSS-SEIDEL      ----------\n"
                "           ----------   RADIATIVE TRANSFER CALCULATIONS  ----------\n"
                "           ----------        IN A FLAT ATMOSPHERE        ----------\n"
                "           " +
                stars +
                "\n"
                "\n\n"
                "  FORWARD DIFFERENCING IS USED INSTEAD OF CENTERAL DIFFERENCING\n"
                "\n\n"
                "  NOTATIONAL INFORMATION:\n"
                "       ALL INTENSITIES GIVEN ARE FOR THE ZENITH.\n"
                "\n"
                "       THE ZENITH IS DEFINED BY THE SOLAR ANGLE AND IS A RADIAL LINE\n"
                "       IN THE ATMOSPHERE.\n"
                "       LINE OF SIGHT (LOS) AND SOLAR ZENITH ANGLE ARE MEASURED RELATIVE\n"
                "       TO THE ZENITH WITH ANGLES > 90 DEGREES INDICATING UPWARD RADIATION\n"
                "\n"
                "       PHI IS MEASURED RELATIVE TO THE SOLAR AZIMUTH.  POSITIVE PHI IS\n"
                "       MEASURED COUNTER-CLOCKWISE OF THE SOLAR PLANE WHEN AT THE SURFACE\n"
                "       LOOKING UP TOWARD THE SKY OR CLOCKWISE WHEN LOOKING DOWN TOWARD THE\n"
                "       SURFACE.  ZERO DEGREES AZIMUTH INDICATES RADIATION IN THE SAME\n"
                "       DIRECTION AS THE SOLAR BEAM.\n"
                "\n"
                "       DOWNWARD FLUXES ARE POSITIVE\n"
                "       UPWARD FLUXES ARE NEGATIVE\n"
                "       NEGATIVE SOLAR FLUX INDICATES SUB-HORIZON SUN\n"
                "\n\n"
                "      ---------- PARAMETERIZED VALUES USED IN CALCULATIONS ----------\n");
}

// Two directions (40 degrees down, 160 up) and two levels. Every value is distinct, I3 is
// negative, and direction 1 at azimuth 90 at the surface is all zero (polarisation 0.0, not a
// division by zero). The single-scattering part is half the field.
struct SmallField {
  // Indexed (component, azimuth, direction, level) from 1. esi0 fills the I1 to I4 and I1+I2
  // columns, and esing0 fills I1_ss and I2_ss.
  std::unique_ptr<StokesField> esi0 = std::make_unique<StokesField>();
  std::unique_ptr<StokesField> esing0 = std::make_unique<StokesField>();
  // Direction 1 is downward and direction 2 upward. prt tells them apart only through the ndown
  // argument.
  std::vector<double> theta{40.0, 160.0};

  SmallField() {
    // Fills all 4 components, 7 azimuths, 2 directions and 2 levels. Azimuth index i is printed as
    // 30(i-1) degrees, from 0.0 to 180.0.
    for (int n = 1; n <= 2; ++n)
      for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 7; ++i)
          for (int s = 1; s <= 4; ++s) {
            // For s=1, i=1, j=1, n=2 this gives (0.011+0.0013+0.00017)*2 = 0.02494, which is the
            // first surface row's I1 of 2.4940E-02. So level 2 is the surface and level 1 the top:
            // j=2, n=1 gives 0.01264, the first I1 of the top block.
            double v = (0.011 * s + 0.0013 * i + 0.00017 * j) * n;
            // This makes every I3 negative, so a lost sign shows. For s=3, i=1, j=1, n=2 it gives
            // -0.1*(0.033+0.0013+0.00017)*2 = -6.8940E-03.
            if (s == 3) v = -v * 0.1;
            // I4 is scaled down so that it prints with a negative exponent. For s=4, i=1, j=1, n=2
            // it gives 0.09094e-3 = 9.0940E-05.
            if (s == 4) v = v * 1.0e-3;
            (*esi0)(s, i, j, n) = v;
            (*esing0)(s, i, j, n) = 0.5 * v;
          }
    // Zeroes only the full field, so the 90-degree surface row prints zeros while its I1_ss and
    // I2_ss still come from esing0. The last column then prints 0.0.
    for (int s = 1; s <= 4; ++s) (*esi0)(s, 4, 1, 2) = 0.0;
  }

  // The heights 50.0 and 0.25 reappear in the top and surface headings as 50.000 km and 0.250 km.
  // Each test chooses ndown and isurf.
  std::string prt(int ndown, int isurf) const {
    std::ostringstream report;
    // Each call writes to a fresh stream, so a test always compares the complete text of one
    // report.
    kestralund::prt(report, *esi0, *esing0, theta, ndown, 2, 50.0, 0.25, isurf);
    return report.str();
  }
};

const std::string surface_head =
    "  INTENSITY CALCULATION RESULTS FOR THE ZENITH\n"
    "\n\n\n\n"
    "                     ---------- SURFACE RESULTS ----------\n"
    "                  ---------- (height =   0.250 km) ----------\n"
    "\n"
    "  #####    VALUES GIVEN FOR ANGLES LESS THAN 90 DEGREES ONLY    #####\n"
    "  ##### INTENSITIES FOR ANGLES GREATER THAN 90 DEGREES ARE ZERO #####\n"
    "\n"
    " LOS  AZIMUTH     I1         I2         I3         I4        I1+I2     I1_ss       I2_ss\n"
    " ANGLE  ANGLE \n";

// The last column of these rows agrees with 100*sqrt((I1-I2)^2+I3^2)/(I1+I2). For the first row
// that is 100*sqrt(0.022^2+0.006894^2)/0.07188 = 32.1.
const std::string down_at_surface =
    " 40.00   0.0 2.4940E-02 4.6940E-02 -6.8940E-03  9.0940E-05 7.1880E-02 1.2470E-02 2.3470E-02  "
    "32.1\n"
    " 40.00  30.0 2.7540E-02 4.9540E-02 -7.1540E-03  9.3540E-05 7.7080E-02 1.3770E-02 2.4770E-02  "
    "30.0\n"
    " 40.00  60.0 3.0140E-02 5.2140E-02 -7.4140E-03  9.6140E-05 8.2280E-02 1.5070E-02 2.6070E-02  "
    "28.2\n"
    " 40.00  90.0 0.0000E+00 0.0000E+00  0.0000E+00  0.0000E+00 0.0000E+00 1.6370E-02 2.7370E-02   "
    "0.0\n"
    " 40.00 120.0 3.5340E-02 5.7340E-02 -7.9340E-03  1.0134E-04 9.2680E-02 1.7670E-02 2.8670E-02  "
    "25.2\n"
    " 40.00 150.0 3.7940E-02 5.9940E-02 -8.1940E-03  1.0394E-04 9.7880E-02 1.8970E-02 2.9970E-02  "
    "24.0\n"
    " 40.00 180.0 4.0540E-02 6.2540E-02 -8.4540E-03  1.0654E-04 1.0308E-01 2.0270E-02 3.1270E-02  "
    "22.9\n"
    "\n";

// These rows are direction 2 at level 2. They are printed at the surface only when the surface
// reflects, after the reflected-field title.
const std::string up_at_surface =
    "160.00   0.0 2.5280E-02 4.7280E-02 -6.9280E-03  9.1280E-05 7.2560E-02 1.2640E-02 2.3640E-02  "
    "31.8\n"
    "160.00  30.0 2.7880E-02 4.9880E-02 -7.1880E-03  9.3880E-05 7.7760E-02 1.3940E-02 2.4940E-02  "
    "29.8\n"
    "160.00  60.0 3.0480E-02 5.2480E-02 -7.4480E-03  9.6480E-05 8.2960E-02 1.5240E-02 2.6240E-02  "
    "28.0\n"
    "160.00  90.0 3.3080E-02 5.5080E-02 -7.7080E-03  9.9080E-05 8.8160E-02 1.6540E-02 2.7540E-02  "
    "26.4\n"
    "160.00 120.0 3.5680E-02 5.7680E-02 -7.9680E-03  1.0168E-04 9.3360E-02 1.7840E-02 2.8840E-02  "
    "25.1\n"
    "160.00 150.0 3.8280E-02 6.0280E-02 -8.2280E-03  1.0428E-04 9.8560E-02 1.9140E-02 3.0140E-02  "
    "23.8\n"
    "160.00 180.0 4.0880E-02 6.2880E-02 -8.4880E-03  1.0688E-04 1.0376E-01 2.0440E-02 3.1440E-02  "
    "22.7\n"
    "\n";

// The reflected-field title: one item, so the layout stops before its first number and the
// second record is empty.
const std::string reflected_title =
    "       ##########           REFLECTED INTENSITY AT SURFACE ##########\n"
    "\n";

// The top block lists only the upward direction, taken at level 1. Its I1_ss value is half of I1,
// for example 6.3200E-03 against 1.2640E-02.
const std::string top =
    "\n\n"
    "                  ---------- TOP OF THE ATMOSPHERE ----------\n"
    "                  ---------- (height =  50.000 km) ----------\n"
    "\n"
    "  ##### VALUES GIVEN FOR ANGLES GREATER THAN 90 DEGREES ONLY  #####\n"
    "  ##### INTENSITIES FOR ANGLES LESS THAN 90 DEGREES ARE ZERO #####\n"
    "\n\n"
    " LOS  AZIMUTH     I1         I2         I3         I4        I1+I2     I1_ss       I2_ss\n"
    " ANGLE  ANGLE \n"
    "160.00   0.0 1.2640E-02 2.3640E-02 -3.4640E-03  4.5640E-05 3.6280E-02 6.3200E-03 1.1820E-02  "
    "31.8\n"
    "160.00  30.0 1.3940E-02 2.4940E-02 -3.5940E-03  4.6940E-05 3.8880E-02 6.9700E-03 1.2470E-02  "
    "29.8\n"
    "160.00  60.0 1.5240E-02 2.6240E-02 -3.7240E-03  4.8240E-05 4.1480E-02 7.6200E-03 1.3120E-02  "
    "28.0\n"
    "160.00  90.0 1.6540E-02 2.7540E-02 -3.8540E-03  4.9540E-05 4.4080E-02 8.2700E-03 1.3770E-02  "
    "26.4\n"
    "160.00 120.0 1.7840E-02 2.8840E-02 -3.9840E-03  5.0840E-05 4.6680E-02 8.9200E-03 1.4420E-02  "
    "25.1\n"
    "160.00 150.0 1.9140E-02 3.0140E-02 -4.1140E-03  5.2140E-05 4.9280E-02 9.5700E-03 1.5070E-02  "
    "23.8\n"
    "160.00 180.0 2.0440E-02 3.1440E-02 -4.2440E-03  5.3440E-05 5.1880E-02 1.0220E-02 1.5720E-02  "
    "22.7\n"
    "\n";

TEST(Prt, ReflectingSurfaceTablesTheUpwardDirectionsAtTheSurface) {
  // The surface section runs in this order: the downward rows, a blank line, the reflected title,
  // a blank line, the upward surface rows. The top-of-atmosphere block follows it.
  EXPECT_EQ(SmallField().prt(1, 1),
            surface_head + down_at_surface + "\n" + reflected_title + "\n" + up_at_surface + top);
}

TEST(Prt, TwoPartLambertShowsTheIsotropicIntensityInstead) {
  // The two numbers are I1 and I2 of the upward direction at the surface at azimuth 0. They are
  // the first row of up_at_surface, written in a different number format.
  EXPECT_EQ(SmallField().prt(1, 0),
            surface_head + down_at_surface + "\n" +
                "       ########## ISOTROPIC REFLECTED INTENSITY AT SURFACE ##########\n"
                "                            0.25280E-01, 0.47280E-01\n"
                "       ##############################################################\n" +
                top);
}

TEST(Prt, NoDownwardDirectionsLeavesTheSurfaceSectionWithItsHeadingsOnly) {
  const std::string text = SmallField().prt(0, 1);
  // With no downward directions the heading is followed directly by the blank record and the
  // reflected title.
  const std::string expected_start = surface_head + "\n" + reflected_title + "\n";
  // Checked first, so that a short report fails with a size message instead of a comparison
  // against truncated text.
  ASSERT_GE(text.size(), expected_start.size());
  // Only the start is compared. The top block that follows is covered by the other tests.
  EXPECT_EQ(text.substr(0, expected_start.size()), expected_start);
}

}  // namespace
}  // namespace kestralund
