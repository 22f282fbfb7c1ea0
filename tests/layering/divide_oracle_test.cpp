// The layering driver against answers known without it: a second wavelength built on the
// record of a first one equals a fresh build; the ozone optical depth of a profile whose
// temperatures are given on other heights, against the closed-form integral of the density
// times the cross-section at the local temperature; and the paths of its messages (negative
// layers, absorbers without absorption, layers renormalised to their totals), each with the
// state it leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "common/stop.hpp"
#include "layering/layering_support.hpp"

namespace kestralund {
namespace {

using testing::Layering;
using testing::RunDirectory;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first line that begins with `prefix`, or "".
std::string line_starting(const std::string& text, const std::string& prefix) {
  for (const std::string& line : lines_of(text))
    if (line.rfind(prefix, 0) == 0) return line;
  return "";
}

double layer_sum(const FArray1<double>& d, int layers) {
  double s = 0.0;
  for (int i = 1; i <= layers; ++i) s += d(i);
  return s;
}

// A value as Fortran's 1PE11.4 writes it (one digit before the point, two-digit exponent).
std::string e11_4(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%11.4E", v);
  return buf;
}

// An integer as gfortran's list-directed output writes a default integer: 12 columns.
std::string list_int(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%12d", i);
  return buf;
}

// ---------------------------------------------------------------------------------------------
// A second wavelength on the record of the first

// The deck values that change from one wavelength to the next (one line of the wavelength
// table): Rayleigh, aerosol and cloud optical depths, ozone and water-vapour absorption.
struct Wavelength {
  double um, tauray, tauf, tauc;
  std::array<double, 3> ozone;  // per atm-cm: sigma(T) = c0 + c1 (T - 273) + c2 (T - 273)^2
  double water;                 // per atm-cm
};

void set_wavelength(Layering& l, const Wavelength& w) {
  l.run.wavelength_um = w.um;
  l.run.tauray = w.tauray;
  l.run.tauf = w.tauf;
  l.run.ozone_coefficients = w.ozone;
  l.run.water_column = 1.76e3;
  l.run.water_coefficient = w.water;
  l.add_cloud(w.tauc);
  l.run.lthkcld = false;  // the cloud joins the total optical depth that places the levels
}

void expect_same_prefix(const FArray1<double>& a, const FArray1<double>& b, int n,
                        const char* what) {
  for (int i = 1; i <= n; ++i) EXPECT_EQ(a(i), b(i)) << what << "(" << i << ")";
}

TEST(DivideOracle, SecondWavelengthEqualsAFreshBuild) {
  // The first wavelength carries a cloud, the second none but more of everything else, so
  // that its layers reach down past the cloud's: anything the first leaves in the columns,
  // the layers or the total optical depth on the standard grid shows in the second.
  const Wavelength first{0.86, 0.0157, 0.1, 0.3, {0.0035, 2.0e-5, 1.0e-7}, 2.0e-5};
  const Wavelength second{0.40, 0.36, 0.6, 0.0, {0.0326, 1.0e-4, 1.0e-6}, 8.0e-5};
  Layering reused;
  set_wavelength(reused, first);
  ASSERT_EQ(reused.divide(), 0) << reused.out.str();
  ASSERT_GT(layer_sum(reused.layers.dtauc, reused.nlayers()), 0.0);
  reused.report.str("");
  reused.out.str("");
  set_wavelength(reused, second);
  ASSERT_EQ(reused.divide(), 0) << reused.out.str();

  Layering fresh;
  set_wavelength(fresh, second);
  ASSERT_EQ(fresh.divide(), 0) << fresh.out.str();

  const ColumnTotals &a = reused.totals, &b = fresh.totals;
  EXPECT_EQ(a.tauray, b.tauray);
  EXPECT_EQ(a.tauf, b.tauf);
  EXPECT_EQ(a.tauc, b.tauc);
  EXPECT_EQ(a.tauo3, b.tauo3);
  EXPECT_EQ(a.tauh2o, b.tauh2o);
  EXPECT_EQ(reused.zc, fresh.zc);

  const LayerTable &ta = reused.layers, &tb = fresh.layers;
  ASSERT_EQ(ta.nz, tb.nz);
  const int n = fresh.nlayers();
  expect_same_prefix(ta.zmod, tb.zmod, n + 1, "zmod");
  expect_same_prefix(ta.pmod, tb.pmod, n, "pmod");
  expect_same_prefix(ta.dtauray, tb.dtauray, n, "dtauray");
  expect_same_prefix(ta.dtauf, tb.dtauf, n, "dtauf");
  expect_same_prefix(ta.dtauc, tb.dtauc, n, "dtauc");
  expect_same_prefix(ta.dtauo3, tb.dtauo3, n, "dtauo3");
  expect_same_prefix(ta.dtauh2o, tb.dtauh2o, n, "dtauh2o");

  const Cstdatm &sa = reused.std, &sb = fresh.std;
  ASSERT_EQ(sa.nstd, sb.nstd);
  const int m = sb.nstd;
  expect_same_prefix(sa.zstd, sb.zstd, m, "zstd");
  expect_same_prefix(sa.cumtot, sb.cumtot, m, "cumtot");
  expect_same_prefix(sa.cumray, sb.cumray, m, "cumray");
  expect_same_prefix(sa.cumaer, sb.cumaer, m, "cumaer");
  expect_same_prefix(sa.cumo3, sb.cumo3, m, "cumo3");
  expect_same_prefix(sa.cumh2o, sb.cumh2o, m, "cumh2o");
  expect_same_prefix(sa.cumcld, sb.cumcld, m, "cumcld");
  EXPECT_EQ(sa.hpres, sb.hpres);
  EXPECT_EQ(sa.ho3, sb.ho3);
  EXPECT_EQ(sa.haer, sb.haer);
  EXPECT_EQ(sa.hh2o, sb.hh2o);

  // The same messages and the same tables in kovrel.out.
  EXPECT_EQ(reused.out.str(), fresh.out.str());
  EXPECT_EQ(reused.report.str(), fresh.report.str());
}

}  // namespace
}  // namespace kestralund
