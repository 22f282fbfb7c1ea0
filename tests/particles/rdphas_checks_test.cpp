// The phase-file reader refuses numbers outside their physical range, at the line that holds
// them: a phase-matrix file computed by Mie scattering passes, and each damage done to it is
// found; the same for the non-spherical tool's file.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "fortio/input.hpp"
#include "fortio/output.hpp"
#include "particles/cfnp.hpp"
#include "particles/rdphas.hpp"
#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The phase-matrix file of small log-normal spheres (m = 1.5 + 0.01i, radii 0.1 to 0.3 um) at
// 0.55 um, as cfnp writes it: header lines 1-8, coefficients 9-10, albedo line 11, asterisks
// 12, Cext and Csca 13, g 14, and the row of angle (l - 1) * 0.1 degrees on line 14 + l.
const std::vector<std::string>& mie_file() {
  static const std::vector<std::string> lines = [] {
    RunDirectory dir;
    auto work = std::make_unique<ParticleWork>();
    SizeDist d;
    const double values[] = {dist_log_normal, 1.5, 0.01, 0.1, 0.3, 1.5, 0.15};
    for (int i = 0; i < 7; ++i) d(i + 1) = values[i];
    bool evendx = false;
    std::ostringstream report, out;
    double albedo = 0, cext = 0, g = 0;
    if (cfnp(0.55, d, "aerosol.phs", evendx, *work, report, out, dir.path(), albedo, cext, g) != 0)
      ADD_FAILURE() << out.str();
    return lines_of(dir.read("aerosol.phs"));
  }();
  return lines;
}

constexpr int first_row_line = 15;
int row_line(double angle) { return first_row_line + static_cast<int>(std::lround(angle * 10)); }

// The five values T1, T2, T3, T4, P of a row line.
using Row = std::array<double, 5>;

Row row_values(const std::string& line) {
  std::istringstream text(line);
  fortio::TextReader in(text, "row");
  double angle = 0;
  Row v{};
  fortio::read_formatted(in, "(1x,f5.1,5(1x,z16))", angle, v[0], v[1], v[2], v[3], v[4]);
  return v;
}

std::string row_text(double angle, const Row& v) {
  return fortio::format("(1x,f5.1,5(1x,z16))", angle, v[0], v[1], v[2], v[3], v[4]);
}

// Damage to a file's lines.
using Damage = std::function<void(std::vector<std::string>&)>;

Damage set_line(int line, std::string text) {
  return [=](std::vector<std::string>& lines) { lines[static_cast<std::size_t>(line - 1)] = text; };
}

// Sets element `column` (0: T1 ... 4: P) of the row of `angle` to f(its value, the row).
Damage set_element(double angle, int column, std::function<double(double, const Row&)> f) {
  return [=](std::vector<std::string>& lines) {
    std::string& line = lines[static_cast<std::size_t>(row_line(angle) - 1)];
    Row v = row_values(line);
    v[static_cast<std::size_t>(column)] = f(v[static_cast<std::size_t>(column)], v);
    line = row_text(angle, v);
  };
}

struct Refused {
  int line;
  std::string expected;  // a part of what the message says was expected
  std::string found;     // a part of what it says was found
};

// Reads `text` from a file in a fresh directory with rdphas; the error it throws, or none.
std::optional<fortio::InputError> read_error(const std::string& text, int flag,
                                             std::string* file = nullptr) {
  RunDirectory dir;
  dir.write("particles.phs", text);
  if (file) *file = (dir.path() / "particles.phs").string();
  PhaseTable table(param::mphase_angle, 7);
  PhaseOptics optics;
  std::ostringstream report, out;
  try {
    rdphas(dir.path() / "particles.phs", table, optics, flag, report, out);
  } catch (const fortio::InputError& e) {
    return e;
  }
  return std::nullopt;
}

TEST(RdphasChecks, MieFileDamagedAtEachCheckIsRefusedAtItsLine) {
  // The file as computed passes every check.
  ASSERT_FALSE(read_error(text_of(mie_file()), dist_log_normal));

  auto times = [](double k) { return [k](double x, const Row&) { return x * k; }; };
  auto to = [](double v) { return [v](double, const Row&) { return v; }; };
  struct Case {
    const char* name;
    Damage damage;
    Refused refused;
  };
  const Case cases[] = {
      {"Csca not a number",
       set_line(13, " 2.0E-9 NaN"),
       {13, "finite, positive", "Cext 2e-09, Csca nan"}},
      {"negative Cext", set_line(13, " -2.0E-9 1.0E-9"), {13, "positive", "Cext -2e-09"}},
      {"zero Csca", set_line(13, " 2.0E-9 0"), {13, "positive", "Csca 0"}},
      {"albedo 1.5",
       set_line(13, " 2.0E-9 3.0E-9"),
       {13, "at most the extinction cross-section", "(albedo 1.5)"}},
      {"g above 1", set_line(14, " 1.7"), {14, "asymmetry parameter from -1 to 1", "1.7"}},
      {"g infinite", set_line(14, " Inf"), {14, "asymmetry parameter", "inf"}},
      {"T1 not a number",
       set_element(90.0, 0, to(nan)),
       {row_line(90.0), "finite T1, T2, T3, T4 and P in the row of  90.0 degrees", "T1 nan"}},
      {"P infinite", set_element(179.9, 4, to(inf)), {row_line(179.9), "finite", "P inf"}},
      {"negative T2", set_element(45.0, 1, to(-1e-12)), {row_line(45.0), "not negative", ""}},
      // |T3 + i T4| is bounded by sqrt(T1 T2): T3 a hundred times too large, T4 as large as
      // the bound, and T4 putting |T3 + i T4| one part in 1e5 above it.
      {"absurd T3",
       set_element(120.0, 2, times(100.0)),
       {row_line(120.0), "T3^2 + T4^2 at most T1*T2", ""}},
      {"absurd T4",
       set_element(60.0, 3, [](double, const Row& v) { return std::sqrt(v[0] * v[1]); }),
       {row_line(60.0), "T3^2 + T4^2 at most T1*T2", ""}},
      {"T3, T4 just above the bound",
       set_element(60.0, 3,
                   [](double, const Row& v) {
                     const double bound = std::sqrt(v[0] * v[1]) * 1.00001;
                     return std::sqrt(bound * bound - v[2] * v[2]);
                   }),
       {row_line(60.0), "T3^2 + T4^2 at most T1*T2", ""}},
      // T1 and T2 scaled together keep the bound on T3 and T4; P no longer fits them.
      {"T1 and T2 a million times too large",
       [&](std::vector<std::string>& lines) {
         set_element(30.0, 0, times(1e6))(lines);
         set_element(30.0, 1, times(1e6))(lines);
       },
       {row_line(30.0), "P = ((T1+T2)(1+mu^2)+4 mu T3)/2", ""}},
      {"P off by one part in 1e5",
       set_element(10.0, 4, times(1.00001)),
       {row_line(10.0), "P = ", ""}},
      {"a row missing",
       [](std::vector<std::string>& lines) { lines.erase(lines.begin() + (row_line(100.0) - 1)); },
       {row_line(100.0), "the angle of the row in the row of 100.0 degrees", "angle 100.1"}},
      {"every row zero",
       [](std::vector<std::string>& lines) {
         for (int l = 0; l <= 1800; ++l)
           lines[static_cast<std::size_t>(first_row_line - 1 + l)] = row_text(l / 10.0, Row{});
       },
       {row_line(180.0), "a phase function with a positive integral", "0"}},
      {"truncated in the rows",
       [](std::vector<std::string>& lines) {
         lines.resize(static_cast<std::size_t>(row_line(150.0) - 1));
       },
       {row_line(150.0), "", "the end of the file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = mie_file();
    c.damage(lines);
    std::string file;
    const auto e = read_error(text_of(lines), dist_log_normal, &file);
    if (!e) {
      ADD_FAILURE() << "not refused";
      continue;
    }
    EXPECT_EQ(e->file(), file);
    EXPECT_EQ(e->line(), c.refused.line);
    EXPECT_NE(e->expected().find(c.refused.expected), std::string::npos) << e->what();
    EXPECT_NE(e->found().find(c.refused.found), std::string::npos) << e->what();
  }
}

// A file in the non-spherical tool's layout (lines 1-13 the head, the cross-sections on line
// 11, the row of angle (l - 1) * 0.1 degrees on line 13 + l): a Henyey-Greenstein a1 and the
// other elements a fixed share of it.
std::vector<std::string> nonspherical_file() {
  std::ostringstream f;
  f << "IFLAG =   7; NON-SPHERICAL\npassed\nspheroids\n";
  fortio::write(f, "(a4,f10.6,a7,e10.4,a7,e10.4)", "wl= ", 0.55, " mr=   ", 1.53, " mi=   ", 0.008);
  f << "passed\n";
  for (int i = 1; i <= 5; ++i) f << "description " << i << "\n";
  fortio::write(f, "(a5,e12.6,a7,e12.6,a6,e12.6,a8,e12.6)", "ext= ", 0.2, " sca=  ", 0.18,
                " w=   ", 0.9, " g=     ", 0.71);
  f << "passed\npassed\n";
  for (int l = 0; l <= 1800; ++l) {
    const double angle = l / 10.0, mu = std::cos(angle * consts::dtr), g = 0.7;
    const double a1 = (1 - g * g) / std::pow(1 + g * g - 2 * g * mu, 1.5);
    f << angle << ' ' << a1 << ' ' << 0.9 * a1 << ' ' << 0.8 * a1 << ' ' << 0.7 * a1 << ' '
      << -0.1 * a1 << ' ' << 0.05 * a1 << "\n";
  }
  return lines_of(f.str());
}

TEST(RdphasChecks, NonSphericalFileDamagedIsRefusedAtItsLine) {
  ASSERT_FALSE(read_error(text_of(nonspherical_file()), dist_nonspherical));
  struct Case {
    const char* name;
    Damage damage;
    Refused refused;
  };
  auto cross_sections = [](double cext, double csca, double g) {
    return set_line(11, fortio::format("(a5,e12.6,a7,e12.6,a6,e12.6,a8,e12.6)", "ext= ", cext,
                                       " sca=  ", csca, " w=   ", 0.9, " g=     ", g));
  };
  const Case cases[] = {
      {"Cext zero", cross_sections(0.0, 0.18, 0.71), {11, "positive", "Cext 0"}},
      {"albedo 1.5",
       cross_sections(0.2, 0.3, 0.71),
       {11, "at most the extinction", "(albedo 1.5)"}},
      {"g below -1", cross_sections(0.2, 0.18, -1.2), {11, "asymmetry parameter", "-1.2"}},
      {"an element not a number",
       set_line(13 + 901, "90 0.1 0.09 NaN 0.07 -0.01 0.005"),
       {13 + 901, "seven finite values", "nan"}},
      {"negative a1",
       set_line(13 + 101, "10 -0.1 0.09 0.08 0.07 -0.01 0.005"),
       {13 + 101, "a1 not negative", "-0.1"}},
      {"angle beyond 180 degrees",
       set_line(13 + 1801, "180.5 0.1 0.09 0.08 0.07 -0.01 0.005"),
       {13 + 1801, "from 0 to 180 degrees", "180.5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = nonspherical_file();
    c.damage(lines);
    const auto e = read_error(text_of(lines), dist_nonspherical);
    if (!e) {
      ADD_FAILURE() << "not refused";
      continue;
    }
    EXPECT_EQ(e->line(), c.refused.line);
    EXPECT_NE(e->expected().find(c.refused.expected), std::string::npos) << e->what();
    EXPECT_NE(e->found().find(c.refused.found), std::string::npos) << e->what();
  }
}

}  // namespace
}  // namespace kestralund
