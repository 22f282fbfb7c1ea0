// The flux summaries of one- and two-part solutions and the T table of the second part. The
// expected texts were printed by gfortran 12 on this machine: a small Fortran program wrote the
// same records with the same format descriptors and values (every T value a distinct product,
// the third Stokes component negative, SBAR positive and TBAR negative), so a value taken from
// the wrong level, line or component, two columns exchanged or a field width changed all show.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/fields.hpp"
#include "reports/solution_report.hpp"

namespace kestralund {
namespace {

const std::string rule = "\n\n" + std::string(78, '*') + "\n";

EnergyBalance balance(double albedo) {
  return EnergyBalance{
      .ein = 0.866, .dflux = 0.1, .upflux = -0.2, .solflux = 0.7, .upb = -0.14, .albedo = albedo};
}

TEST(TwoPartTables, TTableAndSummaryAsTheFortranCompilerWritesThem) {
  // Four lines of sight (two downward), three levels; the T row of a downward line is its field
  // at the surface (level 3), of an upward line at the top (level 1).
  auto esi0r = std::make_unique<SurfaceSourceField>();
  for (int l = 1; l <= 3; ++l)
    for (int j = 1; j <= 4; ++j)
      for (int k = 1; k <= 4; ++k)
        (*esi0r)(k, j, l) = (k == 3 ? -1e-3 : 1e-3) * static_cast<double>(k + 10 * j + 100 * l);
  LineTable theta;
  theta(1) = 30.0;
  theta(2) = 60.0;
  theta(3) = 120.0;
  theta(4) = 150.0;
  const TwoPartSummary summary{
      .ratios = {.sbar = 0.1234, .tbar = -0.5678, .fluxfactor = 3.4567, .composite = 0.0},
      .actdown = 0.0456,
      .sbarp = 0.0789};
  std::ostringstream report;
  two_part_tables(report, 0.2, summary, 4, 2, 3, theta, *esi0r, balance(0.0));
  EXPECT_EQ(report.str(),
            "\n"
            " CALCULATIONS FOR ISOTROPIC UPWARD FLUX OF   2.0000E-01\n"
            " THE RATIO OF DOWNWARD + DIRECT SOLAR FLUX TO UPWARD ISOTROPIC IS  3.4567E+00\n"
            " Theta      T(1)        T(2)        T(3)        T(4)       Sbar        Tbar\n"
            "  30.00  1.0750E+00  1.0785E+00 -1.0819E+00  1.0854E+00  1.2340E-01 -5.6780E-01\n"
            "  60.00  1.1096E+00  1.1131E+00 -1.1165E+00  1.1200E+00  1.2340E-01 -5.6780E-01\n"
            " 120.00  4.5283E-01  4.5628E-01 -4.5974E-01  4.6320E-01  1.2340E-01 -5.6780E-01\n"
            " 150.00  4.8739E-01  4.9085E-01 -4.9431E-01  4.9776E-01  1.2340E-01 -5.6780E-01\n" +
                rule +
                " SUMMARY OF FINAL FLUX RESULTS:\n"
                "                 (CALCULATED SURFACE ALBEDEO = 0.00)\n"
                "  SOLAR     SOLAR   DIFF DOWN   DIFF UP     TBAR      SBAR    DIFF DOWN   SBARP\n"
                "FLUX @TOA FLUX @SFC FLUX @SFC  FLUX @TOA    @ TOA     @ SFC   ACT @SFC    @SFC\n"
                "8.660E-01 7.000E-01 1.000E-01 -2.000E-01 -5.678E-01 1.234E-01 4.560E-02 "
                "7.890E-02\n");
}

TEST(OnePartSummary, AlbedoWarningOnlyForALambertSurfaceThatDiffers) {
  const std::string differs = " Computed Surface Albedo Differs From Input Surface Reflectance\n";
  auto table = [](const char* albedo) {
    return std::string("                 (CALCULATED SURFACE ALBEDEO = ") + albedo +
           ")\n"
           "   SOLAR FLUX   SOLAR FLUX   DIFFUSE DOWN  DIFFUSE UP\n"
           "     @ TOA        @ SFC        @ SFC        @ TOA\n"
           "   8.6600E-01   7.0000E-01   1.0000E-01  -2.0000E-01\n";
  };
  struct Case {
    const char* name;
    int isurf;
    double refl, albedo;
    bool warned;
    const char* printed;
  };
  const Case cases[] = {
      {"Lambert, computed 0.2 for 0.3", 1, 0.3, 0.2, true, "0.20"},
      {"Lambert, below the deck's by 0.0015", 1, 0.3, 0.2985, true, "0.30"},
      {"Lambert, above the deck's by 0.0015", 1, 0.3, 0.3015, true, "0.30"},
      {"Lambert, within 0.001", 1, 0.3, 0.3008, false, "0.30"},
      // The albedo the field shows is only compared with the deck's for a Lambert surface.
      {"ice, computed 0.2 for 0.3", 2, 0.3, 0.2, false, "0.20"},
      {"ocean", 3, 1.0, 0.02, false, "0.02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream report;
    one_part_summary(report, c.isurf, c.refl, balance(c.albedo));
    EXPECT_EQ(report.str(), rule + " SUMMARY OF FINAL FLUX RESULTS:\n" +
                                (c.warned ? differs : std::string()) + table(c.printed) + rule);
  }
}

}  // namespace
}  // namespace kestralund
