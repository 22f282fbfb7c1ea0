// The phase-matrix builder: a file computed for the example aerosol and read back as the
// solver's reader reads it, the header of every distribution type, reuse of an existing file
// only when its header matches the particles, the non-spherical-particle file, and the
// refused cases.
#include "particles/cfnp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "common/consts.hpp"
#include "fortio/input.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

// A size-distribution record from its values at positions 1, 2, 3, ... (the rest 0): flag;
// index of mode 1; radii of mode 1; parameters 6-9 (mode-2 radii at 9, 10 for flags 4, 5);
// SIGMA2, Rmean2, Nc2; mode-3 radii; SIGMA3, Rmean3, Nc3; index of mode 2; index of mode 3.
SizeDist record(std::initializer_list<double> values) {
  SizeDist d;
  int position = 1;
  for (double v : values) d(position++) = v;
  return d;
}

// The aerosol of examples/typical/flat.in: log-normal, SIGMA 2.0, Rmean 0.1 um, radii 0.01 to
// 10 um, m = 1.45 + 0.001i, at 0.55 um.
const SizeDist example_aerosol = record({dist_log_normal, 1.45, 0.001, 0.01, 10.0, 2.0, 0.1});
constexpr double example_wavelength = 0.55;

struct Builder {
  RunDirectory dir;
  std::unique_ptr<ParticleWork> work = std::make_unique<ParticleWork>();
  bool evendx = false;  // the Mie grid's even-spacing switch, carried between calls
  std::ostringstream report, out;
  double albedo = -1.0, cext = -1.0, g = -1.0;

  int run(const SizeDist& d, double wavelength = example_wavelength,
          const std::string& name = "aerosol.phs") {
    report.str("");
    out.str("");
    return cfnp(wavelength, d, name, evendx, *work, report, out, dir.path(), albedo, cext, g);
  }
};

// The rows of the phase file as the solver's reader reads them.
struct PhaseFileBody {
  double cext = 0.0, csca = 0.0, g = 0.0;
  std::vector<double> rows;  // 1801 x (angle, T1, T2, T3, T4, P)
};

void read_body(fortio::TextReader& in, PhaseFileBody& body) {
  fortio::read_formatted(in, "(/,/,/)");
  fortio::read_list(in, body.cext, body.csca);
  fortio::read_list(in, body.g);
  body.rows.assign(6 * 1801, 0.0);
  for (int l = 0; l <= 1800; ++l) {
    double* v = &body.rows[6 * l];
    fortio::read_formatted(in, "(1x,f5.1,5(1x,z16))", v[0], v[1], v[2], v[3], v[4], v[5]);
  }
}

TEST(Cfnp, ExampleAerosolFileReadBackAndReused) {
  Builder b;
  ASSERT_EQ(b.run(example_aerosol), 0) << b.out.str();
  EXPECT_EQ(b.dir.files(), (std::set<std::string>{"aerosol.phs", "miecalc.dat", "phasf.out"}));

  // Header, as the reader takes it apart.
  std::istringstream text(b.dir.read("aerosol.phs"));
  fortio::TextReader in(text, "aerosol.phs");
  int flag = 0;
  double sigma = 0, rmean = 0, rmin = 0, rmax = 0, wavelength = 0, re = 0, im = 0;
  fortio::read_formatted(in, "(8x,i3,/)", flag);
  fortio::read_formatted(in, "(7x,E11.4,10x,E11.4)", sigma, rmean);
  fortio::read_formatted(in, "(21x,E11.4,31x,E11.4,/)", rmin, rmax);
  fortio::read_formatted(in, "(13x,E11.4,/,27x,E11.4,/,32x,E11.4)", wavelength, re, im);
  EXPECT_EQ(flag, dist_log_normal);
  EXPECT_EQ(sigma, 2.0);
  EXPECT_EQ(rmean, 0.1);
  EXPECT_EQ(rmin, 0.01);
  EXPECT_EQ(rmax, 10.0);
  EXPECT_EQ(wavelength, 0.55);
  EXPECT_EQ(re, 1.45);
  EXPECT_EQ(im, 0.001);

  // Body: the sums bit for bit, and the scalars the call returned.
  PhaseFileBody body;
  read_body(in, body);
  EXPECT_EQ(body.cext, b.cext);
  EXPECT_EQ(body.g, b.g);
  EXPECT_EQ(b.albedo, body.csca / body.cext);
  const ParticleWork& w = *b.work;
  for (int l = 0; l <= 1800; ++l) {
    const double* v = &body.rows[6 * l];
    ASSERT_EQ(v[0], l / 10.0) << l;
    ASSERT_EQ(v[1], w.t(l, 1)) << l;
    ASSERT_EQ(v[2], w.t(l, 2)) << l;
    ASSERT_EQ(v[3], w.t(l, 3)) << l;
    ASSERT_EQ(v[4], w.t(l, 4)) << l;
    ASSERT_EQ(v[5], w.p(l)) << l;
  }

  // Forward row: S1 = S2 = D1 + D2 there, so T1 + T2 + 2 T3 = sum w |S1(0)|^2 = P(0).
  const double* forward = &body.rows[0];
  EXPECT_NEAR((forward[1] + forward[2] + 2.0 * forward[3]) / forward[5], 1.0, 1e-9);

  // The integral of the phase matrix over 4 pi, as the reader forms it: 1 within the error of
  // the trapezoid rule on the 0.1-degree grid (the forward peak of spheres with x up to 114
  // is a few tenths of a degree wide).
  const double k = 2.0 * consts::pi / example_wavelength;
  const double c = 1.0 / (k * k * body.csca * 1.0E8);
  double s = 0.0, previous = 0.0, previous_mu = 0.0;
  for (int l = 0; l <= 1800; ++l) {
    const double* v = &body.rows[6 * l];
    const double mu = std::cos(v[0] * consts::dtr);
    const double n = (v[1] + v[2]) * (1.0 + mu * mu) + 4.0 * mu * v[3];
    if (l > 0) s += (previous + n) / 2.0 * (previous_mu - mu);
    previous = n;
    previous_mu = mu;
  }
  EXPECT_NEAR(consts::pi * c * s, 1.0, 1e-4);
  EXPECT_NE(b.out.str().find(" phasf. the sum for integrating PhaseFunction is    1.0000"),
            std::string::npos)
      << b.out.str();

  // Report lines of phasf.
  const std::string report = b.report.str();
  EXPECT_NE(report.find("EXTINCTION COEFFICIENT =   1.8854E-09 (cm*cm)\n"
                        "SCATTERING COEFFICIENT =   1.8705E-09 (cm*cm)\n"
                        "SINGLE SCATTERING ALBEDO = 0.9921; ASYMMETRY PARAMETER = 0.7199\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(b.dir.read("phasf.out").substr(0, 22), "    0.00   1.8167E+00\n");

  // A second call finds the file: nothing is recomputed or printed.
  const double albedo = b.albedo, cext = b.cext, g = b.g;
  std::filesystem::remove(b.dir.path() / "miecalc.dat");
  b.albedo = b.cext = b.g = -1.0;
  ASSERT_EQ(b.run(example_aerosol), 0);
  EXPECT_EQ(b.albedo, albedo);
  EXPECT_EQ(b.cext, cext);
  EXPECT_EQ(b.g, g);
  EXPECT_EQ(b.out.str(), "");
  EXPECT_EQ(b.report.str(), "");
  EXPECT_FALSE(std::filesystem::exists(b.dir.path() / "miecalc.dat"));
}

TEST(Cfnp, HeadersOfEveryDistributionType) {
  // Small spheres (x below 4) keep the Mie work light. The header of each type is read back
  // with the layouts of the solver's reader; the narrow first distribution switches the even
  // radius spacing on for the ones after it.
  struct Case {
    const char* name;
    SizeDist d;
    const char* parameters_layout;
    std::vector<double> parameters;
    int extra_index_lines;
    const char* spacing;
  };
  const Case cases[] = {
      {"log-normal, narrow",
       record({dist_log_normal, 1.5, 0.01, 0.1, 0.3, 1.5, 0.15}),
       "(7x,E11.4,10x,E11.4)",
       {1.5, 0.15},
       0,
       "THE SIZE PARAMETER SPACING IS EVEN WITH DX =0.0114"},
      {"power law",
       record({dist_power_law, 1.33, 0.0, 0.1, 0.3, 3.0, 0.0}),
       "(6x,f6.4)",
       {3.0},
       0,
       "THE SIZE PARAMETER SPACING IS EVEN WITH DX =0.0114"},
      {"modified gamma",
       record({dist_modified_gamma, 1.33, 0.0, 0.1, 0.3, 2.0, 3.0, 1.0, 0.5}),
       "(3x,E11.4,5x,E11.4,9x,E11.4,9x,E11.4)",
       {2.0, 3.0, 1.0, 0.5},
       0,
       nullptr},
      {"bi-modal",
       record({dist_bimodal, 1.5, 0.01, 0.1, 0.2, 1.5, 0.15, 1.0, 0.15, 0.3,
               1.6,          0.2, 2.0,  0,   0,   0,   0,    0,   1.4,  0.02}),
       "(/,(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))",
       {1.5, 0.15, 1.6, 0.2},
       1,
       nullptr},
      {"tri-modal",
       record({dist_trimodal, 1.5, 0.01, 0.1, 0.3, 1.5,  0.15, 1.0, 0.12, 0.2, 1.6,
               0.16,          2.0, 0.2,  0.3, 1.7, 0.25, 0.5,  1.4, 0.02, 1.3, 0.0}),
       "(//,2(8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))",
       {1.5, 0.15, 1.6, 0.16, 1.7, 0.25},
       2,
       nullptr},
  };
  Builder b;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(b.dir.path() / "aerosol.phs");
    ASSERT_EQ(b.run(c.d), 0) << b.out.str();
    EXPECT_TRUE(b.evendx);

    const std::string file = b.dir.read("aerosol.phs");
    std::istringstream text(file);
    fortio::TextReader in(text, "aerosol.phs");
    int flag = 0;
    fortio::read_formatted(in, "(8x,i3,/)", flag);
    EXPECT_EQ(flag, static_cast<int>(c.d.flag()));
    std::vector<double> parameters(c.parameters.size());
    fortio::read_formatted(in, c.parameters_layout, std::span<double>(parameters));
    EXPECT_EQ(parameters, c.parameters);
    double rmin = 0, rmax = 0, wavelength = 0, re = 0, im = 0;
    fortio::read_formatted(in, "(21x,E11.4,31x,E11.4,/)", rmin, rmax);
    EXPECT_EQ(rmin, b.work->r(0));
    EXPECT_EQ(rmax, b.work->r(b.work->nbins));
    if (c.spacing != nullptr) {
      EXPECT_NE(file.find(std::string(c.spacing) + "\n"), std::string::npos);
    }
    fortio::read_formatted(in, "(13x,E11.4,/,27x,E11.4,/,32x,E11.4)", wavelength, re, im);
    EXPECT_EQ(wavelength, example_wavelength);
    EXPECT_EQ(re, c.d(2));
    EXPECT_EQ(im, c.d(3));
    for (int mode = 2; mode < 2 + c.extra_index_lines; ++mode) {
      fortio::read_formatted(in, "(37x,E11.4,/,42x,E11.4)", re, im);
      EXPECT_EQ(re, c.d(mode == 2 ? 19 : 21));
      EXPECT_EQ(im, c.d(mode == 2 ? 20 : 22));
    }
    PhaseFileBody body;
    read_body(in, body);
    EXPECT_EQ(body.cext, b.cext);
    EXPECT_EQ(body.g, b.g);
  }
}

TEST(Cfnp, NonSphericalAndRefusedTypes) {
  const std::string padded_name = "aerosol.phs" + std::string(89, ' ');
  struct Case {
    const char* name;
    SizeDist d;
    const char* file;  // contents of aerosol.phs written before the call, or nullptr
    int error;
    std::string out;
  };
  std::string nsph_file;
  for (int i = 0; i < 10; ++i) nsph_file += "header line\n";
  nsph_file += "Cext=2.500000E+00 Csca= 2.400000E+00 ssa= 9.600000E-01 asymm= 7.100000E-01\n";
  const Case cases[] = {
      {"flag 7 with its file", record({dist_nonspherical}), nsph_file.c_str(), 0,
       " cfnp. looking for old" + padded_name + "\n cfnp. openning " + padded_name + "\n"},
      {"flag 7 without its file", record({dist_nonspherical}), nullptr, 1,
       " cfnp. looking for old" + padded_name +
           "\n cfnp. Must create the aerosol.phs file for non-spherical particles using "
           "nsphgen.x\n cfnp. Will stop now\n"},
      {"flag 8 (no lines)", record({dist_no_lines}), nullptr, 1,
       " cfnp. Error!! Size distribution type flag (iflag) must be 1-5 !!!\n"
       " cfnp. Will stop now\n"},
      {"flag 6", record({dist_henyey_greenstein, 0, 0, 0, 0, 0.9, 0.7}), nullptr, 1,
       " cfnp. Error!! Size distribution type flag (iflag) must be 1-5 !!!\n"
       " cfnp. Will stop now\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    if (c.file) b.dir.write("aerosol.phs", c.file);
    EXPECT_EQ(b.run(c.d), c.error);
    EXPECT_EQ(b.out.str(), c.out);
    if (c.error == 0) {
      EXPECT_EQ(b.cext, 2.5 * double(1.0E-8f));
      EXPECT_EQ(b.albedo, 0.96);
      EXPECT_EQ(b.g, 0.71);
    }
  }
}

TEST(Cfnp, RefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    SizeDist d;
    const char* message;
  };
  const Case cases[] = {
      // Mode 3 lies beyond the grid of mode 1.
      {"tri-modal mode outside the grid",
       record({dist_trimodal, 1.5, 0,   0.1, 0.3, 1.5, 0.15, 1.0, 0.1, 0.2, 1.6,
               0.15,          1.0, 2.0, 3.0, 1.5, 2.5, 1.0,  1.5, 0,   1.5}),
       " fdist. Mode 3 (radii 2.0000E+00 to 3.0000E+00 um) covers no interval of the radius "
       "grid from 1.0000E-01 to 3.0000E-01 um.\n cfnp. Will stop now\n"},
      // Drops up to 400 um at 0.55 um: |m x| = 6080 needs more terms than the Mie table has.
      {"size parameter beyond the Mie table",
       record({dist_log_normal, 1.33, 0, 100.0, 400.0, 1.5, 200.0}),
       " cfnp. The largest size parameter of the distribution, 4.5696E+03, needs  6092 terms of "
       "the Mie series; at most 3000 are available.\n cfnp. Will stop now\n"},
      // A power law up to 1e25 um keeps a positive density at size parameters beyond the
      // range of any count of terms.
      {"size parameter beyond any count of terms",
       record({dist_power_law, 1.33, 0, 0.1, 1.0E25, 3.0, 0.0}),
       "the Mie series; at most 3000 are available.\n cfnp. Will stop now\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    EXPECT_EQ(b.run(c.d), 1);
    EXPECT_TRUE(b.out.str().ends_with(c.message)) << b.out.str();
    EXPECT_TRUE(b.dir.files().empty());
  }
}

// Small spheres (x below 4) of each header shape, as bases of the cache tests.
const SizeDist small_log_normal = record({dist_log_normal, 1.5, 0.01, 0.1, 0.3, 1.5, 0.15});
const SizeDist small_power_law = record({dist_power_law, 1.33, 0.0, 0.1, 0.3, 3.0, 0.0});
const SizeDist small_gamma = record({dist_modified_gamma, 1.33, 0.0, 0.1, 0.3, 2.0, 3.0, 1.0, 0.5});
const SizeDist small_bimodal =
    record({dist_bimodal, 1.5, 0.01, 0.1, 0.2, 1.5, 0.15, 1.0, 0.15, 0.3,
            1.6,          0.2, 2.0,  0,   0,   0,   0,    0,   1.4,  0.02});

// `d` with position `at` set to `value`.
SizeDist with(SizeDist d, int at, double value) {
  d(at) = value;
  return d;
}

// The text of the phase file that cfnp writes for `d` (computed once per description).
const std::string& computed_file(const SizeDist& d, double wavelength = example_wavelength) {
  static std::map<std::pair<std::vector<double>, double>, std::string> files;
  std::vector<double> key;
  for (int i = 1; i <= 22; ++i) key.push_back(d(i));
  auto [at, added] = files.try_emplace({key, wavelength});
  if (added) {
    Builder b;
    if (b.run(d, wavelength) != 0) ADD_FAILURE() << b.out.str();
    at->second = b.dir.read("aerosol.phs");
  }
  return at->second;
}

TEST(Cfnp, ReusesOnlyAFileComputedForTheSameParticles) {
  struct Case {
    const char* name;
    SizeDist file;  // the particles the existing file was computed for (at 0.55 um)
    SizeDist now;
    double wavelength;
    std::vector<std::string> differences;  // empty: the file is reused
  };
  const std::string lead = " cfnp. aerosol.phs: ";
  const Case cases[] = {
      {"the same particles", small_log_normal, small_log_normal, 0.55, {}},
      // The header holds five digits: a change below them cannot be seen and is taken as none.
      {"Rmean within the header's digits",
       small_log_normal,
       with(small_log_normal, 7, 0.150004),
       0.55,
       {}},
      {"distribution type",
       small_log_normal,
       with(small_log_normal, 1, dist_modified_gamma),
       0.55,
       {"IFLAG is 2 in the file, 3 now"}},
      {"SIGMA",
       small_log_normal,
       with(small_log_normal, 6, 1.6),
       0.55,
       {"SIGMA is 1.5000E+00 in the file, 1.6000E+00 now"}},
      {"Rmean in the fifth digit",
       small_log_normal,
       with(small_log_normal, 7, 0.1501),
       0.55,
       {"Rmean is 1.5000E-01 in the file, 1.5010E-01 now"}},
      {"minimum radius",
       small_log_normal,
       with(small_log_normal, 4, 0.12),
       0.55,
       {"MINIMUM RADIUS is 1.0000E-01 in the file, 1.2000E-01 now"}},
      {"maximum radius",
       small_log_normal,
       with(small_log_normal, 5, 0.25),
       0.55,
       {"MAXIMUM RADIUS is 3.0000E-01 in the file, 2.5000E-01 now"}},
      {"wavelength",
       small_log_normal,
       small_log_normal,
       0.6,
       {"WAVELENGTH is 5.5000E-01 in the file, 6.0000E-01 now"}},
      {"real refractive index",
       small_log_normal,
       with(small_log_normal, 2, 1.45),
       0.55,
       {"REAL INDEX OF REFRACTION is 1.5000E+00 in the file, 1.4500E+00 now"}},
      {"imaginary refractive index",
       small_log_normal,
       with(small_log_normal, 3, 0.0),
       0.55,
       {"IMAGINARY INDEX OF REFRACTION is 1.0000E-02 in the file, 0.0000E+00 now"}},
      {"power-law exponent",
       small_power_law,
       with(small_power_law, 6, 3.5),
       0.55,
       {"ANU is 3.0000 in the file, 3.5000 now"}},
      {"modified-gamma GAMMA",
       small_gamma,
       with(small_gamma, 9, 0.6),
       0.55,
       {"GAMMA is 5.0000E-01 in the file, 6.0000E-01 now"}},
      // Mode 2 widens the grid of the bi-modal distribution; every differing field is named.
      {"mode 2 of a bi-modal distribution",
       small_bimodal,
       with(with(with(small_bimodal, 10, 0.35), 11, 1.7), 20, 0.03),
       0.55,
       {"SIGMA2 is 1.6000E+00 in the file, 1.7000E+00 now",
        "MAXIMUM RADIUS is 3.0000E-01 in the file, 3.5000E-01 now",
        "IMAGINARY INDEX OF REFRACTION for mode2 is 2.0000E-02 in the file, 3.0000E-02 now"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.dir.write("aerosol.phs", computed_file(c.file));
    ASSERT_EQ(b.run(c.now, c.wavelength), 0) << b.out.str();
    if (c.differences.empty()) {
      EXPECT_EQ(b.out.str(), "");
      EXPECT_FALSE(std::filesystem::exists(b.dir.path() / "miecalc.dat"));  // no Mie run
      EXPECT_EQ(b.dir.read("aerosol.phs"), computed_file(c.file));
      continue;
    }
    std::string expected;
    for (const std::string& d : c.differences) expected += lead + d + "\n";
    expected += " cfnp. Will compute aerosol.phs again\n";
    EXPECT_TRUE(b.out.str().starts_with(expected)) << b.out.str();
    // Computed afresh: the file is the one a first run for these particles writes.
    EXPECT_TRUE(std::filesystem::exists(b.dir.path() / "miecalc.dat"));
    EXPECT_EQ(b.dir.read("aerosol.phs"), computed_file(c.now, c.wavelength));
  }
}

TEST(Cfnp, DamagedOrForeignExistingFiles) {
  const std::string good = computed_file(small_log_normal);
  std::string damaged_header = good;
  damaged_header.replace(damaged_header.find("SIGMA =") + 8, 3, "x.y");
  std::string nonspherical;
  for (int i = 0; i < 10; ++i) nonspherical += i == 0 ? "IFLAG =   7; NON-SPHERICAL\n" : "line\n";
  struct Case {
    const char* name;
    std::string file;
    std::string message;  // the first line on standard output; empty: an input error at line 1
  };
  const Case cases[] = {
      // Files of ours that lost their header: computed again.
      {"empty", "", " cfnp. aerosol.phs is empty\n"},
      {"header cut short", good.substr(0, good.find("THE MINIMUM RADIUS")),
       " cfnp. aerosol.phs: the header cannot be read ("},
      {"header field unreadable", damaged_header,
       " cfnp. aerosol.phs: the header cannot be read ("},
      // Files that are not phase-matrix files of this program are not replaced.
      {"the non-spherical tool's file under flag 2", nonspherical, ""},
      {"some other text", "particle optics for the next campaign\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    b.dir.write("aerosol.phs", c.file);
    if (c.message.empty()) {
      try {
        b.run(small_log_normal);
        ADD_FAILURE() << "no error";
      } catch (const fortio::InputError& e) {
        EXPECT_EQ(e.line(), 1);
      }
      EXPECT_EQ(b.dir.read("aerosol.phs"), c.file);
      continue;
    }
    ASSERT_EQ(b.run(small_log_normal), 0) << b.out.str();
    EXPECT_TRUE(b.out.str().starts_with(c.message)) << b.out.str();
    EXPECT_EQ(b.dir.read("aerosol.phs"), good);
  }
}

TEST(Cfnp, ReusedFileWithANumberOutOfRangeIsRefused) {
  // A file of the same particles whose scattering cross-section is not a number: the albedo
  // is refused at its line, not taken as 1.
  std::string file = computed_file(small_log_normal);
  const std::size_t line13 = file.find("*\n") + 2;
  const std::size_t end = file.find('\n', line13);
  file.replace(line13, end - line13, "  2.0E-9  NaN");
  Builder b;
  b.dir.write("aerosol.phs", file);
  try {
    b.run(small_log_normal);
    FAIL() << "no error";
  } catch (const fortio::InputError& e) {
    EXPECT_EQ(e.file(), (b.dir.path() / "aerosol.phs").string());
    EXPECT_EQ(e.line(), 13);
    EXPECT_EQ(e.found(), "Cext 2e-09, Csca nan");
  }
  EXPECT_EQ(b.albedo, -1.0);
  EXPECT_EQ(b.dir.read("aerosol.phs"), file);
}

TEST(Cfnp, ComputedMatrixThatFailsTheChecksIsNotKept) {
  // A negative imaginary index (a medium with gain) scatters more than it extinguishes.
  Builder b;
  EXPECT_EQ(b.run(with(small_log_normal, 3, -0.05)), 1);
  EXPECT_NE(b.out.str().find(" cfnp. The phase matrix computed for aerosol.phs is not sound; it "
                             "is not kept: "),
            std::string::npos)
      << b.out.str();
  EXPECT_NE(b.out.str().find("(albedo 1.3"), std::string::npos);
  EXPECT_TRUE(b.out.str().ends_with(" cfnp. Will stop now\n"));
  EXPECT_FALSE(std::filesystem::exists(b.dir.path() / "aerosol.phs"));
  EXPECT_FALSE(std::filesystem::exists(b.dir.path() / "aerosol.phs.tmp"));
}

}  // namespace
}  // namespace kestralund
