// The construction driver and the run driver's loops, checked against what the run must do:
// the constituent switches (only an exact zero switches a constituent off), the optics that
// the construction publishes, the surface type that each sun's solution receives in a two-part
// run, and the phase-matrix files of every wavelength of a table with Mie particles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "control/driver.hpp"
#include "control/kovrel.hpp"
#include "control/read51.hpp"
#include "support/deck.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using ::kestralund::testing::RunDirectory;

void copy_profiles(const RunDirectory& dir) {
  for (const char* name :
       {"pressure.prf", "aerosol.prf", "ozone.prf", "water.prf", "temperature.prf"})
    dir.write(name, RunDirectory::slurp(::kestralund::testing::source_dir() / "examples" /
                                        "typical" / name));
}

// The test deck with Henyey-Greenstein aerosol and cloud, so that nothing is computed by Mie
// theory.
std::vector<std::string> henyey_greenstein_deck() {
  auto lines = ::kestralund::testing::base_deck();
  lines[::kestralund::testing::deck_aerosol_flag] = "6";
  lines[::kestralund::testing::deck_aerosol_params] = "0.93 0.71   albedo, asymmetry";
  lines[::kestralund::testing::deck_cloud_flag] = "6";
  lines[::kestralund::testing::deck_cloud_params] = "0.998 0.84   albedo, asymmetry";
  return lines;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(Kovrel, SwitchesAndPublishedOptics) {
  // Each constituent is switched off by an exact zero of its requested amount only: the
  // value of a millionth and a value that is not a number both leave it on. Absent
  // particles publish albedo, asymmetry and flag 0 whatever their deck record says; present
  // Henyey-Greenstein particles publish the record's albedo (position 6) and asymmetry
  // (position 7).
  RunDirectory dir;
  copy_profiles(dir);
  dir.write("flat.in", ::kestralund::testing::join_lines(henyey_greenstein_deck()));
  RunParams deck;
  std::ostringstream ignored;
  ASSERT_EQ(read51(dir.path(), deck, ignored), 0);
  const double tiny = 1e-6;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double tauray, tauf, tauc, ozone, water;
    Catmdata expected;
  };
  const Case cases[] = {
      {"deck as read", 0.0973, 0.2, 0.0, 0.343, 0.0, {1, 1, 0, 1, 0}},
      {"all zero", 0.0, 0.0, 0.0, 0.0, 0.0, {0, 0, 0, 0, 0}},
      {"negative zero is zero", -0.0, -0.0, -0.0, -0.0, -0.0, {0, 0, 0, 0, 0}},
      {"a millionth", tiny, tiny, tiny, tiny, tiny, {1, 1, 1, 1, 1}},
      {"cloud and water only", 0.0, 0.0, 5.0, 0.0, 1.2, {0, 0, 1, 0, 1}},
      {"not a number", nan, nan, nan, nan, nan, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams run = deck;
    run.tauray = c.tauray;
    run.tauf = c.tauf;
    run.tauc = c.tauc;
    run.ozone_column = c.ozone;
    run.water_column = c.water;
    run.water_coefficient = 0.01;
    auto work = std::make_unique<ParticleWork>();
    bool evendx = false;
    std::ostringstream out;
    const std::optional<ModelAtmosphere> atm =
        kovrel(run, PhaseFiles{}, evendx, *work, out, dir.path());
    // Present particles are announced before their optics are obtained. The layering refuses
    // amounts that are not numbers, after the particles.
    const std::string log = out.str();
    EXPECT_EQ(log.find("kovrel. Will compute the aerosol size dist and scattering phase matrix") !=
                  std::string::npos,
              c.expected.aerosol == 1);
    EXPECT_EQ(log.find("kovrel. Will compute the cloud size dist and scattering phase matrix") !=
                  std::string::npos,
              c.expected.cloud == 1);
    if (std::isnan(c.tauf)) {
      EXPECT_FALSE(atm);
      continue;
    }
    ASSERT_TRUE(atm) << log;
    EXPECT_EQ(atm->catmdata.rayleigh, c.expected.rayleigh);
    EXPECT_EQ(atm->catmdata.aerosol, c.expected.aerosol);
    EXPECT_EQ(atm->catmdata.cloud, c.expected.cloud);
    EXPECT_EQ(atm->catmdata.ozone, c.expected.ozone);
    EXPECT_EQ(atm->catmdata.water, c.expected.water);
    const Cparticle& a = atm->caerphs;
    const Cparticle& cl = atm->ccldphs;
    if (c.expected.aerosol) {
      EXPECT_EQ(a.albedo, 0.93);
      EXPECT_EQ(a.asymmetry, 0.71);
      EXPECT_EQ(a.flag, 6);
    } else {
      EXPECT_EQ(a.albedo, 0.0);
      EXPECT_EQ(a.asymmetry, 0.0);
      EXPECT_EQ(a.flag, 0);
    }
    if (c.expected.cloud) {
      EXPECT_EQ(cl.albedo, 0.998);
      EXPECT_EQ(cl.asymmetry, 0.84);
      EXPECT_EQ(cl.flag, 6);
    } else {
      EXPECT_EQ(cl.albedo, 0.0);
      EXPECT_EQ(cl.asymmetry, 0.0);
      EXPECT_EQ(cl.flag, 0);
    }
    EXPECT_EQ(dir.files().count("aerosol.phs") + dir.files().count("cloud.phs"), 0u);
  }
}

// Runs the program on a deck in `dir`; returns its standard output.
std::string run_program_in(const RunDirectory& dir, int& status) {
  std::ostringstream out, err;
  status = run_program(dir.path(), out, err);
  return out.str() + err.str();
}

TEST(RunDriver, SurfaceTypesOfTheSunsOfATwoPartRun) {
  // A two-part Lambert run solves its surface part (the isotropic surface source) with the
  // first sun and reuses it for the others: the second part's heading reaches standard output
  // once, whatever the number of suns. A negative deck type is a two-part run too: its first
  // sun must solve the surface part, and every report then equals that of deck type 0.
  RunDirectory zero, negative;
  std::string reports[2][3];
  int n = 0;
  for (const auto* dir : {&zero, &negative}) {
    copy_profiles(*dir);
    auto lines = henyey_greenstein_deck();
    lines[::kestralund::testing::deck_solver] = "2 1 0";
    lines[::kestralund::testing::deck_surface] = dir == &zero ? "0 0.2" : "-1 0.2";
    lines[::kestralund::testing::deck_nsun] = "3";
    lines[::kestralund::testing::deck_sun_angles] = "20 40 60";
    dir->write("flat.in", ::kestralund::testing::join_lines(lines));
    int status = -1;
    const std::string out = run_program_in(*dir, status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(count(out, "NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE"), 1) << out;
    const char* bases[] = {"vireriz.s20.0", "vireriz.s40.0", "vireriz.s60.0"};
    for (int k = 0; k < 3; ++k) {
      reports[n][k] = dir->read(std::string(bases[k]) + ".out");
      // Every sun's report carries the second part's T table and ratios.
      EXPECT_EQ(count(reports[n][k], "THE RATIO OF DOWNWARD + DIRECT SOLAR FLUX"), 1) << k;
    }
    ++n;
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reports[1][k], reports[0][k]) << k;
}

TEST(RunDriver, PhaseFilesOfEveryWavelengthWithMieParticles) {
  // A wavelength table with a log-normal aerosol: each wavelength gets its own phase-matrix
  // file, named after the wavelength, computed at that wavelength (its header says so) and
  // read back by the solution of that wavelength.
  RunDirectory dir;
  copy_profiles(dir);
  auto lines = ::kestralund::testing::base_deck();
  lines[::kestralund::testing::deck_aerosol_radii] = "0.05 1.0";
  lines[::kestralund::testing::deck_solver] = "0 1 0";
  lines[::kestralund::testing::deck_top_view] = "F 0.0 80.0 10.0 0.0 180.0 30.0";
  lines[::kestralund::testing::deck_bottom_view] = "F 0.0 80.0 10.0 0.0 180.0 30.0";
  dir.write("flat.in", ::kestralund::testing::join_lines(lines));
  dir.write("addswitchs", "&addswitchs waveloop=.true. /\n");
  // Log-normal aerosol, no cloud: 10 + 2 + 2 + 1 values per line (wavelength, Rayleigh depth,
  // King factor, three ozone coefficients, water, flux, aerosol and cloud depths, the
  // aerosol's index, the cloud's, the albedo).
  dir.write("coes",
            "wavelength table\nheader 2\nheader 3\n"
            "0.55 0.0973 1.048 3.3e-21 0 0 0 1.8 0.2 0.0 1.45 0.001 0 0 0.1\n"
            "1.02 0.0078 1.045 0 0 0 0 0.7 0.1 0.0 1.44 0.002 0 0 0.1\n");
  int status = -1;
  const std::string out = run_program_in(dir, status);
  ASSERT_EQ(status, 0) << out;
  for (const auto& [name, wavelength] : {std::pair{"aerosol.w0.5500.phs", "5.5000E-01"},
                                         std::pair{"aerosol.w1.0200.phs", "1.0200E+00"}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir.files().count(name));
    const std::string phase = dir.read(name);
    EXPECT_NE(phase.find(std::string("WAVELENGTH =  ") + wavelength + " (um)"), std::string::npos)
        << phase.substr(0, 600);
  }
  EXPECT_EQ(dir.files().count("aerosol.phs"), 0u);
  // The second wavelength's solution reads its own file: its report shows its index.
  const std::string report = dir.read("w1.0200.s30.0.out");
  EXPECT_NE(report.find("1.44000"), std::string::npos);
}

}  // namespace
}  // namespace kestralund
