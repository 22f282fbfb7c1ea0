// The layering driver on the U.S. Standard Atmosphere: the invariants of every level scheme,
// the level placement of each scheme, the edge cases, the limits and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/stop.hpp"
#include "layering/czdave.hpp"
#include "layering/interpolation.hpp"
#include "layering/layering_support.hpp"
#include "layering/profiles.hpp"
#include "layering/spline.hpp"

namespace kestralund {
namespace {

using testing::Layering;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

double layer_sum(const FArray1<double>& d, int layers) {
  double s = 0.0;
  for (int i = 1; i <= layers; ++i) s += d(i);
  return s;
}

// The height of a pressure on the U.S. Standard pressure profile (height against ln p).
double height_of(const Layering& l, double p) {
  Profile pres;
  std::ostringstream out;
  EXPECT_EQ(rdin(l.dir, "pressure.prf", pres, out), 0);
  std::vector<double> y2(pres.n);
  int mode = interp_cubic_log_x;
  spline(pres.values(), pres.heights(), natural_end, natural_end, y2, mode, out);
  return splint(pres.values(), pres.heights(), y2, p, mode, out);
}

struct SchemeCase {
  const char* name;
  std::function<void(Layering&)> setup;
};

TEST(Divide, EveryLevelSchemeKeepsTheTotalsAndAnOrderedTable) {
  const SchemeCase cases[] = {
      {"optical-depth steps", [](Layering&) {}},
      {"with water vapour", [](Layering& l) { l.add_water(); }},
      {"thickness check",
       [](Layering& l) {
         l.run.lchkdz = true;
         l.run.dtau = 0.1;
       }},
      {"pressure scheme",
       [](Layering& l) {
         l.run.pressure_scheme = true;
         l.run.ndl = 5;
       }},
      {"cloud in the optical-depth steps",
       [](Layering& l) {
         l.add_cloud(2.0);
         l.run.lthkcld = false;
       }},
      {"thick cloud",
       [](Layering& l) {
         l.add_water();
         l.add_cloud(10.0);
       }},
      {"thick cloud, pressure scheme",
       [](Layering& l) {
         l.add_cloud(10.0);
         l.run.pressure_scheme = true;
         l.run.ndl = 10;
       }},
      {"cloud cut by the surface",
       [](Layering& l) {
         l.add_cloud(3.0, 850.0, 950.0);
         l.run.surface_pressure_mb = 900.0;
       }},
      {"surface above the profile's bottom",
       [](Layering& l) {
         l.add_water();
         l.run.surface_pressure_mb = 850.0;
       }},
      {"Gaussian aerosol layer",
       [](Layering& l) {
         l.run.profile_source = profile_source_gaussian_aerosol;
         l.run.aerosol_layer_centre_km = 5.0;
         l.run.aerosol_layer_width_km = 1.0;
       }},
      {"profile list file", [](Layering& l) { l.run.profile_source = profile_source_proname; }},
      {"gravity", [](Layering& l) { l.run.gravity = true; }},
  };
  for (const SchemeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Layering l;
    c.setup(l);
    ASSERT_EQ(l.divide(), 0) << l.out.str();
    const LayerTable& t = l.layers;
    const int n = l.nlayers();
    ASSERT_GE(n, 2);
    ASSERT_LE(t.nz, param::mlev);
    // Each constituent's layers add up to its total above the surface.
    const std::pair<const FArray1<double>*, double> columns[] = {{&t.dtauray, l.totals.tauray},
                                                                 {&t.dtauf, l.totals.tauf},
                                                                 {&t.dtauc, l.totals.tauc},
                                                                 {&t.dtauo3, l.totals.tauo3},
                                                                 {&t.dtauh2o, l.totals.tauh2o}};
    for (const auto& [d, total] : columns)
      EXPECT_NEAR(layer_sum(*d, n), total, 1e-15 + 1e-14 * total);
    // Levels from 100 km down to the surface, pressures growing downward, nothing negative.
    EXPECT_EQ(t.zmod(1), 100.0);
    EXPECT_EQ(t.zmod(2), l.zc);
    for (int i = 1; i <= n; ++i) {
      EXPECT_GT(t.zmod(i), t.zmod(i + 1)) << "level " << i;
      if (i > 1) {
        EXPECT_GT(t.pmod(i), t.pmod(i - 1)) << "layer " << i;
      }
      for (const auto& [d, total] : columns) EXPECT_GE((*d)(i), 0.0) << "layer " << i;
    }
    // The surface pressure read back from the height found for it.
    EXPECT_NEAR(t.pmod(n), l.run.surface_pressure_mb, 1e-5 * l.run.surface_pressure_mb);
    // The standard grid's columns are the requested totals at its bottom.
    EXPECT_NEAR(l.std.cumray(1), l.run.tauray, 1e-15);
    EXPECT_NEAR(l.std.cumaer(1), l.run.tauf, 1e-15);
    EXPECT_FALSE(contains(l.report.str(), "NaN") || contains(l.report.str(), "Infinity"));
    EXPECT_FALSE(contains(l.out.str(), "NaN") || contains(l.out.str(), "Infinity"));
  }
}

TEST(Divide, ExampleDeckGivesEqualLayersBelowTheTopLayer) {
  Layering l;
  ASSERT_EQ(l.divide(), 0);
  // 0.3278 (with ozone absorbing 0.343 atm-cm x 0.0889 = 0.0305) in steps of 0.02: 16 layers
  // below the top layer, 18 levels.
  ASSERT_EQ(l.layers.nz, 18);
  const double tautot = l.totals.tauf + l.totals.tauray + l.totals.tauo3;
  const double step = (tautot - l.layer_total(1)) / (l.nlayers() - 1);
  EXPECT_NEAR(step, 0.02, 0.001);
  // Every layer below the top layer carries the step; the levels come from one interpolation
  // of the total and the layers from another per constituent: they agree to 2e-4.
  for (int i = 2; i <= l.nlayers(); ++i) EXPECT_NEAR(l.layer_total(i), step, 2e-4 * step) << i;

  const std::string out = l.out.str();
  EXPECT_EQ(out.substr(0, out.find("divide. Pressure")),
            " divide. The pres. at the top of the input profile is  7.9780E-01 (mb)\n"
            " divide. The pres. at the bottom of the input profile  0.00 (km) is 1013.00 (mb)\n"
            " divide. The pres. at the reflecting surface   0.00 (km) is 1013.00 (mb)\n ");
  EXPECT_TRUE(contains(out, " divide. must normalize tauf from    3.2454E-01  to 2.0000E-01\n"));
  EXPECT_TRUE(contains(out,
                       " divide. the total o3 for the  interpolated distribution is  0.343 "
                       "atm-cm\n"));
  EXPECT_TRUE(contains(out, " divide. tautot= 0.3278E+00 ;tautots= 0.2773E+00\n"));
  const std::string report = l.report.str();
  EXPECT_EQ(report.substr(0, report.find('\n', 80) + 1),
            " LEVEL   Z (KM)    TauMIE    TauRAY    TauO3     TauHO2    TauCld  TOTAL TAU\n"
            "   1       0.00  2.000E-01 9.730E-02 3.049E-02 0.000E+00 0.000E+00 3.278E-01\n");
  EXPECT_TRUE(contains(report,
                       " LAYER BOT (KM)    TMIE      TRAY       TO3      THO2       TC\n"
                       "   1      50.00  9.896E-06 7.663E-05"));
  EXPECT_TRUE(contains(report,
                       "\n\n divide. # OF LEVELS NEEDED IN OTHER PROGRAMS (NZ) IS  18\n\n"
                       " I=   1 ZMOD(I)= 50.00  DTT=0.0002  DTS=0.0001  DTA=0.0001  "
                       "DT/DZ=3.692E-06\n"));
  EXPECT_TRUE(contains(report,
                       " SUM OF ALL DTAU IS  0.32779\n WAVELENGTH= 0.5500 (um)\n"
                       " TAU MIE=  2.000E-01  TAU RAYLEIGH=  9.730E-02 TAU CLOUD=  "
                       "0.000E+00\n TAU O3=  3.049E-02 TAU H2O=  0.000E+00\n"
                       " TOTAL TAU OF THE ATMOSPHERE IS  3.278E-01\n"));
  EXPECT_TRUE(contains(out, " divide. # OF LEVELS NEEDED IN OTHER PROGRAMS (NZ) IS  18\n"));
}

TEST(Divide, ThicknessCheckAndTheThinLastLayer) {
  // With a step of 0.1 no layer below the top layer is thicker than 1 km.
  Layering l;
  l.run.lchkdz = true;
  l.run.dtau = 0.1;
  ASSERT_EQ(l.divide(), 0);
  for (int i = 2; i <= l.nlayers(); ++i)
    EXPECT_LE(l.layers.zmod(i) - l.layers.zmod(i + 1), 1.0 + 1e-12) << "layer " << i;

  // A step of 10 searches no level: levels 1 km apart are appended from 49 km down to 1 km;
  // the layer below, 1 km to the surface, carries less than 1 % of the step and is merged
  // into the one above.
  Layering m;
  m.run.lchkdz = true;
  m.run.dtau = 10.0;
  ASSERT_EQ(m.divide(), 0);
  const std::string out = m.out.str();
  EXPECT_TRUE(contains(out, " divide. last layer is too thin!   8.90673"));
  EXPECT_TRUE(contains(out, " divide. Will add the last two layers together.\n"));
  const LayerTable& t = m.layers;
  ASSERT_EQ(t.nz, 51);  // 100, 50, 49, ..., 2, 0
  EXPECT_EQ(t.zmod(t.nz - 1), 2.0);
  EXPECT_EQ(t.zmod(t.nz), 0.0);
  EXPECT_NEAR(layer_sum(t.dtauf, m.nlayers()), m.totals.tauf, 1e-15);
}

TEST(Divide, CloudCutBySurfaceKeepsItsPartAboveTheSurface) {
  Layering l;
  l.add_cloud(3.0, 850.0, 950.0);
  l.run.surface_pressure_mb = 900.0;
  ASSERT_EQ(l.divide(), 0);
  const double zct = height_of(l, 850.0), zcb = height_of(l, 950.0), zs = height_of(l, 900.0);
  EXPECT_NEAR(l.totals.tauc, 3.0 * (zct - zs) / (zct - zcb), 1e-12);
  const LayerTable& t = l.layers;
  EXPECT_NEAR(t.zmod(t.nz), zs, 1e-12);
  // The cloud reaches the surface, with uniform extinction in its layers.
  const int last = l.nlayers();
  EXPECT_GT(t.dtauc(last), 0.0);
  const double ext = l.totals.tauc / (zct - zs);
  for (int i = 1; i <= last; ++i) {
    if (t.dtauc(i) > 0.0) {
      EXPECT_NEAR(t.dtauc(i) / (t.zmod(i) - t.zmod(i + 1)), ext, 1e-9 * ext);
    }
  }
}

TEST(Divide, PressureSchemeWithNdl20) {
  Layering l;
  l.run.pressure_scheme = true;
  l.run.ndl = 20;
  ASSERT_EQ(l.divide(), 0);
  EXPECT_TRUE(contains(l.out.str(),
                       " divide. Using dave pressure scheme nlayers =            8  "
                       "plus 2 layers above.\n"));
  // The top layer, the layer down to the first scheme level, and eight scheme layers.
  ASSERT_EQ(l.nlayers(), 10);
  const double p0 = 1013.0;
  for (int j = 1; j <= 8; ++j) {
    const double p = l.layers.pmod(j + 1);  // the bottom of layer j + 1
    EXPECT_NEAR(p, p0 * davedps(dave_scheme_top, 20, j), 2e-4 * p) << "scheme level " << j;
  }
}

TEST(Divide, EdgesOfTheTopAndTheCount) {
  // The top layer's bottom above the profiles: lowered to the top of the grid, 100 km, and the
  // top level is 1 km above it.
  Layering high;
  high.run.top_layer_bottom_km = 120.0;
  ASSERT_EQ(high.divide(), 0);
  EXPECT_TRUE(contains(high.out.str(),
                       " divide. The bottom of the Chapman layer is above the "
                       "heighest\n         standard alt.  So, will set to the "
                       "value of  100.000.\n"));
  EXPECT_EQ(high.zc, 100.0);
  EXPECT_EQ(high.layers.zmod(1), 101.0);
  EXPECT_EQ(high.layers.zmod(2), 100.0);

  // Less than 1.5 steps below the top layer: one layer below it, three levels.
  Layering few;
  few.run.dtau = 0.25;
  ASSERT_EQ(few.divide(), 0);
  EXPECT_EQ(few.layers.nz, 3);
}

TEST(Divide, TooManyLevelsFailWithoutWritingPastTheTables) {
  struct Case {
    const char* name;
    std::function<void(Layering&)> setup;
    std::string message;
  };
  const Case cases[] = {
      {"before the search", [](Layering& l) { l.run.dtau = 1.0e-4; },
       " divide. nz is greater that maxnz\n"
       " divide. you must recompile with maxnz greater than or equal to        3278 .\n"
       " divide. Look in the file param.inc\n"},
      // 708 layers at first; the thickness check keeps adding levels 1 km apart at the top and
      // dividing the rest afresh, until the search runs past the last level.
      {"during the search",
       [](Layering& l) {
         l.run.lchkdz = true;
         l.run.ozone_column = 0.0;  // Rayleigh and aerosol alone: 0.2973
         l.run.dtau = 4.2e-4;
       },
       " divide. nz is greater that maxnz\n"
       " divide. you must recompile with maxnz greater than          725 .\n"
       " divide. Look in the file param.inc\n"},
      {"thick cloud",
       [](Layering& l) {
         l.add_cloud(5.0);
         l.run.dtau = 0.001;
       },
       " cncldlay. nz is greater that maxnz\n"},
      {"thick cloud below the cloud",
       [](Layering& l) {
         l.add_cloud(4.0, 300.0, 400.0);
         l.run.tauf = 8.0;
         l.run.dtau = 0.0125;
       },
       " divide. nz is greater that maxnz\n"},
      // Nothing but the cloud: no layer above it, and a step so small that the cloud's layer
      // counts add up beyond the int range.
      {"a cloud alone in minute steps",
       [](Layering& l) {
         l.run.tauray = l.run.tauf = l.run.ozone_column = 0.0;
         l.add_cloud(10.0);
         l.run.dtau = 3.33e-10;
       },
       " cncldlay. nz is greater that maxnz\n"
       " cncldlay. you must recompile kovrel.x with maxnz greater than or equal to  2000000069 "
       ".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layering l;
    c.setup(l);
    EXPECT_EQ(l.divide(), divide_too_many_layers);
    EXPECT_TRUE(contains(l.out.str(), c.message)) << l.out.str();
    EXPECT_EQ(l.report.str(), "");
  }
}

TEST(Divide, RefusesWhatItCannotLayer) {
  testing::RunDirectory empty;
  testing::RunDirectory bad;
  bad.copy_from(testing::us_standard_dir());
  bad.write("ozone.prf", "0 6e11\n1 6e11\n1 5e11\n");
  // A pressure profile up to 1000 km: a cloud's extinction profile would need a point every
  // 5 km from the cloud up to there.
  testing::RunDirectory high;
  high.copy_from(testing::us_standard_dir());
  std::ostringstream pressure;
  pressure << high.read("pressure.prf");
  for (int z = 110; z <= 1000; z += 10)
    pressure << z << " " << 3.2e-4 * std::exp(-(z - 100) / 7.0) << "\n";
  high.write("pressure.prf", pressure.str());
  struct Case {
    const char* name;
    std::function<void(Layering&)> setup;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"missing pressure file", [&](Layering& l) { l.dir = empty.path(); }, divide_cannot_open,
       " Error openning file " + name_field("pressure.prf") +
           " to read for input of constituite concentration.\n"
           " divide. ERROR...ERROR\n divide. ERROR READING FILES\n"},
      {"repeated height", [&](Layering& l) { l.dir = bad.path(); }, divide_bad_input,
       " Error reading file " + name_field("ozone.prf") +
           "\n ozone.prf, line 3: expected a height above the one before (1 km), found 1\n"
           " divide. ERROR...ERROR\n divide. ERROR READING FILES\n"},
      {"zero layer step", [](Layering& l) { l.run.dtau = 0.0; }, divide_bad_input,
       " divide. The optical depth per layer must be positive; dtau=   0.0000000000000000     \n"},
      {"pressure scheme step",
       [](Layering& l) {
         l.run.pressure_scheme = true;
         l.run.ndl = 16;
       },
       divide_bad_input,
       " divide. ndl must be 1,2,4,5,8,10 or 20.\n divide. will stop now (ndl=          16 )\n"},
      {"cloud top below its bottom", [](Layering& l) { l.add_cloud(1.0, 800.0, 700.0); },
       divide_bad_input,
       " divide. The cloud-top pressure must be positive and below the cloud-bottom pressure; "
       "top=   800.00000000000000       bottom=   700.00000000000000     \n"},
      {"Gaussian layer of no width",
       [](Layering& l) {
         l.run.profile_source = profile_source_gaussian_aerosol;
         l.run.aerosol_layer_width_km = 0.0;
       },
       divide_bad_input,
       " divide. The Gaussian layer needs a finite centre and a positive width; width=   "
       "0.0000000000000000     \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layering l;
    c.setup(l);
    EXPECT_EQ(l.divide(), c.code);
    EXPECT_EQ(l.out.str(), c.message);
    EXPECT_EQ(l.report.str(), "");
  }

  // The cloud's extinction profile that would not fit: refused before anything is written.
  Layering l;
  l.dir = high.path();
  l.add_cloud(1.0);
  EXPECT_EQ(l.divide(), divide_too_many_points);
  EXPECT_TRUE(contains(l.out.str(),
                       " divide. The extinction profile of the cloud needs more "
                       "than          140  points"))
      << l.out.str();
  EXPECT_EQ(l.report.str(), "");
}

TEST(Divide, ZeroValuesNeverTurnIntoNotANumber) {
  // Zero densities at the top of the aerosol, ozone and water profiles (the scale heights
  // above the top are undefined) and a cloud between two standard altitudes.
  testing::RunDirectory dir;
  dir.copy_from(testing::us_standard_dir());
  for (const char* name : {"aerosol.prf", "ozone.prf", "water.prf"}) {
    std::string text = dir.read(name);
    const auto last = text.rfind("100.0");
    text = text.substr(0, last) + "100.0  0.0\n";
    dir.write(name, text);
  }
  Layering l;
  l.dir = dir.path();
  l.add_water();
  l.add_cloud(1.0, 235.0, 240.0);  // 10.63 to 10.77 km, between the 0.5-km altitudes
  ASSERT_EQ(l.divide(), 0) << l.out.str();
  EXPECT_TRUE(contains(l.out.str(), " divide. aerosol scale height=   0.0000E+00 (km).\n"));
  EXPECT_TRUE(contains(l.out.str(), "divide. H20 scale height=   0.0000E+00 (km).\n"));
  EXPECT_TRUE(contains(l.out.str(), " divide. The cloud lies between two standard altitudes"));
  EXPECT_NEAR(layer_sum(l.layers.dtauc, l.nlayers()), 1.0, 1e-14);
  EXPECT_FALSE(contains(l.report.str(), "NaN") || contains(l.report.str(), "Infinity"));

  // A profile of zeros cannot carry an optical depth.
  dir.write("aerosol.prf", "0 0\n50 0\n100 0\n");
  Layering z;
  z.dir = dir.path();
  EXPECT_EQ(z.divide(), divide_bad_input);
  EXPECT_TRUE(contains(z.out.str(),
                       " divide. The aerosol profile is 0 on the standard grid; it "
                       "cannot carry tauf=  0.20000000000000001     \n"));
}

TEST(Divide, ProfileSourcesAgree) {
  // The list file holds the same numbers as the separate files: the same atmosphere, and
  // no water vapour (the list has none).
  Layering files, list;
  list.run.profile_source = profile_source_proname;
  list.add_water();
  ASSERT_EQ(files.divide(), 0);
  ASSERT_EQ(list.divide(), 0);
  EXPECT_EQ(list.atm.catmdata.water, 0);
  ASSERT_EQ(files.layers.nz, list.layers.nz);
  for (int i = 1; i <= files.nlayers(); ++i) {
    EXPECT_EQ(files.layers.zmod(i), list.layers.zmod(i));
    EXPECT_EQ(files.layer_total(i), list.layer_total(i));
  }
  EXPECT_EQ(list.totals.tauh2o, 0.0);

  // A Gaussian aerosol layer centred at 5 km: half of it lies above its centre.
  Layering gauss;
  gauss.run.profile_source = profile_source_gaussian_aerosol;
  gauss.run.aerosol_layer_centre_km = 5.0;
  gauss.run.aerosol_layer_width_km = 1.0;
  ASSERT_EQ(gauss.divide(), 0);
  int j5 = 1;
  while (gauss.std.zstd(j5) < 5.0) ++j5;
  EXPECT_NEAR(gauss.std.cumaer(j5), 0.1, 1e-3);

  // Removing a Gaussian ozone layer of 0.1 atm-cm: with a constant cross-section the ozone
  // optical depth is that of the remaining 0.243 atm-cm.
  Layering removed;
  removed.run.profile_source = profile_source_gaussian_ozone_removed;
  removed.run.aerosol_layer_centre_km = 25.0;
  removed.run.aerosol_layer_width_km = 4.0;
  removed.run.ozone_to_remove = 0.1;
  removed.run.ozone_coefficients = {0.0889, 0.0, 0.0};  // per atm-cm
  ASSERT_EQ(removed.divide(), 0) << removed.out.str();
  EXPECT_NEAR(removed.std.cumo3(1), 0.0889 * 0.243, 1e-12);
}

TEST(Divide, OzoneRemovedBeyondTheProfileStopsTheRun) {
  // A narrow 0.3 atm-cm removal at 22 km leaves negative densities: negative ozone layers.
  Layering l;
  l.run.profile_source = profile_source_gaussian_ozone_removed;
  l.run.aerosol_layer_centre_km = 22.0;
  l.run.aerosol_layer_width_km = 0.5;
  l.run.ozone_to_remove = 0.3;
  l.run.ozone_coefficients = {0.0889, 0.0, 0.0};
  l.run.dtau = 0.005;
  EXPECT_THROW(l.divide(), Stop);
  EXPECT_TRUE(contains(l.out.str(), " divide. negative ozone optical depth in layer"))
      << l.out.str();
}

TEST(Divide, UmkehrTableAsTheProfileSource) {
  testing::RunDirectory dir;
  dir.write("umkehr.prf", testing::umkehr_table());
  Layering l;
  l.dir = dir.path();
  l.run.profile_source = profile_source_umkehr;
  l.add_water();
  l.add_cloud(2.0);
  ASSERT_EQ(l.divide(), 0) << l.out.str();
  // The surface is where the table reaches 1013.25 mb: its lowest boundary, at 0 km.
  EXPECT_EQ(l.layers.zmod(l.layers.nz), 0.0);
  EXPECT_NEAR(l.totals.tauray, 0.0973, 1e-12);
  EXPECT_NEAR(l.totals.tauo3, 0.0304, 1e-12);
  EXPECT_EQ(l.totals.tauf + l.totals.tauc + l.totals.tauh2o, 0.0);
  EXPECT_EQ(l.atm.catmdata.water, 0);
  EXPECT_NEAR(layer_sum(l.layers.dtauray, l.nlayers()), 0.0973, 1e-12);
  EXPECT_NEAR(layer_sum(l.layers.dtauo3, l.nlayers()), 0.0304, 1e-12);
  EXPECT_EQ(layer_sum(l.layers.dtauc, l.nlayers()), 0.0);
}

}  // namespace
}  // namespace kestralund
