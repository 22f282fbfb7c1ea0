// The phase-file reader against files written in the phase-matrix writer's layout.
#include "particles/rdphas.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/runparams.hpp"
#include "fortio/output.hpp"
#include "solver/synthetic_phase.hpp"

namespace kestralund {
namespace {

// The number printed after `label` on a line of `text`.
double value_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return -999.0;
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

TEST(Rdphas, ReadsTheWritersLayoutBitForBit) {
  const testing::SyntheticParticle particle;
  // Each flag has its own header; the first report line names the distribution.
  const struct {
    int flag;
    const char* title;
    const char* value_line;
  } cases[] = {
      {dist_power_law, "               JUNGE TYPE SIZE DISTRIBUTION -- DN/DLOG(R)=R**(-NU)",
       "                                          WHERE NU =  3.50000"},
      {dist_log_normal, "               LOG-NORMAL TYPE SIZE DISTRIBUTION",
       "                                       WHERE SIGMA =  2.03000"},
      {dist_modified_gamma, "               MODIFIED GAMMA SIZE DISTRIBUTION ",
       "                                             alpha =  6.00000"},
      {dist_bimodal, "               BI-MODAL LOG-NORMAL TYPE SIZE DISTRIBUTION",
       "                                 MEAN RADIUS2 (um) =  0.20000"},
      {dist_trimodal, "              TRI-MODAL LOG-NORMAL TYPE SIZE DISTRIBUTION",
       "                                    WHERE SIGMA3 =  2.25000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    std::istringstream file(particle.file_text(c.flag));
    fortio::TextReader in(file, "aerosol.phs");
    PhaseTable table(param::mphase_angle, 7);
    table.fill(7.0);  // columns 6 and 7 must keep what they held
    PhaseOptics optics;
    int flag = dist_log_normal;  // what the deck said; the file decides
    std::ostringstream report, out;
    rdphas(in, table, optics, flag, report, out);

    EXPECT_EQ(flag, c.flag);
    for (int l = 1; l <= param::mphase_angle; ++l) {
      for (int col = 1; col <= 5; ++col) {
        ASSERT_EQ(
            std::bit_cast<std::uint64_t>(table(l, col)),
            std::bit_cast<std::uint64_t>(
                particle.rows[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(col - 1)]))
            << "row " << l << " column " << col;
      }
      ASSERT_EQ(table(l, 6), 7.0);
      ASSERT_EQ(table(l, 7), 7.0);
    }
    // Cross-sections and g come from the free-format lines, written at full precision.
    EXPECT_EQ(optics.csca, particle.csca);
    EXPECT_EQ(optics.omega, particle.csca / particle.cext);
    EXPECT_EQ(optics.g, particle.g);
    // The wavelength of the normalisation comes from the header's E11.4 field.
    EXPECT_DOUBLE_EQ(optics.norm,
                     0.55 * 0.55 / (4 * consts::pi * consts::pi * particle.csca * 1e8));

    // The check integral equals the writer's check sum (both 1 for this particle); the two
    // differ only in the rounding of the row angles.
    const double printed = value_after(out.str(), "rdphas. Integral of phase function over 4pi =");
    EXPECT_NEAR(printed, particle.check_sum(), 1e-12);
    EXPECT_NEAR(printed, 1.0, 1e-12);

    const std::string r = report.str();
    EXPECT_EQ(r.substr(0, r.find('\n')), c.title);
    EXPECT_NE(r.find(std::string(c.value_line) + "\n"), std::string::npos) << r;
    EXPECT_NE(r.find("                          MINIMUM RADIUS (microns) =  0.00500\n"),
              std::string::npos);
    EXPECT_NE(r.find("                           MEDIUM REFRACTIVE INDEX =  1.00000\n"),
              std::string::npos);
    EXPECT_NE(r.find(fortio::format("(12x,a40,1PE12.4)",
                                    "SCATTERING COEFFICIENT (cm*cm) =", particle.csca)),
              std::string::npos);
  }
}

TEST(Rdphas, HenyeyGreensteinOpensNoFile) {
  PhaseTable table(param::mphase_angle, 7);
  table.fill(3.0);
  PhaseOptics optics;
  optics.g = 0.7;
  optics.omega = 0.95;
  int flag = dist_henyey_greenstein;
  std::ostringstream report, out;
  rdphas(std::filesystem::path("no/such/dir/aerosol.phs"), table, optics, flag, report, out);
  EXPECT_EQ(flag, dist_henyey_greenstein);
  EXPECT_EQ(optics.csca, 1.0);
  EXPECT_EQ(optics.norm, 1.0);
  EXPECT_EQ(optics.omega, 0.95);
  EXPECT_EQ(optics.g, 0.7);
  for (double v : table.flat()) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(report.str(),
            "               HENYEY-GREENSTEIN PHASE FUNCTION WITH FORWARD\n"
            "                              ASYMMETRY PARAMETER =   0.70000\n");
  EXPECT_EQ(out.str(), "");
}

// A file in the external tool's layout: flag line, one passed line, a description, the
// wavelength line, a passed line, five description lines, the cross-section line, two passed
// lines and 1801 rows of seven values (the angle, a Henyey-Greenstein a1, then 1 to 5).
std::string nonspherical_file(const std::string& flag_line = "IFLAG =   7; NON-SPHERICAL") {
  std::ostringstream f;
  f << flag_line << "\n"
    << "passed\n"
    << "spheroids, aspect ratio 1.7 -- a description longer than fifty characters\n";
  fortio::write(f, "(a4,f10.6,a7,e10.4,a7,e10.4)", "wl= ", 0.55, " mr=   ", 1.53, " mi=   ", 0.008);
  f << "passed\n";
  for (int i = 1; i <= 5; ++i) f << "description " << i << "\n";
  fortio::write(f, "(a5,e12.6,a7,e12.6,a6,e12.6,a8,e12.6)", "ext= ", 0.2, " sca=  ", 0.18,
                " w=   ", 0.9, " g=     ", 0.71);
  f << "passed\npassed\n";
  for (int l = 0; l < param::mphase_angle; ++l) {
    const double angle = l / 10.0;
    const double a1 = testing::henyey_greenstein(std::cos(angle * consts::dtr), 0.7);
    f << angle << ' ' << a1 << " 1 2 3 4 5\n";
  }
  return f.str();
}

TEST(Rdphas, NonSphericalColumnsAreScaledByFourPiC) {
  std::istringstream file(nonspherical_file());
  fortio::TextReader in(file, "nsph.phs");
  PhaseTable table(param::mphase_angle, 7);
  PhaseOptics optics;
  int flag = dist_nonspherical;
  std::ostringstream report, out;
  rdphas(in, table, optics, flag, report, out);

  const double cm2 = double(1.0E-8f);
  EXPECT_EQ(flag, dist_nonspherical);
  EXPECT_DOUBLE_EQ(optics.csca, 0.18 * cm2);
  EXPECT_DOUBLE_EQ(optics.omega, 0.18 / 0.2);
  EXPECT_DOUBLE_EQ(optics.g, 0.71);
  const double c = 0.55 * 0.55 / (4 * consts::pi * consts::pi * 0.18 * cm2 * 1e8);
  EXPECT_DOUBLE_EQ(optics.norm, c);
  EXPECT_DOUBLE_EQ(table(1801, 1), 180.0);  // the angle column is not scaled
  for (int col = 3; col <= 7; ++col)
    EXPECT_DOUBLE_EQ(table(900, col), (col - 2) / (4 * consts::pi * c));
  // The a1 column integrates over the sphere to 1/(4 pi c) of the Henyey-Greenstein
  // normalisation: 2 pi * integral = 1/(4 pi c) within the trapezoid error.
  EXPECT_NEAR(value_after(out.str(), "rdphas. NS sum=") * 4 * consts::pi * c, 1.0, 1e-4);

  std::vector<std::string> lines;
  std::istringstream r(report.str());
  for (std::string line; std::getline(r, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "               NON-SPHERICAL PARTICLE SIZE DISTRIBUTION");
  EXPECT_EQ(lines[1], "spheroids, aspect ratio 1.7 -- a description longe");
  EXPECT_EQ(lines[2], "                 PARTICLE REAL INDEX OF REFRACTION =  1.53000");
  EXPECT_EQ(lines[8], "description 5                                     ");
  EXPECT_EQ(lines[10], "                    SCATTERING COEFFICIENT (cm*cm) =  1.8000E-09");
}

TEST(Rdphas, UnreadableFilesAreInputErrors) {
  PhaseTable table(param::mphase_angle, 7);
  PhaseOptics optics;
  std::ostringstream report, out;
  int flag = dist_log_normal;
  EXPECT_THROW(
      rdphas(std::filesystem::path("no/such/dir/aerosol.phs"), table, optics, flag, report, out),
      fortio::InputError);

  // A damaged hexadecimal row names its line.
  const testing::SyntheticParticle particle;
  std::string text = particle.file_text(dist_log_normal);
  const std::size_t row = text.find("\n  90.0 ") + 1;  // the row of 90 degrees
  text[row + 8] = 'G';
  std::istringstream file(text);
  fortio::TextReader in(file, "aerosol.phs");
  try {
    rdphas(in, table, optics, flag, report, out);
    FAIL() << "no error";
  } catch (const fortio::InputError& e) {
    EXPECT_EQ(e.file(), "aerosol.phs");
    // 14 header and body-head lines before the rows; 90 degrees is row 901.
    EXPECT_EQ(e.line(), 14 + 901);
  }

  // A flag line the reader cannot lay out.
  std::istringstream wrong("IFLAG =   9; SOMETHING\n");
  fortio::TextReader in2(wrong, "cloud.phs");
  EXPECT_THROW(rdphas(in2, table, optics, flag, report, out), fortio::InputError);

  // The non-spherical layout under another flag: returned, that flag would make the solver
  // take the six elements for the four sums of a sphere table.
  for (int file_flag : {dist_log_normal, dist_henyey_greenstein}) {
    SCOPED_TRACE(file_flag);
    std::istringstream nonspherical(
        nonspherical_file(fortio::format("('IFLAG = ',i3,'; NON-SPHERICAL')", file_flag)));
    fortio::TextReader in3(nonspherical, "nsph.phs");
    int deck_flag = dist_nonspherical;
    try {
      rdphas(in3, table, optics, deck_flag, report, out);
      FAIL() << "no error";
    } catch (const fortio::InputError& e) {
      EXPECT_EQ(e.line(), 1);
    }
  }
}

}  // namespace
}  // namespace kestralund
