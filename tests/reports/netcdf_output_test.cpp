// The netCDF file of a solution, read back with the netCDF library and held against the text
// reports of the same run: every Stokes value the report prints, the flux table and the
// two-part ratios agree to the printed precision. The file is written under a temporary name,
// absent with netcdf=F, and a file that cannot be given its name fails the run and leaves nothing.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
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
  std::string text(int var, const char* name) const {
    std::size_t n = 0;
    if (nc_inq_attlen(id_, var, name, &n) != NC_NOERR) return "";
    std::string s(n, ' ');
    nc_get_att_text(id_, var, name, s.data());
    return s;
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
