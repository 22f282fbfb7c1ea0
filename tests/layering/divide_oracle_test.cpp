// The layering driver against answers known without it: a second wavelength built on the
// record of a first one equals a fresh build; the ozone optical depth of a profile whose
// temperatures are given on other heights, against the closed-form integral of the density
// times the cross-section at the local temperature; and the paths of its messages (negative
// layers, absorbers without absorption, layers renormalised to their totals), each with the
// state it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// ---------------------------------------------------------------------------------------------
// Ozone with its temperatures on other heights

// Ozone alone, with a density falling linearly from the ground to half of it at 100 km,
// n(z) = n0 (1 - z/200), given every km, and a temperature falling by 1 K per km,
// T(z) = 300 K - z, given at eight unevenly spaced heights that only the ground and the top
// share with the ozone. Both are reproduced exactly on any grid (Akima interpolation and
// natural splines reproduce straight lines). The cross-section depends on temperature through
// both coefficients c1 and c2.
constexpr std::array<double, 3> ozone_coefficients = {0.0889, 1.0e-3, 2.0e-5};  // per atm-cm
constexpr double ozone_column = 0.3;                                            // atm-cm
constexpr double input_density = 6.0e12;                                        // n0, cm-3

double temperature_at(double z) { return 300.0 - z; }
double sigma_at(double z) {
  const double s = temperature_at(z) - 273.0;
  return ozone_coefficients[0] + ozone_coefficients[1] * s + ozone_coefficients[2] * s * s;
}
double shape_at(double z) { return 1.0 - z / 200.0; }

// The top two densities (99 and 100 km) stand in the ratio 1.01: the column above 100 km
// falls off with the scale height H = 1 km / ln 1.01 from n(100) = n0/2, a column n0 H/2
// absorbing with the cross-section at the top's 200 K.
double top_scale_height() { return 1.0 / std::log(1.01); }

// The integral of n(z) sigma(T(z)) / n0 from z to 100 km, plus the column above the top times
// its cross-section: the integrand is a cubic in z, which Simpson's rule integrates exactly.
double absorption_above(double z) {
  const auto f = [](double u) { return shape_at(u) * sigma_at(u); };
  const double simpson = (100.0 - z) / 6.0 * (f(z) + 4.0 * f(0.5 * (z + 100.0)) + f(100.0));
  return simpson + 0.5 * top_scale_height() * sigma_at(100.0);
}

// The column of the profile over n0, km: the trapezoids of a straight line are exact,
// 100 km - 25 km, and the column above the top.
double column_per_density() { return 75.0 + 0.5 * top_scale_height(); }

// The cumulative ozone optical depth above z once the profile carries the requested column.
double ozone_tau_above(double z) {
  return ozone_column * absorption_above(z) / column_per_density();
}

void write_ozone_atmosphere(const RunDirectory& dir) {
  std::ostringstream pressure, ozone, temperature;
  pressure.precision(17);
  ozone.precision(17);
  for (int z = 0; z <= 100; z += 5) pressure << z << " " << 1013.0 * std::exp(-z / 7.0) << "\n";
  for (int z = 0; z <= 100; ++z) ozone << z << " " << input_density * shape_at(z) << "\n";
  for (double z : {0.0, 3.0, 11.0, 24.0, 40.0, 62.0, 85.0, 100.0})
    temperature << z << " " << temperature_at(z) << "\n";
  dir.write("pressure.prf", pressure.str());
  dir.write("ozone.prf", ozone.str());
  dir.write("temperature.prf", temperature.str());
}

// The ozone-only layering of that atmosphere.
struct OzoneOnly {
  RunDirectory dir;
  Layering l;
  OzoneOnly() {
    write_ozone_atmosphere(dir);
    l.dir = dir.path();
    l.run.tauray = 0.0;
    l.run.tauf = 0.0;
    l.run.ozone_column = ozone_column;
    l.run.ozone_coefficients = ozone_coefficients;
    l.run.dtau = 0.001;
    l.run.top_layer_bottom_km = 80.0;
  }
};

TEST(DivideOracle, OzoneOnTheGridAbsorbsAtTheMidLayerTemperature) {
  OzoneOnly o;
  ASSERT_EQ(o.l.divide(), 0) << o.l.out.str();
  const Cstdatm& s = o.l.std;
  ASSERT_EQ(s.nstd, 232);
  // Every standard layer absorbs with the cross-section at its mean temperature, the column
  // above the grid at the top's. The closed form integrates the cross-section at the local
  // temperature; the two differ by the midpoint-rule defect, dz^3/12 (n sigma''/2 + n' sigma')
  // per layer, below 3.4e-6 n0 dz^3: relative to the column above any altitude at most 6e-5.
  // The cross-section one grid step off (dz sigma'/2, up to 1.6 % of a layer at the top)
  // or the column above the grid at another temperature (1.5 % at 100 km) lie far outside.
  for (int j = 1; j <= s.nstd; ++j) {
    const double expected = ozone_tau_above(s.zstd(j));
    EXPECT_NEAR(s.cumo3(j), expected, 6e-5 * expected) << "z = " << s.zstd(j) << " km";
  }
  EXPECT_NEAR(o.l.totals.tauo3, ozone_tau_above(0.0), 6e-5 * ozone_tau_above(0.0));
}

TEST(DivideOracle, OzoneLayersWithTemperaturesOnOtherHeights) {
  OzoneOnly o;
  ASSERT_EQ(o.l.divide(), 0) << o.l.out.str();

  // The input profile as read, at its own heights (1 km apart: a relative midpoint defect
  // below 4e-5), printed with five digits.
  const std::string line = line_starting(
      o.l.out.str(), " divide. the total o3 optical depth for the input distribution is");
  ASSERT_FALSE(line.empty()) << o.l.out.str();
  const double printed = std::stod(line.substr(line.find(" is") + 3));
  const double input_tau =
      input_density * consts::km_to_cm / consts::loschmidt * absorption_above(0.0);
  EXPECT_NEAR(printed, input_tau, 1e-4 * input_tau) << line;

  // Each layer carries the closed-form optical depth between its levels; the levels fall
  // between the standard altitudes, where the spline through the cumulative column adds its
  // own small error to the midpoint defect (together below 3e-6 of the column; a layer holds
  // 0.001 of about 0.037).
  const LayerTable& t = o.l.layers;
  const int n = o.l.nlayers();
  ASSERT_GE(n, 10);
  const double total = ozone_tau_above(0.0);
  EXPECT_EQ(t.zmod(t.nz), 0.0);
  for (int i = 1; i <= n; ++i) {
    const double above = i == 1 ? 0.0 : ozone_tau_above(t.zmod(i));
    const double expected = ozone_tau_above(t.zmod(i + 1)) - above;
    EXPECT_NEAR(t.dtauo3(i), expected, 3e-6 * total)
        << "layer " << i << " from " << t.zmod(i) << " to " << t.zmod(i + 1) << " km";
  }
  EXPECT_NEAR(layer_sum(t.dtauo3, n), total, 6e-5 * total);
}

// ---------------------------------------------------------------------------------------------
// The message paths

// The first layer of the table (after a stop the layer count is not yet set: the layers
// below the last one are clear) in which Rayleigh, aerosol, cloud or ozone, checked in this
// order, is negative, and that constituent's name; 0 when none is.
std::pair<int, std::string> first_negative(const LayerTable& t) {
  const std::pair<const FArray1<double>*, const char*> checked[] = {
      {&t.dtauray, "Rayleigh"}, {&t.dtauf, "aerosol"}, {&t.dtauc, "cloud"}, {&t.dtauo3, "ozone"}};
  for (int i = 1; i <= param::mlay; ++i)
    for (const auto& [d, name] : checked)
      if ((*d)(i) < 0.0) return {i, name};
  return {0, ""};
}

TEST(DivideOracle, NegativeScatteringOrOzoneLayersStopTheRun) {
  struct Case {
    const char* name;
    std::function<void(Layering&)> setup;
    const char* constituent;
    int layer;  // known from the set-up; 0 when only the table itself tells
  };
  const Case cases[] = {
      // A negative requested optical depth makes every layer negative, the topmost first
      // (without ozone, whose positive column would place the levels otherwise).
      {"Rayleigh",
       [](Layering& l) {
         l.run.ozone_column = 0.0;
         l.run.tauray = -0.05;
       },
       "Rayleigh", 1},
      {"aerosol",
       [](Layering& l) {
         l.run.ozone_column = 0.0;
         l.run.tauf = -0.05;
       },
       "aerosol", 1},
      {"Rayleigh is checked before the aerosol",
       [](Layering& l) {
         l.run.ozone_column = 0.0;
         l.run.tauray = -0.05;
         l.run.tauf = -0.05;
       },
       "Rayleigh", 1},
      {"cloud in its own layers", [](Layering& l) { l.add_cloud(-1.0); }, "cloud", 0},
      // A narrow Gaussian layer of 0.3 atm-cm removed at 22 km leaves negative densities
      // there, below layers that are all positive.
      {"ozone",
       [](Layering& l) {
         l.run.profile_source = profile_source_gaussian_ozone_removed;
         l.run.aerosol_layer_centre_km = 22.0;
         l.run.aerosol_layer_width_km = 0.5;
         l.run.ozone_to_remove = 0.3;
         l.run.ozone_coefficients = {0.0889, 0.0, 0.0};
         l.run.dtau = 0.005;
       },
       "ozone", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layering l;
    c.setup(l);
    EXPECT_THROW(l.divide(), Stop);
    const auto [layer, name] = first_negative(l.layers);
    ASSERT_GT(layer, 0) << l.out.str();
    EXPECT_EQ(name, c.constituent);
    if (c.layer != 0) {
      EXPECT_EQ(layer, c.layer);
    } else {
      EXPECT_GT(layer, 1);
    }
    // The message names the first such layer, and nothing follows it; the tables of the
    // standard altitudes and of the layers are in kovrel.out, the count of the levels is not.
    const std::vector<std::string> out = lines_of(l.out.str());
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), std::string(" divide. negative ") + c.constituent +
                              " optical depth in layer" + list_int(layer));
    const std::string report = l.report.str();
    EXPECT_TRUE(contains(report, " LEVEL   Z (KM)    TauMIE"));
    EXPECT_TRUE(contains(report, " LAYER BOT (KM)    TMIE"));
    EXPECT_FALSE(contains(report, "# OF LEVELS"));
  }
}

TEST(DivideOracle, NegativeWaterVapourLayersAreClearedAndTheRunGoesOn) {
  // Negative water-vapour densities from 32.5 to 37.5 km: on the standard grid (linear
  // between the points) the density is negative from 31.5 to 39.5 km and positive up to
  // 31.0 km and from 40 km. With the thickness check no layer there is thicker than 1 km.
  RunDirectory dir;
  dir.copy_from(testing::us_standard_dir());
  std::string water;
  for (const std::string& line : lines_of(dir.read("water.prf"))) {
    const double z = std::stod(line);
    water += (z >= 32.0 && z <= 38.0) ? std::to_string(z) + " -2.0e12" : line;
    water += "\n";
  }
  dir.write("water.prf", water);
  Layering l;
  l.dir = dir.path();
  l.add_water();
  l.run.lchkdz = true;
  ASSERT_EQ(l.divide(), 0) << l.out.str();

  std::vector<int> named;
  const std::string prefix = " divide. negative h2o optical depth in layer";
  for (const std::string& line : lines_of(l.out.str()))
    if (line.rfind(prefix, 0) == 0) named.push_back(std::stoi(line.substr(prefix.size())));
  ASSERT_FALSE(named.empty()) << l.out.str();

  // Every layer within the negative band is named, none outside it; each named layer is
  // clear now, and every other one carries water vapour. The run went on to the count of the
  // levels.
  const LayerTable& t = l.layers;
  for (int i = 1; i <= l.nlayers(); ++i) {
    const bool is_named = std::find(named.begin(), named.end(), i) != named.end();
    const double top = t.zmod(i), bottom = t.zmod(i + 1);
    SCOPED_TRACE("layer " + std::to_string(i) + " from " + std::to_string(top) + " to " +
                 std::to_string(bottom) + " km");
    if (bottom >= 31.5 && top <= 39.5) {
      EXPECT_TRUE(is_named);
    }
    if (top <= 31.0 || bottom >= 40.0) {
      EXPECT_FALSE(is_named);
    }
    if (is_named) {
      EXPECT_EQ(t.dtauh2o(i), 0.0);
    } else {
      EXPECT_GT(t.dtauh2o(i), 0.0);
    }
  }
  EXPECT_TRUE(contains(l.out.str(), " divide. # OF LEVELS NEEDED IN OTHER PROGRAMS (NZ) IS"));
  EXPECT_EQ(l.atm.catmdata.water, 1);
}

TEST(DivideOracle, AbsorbersWithoutAbsorptionLeaveTheTableOfARunWithoutThem) {
  // An ozone profile of zeros, and a water-vapour column at a wavelength where it does not
  // absorb: each absorber is cleared with its message, and the layering is that of a run
  // which never had it. The water-vapour switch is cleared as well.
  RunDirectory zero_ozone;
  zero_ozone.copy_from(testing::us_standard_dir());
  zero_ozone.write("ozone.prf", "0 0\n50 0\n100 0\n");
  struct Case {
    const char* name;
    std::function<void(Layering&)> with, without;
    const char* message;
    double ColumnTotals::*total;
    FArray1<double> Cstdatm::*cumulative;
  };
  const Case cases[] = {
      {"ozone",
       [&](Layering& l) {
         l.dir = zero_ozone.path();
         l.run.ozone_coefficients = {0.0889, 1.0e-3, 2.0e-5};
       },
       [](Layering& l) { l.run.ozone_column = 0.0; }, " hey the ozone od is 0",
       &ColumnTotals::tauo3, &Cstdatm::cumo3},
      {"water vapour",
       [](Layering& l) {
         l.add_water();
         l.run.water_coefficient = 0.0;
       },
       [](Layering&) {}, " hey the water vapor od is 0", &ColumnTotals::tauh2o, &Cstdatm::cumh2o},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layering with, without;
    c.with(with);
    c.without(without);
    ASSERT_EQ(with.divide(), 0) << with.out.str();
    ASSERT_EQ(without.divide(), 0) << without.out.str();
    const std::vector<std::string> out = lines_of(with.out.str());
    EXPECT_EQ(std::count(out.begin(), out.end(), c.message), 1) << with.out.str();

    EXPECT_EQ(with.totals.*c.total, 0.0);
    EXPECT_EQ(with.atm.catmdata.water, 0);
    for (int j = 1; j <= param::mstd; ++j) EXPECT_EQ((with.std.*c.cumulative)(j), 0.0) << j;
    const LayerTable &a = with.layers, &b = without.layers;
    ASSERT_EQ(a.nz, b.nz);
    expect_same_prefix(a.zmod, b.zmod, a.nz, "zmod");
    expect_same_prefix(a.pmod, b.pmod, a.nz - 1, "pmod");
    expect_same_prefix(a.dtauray, b.dtauray, param::mlay, "dtauray");
    expect_same_prefix(a.dtauf, b.dtauf, param::mlay, "dtauf");
    expect_same_prefix(a.dtauo3, b.dtauo3, param::mlay, "dtauo3");
    expect_same_prefix(a.dtauh2o, b.dtauh2o, param::mlay, "dtauh2o");
    expect_same_prefix(with.std.cumtot, without.std.cumtot, with.std.nstd, "cumtot");
  }
}

TEST(DivideOracle, LayersRenormalisedToTheirTotals) {
  // A surface pressure of 1050 mb lies below the profiles' lowest point (1013 mb at 0 km):
  // the levels near the surface are extrapolated, and the curves read off with splines
  // (Rayleigh, ozone, water vapour) give layers that add up to more than the totals above
  // the surface. Each is scaled to its total with a message; the Rayleigh total is the
  // requested optical depth scaled by the pressure, 0.0973 x 1050/1013.
  Layering l;
  l.add_water();
  l.run.ozone_coefficients = {0.0889, 1.0e-3, 2.0e-5};
  l.run.surface_pressure_mb = 1050.0;
  ASSERT_EQ(l.divide(), 0) << l.out.str();
  EXPECT_NEAR(l.totals.tauray, 0.0973 * 1050.0 / 1013.0, 1e-15);
  EXPECT_LT(l.layers.zmod(l.layers.nz), 0.0);

  struct Renormalised {
    const char* text;  // the message up to its first number
    const FArray1<double>& layers;
    double total;
  };
  const LayerTable& t = l.layers;
  const Renormalised cases[] = {
      {" divide. must renormalize tray from ", t.dtauray, l.totals.tauray},
      {" divide. must renormalize tauo3 from ", t.dtauo3, l.totals.tauo3},
      {" divide. must renormalize tauh2o from ", t.dtauh2o, l.totals.tauh2o},
  };
  const int n = l.nlayers();
  for (const Renormalised& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string line = line_starting(l.out.str(), c.text);
    ASSERT_FALSE(line.empty()) << l.out.str();
    // The sum before, in 11 columns, " to ", and the total.
    const std::string text = c.text;
    ASSERT_EQ(line.size(), text.size() + 11 + 4 + 11) << line;
    const double from = std::stod(line.substr(text.size(), 11));
    EXPECT_EQ(line.substr(text.size() + 11), " to " + e11_4(c.total));
    EXPECT_GT(from, c.total * (1.0 + 1e-4));
    // Afterwards the layers carry the total, none of them negative.
    EXPECT_NEAR(layer_sum(c.layers, n), c.total, 1e-14 * c.total);
    for (int i = 1; i <= n; ++i) EXPECT_GE(c.layers(i), 0.0) << "layer " << i;
  }
}

}  // namespace
}  // namespace kestralund
