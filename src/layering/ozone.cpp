#include "layering/ozone.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/consts.hpp"
#include "common/param.hpp"
#include "fortio/output.hpp"
#include "layering/divide.hpp"
#include "layering/interpolation.hpp"
#include "layering/spline.hpp"

namespace kestralund {

namespace {

constexpr double umkehr_base_pressure = 1013.25;  // mb, pressure of Umkehr boundary 0

// Molecules in a column of 1 atm-cm: the Loschmidt number, the number density of an ideal gas
// at 273.15 K and 101.325 kPa, p/(kT) with the Boltzmann constant 1.380649e-23 J/K (exact
// since the 2019 SI; CODATA 2018 gives n0 = 2.686 780 111...e25 m^-3), in cm^-3.
constexpr double molecules_per_atm_cm = 2.6867811e19;

// Ozone absorption per atm-cm is of the order of 1e-4 to 10 from the ultraviolet to the
// visible; a cross-section per molecule is of the order of 1e-25 to 1e-17 cm2. Below this
// bound a coefficient can only be the latter.
constexpr double largest_cross_section_per_molecule = 1.0e-15;

}  // namespace

bool ozone_per_atm_cm(std::array<double, 3>& c, std::ostream& out) {
  if (!(c[0] > 0.0 && c[0] < largest_cross_section_per_molecule)) return false;
  fortio::print(out, "ozone. The ozone coefficient c0=", c[0],
                " is a cross-section per molecule (cm2): the coefficients are taken per ",
                "atm-cm, times ", molecules_per_atm_cm, " molecules per atm-cm");
  for (double& v : c) v *= molecules_per_atm_cm;
  fortio::print(out, "ozone. c0, c1, c2 per atm-cm: ", c[0], c[1], c[2]);
  return true;
}

double ozone_cross_section(const std::array<double, 3>& c, double t) {
  const double dt = t - 273.0;
  return c[0] + c[1] * dt + c[2] * dt * dt;
}

IntegozResult integoz(std::span<const double> z, std::span<const double> n,
                      std::span<const double> t, const std::array<double, 3>& c,
                      std::ostream& out) {
  IntegozResult r;
  const int np = static_cast<int>(z.size());
  if (np >= 1) {
    // Points in order from the bottom up, whichever way the profile is given.
    const bool ascending = np < 2 || z[np - 1] > z[0];
    auto at = [&](int k) { return ascending ? k : np - 1 - k; };  // k-th point from the bottom
    for (int k = 0; k + 1 < np; ++k) {
      const int i1 = at(k), i2 = at(k + 1);
      const double path = std::abs(z[i2] - z[i1]) * consts::km_to_cm;
      const double col = path * 0.5 * (n[i1] + n[i2]) / consts::loschmidt;
      const double tmid = 0.5 * (t[i1] + t[i2]);
      r.column += col;
      r.tau += col * ozone_cross_section(c, tmid);
    }
    const int top = at(np - 1);
    if (np >= 2) {
      const int next = at(np - 2);
      r.scale_height = scale_height(z[top] - z[next], n[next], n[top]);
    }
    const double above = consts::km_to_cm * n[top] * r.scale_height / consts::loschmidt;
    r.column += above;
    r.tau += above * ozone_cross_section(c, t[top]);
  }
  fortio::write(out, "(a51,1pe13.4,a7)", "integoz. the total o3 for the input distribution is ",
                r.column, " atm-cm");
  return r;
}

int useumkehr(fortio::TextReader& in, double& ztop, FArray1<double>& pgrid, Cstdatm& s,
              UmkehrAtmosphere& atm, std::ostream& out) {
  constexpr int nrec = param::mumkehr_layer;
  double zu[nrec], ray[nrec], oz[nrec];
  double rec[8];
  double rsum = 0.0, osum = 0.0;
  atm.ozone_column = 0.0;
  try {
    for (int i = 0; i < 8; ++i) in.skip_record();
    for (int i = 0; i < nrec; ++i) {
      fortio::read_list(in, std::span<double>(rec, 8));
      for (double v : rec) {
        if (!std::isfinite(v))
          throw fortio::InputError(in.name(), in.line(), "finite numbers",
                                   "a value of " + std::to_string(v));
      }
      if (i > 0 && !(rec[2] < zu[i - 1]))
        throw fortio::InputError(
            in.name(), in.line(),
            "a height below the one before (" + std::to_string(zu[i - 1]) + " km)",
            std::to_string(rec[2]));
      zu[i] = rec[2];
      atm.pressure.z(i + 1) = rec[2];
      atm.pressure.v(i + 1) = umkehr_base_pressure * std::pow(2.0, -rec[0]);
      rsum += rec[5];
      osum += rec[3] * rec[4];
      ray[i] = rsum;
      oz[i] = osum;
      atm.ozone_column += rec[4];
    }
  } catch (const fortio::InputError& e) {
    fortio::print(out, "Error reading file ", name_field(in.name()));
    fortio::print(out, e.what());
    return read_bad_record;
  }
  atm.pressure.n = nrec;
  atm.surface_pressure = umkehr_base_pressure;
  atm.tauray = ray[nrec - 1];
  atm.tauo3 = oz[nrec - 1];

  if (zu[0] < ztop) ztop = zu[0];
  // The top scale heights need two altitudes.
  s.nstd = std::max(2, first_standard_altitude_at_or_above(s, ztop));

  const std::span<const double> z(zu, nrec);
  double y2[nrec];
  auto fill = [&](std::span<const double> y, FArray1<double>& dest) {
    int mode = interp_cubic_log_y;
    spline(z, y, natural_end, natural_end, y2, mode, out);
    for (int j = 1; j <= s.nstd; ++j) dest(j) = splint(z, y, y2, s.zstd(j), mode, out);
  };
  fill(atm.pressure.values(), pgrid);
  fill(std::span<const double>(ray, nrec), s.cumray);
  fill(std::span<const double>(oz, nrec), s.cumo3);
  for (int j = 1; j <= s.nstd; ++j) s.cumtot(j) = s.cumray(j) + s.cumo3(j);
  s.cumaer.fill(0.0);
  s.cumcld.fill(0.0);
  s.cumh2o.fill(0.0);
  s.haer = 0.0;
  s.hh2o = 0.0;
  const int top = s.nstd;
  s.hpres = scale_height(s.dzstd(top - 1), s.cumray(top - 1), s.cumray(top));
  s.ho3 = scale_height(s.dzstd(top - 1), s.cumo3(top - 1), s.cumo3(top));
  return read_ok;
}

}  // namespace kestralund
