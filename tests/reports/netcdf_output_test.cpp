// The netCDF file of a solution, read back with the netCDF library and held against the text
// reports of the same run: every Stokes value the report prints, the flux table, the two-part
// ratios, the view tables, the aureole, the forward direction and the isotropic-source table
// agree to the printed precision, the phase matrix with the phase file bit for bit. The file
// is written under a temporary name, absent with netcdf=F, and a file that cannot be given its
// name fails the run and leaves nothing.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

class NcFile {
 public:
  explicit NcFile(const std::string& path) { status = nc_open(path.c_str(), NC_NOWRITE, &id_); }
  ~NcFile() {
    if (status == NC_NOERR) nc_close(id_);
  }
  std::size_t dim(const char* name) const {
    int d = 0;
    std::size_t n = 0;
    EXPECT_EQ(nc_inq_dimid(id_, name, &d), NC_NOERR) << name;
    nc_inq_dimlen(id_, d, &n);
    return n;
  }
  std::vector<double> doubles(const char* name, std::size_t n) const {
    std::vector<double> v(n);
    int var = 0;
    EXPECT_EQ(nc_inq_varid(id_, name, &var), NC_NOERR) << name;
    EXPECT_EQ(nc_get_var_double(id_, var, v.data()), NC_NOERR) << name;
    return v;
  }
  double scalar(const char* name) const { return doubles(name, 1)[0]; }
  bool has(const char* name) const {
    int var = 0;
    return nc_inq_varid(id_, name, &var) == NC_NOERR;
  }
  std::string text(int var, const char* name) const {
    std::size_t n = 0;
    if (nc_inq_attlen(id_, var, name, &n) != NC_NOERR) return "";
    std::string s(n, ' ');
    nc_get_att_text(id_, var, name, s.data());
    return s;
  }
  std::vector<double> global_numbers(const char* name) const {
    std::size_t n = 0;
    if (nc_inq_attlen(id_, NC_GLOBAL, name, &n) != NC_NOERR) return {};
    std::vector<double> v(n);
    nc_get_att_double(id_, NC_GLOBAL, name, v.data());
    return v;
  }
  int status = NC_NOERR;

 private:
  int id_ = -1;
};

// `file` agrees with `printed`, a number printed with `digits` digits after the point of its
// mantissa (E format): within half a unit of its last digit.
void expect_printed(double file, double printed, int digits, const std::string& where) {
  if (printed == 0.0) {
    EXPECT_LT(std::abs(file), 1e-300) << where;
    return;
  }
  const double unit = std::pow(10.0, std::floor(std::log10(std::abs(printed))) - digits);
  EXPECT_LE(std::abs(file - printed), 0.5001 * unit) << where << ": file " << file;
}

// The intensity rows of the report: LOS angle, azimuth, I1..I4, I1+I2, I1_ss, I2_ss, DoP, by
// block (surface, then top).
std::map<std::string, std::vector<std::vector<double>>> intensity_rows(const std::string& report) {
  std::map<std::string, std::vector<std::vector<double>>> rows;
  std::istringstream in(report);
  std::string line, block;
  while (std::getline(in, line)) {
    if (line.find("SURFACE RESULTS") != std::string::npos) block = "surface";
    if (line.find("TOP OF THE ATMOSPHERE ---") != std::string::npos) block = "top";
    if (line.find("#####") != std::string::npos && line.find("ISOTROPIC") != std::string::npos)
      block = "";
    if (line.rfind(" ITERATION NO", 0) == 0 || line.find("SUMMARY OF FINAL") != std::string::npos)
      block = "";
    if (block.empty() || line.size() < 90) continue;
    std::istringstream fields(line);
    std::vector<double> row;
    for (double x; fields >> x;) row.push_back(x);
    if (row.size() == 10) rows[block].push_back(row);
  }
  return rows;
}

TEST(NetcdfOutput, HoldsTheReportedValuesInFullAndIsWrittenWhole) {
  RunDirectory dir;
  dir.copy_from(std::filesystem::path(KESTRALUND_SOURCE_DIR) / "examples" / "typical");
  const auto r = dir.run();
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& name : dir.files()) EXPECT_NE(name[0], '.') << "left behind: " << name;

  NcFile nc((dir.path() / "vireriz.s30.0.nc").string());
  ASSERT_EQ(nc.status, NC_NOERR);
  const std::size_t nlev = nc.dim("level"), nmu = nc.dim("line"), naz = nc.dim("azimuth");
  ASSERT_EQ(nc.dim("stokes"), 4u);
  ASSERT_EQ(naz, 7u);
  const auto zenith = nc.doubles("zenith_angle", nmu);
  const auto stokes = nc.doubles("stokes_vector", nlev * nmu * naz * 4);
  const auto single = nc.doubles("stokes_vector_single_scattering", nlev * nmu * naz * 4);
  const auto at = [&](std::size_t l, std::size_t j, std::size_t k, std::size_t s) {
    return ((l * nmu + j) * naz + k) * 4 + s;
  };

  // Every row of the report's intensity tables: the surface (last level) for the downward
  // lines, the top (level 1) for the upward lines, in the order of the lines.
  const auto rows = intensity_rows(dir.read("vireriz.s30.0.out"));
  std::size_t ndown = 0;
  while (ndown < nmu && zenith[ndown] < 90.0) ++ndown;
  ASSERT_EQ(rows.at("surface").size(), ndown * naz);
  ASSERT_EQ(rows.at("top").size(), (nmu - ndown) * naz);
  for (const auto& [block, table] : rows) {
    const std::size_t level = block == "surface" ? nlev - 1 : 0;
    const std::size_t first = block == "surface" ? 0 : ndown;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const auto& row = table[i];
      const std::size_t j = first + i / naz, k = i % naz;
      const std::string where = block + " row " + std::to_string(i);
      EXPECT_NEAR(zenith[j], row[0], 0.005) << where;
      for (std::size_t s = 0; s < 4; ++s)
        expect_printed(stokes[at(level, j, k, s)], row[2 + s], 4,
                       where + " I" + std::to_string(s + 1));
      expect_printed(single[at(level, j, k, 0)], row[7], 4, where + " I1_ss");
      expect_printed(single[at(level, j, k, 1)], row[8], 4, where + " I2_ss");
    }
  }

  // The flux table, level by level.
  std::istringstream flx(dir.read("vireriz.s30.0.flx"));
  const char* columns[] = {"direct_actinic_flux",         "downward_diffuse_actinic_flux",
                           "upward_diffuse_actinic_flux", "downward_diffuse_flux",
                           "upward_diffuse_flux",         "net_flux"};
  std::vector<std::vector<double>> file_columns;
  for (const char* name : columns) file_columns.push_back(nc.doubles(name, nlev));
  const auto height = nc.doubles("height", nlev);
  std::size_t level = 0;
  for (std::string line; std::getline(flx, line);) {
    std::istringstream fields(line.rfind("Atm Top", 0) == 0 ? line.substr(7) : line);
    std::vector<double> row;
    for (double x; fields >> x;) row.push_back(x);
    if (row.size() != (level == 0 ? 6u : 7u)) continue;
    if (level > 0) {
      EXPECT_NEAR(height[level], row[0], 0.0005) << "level " << level;
    }
    for (std::size_t c = 0; c < 6; ++c)
      expect_printed(file_columns[c][level], row[row.size() - 6 + c], 5,
                     std::string(columns[c]) + " level " + std::to_string(level));
    ++level;
  }
  EXPECT_EQ(level, nlev);

  // The two-part ratios and how the iterations ended.
  const std::string report = dir.read("vireriz.s30.0.out");
  const std::string ratio = "UPWARD ISOTROPIC IS ";
  const auto at_ratio = report.find(ratio);
  ASSERT_NE(at_ratio, std::string::npos);
  expect_printed(nc.scalar("flux_factor"), std::stod(report.substr(at_ratio + ratio.size())), 4,
                 "flux factor");
  EXPECT_EQ(nc.scalar("converged"), 1.0);
  EXPECT_EQ(nc.scalar("iterations"), 5.0);
  EXPECT_EQ(nc.scalar("solar_zenith_angle"), 30.0);
  EXPECT_NE(nc.text(NC_GLOBAL, "sign_of_U").find("U_reference = -I3"), std::string::npos);
}

// The numbers of a line, up to the first thing that is not one.
std::vector<double> numbers(const std::string& line) {
  std::istringstream fields(line);
  std::vector<double> row;
  for (double x; fields >> x;) row.push_back(x);
  return row;
}

// The lines of `text` after the first line holding `marker` (none when it is absent).
std::vector<std::string> lines_after(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return {};
  std::istringstream in(text.substr(text.find('\n', at) + 1));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// `deck` changed line by line: each pair replaces the first line that starts with its first
// text.
std::string changed(const std::string& deck,
                    std::vector<std::pair<std::string, std::string>> changes) {
  std::istringstream in(deck);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    for (auto& [start, replacement] : changes)
      if (!start.empty() && line.rfind(start, 0) == 0) {
        line = replacement;
        start.clear();
      }
    text += line + "\n";
  }
  return text;
}

// A view table (.top or .bot) against the file's values: a row per azimuth and zenith angle,
// the intensities I1 + I2 of the Stokes vectors in the table's columns.
void expect_view_table(const NcFile& nc, const std::string& side, const std::string& table,
                       bool two_part) {
  SCOPED_TRACE(side);
  const std::size_t nz = nc.dim((side + "_zenith").c_str());
  const std::size_t naz = nc.dim((side + "_azimuth").c_str());
  const auto zenith = nc.doubles((side + "_zenith").c_str(), nz);
  const auto azimuth = nc.doubles((side + "_azimuth").c_str(), naz);
  const auto intensity = [&](const char* suffix) {
    const auto v = nc.doubles((side + suffix).c_str(), naz * nz * 4);
    std::vector<double> sum;
    for (std::size_t r = 0; r < naz * nz; ++r) sum.push_back(v[4 * r] + v[4 * r + 1]);
    return sum;
  };
  const auto stokes = intensity("_stokes"), single = intensity("_stokes_single");
  EXPECT_EQ(nc.has((side + "_stokes_black").c_str()), two_part);
  EXPECT_EQ(nc.has((side + "_T").c_str()), two_part);
  std::vector<double> black, t;
  if (two_part) black = intensity("_stokes_black"), t = intensity("_T");

  std::size_t r = 0;
  for (const std::string& line : lines_after(table, "(DEG)  (DEG)")) {
    const auto row = numbers(line);
    if (row.size() != (two_part ? 9u : 6u)) continue;
    ASSERT_LT(r, naz * nz);
    const std::string where = side + " row " + std::to_string(r);
    EXPECT_NEAR(zenith[r % nz], row[0], 0.005) << where;
    EXPECT_NEAR(azimuth[r / nz], row[1], 0.05) << where;
    if (two_part) {
      expect_printed(black[r], row[4], 4, where + " I(RHO=0)");
      expect_printed(stokes[r], row[5], 4, where + " I(RHO)");
      expect_printed(t[r], row[6], 4, where + " T");
      expect_printed(single[r], row[8], 4, where + " Iss0");
    } else {
      expect_printed(stokes[r], row[4], 4, where + " I(RHO)");
      expect_printed(single[r], row[5], 4, where + " Iss(RHO)");
    }
    ++r;
  }
  EXPECT_EQ(r, naz * nz);
}

// The aureole tables (.aur) against the file: the radiances of the sun's direction and of
// every ring, the direct flux and the two cap tables.
void expect_aureole(const NcFile& nc, const std::string& aur) {
  const std::size_t npsi = nc.dim("aureole_psi");
  ASSERT_EQ(nc.dim("aureole_ring_azimuth"), 7u);
  const auto psi = nc.doubles("aureole_psi", npsi);
  std::istringstream in(aur);
  std::vector<double> printed_psi;
  std::map<std::string, std::vector<double>> printed;  // "Itotal", "Isingle": sun, then rings
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(" aureole angle=", 0) == 0) printed_psi.push_back(numbers(line.substr(15))[0]);
    for (const char* name : {"Itotal", "Isingle"})
      if (line.rfind(name, 0) == 0)
        for (double x : numbers(line.substr(8))) printed[name].push_back(x);
  }
  ASSERT_EQ(printed_psi.size(), npsi + 1);
  for (std::size_t k = 0; k < npsi; ++k) EXPECT_NEAR(psi[k], printed_psi[k + 1], 0.005);
  for (const auto& [name, variable, sun] :
       {std::tuple{"Itotal", "aureole_I", "aureole_I_sun"},
        std::tuple{"Isingle", "aureole_I_single", "aureole_I_single_sun"}}) {
    const auto& values = printed[name];
    ASSERT_EQ(values.size(), 1 + 7 * npsi) << name;
    expect_printed(nc.scalar(sun), values[0], 3, sun);
    const auto ring = nc.doubles(variable, 7 * npsi);
    for (std::size_t i = 0; i < ring.size(); ++i)
      expect_printed(ring[i], values[1 + i], 3, std::string(variable) + " " + std::to_string(i));
  }

  const std::string direct = "the direct flux value is ";
  expect_printed(nc.scalar("aureole_direct_flux"),
                 std::stod(aur.substr(aur.find(direct) + direct.size())), 3, "direct flux");
  // The cap tables, total then single scattering: vertex angle 2 psi, diffuse flux (E10.4:
  // four significant digits).
  std::vector<std::vector<double>> caps(1);
  bool in_table = false;
  std::istringstream again(aur);
  for (std::string line; std::getline(again, line);) {
    const auto row = numbers(line);
    if (line.find("theta (deg)") != std::string::npos) {
      in_table = true;
    } else if (in_table && row.size() == 3) {
      caps.back().push_back(row[1]);
    } else if (in_table) {
      in_table = false;
      caps.emplace_back();
    }
  }
  ASSERT_GE(caps.size(), 2u);
  for (const auto& [c, variable] :
       {std::pair{0, "aureole_cap_flux"}, std::pair{1, "aureole_cap_flux_single"}}) {
    const auto flux = nc.doubles(variable, npsi);
    ASSERT_EQ(caps[std::size_t(c)].size(), npsi) << variable;
    for (std::size_t k = 0; k < npsi; ++k)
      expect_printed(flux[k], caps[std::size_t(c)][k], 3,
                     std::string(variable) + " " + std::to_string(k));
  }
}

// The isotropic-source table of the report (T(1)..T(4) per line: downward lines at the
// surface, upward lines at the top) against the file's field, on every azimuth.
void expect_second_part(const NcFile& nc, const std::string& report) {
  const std::size_t nlev = nc.dim("level"), nmu = nc.dim("line");
  const auto zenith = nc.doubles("zenith_angle", nmu);
  const auto field = nc.doubles("second_part_stokes", nlev * nmu * 7 * 4);
  const auto lines = lines_after(report, "CALCULATIONS FOR ISOTROPIC UPWARD FLUX OF");
  ASSERT_GE(lines.size(), nmu + 2);
  for (std::size_t j = 0; j < nmu; ++j) {
    const auto row = numbers(lines[j + 2]);
    ASSERT_EQ(row.size(), 7u) << lines[j + 2];
    EXPECT_NEAR(zenith[j], row[0], 0.005);
    const std::size_t l = zenith[j] < 90.0 ? nlev - 1 : 0;
    for (std::size_t k : {0u, 6u})
      for (std::size_t s = 0; s < 4; ++s)
        expect_printed(field[((l * nmu + j) * 7 + k) * 4 + s], row[1 + s], 4,
                       "line " + std::to_string(j) + " T(" + std::to_string(s + 1) + ")");
  }
}

// The forward-direction lines of the report against the file: the Stokes vector, its
// single-scattering I1 and I2, and (first sun of a two-part solution) the isotropic-source line.
void expect_forward(const NcFile& nc, const std::string& report, bool with_t) {
  const auto lines = lines_after(report, "Values for the Forward direction at the surface");
  ASSERT_GE(lines.size(), 2u);
  const auto row = numbers(lines[0]);
  ASSERT_EQ(row.size(), 9u) << lines[0];
  const auto stokes = nc.doubles("forward_stokes", 4);
  const auto single = nc.doubles("forward_stokes_single", 4);
  for (std::size_t s = 0; s < 4; ++s)
    expect_printed(stokes[s], row[2 + s], 4, "forward I" + std::to_string(s + 1));
  expect_printed(single[0], row[7], 4, "forward I1 single");
  expect_printed(single[1], row[8], 4, "forward I2 single");
  EXPECT_EQ(nc.has("forward_T"), with_t);
  if (!with_t) return;
  const auto t_row = numbers(lines[1]);
  ASSERT_EQ(t_row.size(), 7u) << lines[1];
  const auto t = nc.doubles("forward_T", 4);
  for (std::size_t s = 0; s < 4; ++s)
    expect_printed(t[s], t_row[1 + s], 4, "forward T" + std::to_string(s + 1));
}

// The aerosol's phase file (rows: angle, then T1..T4 and P as the hexadecimal images of the
// doubles) against phase_matrix and phase_function, bit for bit, and its cross sections.
void expect_phase_file(const NcFile& nc, const std::string& phs) {
  ASSERT_EQ(nc.dim("particle"), 1u);
  ASSERT_EQ(nc.dim("phase_element"), 4u);
  const std::size_t rows = nc.dim("scattering_angle");
  const auto angle = nc.doubles("scattering_angle", rows);
  const auto matrix = nc.doubles("phase_matrix", rows * 4);
  const auto p = nc.doubles("phase_function", rows);
  const auto cross = lines_after(phs, "*****");
  ASSERT_FALSE(cross.empty());
  const auto sections = numbers(cross[0]);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_DOUBLE_EQ(nc.doubles("particle_extinction_cross_section", 1)[0], sections[0]);
  EXPECT_EQ(nc.doubles("particle_scattering_cross_section", 1)[0], sections[1]);

  std::size_t l = 0;
  for (std::size_t i = 2; i < cross.size(); ++i) {
    std::istringstream fields(cross[i]);
    double printed_angle = 0.0;
    std::string hex[5];
    if (!(fields >> printed_angle >> hex[0] >> hex[1] >> hex[2] >> hex[3] >> hex[4])) continue;
    ASSERT_LT(l, rows);
    EXPECT_NEAR(angle[l], printed_angle, 1e-9);
    for (std::size_t c = 0; c < 5; ++c) {
      const double value = std::bit_cast<double>(std::uint64_t(std::stoull(hex[c], nullptr, 16)));
      EXPECT_EQ(c < 4 ? matrix[4 * l + c] : p[l], value) << "row " << l << " column " << c;
    }
    ++l;
  }
  EXPECT_EQ(l, rows);
}

// Two suns over the two-part Lambert surface with views, aureole and the forward direction:
// the first sun solves the isotropic source, the second reuses it (its view tables still carry
// T, its forward direction does not).
// The deck's values travel with the solution as attributes, so that a file read on its own (or
// gathered with others into a table) says which case it is: the ocean deck's surface, its suns
// and particles, read back against the deck's own lines.
TEST(NetcdfOutput, CarriesTheDeckValues) {
  RunDirectory dir;
  dir.copy_from(std::filesystem::path(KESTRALUND_SOURCE_DIR) / "examples" / "ocean");
  const auto r = dir.run();
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string deck = dir.read("flat.in");
  const auto numbers_of_line = [&](int number) {
    std::istringstream in(deck);
    std::string line;
    for (int i = 0; i < number; ++i) std::getline(in, line);
    std::istringstream fields(line);
    std::vector<double> v;
    for (double x; fields >> x;) v.push_back(x);
    return v;
  };
  NcFile nc((dir.path() / "vireriz.s60.0.nc").string());
  ASSERT_EQ(nc.status, NC_NOERR);
  const auto surface = numbers_of_line(17);  // type, wind speed, wind azimuth, index re, im
  ASSERT_EQ(surface.size(), 5u);
  EXPECT_EQ(nc.global_numbers("deck_wind_speed_m_s"), std::vector<double>{surface[1]});
  EXPECT_EQ(nc.global_numbers("deck_surface_refractive_index"),
            (std::vector<double>{surface[3], surface[4]}));
  EXPECT_EQ(nc.scalar("wind_speed"), surface[1]);
  EXPECT_EQ(nc.global_numbers("deck_solar_zenith_angles_deg"), numbers_of_line(19));
  // The aerosol record: flag (line 2), refractive index (3), radius range (4), parameters (5).
  const auto record = nc.global_numbers("deck_aerosol_size_distribution");
  ASSERT_EQ(record.size(), 22u);
  std::vector<double> expected;
  for (int line = 2; line <= 5; ++line)
    for (double x : numbers_of_line(line)) expected.push_back(x);
  EXPECT_EQ(std::vector<double>(record.begin(), record.begin() + long(expected.size())), expected);
}

TEST(NetcdfOutput, HoldsTheViewsAureoleForwardDirectionAndPhaseMatrix) {
  RunDirectory dir;
  dir.copy_from(std::filesystem::path(KESTRALUND_SOURCE_DIR) / "examples" / "aureole");
  dir.write("flat.in",
            changed(dir.read("flat.in"), {{"1  ", "2"}, {"30.0  ", "30.0 60.0"}, {"F  ", "T"}}));
  const auto r = dir.run();
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* sun : {"30.0", "60.0"}) {
    SCOPED_TRACE(sun);
    const std::string base = std::string("vireriz.s") + sun;
    NcFile nc((dir.path() / (base + ".nc")).string());
    ASSERT_EQ(nc.status, NC_NOERR);
    const std::string report = dir.read(base + ".out");
    expect_view_table(nc, "top", dir.read(base + ".top"), true);
    expect_view_table(nc, "bottom", dir.read(base + ".bot"), true);
    expect_aureole(nc, dir.read(base + ".aur"));
    expect_second_part(nc, report);
    expect_forward(nc, report, std::string(sun) == "30.0");
    expect_phase_file(nc, dir.read("aerosol.phs"));
  }
}

// A one-part surface: the view tables hold the total and its single scattering only, and
// nothing of a second part is written; what the run did not compute is absent.
TEST(NetcdfOutput, OnePartSurfaceHasNoSecondPart) {
  RunDirectory dir;
  dir.copy_from(std::filesystem::path(KESTRALUND_SOURCE_DIR) / "examples" / "aureole");
  dir.write("flat.in", changed(dir.read("flat.in"), {{"0 0.1", "1 0.1"},
                                                     {"F  ", "T"},
                                                     {"T 0.0", "F 0.0 80.0 10.0 0.0 180.0 30.0"}}));
  dir.write("addswitchs", "&addswitchs aureole=F /\n");
  const auto r = dir.run();
  ASSERT_EQ(r.status, 0) << r.err;
  NcFile nc((dir.path() / "vireriz.s30.0.nc").string());
  ASSERT_EQ(nc.status, NC_NOERR);
  // The first view line (top) is off; the bottom one stays on.
  EXPECT_FALSE(nc.has("top_stokes"));
  expect_view_table(nc, "bottom", dir.read("vireriz.s30.0.bot"), false);
  expect_forward(nc, dir.read("vireriz.s30.0.out"), false);
  for (const char* absent : {"second_part_stokes", "aureole_I", "aureole_psi", "sbar"})
    EXPECT_FALSE(nc.has(absent)) << absent;
}

TEST(NetcdfOutput, SwitchedOffByTheKeyword) {
  RunDirectory dir;
  dir.copy_from(std::filesystem::path(KESTRALUND_SOURCE_DIR) / "examples" / "typical");
  dir.write("addswitchs", "&addswitchs netcdf=F /\n");
  ASSERT_EQ(dir.run().status, 0);
  EXPECT_TRUE(dir.files().count("vireriz.s30.0.out"));
  EXPECT_FALSE(dir.files().count("vireriz.s30.0.nc"));
}

// A file that cannot take its name (a directory holds it) stops the run with the reason; no
// temporary is left and the solution's report is not given its name either.
TEST(NetcdfOutput, AFileThatCannotBeCompletedIsNotLeft) {
  RunDirectory dir;
  dir.copy_from(std::filesystem::path(KESTRALUND_SOURCE_DIR) / "examples" / "typical");
  std::filesystem::create_directory(dir.path() / "vireriz.s30.0.nc");
  dir.write("vireriz.s30.0.nc/keep", "x");
  const auto r = dir.run();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("vireriz. Cannot create the file "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("vireriz.s30.0.nc"), std::string::npos) << r.err;
  for (const std::string& name : dir.files()) EXPECT_NE(name[0], '.') << "left behind: " << name;
  EXPECT_FALSE(dir.files().count("vireriz.s30.0.out"));
}

}  // namespace
}  // namespace kestralund
