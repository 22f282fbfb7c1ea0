#include "layering/external_profiles.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <sstream>
#include <string>

#include "fortio/output.hpp"
#include "layering/interpolation.hpp"
#include "layering/spline.hpp"

namespace kestralund {

namespace {

using fortio::print;

// Ratio of a listed total optical depth to the def.dat layer's own beyond which the layer is
// reported (the single-precision literal widened).
constexpr double tau_mismatch = double(1.0e-4f);

std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// Reads one free-format record of exactly the values of `items`: a read that needs a second
// record means the record was short.
template <class... Ts>
void read_one_record(fortio::TextReader& in, const char* expected, Ts&&... items) {
  const int before = in.line();
  try {
    fortio::read_list(in, std::forward<Ts>(items)...);
  } catch (const fortio::EndOfFile& e) {
    throw fortio::EndOfFile(e.file(), e.line(), expected, e.found());
  }
  if (in.line() != before + 1)
    throw fortio::InputError(in.name(), before + 1, expected, "a record that holds fewer values");
}

void skip_records(fortio::TextReader& in, int count, const char* expected) {
  std::string record;
  for (int i = 0; i < count; ++i)
    if (!in.next_record(record)) in.fail_at_end(expected);
}

void require(fortio::TextReader& in, bool ok, const std::string& expected, double found) {
  if (!ok) in.fail(expected, number_text(found));
}

void require_finite(fortio::TextReader& in, std::span<const double> values, const char* what) {
  for (double v : values) require(in, std::isfinite(v), std::string("finite ") + what, v);
}

// Reads npr values of one quantity at the levels with the layout "(/,7(5e12.5,/),e12.5)": a
// record passed over, then five values a record. `problem(j)` tells what level j should have
// satisfied, or "" when it does; the refusal names the record that holds the value.
template <class Check>
void read_levels(fortio::TextReader& in, int npr, FArray1<double>& v, const char* what,
                 Check problem) {
  const int before = in.line();
  fortio::read_formatted(in, "(/,7(5e12.5,/),e12.5)", std::span<double>(v.data(), npr));
  for (int j = 1; j <= npr; ++j) {
    std::string expected = std::isfinite(v(j)) ? problem(j) : std::string("finite ") + what;
    if (!expected.empty())
      throw fortio::InputError(in.name(), before + 2 + (j - 1) / 5, expected, number_text(v(j)));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// disort.prf

DisortTable read_disort_prf(fortio::TextReader& in) {
  DisortTable t;
  skip_records(in, 5, "the five header records of disort.prf");
  constexpr const char* record_layout =
      "a layer record: layer number, pressure (mb), height (km), a value not used, optical "
      "depth, aerosol share, cloud share, single-scattering albedo";
  for (int k = 1; k <= DisortTable::n; ++k) {
    int layer = 0;
    double unused = 0.0;
    read_one_record(in, record_layout, layer, t.p(k), t.z(k), unused, t.tau(k), t.fa(k), t.fc(k),
                    t.omega(k));
    const double values[] = {t.p(k), t.z(k), unused, t.tau(k), t.fa(k), t.fc(k), t.omega(k)};
    require_finite(in, values, "values in every column of the layer record");
    require(in, t.tau(k) >= 0.0, "an optical depth of at least 0 (column 5)", t.tau(k));
    require(in, t.fa(k) >= 0.0 && t.fa(k) <= 1.0, "an aerosol share within 0..1 (column 6)",
            t.fa(k));
    require(in, t.fc(k) >= 0.0 && t.fc(k) <= 1.0, "a cloud share within 0..1 (column 7)", t.fc(k));
    require(in, t.omega(k) >= 0.0 && t.omega(k) <= 1.0,
            "a single-scattering albedo within 0..1 (column 8)", t.omega(k));
    require(in, t.p(k) > 0.0, "a positive pressure (column 2)", t.p(k));
    if (k > 1) {
      require(in, t.z(k) < t.z(k - 1),
              "a height below the one of the record before (column 3): records run from the "
              "top down",
              t.z(k));
      require(in, t.p(k) > t.p(k - 1),
              "a pressure above the one of the record before (column 2): records run from the "
              "top down",
              t.p(k));
    }
  }
  std::string record;
  while (in.next_record(record)) {
    if (record.find_first_not_of(" \t\r") != std::string::npos)
      in.fail("the end of the file after 22 layer records (disort.prf holds at most 22 layers)",
              fortio::quote_token(record));
  }
  return t;
}

DisortSplit split_disort_layer(const DisortTable& t, int k, bool cloud_in_run) {
  DisortSplit s;
  const double tau = t.tau(k), omega = t.omega(k);
  double rest;  // the scattering part not yet given to a constituent
  double a = (1.0 - omega) * tau;
  if (a < 0.0) {
    a = 0.0;
    rest = tau;
  } else {
    rest = tau - a;
  }
  const double sigma = std::max(0.0, omega * tau);
  double c = t.fc(k) * sigma;
  if (c < 0.0)
    c = 0.0;
  else
    rest = rest - c;
  double f = t.fa(k) * sigma;
  if (f < 0.0)
    f = 0.0;
  else
    rest = rest - f;
  s.rayleigh = std::max(0.0, rest);
  s.aerosol = f;
  s.cloud = c;
  s.absorption = a;
  s.scattering = sigma;
  s.cloud_share = t.fc(k);
  if (!cloud_in_run) {
    s.cloud = 0.0;
    s.cloud_share = 0.0;
  }
  return s;
}

int disort2gs(const DisortTable& t, double dtau, bool cloud_in_run, LayerTable& layers,
              ColumnTotals& totals, Cstdatm& cstdatm, std::ostream& out) {
  constexpr int n = DisortTable::n;
  std::array<DisortSplit, n + 1> split{};  // [record 1..22]
  // The optical depths above each level: the running sums after each record.
  FArray1<double> ray_above(n), aer_above(n), cld_above(n), o3_above(n);  // [record 1..22]
  totals = ColumnTotals{};
  for (int k = 1; k <= n; ++k) {
    const DisortSplit& s = split[k] = split_disort_layer(t, k, cloud_in_run);
    totals.tauray += s.rayleigh;
    totals.tauo3 += s.absorption;
    totals.tauc += s.cloud;
    totals.tauf += s.aerosol;
    ray_above(k) = totals.tauray;
    o3_above(k) = totals.tauo3;
    cld_above(k) = totals.tauc;
    aer_above(k) = totals.tauf;
  }
  fortio::write(out, "(a15,f9.6)", "disort2gs. ttr", totals.tauray);
  fortio::write(out, "(a15,f9.6)", "disort2gs. tto3", totals.tauo3);
  fortio::write(out, "(a15,f9.6)", "disort2gs. ttc", totals.tauc);
  fortio::write(out, "(a15,f9.6)", "disort2gs. ttf", totals.tauf);

  // Scale height of the pressure over each layer; the top layer's also for ozone, aerosol and
  // water vapour.
  auto scale_height_of = [&](int k) {
    return -(t.z(k) - t.z(k - 1)) / std::log(t.p(k) / t.p(k - 1));
  };
  const double h1 = -(t.z(2) - t.z(1)) / std::log(t.p(2) / t.p(1));
  cstdatm.ho3 = cstdatm.haer = cstdatm.hh2o = h1;

  int nz = 0;
  int nc = 0;  // cloud sub-layering: grows towards the middle of the cloud's optical depth
  for (int k = 1; k <= n; ++k) {
    const DisortSplit& s = split[k];
    const double hk = k == 1 ? h1 : scale_height_of(k);
    cstdatm.hpres = hk;
    double count;
    if (s.cloud_share <= 0.0) {
      count = s.scattering / dtau;
    } else {
      if (cld_above(k) < 0.5 * totals.tauc)
        nc = nc + 1;
      else
        nc = std::max(1, nc - 1);
      count = s.cloud / (nc * dtau);
    }
    // The count is checked as a double first: a tiny step must not overflow the integer.
    int o = count < param::mlay + 1.0 ? static_cast<int>(count) : param::mlay + 1;
    if (o == 0) o = 1;
    if (nz + o > param::mlay) {
      print(out, "disort2gs. too many layers");
      print(out, "disort2gs. must increace dtaumax");  // fixed message text
      return 1;
    }
    print(out, "disort2gs. i nlgs dtau", k, o, s.scattering / o);

    // The sub-levels follow the Rayleigh optical depth, that is the pressure. Where that cannot
    // place them in the layer, the pressure itself is divided: when the level above carries no
    // Rayleigh optical depth or the layer none, and when the table's Rayleigh optical depth
    // departs so far from its pressures that the layer's last sub-level would lie below the
    // next record's level (the levels would cross) or in the upper half of the layer (its
    // sub-layers would shrink to nothing).
    bool by_rayleigh = k == 1;
    if (k > 1 && ray_above(k - 1) > 0.0 && s.rayleigh > 0.0) {
      const double bottom =
          t.z(k - 1) - hk * std::log((ray_above(k - 1) + s.rayleigh) / ray_above(k - 1));
      by_rayleigh = bottom >= t.z(k) && bottom <= t.z(k) + 0.5 * (t.z(k - 1) - t.z(k));
    }
    for (int m = 1; m <= o; ++m) {
      double z, p;
      if (k == 1) {
        z = t.z(1) - h1 * std::log(static_cast<double>(m) / o);
        p = t.p(1) * std::exp(-(z - t.z(1)) / h1);
      } else {
        const double ratio = by_rayleigh
                                 ? (ray_above(k - 1) + m * s.rayleigh / o) / ray_above(k - 1)
                                 : (t.p(k - 1) + m * (t.p(k) - t.p(k - 1)) / o) / t.p(k - 1);
        z = t.z(k - 1) - hk * std::log(ratio);
        p = t.p(k - 1) * std::exp(-(z - t.z(k - 1)) / hk);
      }
      ++nz;
      layers.zmod(nz) = z;
      layers.pmod(nz) = p;
      layers.dtauray(nz) = s.rayleigh / o;
      layers.dtauf(nz) = s.aerosol / o;
      layers.dtauo3(nz) = s.absorption / o;
      layers.dtauc(nz) = s.cloud / o;
      layers.dtauh2o(nz) = 0.0;
    }
  }
  layers.zmod(nz) = t.z(n);
  layers.pmod(nz) = t.p(n);
  layers.nz = nz;
  print(out, "disort2gs. nstd", cstdatm.nstd);

  // The standard grid: above the top level the columns fall off with the top layer's scale
  // height; between two levels they are linear in height; below the lowest level they keep
  // its values.
  Cstdatm& c = cstdatm;
  for (int j = 1; j <= c.nstd; ++j) {
    const double z = c.zstd(j);
    if (z >= t.z(1)) {
      const double f = std::exp(-(z - t.z(1)) / h1);
      c.cumray(j) = ray_above(1) * f;
      c.cumaer(j) = aer_above(1) * f;
      c.cumo3(j) = o3_above(1) * f;
      c.cumcld(j) = cld_above(1) * f;
      c.hpres = h1;
    } else if (!(z > t.z(n))) {
      c.cumray(j) = ray_above(n);
      c.cumaer(j) = aer_above(n);
      c.cumo3(j) = o3_above(n);
      c.cumcld(j) = cld_above(n);
    } else {
      int k = 2;
      while (t.z(k) > z) ++k;  // t.z(k) <= z < t.z(k - 1)
      const double w = (z - t.z(k)) / (t.z(k - 1) - t.z(k));
      auto between = [&](const FArray1<double>& a) { return a(k) + (a(k - 1) - a(k)) * w; };
      c.cumray(j) = between(ray_above);
      c.cumaer(j) = between(aer_above);
      c.cumo3(j) = between(o3_above);
      c.cumcld(j) = between(cld_above);
    }
    c.cumh2o(j) = 0.0;
    c.cumtot(j) = c.cumray(j) + c.cumaer(j) + c.cumo3(j) + c.cumh2o(j) + c.cumcld(j);
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// def.dat

DefdatAtmosphere read_defdat_atmosphere(fortio::TextReader& in) {
  DefdatAtmosphere a;
  constexpr int nl = DefdatAtmosphere::layers;
  skip_records(in, 1, "the first record of an atmosphere section");
  for (int j = 1; j <= nl; ++j) {
    int layer = 0;
    std::array<double, 9> r{};  // r1..r9
    read_one_record(in, "a layer record of the atmosphere section: layer number and nine values",
                    layer, std::span<double>(r));
    require_finite(in, r, "values in every column of the layer record");
    a.aerosol(j) = r[2];
    a.cloud(j) = r[4];
    a.rayleigh(j) = r[6];
    a.ozone(j) = r[8] - r[7];
    require(in, a.aerosol(j) >= 0.0, "an aerosol optical depth of at least 0 (r3)", a.aerosol(j));
    require(in, a.cloud(j) >= 0.0, "a cloud optical depth of at least 0 (r5)", a.cloud(j));
    require(in, a.rayleigh(j) >= 0.0, "a Rayleigh optical depth of at least 0 (r7)", a.rayleigh(j));
    require(in, a.ozone(j) >= 0.0, "an ozone optical depth r9 - r8 of at least 0", a.ozone(j));
  }
  fortio::read_formatted(in, "(5x,i4)", a.npr);
  if (a.npr < 2 || a.npr > param::mdefdat_layer)
    in.fail("a level count of 2 to 36 in columns 6-9", std::to_string(a.npr));
  read_levels(in, a.npr, a.z, "heights", [&](int j) {
    return j == 1 || a.z(j) > a.z(j - 1) ? "" : "heights that rise from one level to the next";
  });
  read_levels(in, a.npr, a.p, "pressures", [&](int j) {
    if (!(a.p(j) > 0.0)) return "positive pressures";
    return j == 1 || a.p(j) < a.p(j - 1) ? "" : "pressures that fall from one level to the next";
  });
  read_levels(in, a.npr, a.t, "temperatures", [](int) { return ""; });
  skip_records(in, 11, "the 11 records after the temperatures of the atmosphere section");
  fortio::read_list(in, std::span<double>(a.listed_total.data(), nl));
  require_finite(in, a.listed_total.leading(nl), "total optical depths");
  skip_records(in, 1, "the record after the total optical depths of the atmosphere section");
  std::array<double, nl> not_used{};
  fortio::read_list(in, std::span<double>(not_used));
  skip_records(in, 26, "the 26 records that end the atmosphere section");
  return a;
}

void defdat_consistency(const DefdatAtmosphere& a, std::ostream& out) {
  constexpr int nl = DefdatAtmosphere::layers;
  for (int j = 1; j <= nl; ++j) {
    const double listed = a.listed_total(nl + 1 - j);
    const double own = a.rayleigh(j) + a.ozone(j);
    const double ratio = listed / own;
    if (std::abs(ratio - 1.0) > tau_mismatch)
      fortio::write(out, "(a26,f6.3,2f8.4)", "rdmod. dtau does not match", ratio, listed, own);
  }
}

void defdat_columns(const DefdatAtmosphere& a, Cstdatm& cstdatm, std::ostream& out) {
  constexpr int nl = DefdatAtmosphere::layers;
  const int npr = a.npr;
  const std::span<const double> z = a.z.leading(npr);
  struct Column {
    const FArray1<double>* layers;
    FArray1<double>* cumulative;
    bool rayleigh;
  };
  const Column columns[] = {{&a.rayleigh, &cstdatm.cumray, true},
                            {&a.aerosol, &cstdatm.cumaer, false},
                            {&a.cloud, &cstdatm.cumcld, false},
                            {&a.ozone, &cstdatm.cumo3, false}};
  std::array<double, param::mdefdat_layer> above{};  // [level 1..npr] as above[j - 1]
  std::array<double, param::mdefdat_layer> y2{};
  for (const Column& col : columns) {
    const FArray1<double>& d = *col.layers;
    // Above the top level: the layers listed there, and for Rayleigh the column above the
    // top pressure at the top layer's optical depth per mb.
    double top = 0.0;
    for (int i = npr; i <= nl; ++i) top += d(i);
    if (col.rayleigh) top += d(npr - 1) * a.p(npr) / (a.p(npr - 1) - a.p(npr));
    for (int j = 1; j <= npr; ++j) {
      double s = 0.0;
      for (int i = j; i <= npr - 1; ++i) s += d(i);
      above[j - 1] = s + top;
    }
    const std::span<const double> y(above.data(), npr);
    // A column that vanishes above some level (an aerosol or a cloud confined to the lowest
    // layers) has no logarithm there, and a cubic in the values themselves overshoots below 0
    // at its edge: such a column is interpolated linearly, which keeps every layer >= 0.
    const bool positive = std::all_of(y.begin(), y.end(), [](double v) { return v > 0.0; });
    int mode = positive ? interp_cubic_log_y : interp_linear;
    spline(z, y, natural_end, natural_end, std::span<double>(y2.data(), npr), mode, out);
    for (int j = 1; j <= cstdatm.nstd; ++j)
      (*col.cumulative)(j) =
          splint(z, y, std::span<const double>(y2.data(), npr), cstdatm.zstd(j), mode, out);
  }
}

}  // namespace kestralund
