// The layered tables prepared outside the program: disort.prf (profile source 4) and the
// atmosphere sections of def.dat (profile source 6).
#include "layering/external_profiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "layering/divide.hpp"
#include "layering_support.hpp"
#include "support/external_tables.hpp"

namespace kestralund {
namespace {

using testing::defdat_block;
using testing::defdat_text;
using testing::disort_records;
using testing::disort_text;

DisortTable disort_table(const std::array<testing::DisortRecord, 22>& records) {
  std::istringstream in(disort_text(records));
  fortio::TextReader reader(in, "disort.prf");
  return read_disort_prf(reader);
}

struct DisortRun {
  LayerTable layers;
  ColumnTotals totals;
  Cstdatm cstdatm;
  std::ostringstream out;
  int err = 0;
  DisortRun(const DisortTable& t, double dtau, bool cloud_in_run) {
    build_standard_grid(cstdatm);
    err = disort2gs(t, dtau, cloud_in_run, layers, totals, cstdatm, out);
  }
  double sum(const FArray1<double>& d) const {
    double s = 0.0;
    for (int i = 1; i <= layers.nz; ++i) s += d(i);
    return s;
  }
};

// A table of every kind of layer: pure Rayleigh, pure aerosol, pure cloud, absorbing mixtures.
std::array<testing::DisortRecord, 22> mixed_records() {
  auto r = disort_records();
  r[0].fa = 1.0;  // the top layer is pure aerosol: no Rayleigh above level 2
  r[5] = {r[5].p, r[5].z, 0.3, 1.0, 0.0, 1.0};     // pure aerosol
  r[10] = {r[10].p, r[10].z, 2.0, 0.0, 1.0, 1.0};  // pure cloud
  r[11] = {r[11].p, r[11].z, 3.0, 0.1, 0.9, 0.999};
  r[15] = {r[15].p, r[15].z, 0.05, 0.6, 0.0, 0.8};  // absorbing aerosol and Rayleigh
  return r;
}

TEST(Disort, LayersSplitIntoTheirConstituents) {
  auto r = disort_records();
  r[1] = {r[1].p, r[1].z, 0.3, 1.0, 0.0, 1.0};    // pure aerosol
  r[2] = {r[2].p, r[2].z, 2.0, 0.0, 1.0, 1.0};    // pure cloud
  r[3] = {r[3].p, r[3].z, 0.5, 0.7, 0.6, 0.9};    // fa + fc > 1: no Rayleigh, none negative
  r[4] = {r[4].p, r[4].z, 0.4, 0.25, 0.25, 0.5};  // half absorbed; a quarter each of the rest
  const DisortTable t = disort_table(r);
  struct Expected {
    int record;
    DisortSplit split;
  };
  const Expected cases[] = {
      {1, {.rayleigh = t.tau(1), .scattering = t.tau(1)}},
      {2, {.aerosol = 0.3, .scattering = 0.3}},
      {3, {.cloud = 2.0, .scattering = 2.0, .cloud_share = 1.0}},
      {4,
       {.rayleigh = 0.0,
        .aerosol = 0.7 * 0.45,
        .cloud = 0.6 * 0.45,
        .absorption = 0.5 - 0.45,
        .scattering = 0.45,
        .cloud_share = 0.6}},
      {5,
       {.rayleigh = 0.1,
        .aerosol = 0.05,
        .cloud = 0.05,
        .absorption = 0.2,
        .scattering = 0.2,
        .cloud_share = 0.25}},
  };
  for (const Expected& e : cases) {
    SCOPED_TRACE(e.record);
    const DisortSplit s = split_disort_layer(t, e.record, true);
    EXPECT_NEAR(s.rayleigh, e.split.rayleigh, 1e-15);
    EXPECT_NEAR(s.aerosol, e.split.aerosol, 1e-15);
    EXPECT_NEAR(s.cloud, e.split.cloud, 1e-15);
    EXPECT_NEAR(s.absorption, e.split.absorption, 1e-15);
    EXPECT_NEAR(s.scattering, e.split.scattering, 1e-15);
    EXPECT_EQ(s.cloud_share, e.split.cloud_share);
  }
  // Without cloud in the run the cloud part is removed; the rest stays.
  const DisortSplit s = split_disort_layer(t, 5, false);
  EXPECT_EQ(s.cloud, 0.0);
  EXPECT_EQ(s.cloud_share, 0.0);
  EXPECT_NEAR(s.rayleigh, 0.1, 1e-15);
  EXPECT_NEAR(s.aerosol, 0.05, 1e-15);
}

TEST(Disort, SubLayersCarryTheTable) {
  const DisortTable t = disort_table(mixed_records());
  double tau = 0.0, absorbed = 0.0, cloud = 0.0;
  for (int k = 1; k <= 22; ++k) {
    tau += t.tau(k);
    absorbed += (1.0 - t.omega(k)) * t.tau(k);
    cloud += t.fc(k) * t.omega(k) * t.tau(k);
  }
  for (bool cloud_in_run : {true, false}) {
    SCOPED_TRACE(cloud_in_run);
    const DisortRun d(t, 0.05, cloud_in_run);
    ASSERT_EQ(d.err, 0) << d.out.str();
    const LayerTable& l = d.layers;
    const double removed = cloud_in_run ? 0.0 : cloud;
    const double layered = d.sum(l.dtauray) + d.sum(l.dtauf) + d.sum(l.dtauc) + d.sum(l.dtauo3);
    EXPECT_NEAR(layered, tau - removed, 1e-12);
    EXPECT_NEAR(d.sum(l.dtauo3), absorbed, 1e-15);  // all absorption counts as ozone
    EXPECT_NEAR(d.sum(l.dtauc), cloud - removed, 1e-12);
    EXPECT_EQ(d.sum(l.dtauh2o), 0.0);
    EXPECT_NEAR(d.totals.tauray, d.sum(l.dtauray), 1e-12);
    EXPECT_NEAR(d.totals.tauf, d.sum(l.dtauf), 1e-12);
    EXPECT_NEAR(d.totals.tauc, d.sum(l.dtauc), 1e-12);
    // The levels fall from above the top record to the lowest one, with finite pressures that
    // rise: also below a top layer without Rayleigh scattering.
    EXPECT_EQ(l.zmod(l.nz), 0.0);
    EXPECT_EQ(l.pmod(l.nz), t.p(22));
    for (int i = 2; i <= l.nz; ++i) {
      ASSERT_LT(l.zmod(i), l.zmod(i - 1)) << i;
      ASSERT_GT(l.pmod(i), l.pmod(i - 1)) << i;
    }
    EXPECT_EQ(l.zmod(1), t.z(1));  // one sub-layer in the thin top layer
  }
}

// Through the layering: the table's sub-layers under the top of the atmosphere, and the tables
// of kovrel.out.
TEST(Disort, LayeringTakesTheWholeTable) {
  ExternalTables tables;
  tables.disort = disort_table(mixed_records());
  const DisortRun alone(*tables.disort, 0.05, true);
  testing::Layering l;
  l.run.profile_source = profile_source_disort;
  l.run.dtau = 0.05;
  l.add_cloud(1.0);
  ASSERT_EQ(kestralund::divide(l.run, l.atm, l.report, l.out, l.dir, tables), 0) << l.out.str();
  EXPECT_EQ(l.layers.nz, alone.layers.nz + 1);
  EXPECT_EQ(l.layers.zmod(1), 100.0);
  EXPECT_EQ(l.layers.zmod(2), alone.layers.zmod(1));
  EXPECT_EQ(l.zc, alone.layers.zmod(1));
  EXPECT_NEAR(l.totals.sum(), alone.totals.sum(), 1e-15);
  EXPECT_NE(l.report.str().find(" LAYER BOT (KM)"), std::string::npos);
}

TEST(Disort, SubLayerCounts) {
  auto r = disort_records();
  r[9].tau = 0.26;  // 0.26 of scattering in steps of 0.05: five sub-layers
  r[14] = {r[14].p, r[14].z, 3.0, 0.0, 1.0, 1.0};  // the first half of a cloud of 5
  r[15] = {r[15].p, r[15].z, 2.0, 0.0, 1.0, 1.0};
  const DisortTable t = disort_table(r);
  const DisortRun d(t, 0.05, true);
  ASSERT_EQ(d.err, 0);
  const std::string out = d.out.str();
  EXPECT_NE(out.find(" disort2gs. i nlgs dtau          10           5   5.2000000000000005E-002"),
            std::string::npos)
      << out;
  // The first cloudy layer lies above half the cloud: nc = 1, 3/0.05 = 60 sub-layers; the
  // second reaches below it: nc stays 1, 40 sub-layers.
  EXPECT_NE(out.find(" disort2gs. i nlgs dtau          15          60"), std::string::npos);
  EXPECT_NE(out.find(" disort2gs. i nlgs dtau          16          40"), std::string::npos);
  EXPECT_NE(out.find(" disort2gs. i nlgs dtau           1           1"), std::string::npos);
  EXPECT_EQ(out.rfind("disort2gs. ttc 5.000000\n"), out.find("disort2gs. ttc"));
  EXPECT_NE(out.find(" disort2gs. ttr"), std::string::npos);

  // More than 724 sub-layers.
  const DisortRun fine(t, 1.0e-3, true);
  EXPECT_EQ(fine.err, 1);
  const std::string msg = fine.out.str();
  EXPECT_NE(msg.find(" disort2gs. too many layers\n disort2gs. must increace dtaumax\n"),
            std::string::npos);
  const DisortRun tiny(t, 1.0e-300, true);  // the count is far beyond any integer
  EXPECT_EQ(tiny.err, 1);
}

TEST(Disort, StandardGridColumns) {
  const DisortTable t = disort_table(mixed_records());
  const DisortRun d(t, 0.05, true);
  ASSERT_EQ(d.err, 0);
  const Cstdatm& s = d.cstdatm;
  const double h1 = -(t.z(2) - t.z(1)) / std::log(t.p(2) / t.p(1));
  EXPECT_EQ(s.hpres, h1);
  EXPECT_EQ(s.haer, h1);
  double above = 0.0;  // the total optical depth above each record's level
  for (int j = 1; j <= s.nstd; ++j) {
    const double z = s.zstd(j);
    for (int k = 1; k <= 22; ++k) {
      if (k == 1) above = 0.0;
      above += t.tau(k);
      if (z == t.z(k)) {
        EXPECT_NEAR(s.cumtot(j), above, 1e-12) << z;
      }
    }
    if (z == 60.0) {
      EXPECT_NEAR(s.cumtot(j), t.tau(1) * std::exp(-(60.0 - 50.0) / h1), 1e-15);
    }
    EXPECT_EQ(s.cumh2o(j), 0.0);
  }
  // Between two levels the columns are linear in height.
  const int j = first_standard_altitude_at_or_above(s, 2.2);
  const double w = (s.zstd(j) - 2.0) / 0.5;
  double at2 = 0.0, at25 = 0.0;
  for (int k = 1; k <= 22; ++k) {
    if (t.z(k) >= 2.0) at2 += t.tau(k);
    if (t.z(k) >= 2.5) at25 += t.tau(k);
  }
  EXPECT_NEAR(s.cumtot(j), at2 + (at25 - at2) * w, 1e-12);
}

// Every refusal names the file, the record and what was expected.
TEST(ExternalProfiles, MalformedTablesAreRefused) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    bool defdat;
    int line;
    const char* expected;
  };
  auto disort = [](const std::function<void(std::array<testing::DisortRecord, 22>&)>& edit) {
    return [edit] {
      auto r = disort_records();
      edit(r);
      return disort_text(r);
    };
  };
  auto replace_line = [](std::string text, int line, const std::string& with) {
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    return text.replace(at, text.find('\n', at) - at, with);
  };
  auto defdat = [](const std::function<void(testing::DefdatBlock&)>& edit) {
    return [edit] {
      auto b = defdat_block();
      edit(b);
      return defdat_text(b);
    };
  };
  const std::string good_disort = disort_text(disort_records());
  const std::string good_defdat = defdat_text(defdat_block());
  const Case cases[] = {
      {"disort.prf with 21 records",
       [&] { return good_disort.substr(0, good_disort.rfind('\n', good_disort.size() - 2) + 1); },
       false, 27, "found the end of the file"},
      {"disort.prf with 23 records", [&] { return good_disort + " 23 1020 -0.1 250 0.1 0 0 1\n"; },
       false, 28, "at most 22 layers"},
      {"disort.prf record of seven values",
       [&] { return replace_line(good_disort, 8, "  3 16.6 30.0 250 0.004 0 0"); }, false, 8,
       "expected a layer record"},
      {"negative optical depth", disort([](auto& r) { r[3].tau = -0.01; }), false, 9,
       "an optical depth of at least 0"},
      {"albedo above 1", disort([](auto& r) { r[4].omega = 1.01; }), false, 10,
       "a single-scattering albedo within 0..1"},
      {"aerosol share above 1", disort([](auto& r) { r[4].fa = 1.5; }), false, 10,
       "an aerosol share within 0..1"},
      {"negative cloud share", disort([](auto& r) { r[4].fc = -0.1; }), false, 10,
       "a cloud share within 0..1"},
      {"heights that rise downward", disort([](auto& r) { r[7].z = 15.0; }), false, 13,
       "a height below the one of the record before"},
      {"pressures that fall downward", disort([](auto& r) { r[7].p = 100.0; }), false, 13,
       "a pressure above the one of the record before"},
      {"non-finite value in disort.prf",
       [&] { return replace_line(good_disort, 10, "  5 65.4 20.0 250 nan 0 0 1"); }, false, 10,
       "finite"},
      {"def.dat ending inside a section", [&] { return good_defdat.substr(0, 3000); }, true, 0,
       "found the end of the file"},
      {"def.dat without its trailer",
       [&] { return good_defdat.substr(0, good_defdat.find(" trailer 9")); }, true, 0,
       "the 26 records that end the atmosphere section"},
      {"37 levels", defdat([](auto& b) { b.npr = 37; }), true, 38, "a level count of 2 to 36"},
      {"1 level", defdat([](auto& b) { b.npr = 1; }), true, 38, "a level count of 2 to 36"},
      {"negative Rayleigh optical depth", defdat([](auto& b) { b.rayleigh[3] = -1e-3; }), true, 6,
       "a Rayleigh optical depth of at least 0"},
      {"r9 below r8", defdat([](auto& b) { b.ozone[20] = -1e-4; }), true, 23,
       "an ozone optical depth r9 - r8 of at least 0"},
      {"negative aerosol", defdat([](auto& b) { b.aerosol[0] = -0.1; }), true, 3,
       "an aerosol optical depth of at least 0"},
      {"heights that fall", defdat([](auto& b) { b.z[30] = 30.0; }), true, 46,
       "heights that rise from one level to the next"},
      {"pressures that rise", defdat([](auto& b) { b.p[2] = 1100.0; }), true, 49,
       "pressures that fall from one level to the next"},
      {"def.dat layer record of nine values",
       [&] { return replace_line(good_defdat, 5, "   2 1.0 2.0 0.04 0.0 0.0 0.0 0.01 0.001"); },
       true, 5, "expected a layer record of the atmosphere section"},
      {"non-finite value in def.dat",
       [&] {
         return replace_line(good_defdat, 5, "   2 1.0 2.0 inf 0.0 0.0 0.0 0.01 0.001 0.001");
       },
       true, 5, "finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text());
    fortio::TextReader reader(in, c.defdat ? "def.dat" : "disort.prf");
    try {
      if (c.defdat) {
        reader.skip_record();  // the wavenumber line
        read_defdat_atmosphere(reader);
      } else {
        read_disort_prf(reader);
      }
      ADD_FAILURE() << "not refused";
    } catch (const fortio::InputError& e) {
      EXPECT_EQ(e.file(), c.defdat ? "def.dat" : "disort.prf");
      if (c.line > 0) {
        EXPECT_EQ(e.line(), c.line) << e.what();
      }
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// def.dat

TEST(Defdat, SectionsFollowTheirWavenumberLines) {
  for (int npr : {36, 23, 20}) {
    SCOPED_TRACE(npr);
    auto first = defdat_block();
    first.npr = npr;
    auto second = defdat_block();
    second.wavenumber = 10000.0;
    second.flux = 0.9;
    second.ozone[20] = 0.25;
    std::istringstream in(defdat_text(first) + defdat_text(second));
    fortio::TextReader reader(in, "def.dat");
    std::string record;
    reader.skip_record();  // the wavenumber line
    const DefdatAtmosphere a = read_defdat_atmosphere(reader);
    EXPECT_EQ(a.npr, npr);
    EXPECT_NEAR(a.z(npr), first.z[npr - 1], 1e-9);
    EXPECT_NEAR(a.p(npr), first.p[npr - 1], 1e-5 * first.p[npr - 1]);
    EXPECT_NEAR(a.ozone(20), 0.03 / 11, 1e-15);  // r9 - r8
    ASSERT_TRUE(reader.next_record(record));
    EXPECT_EQ(record, "       10000.000      9.0000000E-01");
    EXPECT_NEAR(read_defdat_atmosphere(reader).ozone(21), 0.25, 1e-15);
    EXPECT_FALSE(reader.next_record(record));  // the end of the file
  }
}

TEST(Defdat, ConsistencyMessage) {
  auto b = defdat_block();
  b.listed[34 - 3] *= 1.5;       // layer 4 is listed with half as much again
  b.listed[34 - 10] *= 1.00005;  // within 1e-4
  std::istringstream in(defdat_text(b));
  fortio::TextReader reader(in, "def.dat");
  reader.skip_record();  // the wavenumber line
  const DefdatAtmosphere a = read_defdat_atmosphere(reader);
  std::ostringstream out;
  defdat_consistency(a, out);
  char expected[80];
  std::snprintf(expected, sizeof expected, "rdmod. dtau does not match 1.500%8.4f%8.4f\n",
                1.5 * b.rayleigh[3], b.rayleigh[3]);
  EXPECT_EQ(out.str(), expected);
}

// A whole layering from def.dat: the cumulative columns are the optical depths above each
// level, and the totals and switches follow them.
TEST(Defdat, LayeringTakesItsColumns) {
  auto b = defdat_block();
  std::istringstream in(defdat_text(b));
  fortio::TextReader reader(in, "def.dat");
  reader.skip_record();  // the wavenumber line
  ExternalTables tables;
  tables.defdat = read_defdat_atmosphere(reader);

  testing::Layering l;
  l.run.profile_source = profile_source_defdat;
  l.run.surface_pressure_mb = 1013.25;
  l.run.water_column = 1.0;  // switched off: def.dat carries no water vapour
  Catmdata& c = l.atm.catmdata;
  // Ozone only in layers 16..26, aerosol only in the lowest five: the flat parts of their
  // columns give no negative layers.
  ASSERT_EQ(kestralund::divide(l.run, l.atm, l.report, l.out, l.dir, tables), 0) << l.out.str();
  EXPECT_EQ(l.out.str().find("rdmod."), std::string::npos);
  const Cstdatm& s = l.std;
  double ray = 0.0, o3 = 0.0, aer = 0.0;
  for (int j = 0; j < 35; ++j) {
    ray += b.rayleigh[j];
    o3 += b.ozone[j];
    aer += b.aerosol[j];
  }
  // Rayleigh above the top level: the top layer's optical depth per mb times its pressure.
  const double above_top = b.rayleigh[34] * b.p[35] / (b.p[34] - b.p[35]);
  EXPECT_NEAR(s.cumray(1), ray + above_top, 1e-5 * ray);  // the levels' five digits
  EXPECT_NEAR(s.cumo3(1), o3, 1e-12);
  EXPECT_NEAR(s.cumaer(1), aer, 1e-12);
  EXPECT_NEAR(s.cumaer(first_standard_altitude_at_or_above(s, 5.0)), 0.0, 1e-12);
  EXPECT_NEAR(s.cumo3(first_standard_altitude_at_or_above(s, 27.5)), 0.0, 1e-12);
  EXPECT_EQ(c.rayleigh, 1);
  EXPECT_EQ(c.aerosol, 1);
  EXPECT_EQ(c.cloud, 0);  // no cloud in def.dat
  EXPECT_EQ(c.ozone, 1);
  EXPECT_EQ(c.water, 0);
  EXPECT_EQ(l.totals.tauh2o, 0.0);
  EXPECT_NEAR(l.totals.tauf, aer, 1e-12);
  double sum = 0.0;
  for (int i = 1; i <= l.nlayers(); ++i) sum += l.layer_total(i);
  EXPECT_NEAR(sum, l.totals.sum(), 1e-12);

  // Without aerosol and ozone the switches are cleared and the totals are 0.
  b.aerosol.fill(0.0);
  b.ozone.fill(0.0);
  std::istringstream in2(defdat_text(b));
  fortio::TextReader reader2(in2, "def.dat");
  reader2.skip_record();
  tables.defdat = read_defdat_atmosphere(reader2);
  testing::Layering clear;
  clear.run.profile_source = profile_source_defdat;
  ASSERT_EQ(kestralund::divide(clear.run, clear.atm, clear.report, clear.out, clear.dir, tables), 0)
      << clear.out.str();
  EXPECT_EQ(clear.atm.catmdata.aerosol, 0);
  EXPECT_EQ(clear.atm.catmdata.ozone, 0);
  EXPECT_EQ(clear.totals.tauf, 0.0);
  EXPECT_EQ(clear.totals.tauo3, 0.0);
}

}  // namespace
}  // namespace kestralund
