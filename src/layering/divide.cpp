// The layering driver. Three stages: every profile is brought onto the standard-altitude grid
// and integrated downward into a cumulative optical depth (the optical depth above each
// altitude), normalised to its requested total; the levels are chosen (equal optical-depth
// steps, the Dave pressure scheme, and/or a cloud in its own layers); each cumulative curve is
// read off at the levels and differenced into per-layer optical depths.
#include "layering/divide.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "consts.hpp"
#include "fortio/output.hpp"
#include "layering/clouds.hpp"
#include "layering/czdave.hpp"
#include "layering/interpolation.hpp"
#include "layering/nearest.hpp"
#include "layering/ozone.hpp"
#include "layering/profiles.hpp"
#include "layering/smoothb.hpp"
#include "layering/spline.hpp"
#include "param.hpp"
#include "stop.hpp"

namespace kestralund {

namespace {

using fortio::print;
using fortio::write;

constexpr double grid_top_km = 100.0;
constexpr double equal_pressure = 1.0e-10;  // mb: surface pressure taken as the profile's first

// Single-precision thresholds, as the float literals widened.
constexpr double thin_layer_fraction = double(0.01f);  // of the layer step: last layer merged
constexpr double round_up = double(0.49f);             // added before rounding layer counts

// A cubic spline through (x, y) in the variables of an interpolation mode, ready for
// evaluation.
class Curve {
 public:
  Curve(std::span<const double> x, std::span<const double> y, int mode, std::ostream& out)
      : x_(x), y_(y), mode_(mode), out_(out) {
    const std::size_t n = std::min<std::size_t>(x.size(), y2_.size());
    spline(x, y, natural_end, natural_end, std::span<double>(y2_.data(), n), mode_, out);
  }
  double operator()(double xv) const {
    return splint(x_, y_, std::span<const double>(y2_.data(), x_.size()), xv, mode_, out_);
  }

 private:
  std::span<const double> x_, y_;
  std::array<double, param::mspline> y2_{};
  int mode_;
  std::ostream& out_;
};

// Which scheme places the levels.
enum class Scheme { optical_depth, pressure, thick_cloud, thick_cloud_pressure };

class Divide {
 public:
  Divide(const RunParams& run, ModelAtmosphere& atm, std::ostream& report, std::ostream& out,
         const std::filesystem::path& dir)
      : run_(run),
        wa_(atm.caerphs.albedo),
        wc_(atm.ccldphs.albedo),
        tot_(atm.totals),
        zc_io_(atm.top_layer_bottom_km),
        catmdata_(atm.catmdata),
        lt_(atm.layers),
        s_(atm.cstdatm),
        report_(report),
        out_(out),
        dir_(dir) {}

  int run();

 private:
  std::span<const double> grid() const { return s_.zstd.leading(s_.nstd); }
  std::span<const double> grid_of(const FArray1<double>& a) const { return a.leading(s_.nstd); }
  std::span<double> grid_of(FArray1<double>& a) { return {a.data(), std::size_t(s_.nstd)}; }

  int check_inputs();
  void clear();
  int read_profiles();
  int read_umkehr();
  int check_profiles();
  void surface();
  int cloud_heights();
  void trim_grid();
  void pressure_on_grid();
  void rayleigh();
  int aerosol();
  int cloud_column();
  int ozone();
  int water();
  void totals();
  void chapman_layer();
  int levels();
  int levels_optical_depth();
  int levels_pressure();
  int levels_thick_cloud();
  int levels_thick_cloud_pressure();
  int cloud_levels(int& k);
  int too_many_levels(const char* relation, int count, int code);
  void layer_depths();
  void like_aerosol(const FArray1<double>& cum, double total, FArray1<double>& dtau, double* scale);
  void merge_thin_last_layer();
  int renormalize();
  void level_pressures();
  void check_finite() const;
  void tables();
  void check_signs();
  void top_level();
  void summary();

  double invert(double t, int mode) const {
    return smoothb(grid_of(s_.cumtot), grid(), t, mode, true);
  }
  double cumulative_at(const FArray1<double>& cum, double z, int mode) const {
    return smoothb(grid(), grid_of(cum), z, mode, true);
  }
  void normalize_message(const char* text, double from, double to) {
    write(out_, "(a36,1PE11.4,a4,1PE11.4)", text, from, " to", to);
  }

  const RunParams& run_;
  double wa_, wc_;
  ColumnTotals& tot_;
  double& zc_io_;
  Catmdata& catmdata_;
  LayerTable& lt_;
  Cstdatm& s_;
  std::ostream& report_;
  std::ostream& out_;
  const std::filesystem::path& dir_;

  // Constituents that take part in the layering.
  bool ray_ = false, aer_ = false, cld_ = false, oz_ = false, wat_ = false;
  int source_ = 0;
  Scheme scheme_ = Scheme::optical_depth;

  Profile pres_, aer_prof_, oz_prof_, wat_prof_, temp_prof_;
  std::string pres_name_, aer_name_, oz_name_, wat_name_, temp_name_;
  double ozcol_ = 0.0, wcol_ = 0.0;  // requested columns, atm-cm
  double tau_ray0_ = 0.0;            // requested Rayleigh optical depth
  double ztop_ = grid_top_km, zb_ = 0.0;
  double p0_ = 0.0, ps_ = 0.0, zs_ = 0.0;
  double zct_ = 0.0, zcb_ = 0.0;
  double zc_ = 0.0, tau_chapman_ = 0.0, tautot_ = 0.0;
  double dzmax_ = 1.0;

  FArray1<double> pgrid_{param::mstd};  // [altitude 1..232] pressure, mb
  FArray1<double> cz_{param::mprof};    // [point 1..140] cloud profile height, km
  FArray1<double> ce_{param::mprof};    // [point 1..140] cloud extinction, 1/km
  int cn_ = 0;

  int nz_ = 0;               // levels before the top level is added (= layers)
  int cloud_top_level_ = 0;  // thick cloud: the levels of its top and bottom
  int cloud_bottom_level_ = 0;
  double last_layer_ = 0.0;  // total optical depth of the last layer
};

int Divide::check_inputs() {
  const double values[] = {tot_.tauf,
                           tot_.tauray,
                           tot_.tauc,
                           run_.ozone_column,
                           run_.water_column,
                           run_.ozone_coefficients[0],
                           run_.ozone_coefficients[1],
                           run_.ozone_coefficients[2],
                           run_.water_coefficient,
                           run_.dtau,
                           zc_io_,
                           run_.surface_pressure_mb};
  for (double v : values) {
    if (!std::isfinite(v)) {
      print(out_, "divide. The optical depths, columns, absorption coefficients, layer step, ",
            "top-layer height and surface pressure must be finite numbers; found ", v);
      return divide_bad_input;
    }
  }
  if (!(run_.dtau > 0.0)) {
    print(out_, "divide. The optical depth per layer must be positive; dtau=", run_.dtau);
    return divide_too_many_layers;
  }
  if (!(run_.surface_pressure_mb > 0.0)) {
    print(out_, "divide. The surface pressure must be positive; psfc=", run_.surface_pressure_mb);
    return divide_bad_input;
  }
  if (run_.pressure_scheme && !is_pressure_divisor(run_.ndl)) {
    print(out_, "divide. ndl must be 1,2,4,5,8,10 or 20.");
    print(out_, "divide. will stop now (ndl=", run_.ndl, ")");
    return divide_too_many_layers;
  }
  const bool gaussian = source_ == profile_source_gaussian_aerosol ||
                        source_ == profile_source_gaussian_ozone_removed;
  if (gaussian &&
      !(run_.aerosol_layer_width_km > 0.0 && std::isfinite(run_.aerosol_layer_width_km) &&
        std::isfinite(run_.aerosol_layer_centre_km))) {
    print(out_, "divide. The Gaussian layer needs a finite centre and a positive width; width=",
          run_.aerosol_layer_width_km);
    return divide_bad_input;
  }
  if (source_ == profile_source_gaussian_ozone_removed && !std::isfinite(run_.ozone_to_remove)) {
    print(out_, "divide. The ozone column to remove must be a finite number");
    return divide_bad_input;
  }
  if (cld_ && source_ != profile_source_umkehr) {
    const double top = run_.cloud_top_pressure_mb, bottom = run_.cloud_bottom_pressure_mb;
    if (!(top > 0.0 && bottom > top && std::isfinite(bottom))) {
      print(out_, "divide. The cloud-top pressure must be positive and below the cloud-bottom ",
            "pressure; top=", top, " bottom=", bottom);
      return divide_bad_input;
    }
  }
  return divide_ok;
}

// Clears the columns and layers of a previous call.
void Divide::clear() {
  lt_.dtauray.fill(0.0);
  lt_.dtauf.fill(0.0);
  lt_.dtauc.fill(0.0);
  lt_.dtauo3.fill(0.0);
  lt_.dtauh2o.fill(0.0);
  s_.cumray.fill(0.0);
  s_.cumaer.fill(0.0);
  s_.cumo3.fill(0.0);
  s_.cumh2o.fill(0.0);
  s_.cumcld.fill(0.0);
  s_.cumtot.fill(0.0);
  s_.hpres = s_.ho3 = s_.haer = s_.hh2o = 0.0;
  dzmax_ = 1.0;
  tau_ray0_ = ray_ ? tot_.tauray : 0.0;
  tot_.tauo3 = 0.0;
  tot_.tauh2o = 0.0;
}

// Reads the profiles of the chosen source.
int Divide::read_profiles() {
  const auto& names = cprofname.names;
  pres_name_ = trimmed(names[0]);
  aer_name_ = trimmed(names[1]);
  oz_name_ = trimmed(names[2]);
  wat_name_ = trimmed(names[3]);
  temp_name_ = trimmed(names[4]);
  int err = read_ok;
  if (source_ == profile_source_proname) {
    pres_name_ = aer_name_ = oz_name_ = temp_name_ = "proname.dat";
    auto in = open_input(dir_, "proname.dat");
    if (!in) {
      report_open_failure("proname.dat", out_);
      err = read_cannot_open;
    } else {
      err = rdproname(*in, pres_, temp_prof_, oz_prof_, aer_prof_, out_);
    }
    // The list file carries no water vapour.
    wat_ = false;
    catmdata_.water = 0;
  } else if (source_ == profile_source_umkehr) {
    return read_umkehr();
  } else {
    err = rdin(dir_, pres_name_, pres_, out_, ProfileValues::positive);
    const bool gaussian = source_ == profile_source_gaussian_aerosol ||
                          source_ == profile_source_gaussian_ozone_removed;
    if (err == read_ok && aer_ && !gaussian) err = rdin(dir_, aer_name_, aer_prof_, out_);
    if (err == read_ok && oz_) err = rdin(dir_, oz_name_, oz_prof_, out_);
    if (err == read_ok && oz_) err = rdin(dir_, temp_name_, temp_prof_, out_);
    if (err == read_ok && wat_) err = rdin(dir_, wat_name_, wat_prof_, out_);
  }
  if (err != read_ok) {
    print(out_, "divide. ERROR...ERROR");
    print(out_, "divide. ERROR READING FILES");
    return err;
  }
  return check_profiles();
}

int Divide::check_profiles() {
  const bool gaussian = source_ == profile_source_gaussian_aerosol ||
                        source_ == profile_source_gaussian_ozone_removed;
  struct Used {
    const Profile* p;
    const std::string* name;
    bool in_use;
    bool sets_range;  // its heights bound the model (all but the temperature)
  };
  const Used used[] = {
      {&pres_, &pres_name_, true, true},    {&aer_prof_, &aer_name_, aer_ && !gaussian, true},
      {&oz_prof_, &oz_name_, oz_, true},    {&temp_prof_, &temp_name_, oz_, false},
      {&wat_prof_, &wat_name_, wat_, true},
  };
  ztop_ = grid_top_km;
  zb_ = 0.0;
  for (const Used& u : used) {
    if (!u.in_use) continue;
    if (u.p->n < 2) {
      print(out_, "divide. The profile file ", *u.name, " holds ", u.p->n,
            " points; at least 2 are needed.");
      return divide_bad_input;
    }
    if (u.sets_range) {
      ztop_ = std::min(ztop_, u.p->z(u.p->n));
      zb_ = std::max(zb_, u.p->z(1));
    }
  }
  if (!(zb_ < ztop_)) {
    print(out_, "divide. The profiles have no heights in common: bottom ", zb_, " km, top ", ztop_,
          " km.");
    return divide_bad_input;
  }
  return divide_ok;
}

// Profile source 5: the Umkehr table supplies pressure, Rayleigh and ozone.
int Divide::read_umkehr() {
  auto in = open_input(dir_, "umkehr.prf");
  int err = read_cannot_open;
  UmkehrAtmosphere atm;
  if (!in) {
    report_open_failure("umkehr.prf", out_);
  } else {
    ztop_ = grid_top_km;
    err = useumkehr(*in, ztop_, pgrid_, s_, atm, out_);
  }
  if (err != read_ok) {
    print(out_, "divide. ERROR...ERROR");
    print(out_, "divide. ERROR READING FILES");
    return err;
  }
  pres_ = atm.pressure;
  pres_name_ = "umkehr.prf";
  ps_ = atm.surface_pressure;
  // The surface lies where the table's pressure reaches the surface pressure: the lowest
  // record when its pressure is the surface pressure, else interpolated in ln p.
  const int bottom = pres_.n;
  p0_ = pres_.v(bottom);
  if (std::abs(p0_ - ps_) > equal_pressure) {
    const Curve height(pres_.values(), pres_.heights(), interp_cubic_log_x, out_);
    zs_ = height(ps_);
  } else {
    zs_ = pres_.z(bottom);
  }
  ozcol_ = oz_ ? atm.ozone_column : 0.0;
  tot_.tauray = ray_ ? atm.tauray : 0.0;
  tot_.tauo3 = oz_ ? atm.tauo3 : 0.0;
  if (!ray_) setzeros(grid_of(s_.cumray));
  if (!oz_) setzeros(grid_of(s_.cumo3));
  for (int j = 1; j <= s_.nstd; ++j) s_.cumtot(j) = s_.cumray(j) + s_.cumo3(j);
  // No aerosol, cloud or water vapour in this source.
  tot_.tauf = tot_.tauc = tot_.tauh2o = 0.0;
  wcol_ = 0.0;
  aer_ = cld_ = wat_ = false;
  catmdata_.water = 0;
  return divide_ok;
}

// The pressure profile and the height of the surface.
void Divide::surface() {
  const Curve pressure(pres_.heights(), pres_.values(), interp_cubic_log_y, out_);
  write(out_, "(' divide. The pres. at the top of the input profile is',  1PE12.4,' (mb)')",
        pressure(zc_io_));
  write(out_,
        "(' divide. The pres. at the bottom of the input profile ', F5.2,' (km) is ',f7.2,' "
        "(mb)')",
        pres_.z(1), pres_.v(1));
  p0_ = pres_.v(1);
  ps_ = run_.surface_pressure_mb;
  if (std::abs(p0_ - ps_) > equal_pressure) {
    const Curve height(pres_.values(), pres_.heights(), interp_cubic_log_x, out_);
    zs_ = height(ps_);
  } else {
    zs_ = pres_.z(1);
  }
  write(out_,
        "(' divide. The pres. at the reflecting surface ',          F6.2,' (km) is ',f7.2,' (mb)')",
        zs_, ps_);
}

// The cloud's heights, its cut by the surface and its extinction profile.
int Divide::cloud_heights() {
  if (!cld_) return divide_ok;
  const Curve height(pres_.values(), pres_.heights(), interp_cubic_log_x, out_);
  zct_ = height(run_.cloud_top_pressure_mb);
  zcb_ = height(run_.cloud_bottom_pressure_mb);
  const double profile_top = pres_.z(pres_.n);
  if (!(zct_ < profile_top)) {
    print(out_, "divide. The cloud top (", zct_, " km) must lie below the top of the pressure ",
          "profile (", profile_top, " km).");
    return divide_bad_input;
  }
  if (!(zct_ > zs_) || !(zct_ > zcb_)) {
    print(out_, "divide. The cloud top (", zct_, " km) must lie above the cloud bottom (", zcb_,
          " km) and above the surface (", zs_, " km).");
    return divide_bad_input;
  }
  if (zs_ > zcb_) {
    tot_.tauc = tot_.tauc * (zct_ - zs_) / (zct_ - zcb_);
    zcb_ = zs_;
  }
  cn_ = pres_.n;
  cz_(cn_) = profile_top;
  ce_(cn_) = 0.0;
  if (!mkcld(zct_, zcb_, tot_.tauc, cz_, ce_, cn_)) {
    print(out_, "divide. The extinction profile of the cloud needs more than ", param::mprof,
          " points: one every km below the cloud and every 5 km from its top (", zct_,
          " km) to the top of the pressure profile (", profile_top, " km).");
    return divide_too_many_points;
  }
  return divide_ok;
}

// The grid ends at the first standard altitude at or above the model top and starts
// at the model bottom.
void Divide::trim_grid() {
  s_.nstd = 1;
  if (ztop_ > 0.0) {
    s_.nstd = param::mstd;
    for (int j = 1; j <= param::mstd; ++j) {
      if (s_.zstd(j) >= ztop_) {
        s_.nstd = j;
        break;
      }
    }
  }
  if (zb_ > s_.zstd(1)) {
    s_.zstd(1) = zb_;
    int j = 2;
    while (j <= s_.nstd && s_.zstd(j) <= zb_) ++j;
    const int removed = j - 2;
    if (removed > 0) {
      for (int i = 2; i + removed <= param::mstd; ++i) s_.zstd(i) = s_.zstd(i + removed);
      s_.nstd -= removed;
    }
  }
  for (int j = 1; j <= s_.nstd - 1; ++j) s_.dzstd(j) = s_.zstd(j + 1) - s_.zstd(j);
}

// The pressure on the grid and its scale height at the top.
void Divide::pressure_on_grid() {
  const Curve pressure(pres_.heights(), pres_.values(), interp_cubic_log_y, out_);
  for (int j = 1; j <= s_.nstd; ++j) pgrid_(j) = pressure(s_.zstd(j));
  const int top = s_.nstd;
  s_.hpres = scale_height(s_.dzstd(top - 1), pgrid_(top - 1), pgrid_(top));
  write(out_, "(a31,1pE13.4,a6)", "divide. Pressure scale height=", s_.hpres, " (km).");
}

// The Rayleigh optical depth follows the pressure, optionally with the growth of the
// column with height, (1 + z/R)^2.
void Divide::rayleigh() {
  if (!ray_) return;
  auto gravity = [&](double z) {
    if (!run_.gravity || !(z > 0.0)) return 1.0;
    const double q = 1.0 + z / consts::rearth;
    return q * q;
  };
  for (int j = 1; j <= s_.nstd; ++j)
    s_.cumray(j) = gravity(s_.zstd(j)) * tau_ray0_ * pgrid_(j) / p0_;
  if (s_.cumray(1) != tau_ray0_) {
    normalize_message("divide. must normalize tauray from ", s_.cumray(1), tau_ray0_);
    normalize(tau_ray0_, grid_of(s_.cumray), s_.cumray(1));
  }
  for (int j = 1; j <= s_.nstd; ++j) s_.cumtot(j) += s_.cumray(j);
  tot_.tauray = tau_ray0_ * ps_ / p0_ * gravity(zs_);
  print(out_, "divide. ttr =", tot_.tauray);
}

// The aerosol profile on the grid (from its file, or a Gaussian layer), integrated from the
// top with the column above the grid from the top scale height.
int Divide::aerosol() {
  if (!aer_) return divide_ok;
  const int nstd = s_.nstd;
  FArray1<double> a(param::mstd);  // [altitude 1..232] aerosol profile on the grid
  if (source_ == profile_source_gaussian_aerosol ||
      source_ == profile_source_gaussian_ozone_removed) {
    const double zc = run_.aerosol_layer_centre_km, w = run_.aerosol_layer_width_km;
    for (int j = 1; j <= nstd; ++j) {
      const double d = s_.zstd(j) - zc;
      a(j) = std::exp(-(d * d) / (2.0 * w * w)) / std::sqrt(2.0 * consts::pi * w * w);
    }
  } else {
    int mode = interp_cubic;
    smoothb(aer_prof_.heights(), aer_prof_.values(), grid(), grid_of(a), mode, true);
  }
  s_.haer = scale_height(s_.dzstd(nstd - 1), a(nstd - 1), a(nstd));
  write(out_, "(a30,1pE13.4,a6)", "divide. aerosol scale height=", s_.haer, " (km).");
  s_.cumaer(nstd) = a(nstd) * s_.haer;
  for (int j = nstd - 1; j >= 1; --j)
    s_.cumaer(j) = s_.cumaer(j + 1) + 0.5 * (a(j) + a(j + 1)) * s_.dzstd(j);
  if (s_.cumaer(1) != tot_.tauf) {
    if (s_.cumaer(1) == 0.0) {
      print(out_, "divide. The aerosol profile is 0 on the standard grid; it cannot carry ",
            "tauf=", tot_.tauf);
      return divide_bad_input;
    }
    normalize_message("divide. must normalize tauf from   ", s_.cumaer(1), tot_.tauf);
    normalize(tot_.tauf, grid_of(s_.cumaer), s_.cumaer(1));
  }
  for (int j = 1; j <= nstd; ++j) s_.cumtot(j) += s_.cumaer(j);
  tot_.tauf = cumulative_at(s_.cumaer, zs_, interp_cubic);
  return divide_ok;
}

// The cloud column (added to the total only by the optical-depth scheme).
int Divide::cloud_column() {
  if (!cld_) return divide_ok;
  const int nstd = s_.nstd;
  FArray1<double> c(param::mstd);  // [altitude 1..232] cloud extinction on the grid
  int mode = interp_linear;
  smoothb(cz_.leading(cn_), ce_.leading(cn_), grid(), grid_of(c), mode, true);
  s_.cumcld(nstd) = 0.0;
  for (int j = nstd - 1; j >= 1; --j)
    s_.cumcld(j) = s_.cumcld(j + 1) + 0.5 * (c(j) + c(j + 1)) * s_.dzstd(j);
  if (s_.cumcld(1) != tot_.tauc) {
    if (s_.cumcld(1) == 0.0) {
      // The cloud falls between two standard altitudes.
      if (run_.lthkcld) {
        print(out_, "divide. The cloud lies between two standard altitudes: its column on the ",
              "standard grid stays 0.");
        return divide_ok;
      }
      print(out_, "divide. The cloud lies between two standard altitudes; it can only be ",
            "layered as a thick cloud (thkcld).");
      return divide_bad_input;
    }
    normalize_message("divide. must normalize tauc from   ", s_.cumcld(1), tot_.tauc);
    normalize(tot_.tauc, grid_of(s_.cumcld), s_.cumcld(1));
  }
  return divide_ok;
}

// Ozone: the input profile scaled to the requested column, on the grid, integrated from the
// top with the temperature-dependent cross-section.
int Divide::ozone() {
  if (!oz_) return divide_ok;
  const int nstd = s_.nstd;
  const auto& coef = run_.ozone_coefficients;
  // The temperature at the ozone profile's heights (its own values where the heights agree).
  const Curve temperature(temp_prof_.heights(), temp_prof_.values(), interp_cubic, out_);
  FArray1<double> t_oz(param::mprof);  // [point 1..140] temperature at the ozone heights, K
  for (int k = 1; k <= oz_prof_.n; ++k) t_oz(k) = temperature(oz_prof_.z(k));

  const IntegozResult in =
      integoz(oz_prof_.heights(), oz_prof_.values(), t_oz.leading(oz_prof_.n), coef, out_);
  write(out_, "(a28,1pE13.4,a6)", "divide. ozone scale height=", in.scale_height, " (km).");
  write(out_, "(a52,1pe13.4,a7)", "divide. the total o3 for the input distribution is ", in.column,
        " atm-cm");
  // An optical depth has no unit: the layout's last text field gets no item and is not written.
  write(out_, "(a50,a15,1pe13.4,a7)", "divide. the total o3 optical depth for the input ",
        "distribution is ", in.tau);
  double tauo3 = in.tau;
  if (tauo3 == 0.0) {
    print(out_, "hey the ozone od is 0");
    setzeros(lt_.dtauo3.flat());
    setzeros(s_.cumo3.flat());
    ozcol_ = 0.0;
    tot_.tauo3 = 0.0;
    return divide_ok;
  }
  // Scale the input densities to the requested column.
  FArray1<double> dens(param::mprof);  // [point 1..140] ozone density, cm-3
  for (int k = 1; k <= oz_prof_.n; ++k) dens(k) = oz_prof_.v(k);
  normalize(ozcol_, std::span<double>(dens.data(), oz_prof_.n), in.column);
  tauo3 = tauo3 * ozcol_ / in.column;

  FArray1<double> n(param::mstd);  // [altitude 1..232] ozone density on the grid, cm-3
  FArray1<double> t(param::mstd);  // [altitude 1..232] temperature on the grid, K
  for (int j = 1; j <= nstd; ++j) {
    int mode = interp_cubic;
    n(j) = smoothb(oz_prof_.heights(), dens.leading(oz_prof_.n), s_.zstd(j), mode, true);
  }
  if (source_ == profile_source_gaussian_ozone_removed) {
    const double zc = run_.aerosol_layer_centre_km, w = run_.aerosol_layer_width_km;
    const double amp =
        run_.ozone_to_remove * consts::loschmidt * 1.0e-5 / std::sqrt(2.0 * consts::pi * w * w);
    for (int j = 1; j <= nstd; ++j) {
      const double d = s_.zstd(j) - zc;
      n(j) = n(j) - amp * std::exp(-(d * d) / (2.0 * w * w));
    }
  }
  for (int j = 1; j <= nstd; ++j) t(j) = temperature(s_.zstd(j));

  s_.ho3 = scale_height(s_.dzstd(nstd - 1), n(nstd - 1), n(nstd));
  double column = n(nstd) * s_.ho3 * consts::km_to_cm / consts::loschmidt;
  s_.cumo3(nstd) = column * ozone_cross_section(coef, t(nstd));
  for (int j = nstd - 1; j >= 1; --j) {
    const double cj = 0.5 * (n(j) + n(j + 1)) / consts::loschmidt * s_.dzstd(j) * consts::km_to_cm;
    s_.cumo3(j) = s_.cumo3(j + 1) + cj * ozone_cross_section(coef, 0.5 * (t(j) + t(j + 1)));
    column += cj;
  }
  write(out_, "(a30,a30,f6.3,a7)", "divide. the total o3 for the ", "interpolated distribution is ",
        column, " atm-cm");
  const double wanted =
      source_ == profile_source_gaussian_ozone_removed ? ozcol_ - run_.ozone_to_remove : ozcol_;
  if (column == 0.0) {
    print(out_, "divide. The ozone profile is 0 on the standard grid; it cannot carry ",
          "the column ", wanted);
    return divide_bad_input;
  }
  tauo3 = s_.cumo3(1) * wanted / column;
  if (s_.cumo3(1) != tauo3) {
    normalize_message("divide. must normalize tauo3 from  ", s_.cumo3(1), tauo3);
    normalize(tauo3, grid_of(s_.cumo3), s_.cumo3(1));
  }
  for (int j = 1; j <= nstd; ++j) s_.cumtot(j) += s_.cumo3(j);
  const Curve cum(grid(), grid_of(s_.cumo3), interp_cubic, out_);
  tot_.tauo3 = cum(zs_);
  print(out_, "divide. tto3 = ", tot_.tauo3);
  return divide_ok;
}

// Water vapour: the input profile scaled to the requested column, linearly on the grid,
// integrated from the top.
int Divide::water() {
  if (!wat_) return divide_ok;
  const int nstd = s_.nstd;
  const double k = run_.water_coefficient;
  const Profile& w = wat_prof_;
  const int nw = w.n;
  double column = 0.0;
  for (int i = 1; i <= nw - 1; ++i)
    column +=
        0.5 * (w.v(i) + w.v(i + 1)) * (w.z(i + 1) - w.z(i)) * consts::km_to_cm / consts::loschmidt;
  double tauw = column * k;
  const double hh = scale_height(w.z(nw) - w.z(nw - 1), w.v(nw - 1), w.v(nw));
  write(out_, "(a30,1pE13.4,a6)", "divide. H20 scale height=", hh, " (km).");
  const double above = w.v(nw) * hh * consts::km_to_cm / consts::loschmidt;
  column += above;
  tauw += above * k;
  write(out_, "(a52,1PE9.3,a7)", "divide. the total h2o for the input distribution is ", column,
        " atm-cm");
  if (tauw == 0.0) {
    print(out_, "hey the water vapor od is 0");
    tot_.tauh2o = 0.0;
    wcol_ = 0.0;
    setzeros(lt_.dtauh2o.flat());
    setzeros(s_.cumh2o.flat());
    catmdata_.water = 0;
    wat_ = false;
    return divide_ok;
  }
  FArray1<double> dens(param::mprof);  // [point 1..140] water-vapour density, cm-3
  for (int i = 1; i <= nw; ++i) dens(i) = w.v(i);
  normalize(wcol_, std::span<double>(dens.data(), nw), column);
  tauw = tauw * wcol_ / column;

  FArray1<double> g(param::mstd);  // [altitude 1..232] water-vapour density on the grid, cm-3
  int mode = interp_linear;
  smoothb(w.heights(), dens.leading(nw), grid(), grid_of(g), mode, true);
  s_.hh2o = scale_height(s_.dzstd(nstd - 1), g(nstd - 1), g(nstd));
  double grid_column = g(nstd) * s_.hh2o * consts::km_to_cm / consts::loschmidt;
  s_.cumh2o(nstd) = grid_column * k;
  for (int j = nstd - 1; j >= 1; --j) {
    const double cj = 0.5 * (g(j) + g(j + 1)) / consts::loschmidt * s_.dzstd(j) * consts::km_to_cm;
    s_.cumh2o(j) = s_.cumh2o(j + 1) + k * cj;
    grid_column += cj;
  }
  write(out_, "(a29,a30,f6.3,a7)", "divide. the total h2o for the ",
        "interpolated distribution is ", grid_column, " atm-cm");
  if (s_.cumh2o(1) != tauw) {
    if (s_.cumh2o(1) == 0.0) {
      print(out_, "divide. The water-vapour profile is 0 on the standard grid; it cannot carry ",
            "the column ", wcol_);
      return divide_bad_input;
    }
    normalize_message("divide. must normalize tauh2o from ", s_.cumh2o(1), tauw);
    normalize(tauw, grid_of(s_.cumh2o), s_.cumh2o(1));
  }
  for (int j = 1; j <= nstd; ++j) s_.cumtot(j) += s_.cumh2o(j);
  const Curve cum(grid(), grid_of(s_.cumh2o), interp_cubic, out_);
  tot_.tauh2o = cum(zs_);
  return divide_ok;
}

// The total optical depth and its scattering part.
void Divide::totals() {
  tautot_ = tot_.tauray + tot_.tauf + tot_.tauo3 + tot_.tauh2o + tot_.tauc;
  const double tautots = tot_.tauf * wa_ + tot_.tauray + tot_.tauc * wc_;
  write(out_, "(a16,E11.4,a10,E11.4)", " divide. tautot= ", tautot_, " ;tautots=", tautots);
}

// The topmost layer ends at zc, at most the top of the grid.
void Divide::chapman_layer() {
  zc_ = zc_io_;
  if (zc_ > s_.zstd(s_.nstd)) {
    write(out_,
          "(\" divide. The bottom of the Chapman layer is above \",     \"the heighest\",/,\"   "
          "      standard alt.  So, will set to \",      \"the value of \",f8.3,\".\")",
          s_.zstd(s_.nstd));
    zc_ = s_.zstd(s_.nstd);
    zc_io_ = zc_;
  }
  lt_.zmod(1) = zc_;
  const Curve cum(grid(), grid_of(s_.cumtot), interp_cubic, out_);
  tau_chapman_ = cum(zc_);
}

int Divide::too_many_levels(const char* relation, int count, int code) {
  print(out_, "divide. nz is greater that maxnz");
  print(out_, "divide. you must recompile with maxnz ", relation, count, ".");
  print(out_, "divide. Look in the file param.inc");
  return code;
}

// The levels between the topmost layer and the surface.
int Divide::levels() {
  const bool thick = cld_ && run_.lthkcld;
  if (thick && !(zct_ < zc_)) {
    print(out_, "divide. The cloud top (", zct_, " km) must lie below the bottom of the top ",
          "layer (", zc_, " km) to be layered as a thick cloud.");
    return divide_bad_input;
  }
  if (thick)
    scheme_ = run_.pressure_scheme ? Scheme::thick_cloud_pressure : Scheme::thick_cloud;
  else
    scheme_ = run_.pressure_scheme ? Scheme::pressure : Scheme::optical_depth;
  switch (scheme_) {
    case Scheme::optical_depth:
      return levels_optical_depth();
    case Scheme::pressure:
      return levels_pressure();
    case Scheme::thick_cloud:
      return levels_thick_cloud();
    case Scheme::thick_cloud_pressure:
      return levels_thick_cloud_pressure();
  }
  return divide_ok;
}

// Every layer below the topmost carries the same optical depth; with chkdz none is thicker
// than dzmax.
int Divide::levels_optical_depth() {
  const double dtau = run_.dtau;
  const double below = tautot_ - tau_chapman_;
  const int n = nearest(below / dtau);
  int nz = n + 1;
  if (nz > param::mlay)
    return too_many_levels("greater than or equal to", nz + 1, divide_too_many_layers);
  double delta = n > 0 ? below / n : 0.0;
  int mode = interp_cubic_log_x;
  int mode_back = interp_cubic_log_y;  // heights to optical depth, for the thickness check
  if (cld_) {
    for (int j = 1; j <= s_.nstd; ++j) s_.cumtot(j) += s_.cumcld(j);
    mode = interp_linear;
    mode_back = interp_linear;
  }
  FArray1<double>& zmod = lt_.zmod;
  int k = 1;
  if (n > 1) {
    double t = tau_chapman_ + delta;
    while (k < nz - 1) {
      if (t >= tautot_ && zmod(k) - zs_ <= dzmax_) break;
      double z = invert(t, mode);
      if (run_.lchkdz && zmod(k) - z > dzmax_) {
        z = zmod(k) - dzmax_;
        t = cumulative_at(s_.cumtot, z, mode_back);
        const int m = nearest((tautot_ - t) / dtau + round_up);
        nz = k + 1 + m;
        delta = m != 0 ? (tautot_ - t) / m : 0.0;
      }
      ++k;
      if (k > param::mlay - 1)
        return too_many_levels("greater than ", k + 1, divide_too_many_layers);
      if (z > zmod(k - 1)) print(out_, "neg. dz", zmod(k - 1), z);
      zmod(k) = z;
      t = t + delta;
    }
  }
  if (run_.lchkdz) {
    const double base = zmod(k);
    int step = 0;
    while (zmod(k) - zs_ > dzmax_) {
      ++k;
      if (k > param::mlay - 1)
        return too_many_levels("greater than ", k + 1, divide_too_many_layers);
      zmod(k) = base - (++step) * dzmax_;
    }
  }
  nz_ = k + 1;
  zmod(nz_) = zs_;
  return divide_ok;
}

int Divide::levels_pressure() {
  print(out_, "divide. Using dave pressure scheme nlayers = ", dave_scheme_top / run_.ndl,
        " plus 2 layers above.");
  int k = 1;
  if (int err = czdave(pgrid_, s_, zc_, zs_, lt_.zmod, run_.ndl, k, out_)) return err;
  nz_ = k + 1;
  lt_.zmod(nz_) = zs_;
  return divide_ok;
}

// The cloud's own levels below its top at level k; k ends at the cloud bottom.
int Divide::cloud_levels(int& k) {
  cloud_top_level_ = k;
  lt_.zmod(k) = zct_;
  int layers = 0;
  if (cncldlay(tot_.tauc, run_.dtau, zct_, zcb_, lt_.zmod, param::mlay, k, layers, out_) != 0)
    return divide_cannot_open;
  lt_.zmod(k) = zcb_;
  cloud_bottom_level_ = k;
  return divide_ok;
}

// Optical-depth steps above and below a cloud resolved in its own layers.
int Divide::levels_thick_cloud() {
  const double dtau = run_.dtau;
  const Curve cum(grid(), grid_of(s_.cumtot), interp_cubic, out_);
  const double tau_top = cum(zct_), tau_bottom = cum(zcb_);
  FArray1<double>& zmod = lt_.zmod;

  const int n1 = std::max(1, nearest((tau_top - tau_chapman_) / dtau + round_up));
  if (n1 + 1 > param::mlay)
    return too_many_levels("greater than or equal to", n1 + 2, divide_cannot_open);
  const double d1 = (tau_top - tau_chapman_) / n1;
  double t = tau_chapman_;
  for (int k = 2; k <= n1; ++k) {
    t = t + d1;
    const double z = invert(t, interp_cubic);
    print(out_, "divide. from spline tau ", t, " root", z);
    zmod(k) = z;
  }
  int k = n1 + 1;
  if (int err = cloud_levels(k)) return err;

  const double rest = tautot_ - tau_bottom - tot_.tauc;
  const int n2 = std::max(1, nearest(rest / dtau + round_up));
  const int nz = k + n2;
  if (nz > param::mlay)
    return too_many_levels("greater than or equal to", nz + 1, divide_cannot_open);
  const double d2 = rest / n2;
  t = tau_bottom;
  for (int i = 1; i <= n2 - 1; ++i) {
    t = t + d2;
    zmod(k + i) = invert(t, interp_cubic);
  }
  nz_ = nz;
  zmod(nz_) = zs_;
  return divide_ok;
}

// The pressure scheme above and below a cloud resolved in its own layers.
int Divide::levels_thick_cloud_pressure() {
  const int ndl = run_.ndl;
  int k = 1;
  if (int err = czdave(pgrid_, s_, zc_, zct_, lt_.zmod, ndl, k, out_)) return err;
  const int n1 = k;
  print(out_, "divide. using daveps nlay1=", n1);
  k = n1 + 1;
  if (int err = cloud_levels(k)) return err;

  // Scheme layers below the cloud: x of the cloud-bottom pressure, from the scheme's quadratic.
  int nlay2 = 0;
  if (const auto xb = dave_x(run_.cloud_bottom_pressure_mb / p0_)) {
    const double layers =
        static_cast<double>((dave_scheme_top + ndl) / ndl) - (dave_scheme_top + ndl - *xb) / ndl;
    nlay2 = static_cast<int>(std::clamp(layers, 0.0, 1.0e6));
  }
  if (k + nlay2 + 1 > param::mlay)
    return too_many_levels("greater than or equal to", k + nlay2 + 2, divide_cannot_open);
  if (zcb_ > zs_) {
    if (int err = czdave(pgrid_, s_, zcb_, zs_, lt_.zmod, ndl, k, out_)) return err;
    nz_ = k + 1;
  } else {
    nz_ = k;  // the cloud reaches the surface
  }
  lt_.zmod(nz_) = zs_;
  return divide_ok;
}

// A cumulative curve read off with the local interpolator, as the aerosol.
void Divide::like_aerosol(const FArray1<double>& cum, double total, FArray1<double>& dtau,
                          double* scale) {
  const FArray1<double>& zmod = lt_.zmod;
  double prev = cumulative_at(cum, zmod(1), interp_cubic);
  dtau(1) = prev;
  if (scale) {
    const double below = cumulative_at(cum, zmod(1) - 1.0, interp_cubic);
    *scale = (prev > 0.0 && below / prev > 1.0) ? 1.0 / std::log(below / prev) : 0.0;
  }
  for (int i = 2; i <= nz_ - 1; ++i) {
    const double v = cumulative_at(cum, zmod(i), interp_cubic);
    dtau(i) = v - prev;
    prev = v;
  }
  dtau(nz_) = total - prev;
  last_layer_ += dtau(nz_);
}

// Each cumulative curve read off at the levels and differenced into layers.
void Divide::layer_depths() {
  last_layer_ = 0.0;
  if (ray_) {
    int mode = interp_cubic_log_y;
    s_.hpres = intdtau(grid(), grid_of(s_.cumray), mode, nz_, tot_.tauray, lt_.zmod, lt_.dtauray,
                       last_layer_, out_)
                   .scale_height;
  }
  if (aer_) like_aerosol(s_.cumaer, tot_.tauf, lt_.dtauf, &s_.haer);
  if (cld_) {
    if (scheme_ == Scheme::thick_cloud || scheme_ == Scheme::thick_cloud_pressure) {
      // Uniform extinction inside the cloud's own layers.
      const double ext = tot_.tauc / (zct_ - zcb_);
      for (int i = cloud_top_level_ + 1; i <= cloud_bottom_level_; ++i)
        lt_.dtauc(i) = (lt_.zmod(i - 1) - lt_.zmod(i)) * ext;
      last_layer_ += lt_.dtauc(nz_);
    } else {
      like_aerosol(s_.cumcld, tot_.tauc, lt_.dtauc, nullptr);
    }
  }
  if (tot_.tauo3 > 0.0) {
    int mode = interp_cubic;
    s_.ho3 = intdtau(grid(), grid_of(s_.cumo3), mode, nz_, tot_.tauo3, lt_.zmod, lt_.dtauo3,
                     last_layer_, out_)
                 .scale_height;
  }
  if (wat_) {
    int mode = interp_linear;
    s_.hh2o = intdtau(grid(), grid_of(s_.cumh2o), mode, nz_, tot_.tauh2o, lt_.zmod, lt_.dtauh2o,
                      last_layer_, out_)
                  .scale_height;
  }
}

// A last layer thinner than 1 % of the step joins the layer above.
void Divide::merge_thin_last_layer() {
  if (!(last_layer_ <= thin_layer_fraction * run_.dtau) || run_.pressure_scheme || nz_ < 2) return;
  print(out_, "divide. last layer is too thin!", last_layer_);
  print(out_, "divide. Will add the last two layers together.");
  nz_ -= 1;
  auto merge = [&](bool present, FArray1<double>& d) {
    if (!present) return;
    d(nz_) += d(nz_ + 1);
    d(nz_ + 1) = 0.0;
  };
  merge(ray_, lt_.dtauray);
  merge(aer_, lt_.dtauf);
  merge(cld_, lt_.dtauc);
  merge(tot_.tauo3 > 0.0, lt_.dtauo3);
  merge(wat_, lt_.dtauh2o);
  lt_.zmod(nz_) = zs_;
}

// Each constituent's layers add up to its total.
int Divide::renormalize() {
  struct Column {
    bool present;
    FArray1<double>* d;
    double total;
    const char* layout;
    const char* text;
    const char* name;
  };
  const Column columns[] = {
      {ray_, &lt_.dtauray, tot_.tauray, "(a36,1PE11.4,a4,1PE11.4)",
       "divide. must renormalize tray from ", "Rayleigh"},
      {aer_, &lt_.dtauf, tot_.tauf, "(a34,1PE11.4,a4,1PE11.4)", "divide. must renormalize tf from ",
       "aerosol"},
      {cld_, &lt_.dtauc, tot_.tauc, "(a34,1PE11.4,a4,1PE11.4)", "divide. must renormalize tc from ",
       "cloud"},
      {oz_, &lt_.dtauo3, tot_.tauo3, "(a37,1PE11.4,a4,1PE11.4)",
       "divide. must renormalize tauo3 from ", "ozone"},
      {wat_, &lt_.dtauh2o, tot_.tauh2o, "(a38,1PE11.4,a4,1PE11.4)",
       "divide. must renormalize tauh2o from ", "water-vapour"},
  };
  for (const Column& c : columns) {
    if (!c.present) continue;
    double sum = 0.0;
    for (int i = 1; i <= nz_; ++i) sum += (*c.d)(i);
    if (sum == c.total) continue;
    write(out_, c.layout, c.text, sum, " to ", c.total);
    if (sum == 0.0) {
      print(out_, "divide. The ", c.name, " layers add up to 0; they cannot carry ", c.total);
      return divide_bad_input;
    }
    normalize(c.total, std::span<double>(c.d->data(), nz_), sum);
  }
  return divide_ok;
}

// The pressure at the bottom of each layer.
void Divide::level_pressures() {
  const Curve pressure(pres_.heights(), pres_.values(), interp_cubic_log_y, out_);
  for (int i = 1; i <= nz_; ++i) lt_.pmod(i) = pressure(lt_.zmod(i));
}

// No table may carry a value that is not a number.
void Divide::check_finite() const {
  auto fail = [&](const char* what, int index) {
    print(out_, "divide. The ", what, " ", index, " is not a number. Will stop now.");
    throw Stop("divide: not a number in the layer table");
  };
  for (int i = 1; i <= nz_; ++i) {
    if (!std::isfinite(lt_.zmod(i))) fail("height of level", i);
    if (!std::isfinite(lt_.pmod(i))) fail("pressure of level", i);
    const double d[] = {lt_.dtauray(i), lt_.dtauf(i), lt_.dtauc(i), lt_.dtauo3(i), lt_.dtauh2o(i)};
    for (double v : d)
      if (std::isnan(v)) fail("optical depth of layer", i);
  }
  for (int j = 1; j <= s_.nstd; ++j) {
    const double c[] = {s_.cumaer(j), s_.cumray(j), s_.cumo3(j),
                        s_.cumh2o(j), s_.cumcld(j), s_.cumtot(j)};
    for (double v : c)
      if (std::isnan(v)) fail("cumulative optical depth at standard altitude", j);
  }
}

// The standard-altitude and layer tables of kovrel.out.
void Divide::tables() {
  std::vector<fortio::Item> items;
  items.reserve(8 * static_cast<std::size_t>(s_.nstd));
  for (int j = 1; j <= s_.nstd; ++j) {
    items.insert(items.end(), {j, s_.zstd(j), s_.cumaer(j), s_.cumray(j), s_.cumo3(j), s_.cumh2o(j),
                               s_.cumcld(j), s_.cumtot(j)});
  }
  write(report_,
        "(1x,'LEVEL',1x,'  Z (KM)',4x,'TauMIE',4x,'TauRAY',4x,              'TauO3',5x,'TauHO2',"
        "4x,'TauCld',2x,'TOTAL TAU',/,                 100(i4,5x,0PF6.2,1x,1P6E10.3,/))",
        items);
  write(report_, "(1x,//)");
  items.clear();
  for (int i = 1; i <= nz_; ++i) {
    items.insert(items.end(), {i, lt_.zmod(i), lt_.dtauf(i), lt_.dtauray(i), lt_.dtauo3(i),
                               lt_.dtauh2o(i), lt_.dtauc(i)});
  }
  write(report_,
        "(1x,'LAYER',1x,'BOT (KM)',4x,'TMIE',6x,'TRAY',7x,                  'TO3',6x,'THO2',7x,"
        "'TC',/,100(i4,5x,0PF6.2,1x,                    1P5E10.3,/))",
        items);
}

// Negative scattering or ozone layers stop the run; negative water vapour is cleared.
void Divide::check_signs() {
  for (int i = 1; i <= nz_; ++i) {
    if (lt_.dtauray(i) < 0.0) {
      print(out_, "divide. negative Rayleigh optical depth in ", "layer", i);
      throw Stop("divide: negative Rayleigh optical depth");
    }
    if (lt_.dtauf(i) < 0.0) {
      print(out_, "divide. negative aerosol optical depth in ", "layer", i);
      throw Stop("divide: negative aerosol optical depth");
    }
    if (lt_.dtauc(i) < 0.0) {
      print(out_, "divide. negative cloud optical depth in layer", i);
      throw Stop("divide: negative cloud optical depth");
    }
    if (lt_.dtauo3(i) < 0.0) {
      print(out_, "divide. negative ozone optical depth in layer", i);
      throw Stop("divide: negative ozone optical depth");
    }
    if (lt_.dtauh2o(i) < 0.0) {
      print(out_, "divide. negative h2o optical depth in layer", i);
      lt_.dtauh2o(i) = 0.0;
    }
  }
  report_ << '\n';
}

// The top of the atmosphere becomes level 1.
void Divide::top_level() {
  const double old_top = lt_.zmod(1);
  for (int i = nz_; i >= 1; --i) lt_.zmod(i + 1) = lt_.zmod(i);
  lt_.zmod(1) = old_top < grid_top_km ? grid_top_km : old_top + 1.0;
  nz_ += 1;
  lt_.nz = nz_;
  const char* layout = "(1x,'divide. # OF LEVELS NEEDED IN OTHER PROGRAMS ',       '(NZ) IS ',I3)";
  write(report_, layout, nz_);
  write(out_, layout, nz_);
  report_ << '\n';
}

// Scattering and absorption per layer, and the totals.
void Divide::summary() {
  double sum_dtt = 0.0, sum_f = 0.0, sum_ray = 0.0, sum_c = 0.0, sum_o3 = 0.0, sum_h2o = 0.0;
  for (int i = 1; i <= nz_ - 1; ++i) {
    const double dts = wa_ * lt_.dtauf(i) + lt_.dtauray(i) + wc_ * lt_.dtauc(i);
    const double dta =
        (1.0 - wa_) * lt_.dtauf(i) + lt_.dtauh2o(i) + lt_.dtauo3(i) + (1.0 - wc_) * lt_.dtauc(i);
    const double dtt = dts + dta;
    const double dz = lt_.zmod(i) - lt_.zmod(i + 1);
    write(report_,
          "(1x,'I=',i4,1x,'ZMOD(I)=',f6.2,2x,'DTT=',f6.4,2x,                          'DTS=',"
          "f6.4,2x,'DTA=',f6.4,2x,'DT/DZ=',1Pe9.3)",
          i, lt_.zmod(i + 1), dtt, dts, dta, dz != 0.0 ? dtt / dz : 0.0);
    sum_dtt += dtt;
    sum_f += lt_.dtauf(i);
    sum_ray += lt_.dtauray(i);
    sum_c += lt_.dtauc(i);
    sum_o3 += lt_.dtauo3(i);
    sum_h2o += lt_.dtauh2o(i);
  }
  write(report_, "(' SUM OF ALL DTAU IS ',f8.5)", sum_dtt);
  write(report_,
        "(' WAVELENGTH= ',f6.4,' (um)',/,' TAU MIE= ',1PE10.3,      '  TAU RAYLEIGH= ',1PE10.3,"
        "' TAU CLOUD= ',1PE10.3,/,              ' TAU O3= ',1PE10.3,' TAU H2O= ',1PE10.3)",
        run_.wavelength_um, sum_f, sum_ray, sum_c, sum_o3, sum_h2o);
  write(report_, "(' TOTAL TAU OF THE ATMOSPHERE IS ',1PE10.3)",
        sum_f + sum_ray + sum_c + sum_o3 + sum_h2o);
}

int Divide::run() {
  source_ = run_.profile_source;
  if (source_ == profile_source_disort) {
    print(out_, "divide. The disort.prf layering (profile source 4) is not available in this ",
          "version.");
    return divide_cannot_open;
  }
  if (source_ == profile_source_defdat) {
    print(out_, "divide. The def.dat atmosphere (profile source 6) is not available in this ",
          "version.");
    return divide_cannot_open;
  }
  const Catmdata& flags = catmdata_;
  ray_ = flags.rayleigh != 0;
  aer_ = flags.aerosol != 0;
  cld_ = flags.cloud != 0;
  oz_ = flags.ozone != 0;
  wat_ = flags.water != 0;
  if (int err = check_inputs()) return err;

  clear();
  build_standard_grid(s_);
  ozcol_ = oz_ ? run_.ozone_column : 0.0;
  wcol_ = wat_ ? run_.water_column : 0.0;
  if (int err = read_profiles()) return err;

  if (source_ != profile_source_umkehr) {
    surface();
    if (int err = cloud_heights()) return err;
    trim_grid();
    pressure_on_grid();
    rayleigh();
    if (int err = aerosol()) return err;
    if (int err = cloud_column()) return err;
    if (int err = ozone()) return err;
    if (int err = water()) return err;
  }
  if (!(zc_io_ > zs_)) {
    print(out_, "divide. The bottom of the top layer (", zc_io_,
          " km) must lie above the surface (", zs_, " km).");
    return divide_bad_input;
  }

  totals();
  chapman_layer();
  if (int err = levels()) return err;
  layer_depths();
  merge_thin_last_layer();
  if (int err = renormalize()) return err;
  level_pressures();
  check_finite();
  tables();
  check_signs();
  top_level();
  summary();
  return divide_ok;
}

}  // namespace

void build_standard_grid(Cstdatm& s) {
  struct Segment {
    double start, step;
    int count;  // altitudes after the start
  };
  constexpr Segment segments[] = {
      {0.0, 0.05, 20}, {1.0, 0.1, 20},  {3.0, 0.2, 20},
      {7.0, 0.5, 96},  {55.0, 0.5, 60}, {85.0, 1.0, 15},
  };
  int j = 1;
  s.zstd(j) = 0.0;
  for (const Segment& seg : segments)
    for (int i = 1; i <= seg.count; ++i) s.zstd(++j) = seg.start + i * seg.step;
  s.nstd = j;
  for (int k = 1; k <= s.nstd - 1; ++k) s.dzstd(k) = s.zstd(k + 1) - s.zstd(k);
}

int divide(const RunParams& run, ModelAtmosphere& atm, std::ostream& report, std::ostream& out,
           const std::filesystem::path& dir) {
  atm.totals = ColumnTotals{.tauf = run.tauf, .tauray = run.tauray, .tauc = run.tauc};
  atm.top_layer_bottom_km = run.top_layer_bottom_km;
  Divide d(run, atm, report, out, dir);
  return d.run();
}

}  // namespace kestralund
