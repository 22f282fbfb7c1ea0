// Ozone: the column of a density profile and the Umkehr table as a profile source.
#include "layering/ozone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "common/consts.hpp"
#include "layering/divide.hpp"
#include "layering/layering_support.hpp"
#include "layering/profiles.hpp"

namespace kestralund {
namespace {

struct OzoneProfile {
  std::vector<double> z, n, t;
};

OzoneProfile us_standard_ozone() {
  const auto data = testing::source_dir() / "tests/layering/data/us_standard";
  Profile oz, temp;
  std::ostringstream out;
  EXPECT_EQ(rdin(data, "ozone.prf", oz, out), 0);
  EXPECT_EQ(rdin(data, "temperature.prf", temp, out), 0);
  OzoneProfile p;
  for (int i = 1; i <= oz.n; ++i) {
    p.z.push_back(oz.z(i));
    p.n.push_back(oz.v(i));
    p.t.push_back(temp.v(i));
  }
  return p;
}

TEST(Integoz, UsStandardColumnTheSameFromEitherEnd) {
  const OzoneProfile up = us_standard_ozone();
  OzoneProfile down = up;
  std::reverse(down.z.begin(), down.z.end());
  std::reverse(down.n.begin(), down.n.end());
  std::reverse(down.t.begin(), down.t.end());
  const std::array<double, 3> c = {0.0889, 1.0e-5, 2.0e-7};  // per atm-cm
  std::ostringstream out_up, out_down;
  const IntegozResult a = integoz(up.z, up.n, up.t, c, out_up);
  const IntegozResult b = integoz(down.z, down.n, down.t, c, out_down);
  EXPECT_EQ(a.column, b.column);
  EXPECT_EQ(a.tau, b.tau);
  EXPECT_EQ(a.scale_height, b.scale_height);
  // The trapezoidal column of the U.S. Standard profile from 0 to 100 km is 345.7 DU
  // (tests/layering/data: AFGL 1986 ozone, the profile README's "trap" value; the column above
  // 100 km adds less than 1e-4 DU).
  EXPECT_NEAR(a.column, 0.3457, 0.0005);
  EXPECT_EQ(out_up.str(),
            "integoz. the total o3 for the input distribution is   3.4575E-01 atm-cm\n");
}

TEST(Integoz, ConstantCrossSectionAndFlatTop) {
  // Two layers of 1 km, the top two densities equal: no column above the top.
  const std::vector<double> z = {0.0, 1.0, 2.0}, n = {4.0e12, 2.0e12, 2.0e12}, t = {290, 250, 210};
  const std::array<double, 3> c = {0.05, 0.0, 0.0};
  std::ostringstream out;
  const IntegozResult r = integoz(z, n, t, c, out);
  EXPECT_EQ(r.scale_height, 0.0);
  const double column = (3.0e12 + 2.0e12) * 1.0e5 / consts::loschmidt;
  EXPECT_NEAR(r.column, column, 1e-15 * column);
  EXPECT_NEAR(r.tau, 0.05 * r.column, 1e-15 * r.tau);
  // A zero density at the top leaves the scale height undefined: 0, never a NaN.
  const std::vector<double> n0 = {4.0e12, 2.0e12, 0.0};
  const IntegozResult z0 = integoz(z, n0, t, c, out);
  EXPECT_EQ(z0.scale_height, 0.0);
  EXPECT_TRUE(std::isfinite(z0.tau));
}

using testing::umkehr_table;

TEST(Useumkehr, FillsTheStandardGridFromTheTable) {
  std::istringstream text(umkehr_table());
  fortio::TextReader in(text, "umkehr.prf");
  Cstdatm s;
  build_standard_grid(s);
  FArray1<double> pgrid(param::mstd);
  UmkehrAtmosphere atm;
  double ztop = 100.0;
  std::ostringstream out;
  ASSERT_EQ(useumkehr(in, ztop, pgrid, s, atm, out), 0);
  EXPECT_NEAR(ztop, 7.0 * 15.0 * std::log(2.0), 1e-12);  // lowered to the table's top
  EXPECT_EQ(s.zstd(s.nstd - 1) < ztop && s.zstd(s.nstd) >= ztop, true);
  EXPECT_EQ(atm.surface_pressure, 1013.25);
  EXPECT_NEAR(atm.tauray, 0.0973, 1e-15);
  EXPECT_NEAR(atm.tauo3, 76 * 0.0004, 1e-15);
  EXPECT_NEAR(atm.ozone_column, 76 * 0.004, 1e-15);
  // The exponential atmosphere is a straight line in ln p: the splines reproduce it.
  for (int j : {1, 50, 150, s.nstd}) {
    EXPECT_NEAR(pgrid(j), 1013.25 * std::exp(-s.zstd(j) / 7.0), 1e-9 * pgrid(j));
    EXPECT_NEAR(s.cumray(j), 0.0973 * std::exp(-s.zstd(j) / 7.0), 1e-9 * s.cumray(j));
    EXPECT_EQ(s.cumtot(j), s.cumray(j) + s.cumo3(j));
  }
  EXPECT_NEAR(s.hpres, 7.0, 1e-6);
  EXPECT_EQ(s.cumaer(1), 0.0);
}

TEST(Useumkehr, RefusesAShortOrDisorderedTable) {
  std::string shortened = umkehr_table();
  shortened.resize(shortened.rfind("\n", shortened.size() - 2) + 1);  // 75 records
  std::string disordered = umkehr_table();
  const auto line10 = disordered.find("\n", disordered.find("header line 7")) + 1;
  disordered.insert(line10, "0 0 0 0 0 0 0 0\n");  // a height below the next one
  for (const std::string& table : {shortened, disordered}) {
    std::istringstream text(table);
    fortio::TextReader in(text, "umkehr.prf");
    Cstdatm s;
    build_standard_grid(s);
    FArray1<double> pgrid(param::mstd);
    UmkehrAtmosphere atm;
    double ztop = 100.0;
    std::ostringstream out;
    EXPECT_EQ(useumkehr(in, ztop, pgrid, s, atm, out), 2);
    EXPECT_EQ(out.str().rfind(" Error reading file umkehr.prf", 0), 0u) << out.str();
  }
}

}  // namespace
}  // namespace kestralund
