// The layering driver. Three stages: every profile is brought onto the standard-altitude grid
// and integrated downward into a cumulative optical depth (the optical depth above each
// altitude), normalised to its requested total; the levels are chosen (equal optical-depth
// steps, the Dave pressure scheme, and/or a cloud in its own layers); each cumulative curve is
// read off at the levels and differenced into per-layer optical depths.
#include "layering/divide.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "common/param.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "fortio/output.hpp"
#include "layering/clouds.hpp"
#include "layering/czdave.hpp"
#include "layering/interpolation.hpp"
#include "layering/level_limit.hpp"
#include "layering/nearest.hpp"
#include "layering/ozone.hpp"
#include "layering/profiles.hpp"
#include "layering/smoothb.hpp"
#include "layering/spline.hpp"

namespace kestralund {

namespace {

using fortio::print;
using fortio::write;

constexpr double grid_top_km = 100.0;
constexpr double equal_pressure = 1.0e-10;      // mb: surface pressure taken as the profile's own
constexpr double max_layer_thickness_km = 1.0;  // below the top layer, with the thickness check
constexpr double cm_to_km = 1.0e-5;

// Single-precision thresholds, as the float literals widened.
constexpr double thin_layer_fraction = double(0.01f);  // of the layer step: last layer merged
constexpr double round_up = double(0.49f);             // added before rounding layer counts

// The five constituents of the layer table, in the order in which their layers are read off,
// renormalised and checked.
enum Constituent { rayleigh, aerosol, cloud, ozone, water_vapour };
constexpr int constituent_count = 5;

// The order of the constituents in the columns of the kovrel.out tables.
constexpr Constituent report_order[] = {aerosol, rayleigh, ozone, water_vapour, cloud};

// How a cumulative curve is read off at the levels: with a spline through the whole curve
// (intdtau, which also keeps layers from going negative where the cubic overshoots), or with
// the local (Akima) interpolator.
enum class Reader { spline, local };

// One constituent's share of the model atmosphere, and how the layering treats it.
struct Part {
  Constituent id;
  const char* name;             // in messages
  bool present;                 // takes part in the layering
  bool layered;                 // its curve is read off at the levels
  double total;                 // optical depth above the surface
  FArray1<double>* cumulative;  // [altitude] optical depth above each standard altitude
  FArray1<double>* layers;      // [layer] optical depth of each layer
  double* scale_height;         // km, in the standard-atmosphere record (none for the cloud)
  Reader reader;
  int mode;                      // interpolation mode of the reader
  const char* renormalize_text;  // fixed message text when the layers are scaled to the total
};

// What a profile on the standard grid measures: an extinction (1/km), whose integral over the
// path in km is an optical depth, or a number density (cm-3), whose integral is a column in
// atm-cm (the density over Loschmidt's number, the path in cm), weighted afterwards with the
// absorption per atm-cm.
struct ProfileKind {
  double per_unit;   // the profile's value per unit of column
  double path_unit;  // a km of path in the column's length unit
};
constexpr ProfileKind extinction_per_km{1.0, 1.0};
constexpr ProfileKind number_density{consts::loschmidt, consts::km_to_cm};

// A Gaussian layer: the aerosol of profile sources 2 and 3, and the ozone removed by source 3.
struct GaussianLayer {
  double centre_km, width_km;
  // exp(-(z - centre)^2 / (2 width^2)).
  double shape(double z) const {
    const double d = z - centre_km;
    return std::exp(-(d * d) / (2.0 * width_km * width_km));
  }
  // The integral of shape() over height, sqrt(2 pi) width.
  double area() const { return std::sqrt(2.0 * consts::pi * width_km * width_km); }
};

// The divide() code for a profile reader's error code.
int divide_code(int read_error) {
  switch (read_error) {
    case read_cannot_open:
      return divide_cannot_open;
    case read_too_many:
      return divide_too_many_points;
    default:
      return divide_bad_input;
  }
}

// A profile's values scaled from the column `column` they carry to the column `wanted`.
FArray1<double> scaled_values(const Profile& p, double wanted, double column) {
  FArray1<double> v(param::mprof);  // [point 1..140]
  for (int i = 1; i <= p.n; ++i) v(i) = p.v(i);
  normalize(wanted, std::span<double>(v.data(), p.n), column);
  return v;
}

// The column (atm-cm) and optical depth of a gas profile as read.
struct InputColumn {
  double column, tau;
};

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
         const std::filesystem::path& dir, const ExternalTables& external, std::ostream* err)
      : run_(run),
        aerosol_albedo_(atm.caerphs.albedo),
        cloud_albedo_(atm.ccldphs.albedo),
        totals_(atm.totals),
        top_layer_bottom_km_(atm.top_layer_bottom_km),
        catmdata_(atm.catmdata),
        layers_(atm.layers),
        cstdatm_(atm.cstdatm),
        report_(report),
        out_(out),
        err_(err),
        dir_(dir),
        external_(external) {}

  int run();

 private:
  // The five constituents, indexed by Constituent.
  std::array<Part, constituent_count> parts() const;

  std::span<const double> grid() const { return cstdatm_.zstd.leading(cstdatm_.nstd); }
  std::span<const double> grid_of(const FArray1<double>& a) const {
    return a.leading(cstdatm_.nstd);
  }
  std::span<double> grid_of(FArray1<double>& a) const {
    return {a.data(), std::size_t(cstdatm_.nstd)};
  }
  bool gaussian_source() const {
    return profile_source_ == profile_source_gaussian_aerosol ||
           profile_source_ == profile_source_gaussian_ozone_removed;
  }
  GaussianLayer gaussian_layer() const {
    return {run_.aerosol_layer_centre_km, run_.aerosol_layer_width_km};
  }
  bool cloud_in_own_layers() const {
    return scheme_ == Scheme::thick_cloud || scheme_ == Scheme::thick_cloud_pressure;
  }

  // Stage 1: the profiles on the standard grid.
  int check_inputs();
  void clear();
  int read_profiles();
  int read_profile_list();
  int read_profile_files();
  int read_umkehr();
  int read_defdat();
  int layer_disort();
  int reading_failed(int read_error);
  int check_profiles();
  int profiles_on_grid();
  void place_surface(int bottom);
  void surface();
  int cloud_heights();
  void trim_grid();
  void grid_pressures();
  void rayleigh_on_grid();
  int aerosol_on_grid();
  int cloud_on_grid();
  int ozone_on_grid();
  IntegozResult ozone_input_column(const Curve& temperature);
  int water_on_grid();
  InputColumn water_input_column();
  void to_grid(std::span<const double> z, std::span<const double> values, int mode,
               FArray1<double>& on_grid) const;
  double integrate_from_top(const FArray1<double>& f, ProfileKind kind,
                            const std::function<double(int)>& absorption, FArray1<double>& cum,
                            double* scale_height_km);
  void scale_to(FArray1<double>& cum, double target, const char* text);
  void add_to_total(const FArray1<double>& cum);
  void totals();

  // Stage 2: the levels.
  void top_layer();
  int levels();
  int levels_optical_depth();
  int levels_pressure();
  int levels_thick_cloud();
  int levels_thick_cloud_pressure();
  int cloud_levels(int& k);
  // The capacity message: the table needs at least `count` levels, or more than `count`.
  enum Relation { relation_at_least, relation_greater };
  int too_many_levels(Relation relation, int count);

  // Stage 3: the layers.
  void layer_depths();
  double read_with_spline(const Part& p);
  double read_locally(const Part& p);
  void uniform_cloud_layers();
  void merge_thin_last_layer();
  int renormalize();
  void level_pressures();
  void check_finite() const;
  void write_tables();
  void check_signs();
  void add_top_level();
  void summary();
  int finish();

  // The pressure profile as a curve of pressure against height (in ln p), and the inverse.
  Curve pressure_of_height() const {
    return Curve(pressure_.heights(), pressure_.values(), interp_cubic_log_y, out_);
  }
  Curve height_of_pressure() const {
    return Curve(pressure_.values(), pressure_.heights(), interp_cubic_log_x, out_);
  }
  // The height at which the total cumulative optical depth reaches t, and a cumulative curve
  // at height z, both with the local interpolator.
  double height_of_total(double t, int mode) const {
    return smoothb(grid_of(cstdatm_.cumtot), grid(), t, mode, true);
  }
  double cumulative_at(const FArray1<double>& cum, double z, int mode) const {
    return smoothb(grid(), grid_of(cum), z, mode, true);
  }
  void normalize_message(const char* text, double from, double to) {
    write(out_, "(a36,1PE11.4,a4,1PE11.4)", text, from, " to", to);
  }

  const RunParams& run_;
  double aerosol_albedo_, cloud_albedo_;  // single-scattering albedos of the particles
  ColumnTotals& totals_;
  double& top_layer_bottom_km_;  // the deck's, lowered to the top of the grid when above it
  Catmdata& catmdata_;
  LayerTable& layers_;
  Cstdatm& cstdatm_;
  std::ostream& report_;
  std::ostream& out_;
  std::ostream* err_;  // where the limits exceeded are explained, when given
  const std::filesystem::path& dir_;
  const ExternalTables& external_;

  std::array<bool, constituent_count> present_{};  // constituents that take part
  int profile_source_ = 0;
  Scheme scheme_ = Scheme::optical_depth;

  Profile pressure_, aerosol_profile_, ozone_profile_, water_profile_, temperature_profile_;
  std::string pressure_file_, aerosol_file_, ozone_file_, water_file_, temperature_file_;
  double ozone_column_ = 0.0, water_column_ = 0.0;  // requested columns, atm-cm
  double rayleigh_at_profile_bottom_ = 0.0;         // the deck's Rayleigh optical depth, at p0
  double model_top_km_ = grid_top_km;               // the profiles' common heights
  double model_bottom_km_ = 0.0;
  double profile_bottom_pressure_mb_ = 0.0;  // also the pressure at the bottom of the grid
  double surface_pressure_mb_ = 0.0;
  double surface_height_km_ = 0.0;
  double cloud_top_km_ = 0.0, cloud_bottom_km_ = 0.0;
  double top_layer_tau_ = 0.0;  // total optical depth above the bottom of the top layer
  double total_tau_ = 0.0;      // total optical depth above the surface

  FArray1<double> grid_pressure_mb_{param::mstd};  // [altitude 1..232] pressure, mb
  Profile cloud_extinction_;  // heights (km) and extinction (1/km) around the cloud

  // Levels from the bottom of the top layer (level 1) to the surface (level nz_); the top of
  // the atmosphere is put above them at the end.
  int nz_ = 0;
  int cloud_top_level_ = 0;  // a cloud in its own layers: the levels of its top and bottom
  int cloud_bottom_level_ = 0;
  double last_layer_tau_ = 0.0;  // total optical depth of the last layer
};

std::array<Part, constituent_count> Divide::parts() const {
  Cstdatm& s = cstdatm_;
  LayerTable& t = layers_;
  const ColumnTotals& tot = totals_;
  // The Rayleigh curve falls off nearly exponentially and is read as a spline in ln tau; the
  // water vapour, interpolated linearly onto the grid, is read linearly. Ozone is read off
  // only when it absorbs: its switch may be on with a profile that carries no absorption.
  return {{
      {rayleigh, "Rayleigh", present_[rayleigh], present_[rayleigh], tot.tauray, &s.cumray,
       &t.dtauray, &s.hpres, Reader::spline, interp_cubic_log_y,
       "divide. must renormalize tray from "},
      {aerosol, "aerosol", present_[aerosol], present_[aerosol], tot.tauf, &s.cumaer, &t.dtauf,
       &s.haer, Reader::local, interp_cubic, "divide. must renormalize tf from "},
      {cloud, "cloud", present_[cloud], present_[cloud], tot.tauc, &s.cumcld, &t.dtauc, nullptr,
       Reader::local, interp_cubic, "divide. must renormalize tc from "},
      {ozone, "ozone", present_[ozone], tot.tauo3 > 0.0, tot.tauo3, &s.cumo3, &t.dtauo3, &s.ho3,
       Reader::spline, interp_cubic, "divide. must renormalize tauo3 from "},
      {water_vapour, "water-vapour", present_[water_vapour], present_[water_vapour], tot.tauh2o,
       &s.cumh2o, &t.dtauh2o, &s.hh2o, Reader::spline, interp_linear,
       "divide. must renormalize tauh2o from "},
  }};
}

// ---------------------------------------------------------------------------------------------
// Stage 1: the profiles on the standard grid

int Divide::check_inputs() {
  const double values[] = {totals_.tauf,
                           totals_.tauray,
                           totals_.tauc,
                           run_.ozone_column,
                           run_.water_column,
                           run_.ozone_coefficients[0],
                           run_.ozone_coefficients[1],
                           run_.ozone_coefficients[2],
                           run_.water_coefficient,
                           run_.dtau,
                           top_layer_bottom_km_,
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
    return divide_bad_input;
  }
  if (!(run_.surface_pressure_mb > 0.0)) {
    print(out_, "divide. The surface pressure must be positive; psfc=", run_.surface_pressure_mb);
    return divide_bad_input;
  }
  if (run_.pressure_scheme && !is_pressure_divisor(run_.ndl)) {
    print(out_, "divide. ndl must be 1,2,4,5,8,10 or 20.");
    print(out_, "divide. will stop now (ndl=", run_.ndl, ")");
    return divide_bad_input;
  }
  const double width = run_.aerosol_layer_width_km;
  if (gaussian_source() &&
      !(width > 0.0 && std::isfinite(width) && std::isfinite(run_.aerosol_layer_centre_km))) {
    print(out_,
          "divide. The Gaussian layer needs a finite centre and a positive width; width=", width);
    return divide_bad_input;
  }
  if (profile_source_ == profile_source_gaussian_ozone_removed &&
      !std::isfinite(run_.ozone_to_remove)) {
    print(out_, "divide. The ozone column to remove must be a finite number");
    return divide_bad_input;
  }
  // The tables of sources 4, 5 and 6 place their clouds themselves.
  if (present_[cloud] && profile_source_ != profile_source_umkehr &&
      profile_source_ != profile_source_disort && profile_source_ != profile_source_defdat) {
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
  for (const Part& p : parts()) {
    p.layers->fill(0.0);
    p.cumulative->fill(0.0);
    if (p.scale_height) *p.scale_height = 0.0;
  }
  cstdatm_.cumtot.fill(0.0);
  rayleigh_at_profile_bottom_ = present_[rayleigh] ? totals_.tauray : 0.0;
  totals_.tauo3 = 0.0;
  totals_.tauh2o = 0.0;
}

// Reads the profiles of the chosen source.
int Divide::read_profiles() {
  const auto& names = cprofname.names;
  pressure_file_ = trimmed(names[0]);
  aerosol_file_ = trimmed(names[1]);
  ozone_file_ = trimmed(names[2]);
  water_file_ = trimmed(names[3]);
  temperature_file_ = trimmed(names[4]);
  if (profile_source_ == profile_source_umkehr) return read_umkehr();
  if (profile_source_ == profile_source_defdat) return read_defdat();
  const int err =
      profile_source_ == profile_source_proname ? read_profile_list() : read_profile_files();
  if (err != read_ok) return reading_failed(err);
  return check_profiles();
}

// Profile source 1: pressure, temperature, ozone and aerosol from the list file.
int Divide::read_profile_list() {
  pressure_file_ = aerosol_file_ = ozone_file_ = temperature_file_ = "proname.dat";
  int err = read_cannot_open;
  auto in = open_input(dir_, "proname.dat");
  if (!in)
    report_open_failure("proname.dat", out_);
  else
    err = rdproname(*in, pressure_, temperature_profile_, ozone_profile_, aerosol_profile_, out_);
  // The list file carries no water vapour.
  present_[water_vapour] = false;
  catmdata_.water = 0;
  return err;
}

// The five profile files, each read when its constituent takes part.
int Divide::read_profile_files() {
  int err = rdin(dir_, pressure_file_, pressure_, out_, ProfileValues::positive);
  if (err == read_ok && present_[aerosol] && !gaussian_source())
    err = rdin(dir_, aerosol_file_, aerosol_profile_, out_);
  if (err == read_ok && present_[ozone]) err = rdin(dir_, ozone_file_, ozone_profile_, out_);
  if (err == read_ok && present_[ozone])
    err = rdin(dir_, temperature_file_, temperature_profile_, out_);
  if (err == read_ok && present_[water_vapour]) err = rdin(dir_, water_file_, water_profile_, out_);
  return err;
}

int Divide::reading_failed(int read_error) {
  print(out_, "divide. ERROR...ERROR");
  print(out_, "divide. ERROR READING FILES");
  return divide_code(read_error);
}

int Divide::check_profiles() {
  struct Used {
    const Profile* profile;
    const std::string* file;
    bool in_use;
    bool sets_range;  // its heights bound the model (all but the temperature)
  };
  const bool ozone_on = present_[ozone];
  const Used used[] = {
      {&pressure_, &pressure_file_, true, true},
      {&aerosol_profile_, &aerosol_file_, present_[aerosol] && !gaussian_source(), true},
      {&ozone_profile_, &ozone_file_, ozone_on, true},
      {&temperature_profile_, &temperature_file_, ozone_on, false},
      {&water_profile_, &water_file_, present_[water_vapour], true},
  };
  model_top_km_ = grid_top_km;
  model_bottom_km_ = 0.0;
  for (const Used& u : used) {
    if (!u.in_use) continue;
    const Profile& p = *u.profile;
    if (p.n < 2) {
      print(out_, "divide. The profile file ", *u.file, " holds ", p.n,
            " points; at least 2 are needed.");
      return divide_bad_input;
    }
    if (u.sets_range) {
      model_top_km_ = std::min(model_top_km_, p.z(p.n));
      model_bottom_km_ = std::max(model_bottom_km_, p.z(1));
    }
  }
  if (!(model_bottom_km_ < model_top_km_)) {
    print(out_, "divide. The profiles have no heights in common: bottom ", model_bottom_km_,
          " km, top ", model_top_km_, " km.");
    return divide_bad_input;
  }
  return divide_ok;
}

// Profile source 5: the Umkehr table supplies pressure, Rayleigh and ozone, and fills their
// columns on the grid itself.
int Divide::read_umkehr() {
  auto in = open_input(dir_, "umkehr.prf");
  int err = read_cannot_open;
  UmkehrAtmosphere atm;
  if (!in) {
    report_open_failure("umkehr.prf", out_);
  } else {
    model_top_km_ = grid_top_km;
    err = useumkehr(*in, model_top_km_, grid_pressure_mb_, cstdatm_, atm, out_);
  }
  if (err != read_ok) return reading_failed(err);
  pressure_ = atm.pressure;
  pressure_file_ = "umkehr.prf";
  surface_pressure_mb_ = atm.surface_pressure;
  place_surface(pressure_.n);  // the table runs from the top down
  ozone_column_ = present_[ozone] ? atm.ozone_column : 0.0;
  totals_.tauray = present_[rayleigh] ? atm.tauray : 0.0;
  totals_.tauo3 = present_[ozone] ? atm.tauo3 : 0.0;
  Cstdatm& s = cstdatm_;
  if (!present_[rayleigh]) setzeros(grid_of(s.cumray));
  if (!present_[ozone]) setzeros(grid_of(s.cumo3));
  for (int j = 1; j <= s.nstd; ++j) s.cumtot(j) = s.cumray(j) + s.cumo3(j);
  // No aerosol, cloud or water vapour in this source.
  totals_.tauf = totals_.tauc = totals_.tauh2o = 0.0;
  water_column_ = 0.0;
  present_[aerosol] = present_[cloud] = present_[water_vapour] = false;
  catmdata_.water = 0;
  return divide_ok;
}

// Profile source 6: the pressure profile and every cumulative column from the atmosphere
// section of def.dat; the surface, the grid and the pressures on it as for the profile files.
int Divide::read_defdat() {
  if (!external_.defdat) {
    print(out_, "divide. Profile source 6 needs the atmosphere section of def.dat.");
    return divide_bad_input;
  }
  const DefdatAtmosphere& a = *external_.defdat;
  defdat_consistency(a, out_);
  pressure_.n = a.npr;
  for (int j = 1; j <= a.npr; ++j) {
    pressure_.z(j) = a.z(j);
    pressure_.v(j) = a.p(j);
  }
  pressure_file_ = "def.dat";
  model_top_km_ = std::min(grid_top_km, a.z(a.npr));
  model_bottom_km_ = std::max(0.0, a.z(1));
  if (!(model_bottom_km_ < model_top_km_)) {
    print(out_, "divide. The levels of def.dat lie outside the standard grid: bottom ", a.z(1),
          " km, top ", a.z(a.npr), " km.");
    return divide_bad_input;
  }
  surface();
  trim_grid();
  grid_pressures();
  Cstdatm& s = cstdatm_;
  s.cumtot.fill(0.0);
  defdat_columns(a, s, out_);
  totals_.tauray = s.cumray(1);
  totals_.tauf = s.cumaer(1);
  totals_.tauc = s.cumcld(1);
  totals_.tauo3 = s.cumo3(1);
  totals_.tauh2o = 0.0;
  setzeros(s.cumh2o.flat());
  present_[rayleigh] = totals_.tauray > 0.0;
  present_[aerosol] = totals_.tauf > 0.0;
  present_[cloud] = totals_.tauc > 0.0;
  present_[ozone] = totals_.tauo3 > 0.0;
  present_[water_vapour] = false;
  catmdata_.rayleigh = present_[rayleigh];
  catmdata_.aerosol = present_[aerosol];
  catmdata_.cloud = present_[cloud];
  catmdata_.ozone = present_[ozone];
  catmdata_.water = 0;
  // The cloud joins the total where the levels are placed, as for the other sources.
  add_to_total(s.cumray);
  add_to_total(s.cumaer);
  add_to_total(s.cumo3);
  return divide_ok;
}

// Profile source 4: disort2gs builds the whole layer table; the tables and checks follow.
int Divide::layer_disort() {
  if (!external_.disort) {
    print(out_, "divide. Profile source 4 needs the table of disort.prf.");
    return divide_bad_input;
  }
  if (int err = disort2gs(*external_.disort, run_.dtau, present_[cloud], layers_, totals_, cstdatm_,
                          out_))
    return err;
  nz_ = layers_.nz;
  top_layer_bottom_km_ = layers_.zmod(1);
  return finish();
}

// The surface lies where the pressure profile reaches the surface pressure: at the profile's
// bottom point (index `bottom`) when that has the surface pressure, else interpolated in ln p.
void Divide::place_surface(int bottom) {
  profile_bottom_pressure_mb_ = pressure_.v(bottom);
  if (std::abs(profile_bottom_pressure_mb_ - surface_pressure_mb_) > equal_pressure)
    surface_height_km_ = height_of_pressure()(surface_pressure_mb_);
  else
    surface_height_km_ = pressure_.z(bottom);
}

// Every profile on the grid (the Umkehr table has filled its own).
int Divide::profiles_on_grid() {
  surface();
  if (int err = cloud_heights()) return err;
  trim_grid();
  grid_pressures();
  rayleigh_on_grid();
  if (int err = aerosol_on_grid()) return err;
  if (int err = cloud_on_grid()) return err;
  if (int err = ozone_on_grid()) return err;
  return water_on_grid();
}

// The pressure profile and the height of the surface.
void Divide::surface() {
  write(out_, "(' divide. The pres. at the top of the input profile is',  1PE12.4,' (mb)')",
        pressure_of_height()(top_layer_bottom_km_));
  write(out_,
        "(' divide. The pres. at the bottom of the input profile ', F5.2,' (km) is ',f7.2,' "
        "(mb)')",
        pressure_.z(1), pressure_.v(1));
  surface_pressure_mb_ = run_.surface_pressure_mb;
  place_surface(1);
  write(out_,
        "(' divide. The pres. at the reflecting surface ',          F6.2,' (km) is ',f7.2,' (mb)')",
        surface_height_km_, surface_pressure_mb_);
}

// The cloud's heights, its cut by the surface and its extinction profile.
int Divide::cloud_heights() {
  if (!present_[cloud]) return divide_ok;
  const Curve height = height_of_pressure();
  cloud_top_km_ = height(run_.cloud_top_pressure_mb);
  cloud_bottom_km_ = height(run_.cloud_bottom_pressure_mb);
  const double profile_top = pressure_.z(pressure_.n);
  if (!(cloud_top_km_ < profile_top)) {
    print(out_, "divide. The cloud top (", cloud_top_km_, " km) must lie below the top of the ",
          "pressure profile (", profile_top, " km).");
    return divide_bad_input;
  }
  if (!(cloud_top_km_ > surface_height_km_) || !(cloud_top_km_ > cloud_bottom_km_)) {
    print(out_, "divide. The cloud top (", cloud_top_km_, " km) must lie above the cloud bottom (",
          cloud_bottom_km_, " km) and above the surface (", surface_height_km_, " km).");
    return divide_bad_input;
  }
  // A surface above the cloud's bottom keeps the part of the cloud above it.
  if (surface_height_km_ > cloud_bottom_km_) {
    totals_.tauc =
        totals_.tauc * (cloud_top_km_ - surface_height_km_) / (cloud_top_km_ - cloud_bottom_km_);
    cloud_bottom_km_ = surface_height_km_;
  }
  Profile& c = cloud_extinction_;
  c.n = pressure_.n;
  c.z(c.n) = profile_top;
  c.v(c.n) = 0.0;
  if (!mkcld(cloud_top_km_, cloud_bottom_km_, totals_.tauc, c.z, c.v, c.n)) {
    print(out_, "divide. The extinction profile of the cloud needs more than ", param::mprof,
          " points: one every km below the cloud and every 5 km from its top (", cloud_top_km_,
          " km) to the top of the pressure profile (", profile_top, " km).");
    return divide_too_many_points;
  }
  return divide_ok;
}

// The grid ends at the first standard altitude at or above the model top and starts at the
// model bottom.
void Divide::trim_grid() {
  Cstdatm& s = cstdatm_;
  s.nstd = model_top_km_ > 0.0 ? first_standard_altitude_at_or_above(s, model_top_km_) : 1;
  if (model_bottom_km_ > s.zstd(1)) {
    s.zstd(1) = model_bottom_km_;
    int j = 2;
    while (j <= s.nstd && s.zstd(j) <= model_bottom_km_) ++j;
    const int removed = j - 2;
    if (removed > 0) {
      for (int i = 2; i + removed <= param::mstd; ++i) s.zstd(i) = s.zstd(i + removed);
      s.nstd -= removed;
    }
  }
  for (int j = 1; j <= s.nstd - 1; ++j) s.dzstd(j) = s.zstd(j + 1) - s.zstd(j);
}

// The pressure on the grid and its scale height at the top of the grid. The pressure scheme
// places its levels above the grid with this scale height; the reading of the Rayleigh layers
// replaces it later (layer_depths).
void Divide::grid_pressures() {
  Cstdatm& s = cstdatm_;
  const Curve pressure = pressure_of_height();
  for (int j = 1; j <= s.nstd; ++j) grid_pressure_mb_(j) = pressure(s.zstd(j));
  const int top = s.nstd;
  s.hpres = scale_height(s.dzstd(top - 1), grid_pressure_mb_(top - 1), grid_pressure_mb_(top));
  write(out_, "(a31,1pE13.4,a6)", "divide. Pressure scale height=", s.hpres, " (km).");
}

// The Rayleigh optical depth follows the pressure: the column above z is p(z)/g(z), and with
// the gravity switch g falls off with height as (1 + z/R)^-2.
void Divide::rayleigh_on_grid() {
  if (!present_[rayleigh]) return;
  Cstdatm& s = cstdatm_;
  auto gravity = [&](double z) {
    if (!run_.gravity || !(z > 0.0)) return 1.0;
    const double q = 1.0 + z / consts::rearth;
    return q * q;
  };
  const double tau0 = rayleigh_at_profile_bottom_, p0 = profile_bottom_pressure_mb_;
  for (int j = 1; j <= s.nstd; ++j)
    s.cumray(j) = gravity(s.zstd(j)) * tau0 * grid_pressure_mb_(j) / p0;
  scale_to(s.cumray, tau0, "divide. must normalize tauray from ");
  add_to_total(s.cumray);
  totals_.tauray = tau0 * surface_pressure_mb_ / p0 * gravity(surface_height_km_);
  print(out_, "divide. ttr =", totals_.tauray);
}

// The aerosol profile on the grid (from its file, or a Gaussian layer), in any unit: it is
// normalised to the requested optical depth.
int Divide::aerosol_on_grid() {
  if (!present_[aerosol]) return divide_ok;
  Cstdatm& s = cstdatm_;
  FArray1<double> extinction(param::mstd);  // [altitude 1..232]
  if (gaussian_source()) {
    const GaussianLayer layer = gaussian_layer();
    for (int j = 1; j <= s.nstd; ++j) extinction(j) = layer.shape(s.zstd(j)) / layer.area();
  } else {
    to_grid(aerosol_profile_.heights(), aerosol_profile_.values(), interp_cubic, extinction);
  }
  integrate_from_top(
      extinction, extinction_per_km, [](int) { return 1.0; }, s.cumaer, &s.haer);
  write(out_, "(a30,1pE13.4,a6)", "divide. aerosol scale height=", s.haer, " (km).");
  if (s.cumaer(1) == 0.0 && totals_.tauf != 0.0) {
    print(out_, "divide. The aerosol profile is 0 on the standard grid; it cannot carry ",
          "tauf=", totals_.tauf);
    return divide_bad_input;
  }
  scale_to(s.cumaer, totals_.tauf, "divide. must normalize tauf from   ");
  add_to_total(s.cumaer);
  totals_.tauf = cumulative_at(s.cumaer, surface_height_km_, interp_cubic);
  return divide_ok;
}

// The cloud's extinction on the grid. Its column is added to the total only where the levels
// take equal optical-depth steps through it (levels_optical_depth).
int Divide::cloud_on_grid() {
  if (!present_[cloud]) return divide_ok;
  Cstdatm& s = cstdatm_;
  FArray1<double> extinction(param::mstd);  // [altitude 1..232] 1/km
  to_grid(cloud_extinction_.heights(), cloud_extinction_.values(), interp_linear, extinction);
  integrate_from_top(
      extinction, extinction_per_km, [](int) { return 1.0; }, s.cumcld, nullptr);
  if (s.cumcld(1) == 0.0 && totals_.tauc != 0.0) {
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
  scale_to(s.cumcld, totals_.tauc, "divide. must normalize tauc from   ");
  return divide_ok;
}

// Ozone: the input profile scaled to the requested column, on the grid, integrated from the
// top with the temperature-dependent cross-section.
int Divide::ozone_on_grid() {
  if (!present_[ozone]) return divide_ok;
  Cstdatm& s = cstdatm_;
  const int nstd = s.nstd;
  const auto& coef = run_.ozone_coefficients;
  const Profile& oz = ozone_profile_;
  const Curve temperature(temperature_profile_.heights(), temperature_profile_.values(),
                          interp_cubic, out_);
  const IntegozResult in = ozone_input_column(temperature);
  if (in.tau == 0.0) {
    print(out_, "hey the ozone od is 0");  // fixed message text
    setzeros(layers_.dtauo3.flat());
    setzeros(s.cumo3.flat());
    ozone_column_ = 0.0;
    totals_.tauo3 = 0.0;
    return divide_ok;
  }

  // The densities, scaled to the requested column, and the temperatures on the grid.
  const FArray1<double> density = scaled_values(oz, ozone_column_, in.column);  // cm-3
  FArray1<double> n(param::mstd);  // [altitude 1..232] ozone density, cm-3
  FArray1<double> t(param::mstd);  // [altitude 1..232] temperature, K
  to_grid(oz.heights(), density.leading(oz.n), interp_cubic, n);
  if (profile_source_ == profile_source_gaussian_ozone_removed) {
    const GaussianLayer layer = gaussian_layer();
    const double peak = run_.ozone_to_remove * consts::loschmidt * cm_to_km / layer.area();
    for (int j = 1; j <= nstd; ++j) n(j) = n(j) - peak * layer.shape(s.zstd(j));
  }
  for (int j = 1; j <= nstd; ++j) t(j) = temperature(s.zstd(j));

  // The cross-section at the temperature of the top altitude for the column above the grid,
  // at the mean of the two altitudes' for a standard layer.
  auto cross_section = [&](int j) {
    return ozone_cross_section(coef, j == nstd ? t(nstd) : 0.5 * (t(j) + t(j + 1)));
  };
  const double column = integrate_from_top(n, number_density, cross_section, s.cumo3, &s.ho3);
  write(out_, "(a30,a30,f6.3,a7)", "divide. the total o3 for the ", "interpolated distribution is ",
        column, " atm-cm");
  const double wanted = profile_source_ == profile_source_gaussian_ozone_removed
                            ? ozone_column_ - run_.ozone_to_remove
                            : ozone_column_;
  if (column == 0.0) {
    print(out_, "divide. The ozone profile is 0 on the standard grid; it cannot carry ",
          "the column ", wanted);
    return divide_bad_input;
  }
  scale_to(s.cumo3, s.cumo3(1) * wanted / column, "divide. must normalize tauo3 from  ");
  add_to_total(s.cumo3);
  totals_.tauo3 = Curve(grid(), grid_of(s.cumo3), interp_cubic, out_)(surface_height_km_);
  print(out_, "divide. tto3 = ", totals_.tauo3);
  return divide_ok;
}

// The column and optical depth of the ozone profile as read, with the temperature at its
// heights.
IntegozResult Divide::ozone_input_column(const Curve& temperature) {
  const Profile& oz = ozone_profile_;
  FArray1<double> t_oz(param::mprof);  // [point 1..140] temperature at the ozone heights, K
  for (int k = 1; k <= oz.n; ++k) t_oz(k) = temperature(oz.z(k));
  const IntegozResult in =
      integoz(oz.heights(), oz.values(), t_oz.leading(oz.n), run_.ozone_coefficients, out_);
  write(out_, "(a28,1pE13.4,a6)", "divide. ozone scale height=", in.scale_height, " (km).");
  write(out_, "(a52,1pe13.4,a7)", "divide. the total o3 for the input distribution is ", in.column,
        " atm-cm");
  // An optical depth has no unit: the layout's last text field gets no item and is not written.
  write(out_, "(a50,a15,1pe13.4,a7)", "divide. the total o3 optical depth for the input ",
        "distribution is ", in.tau);
  return in;
}

// The column (atm-cm) and optical depth of the water-vapour profile as read: trapezoids from
// the bottom up, and above its top the column of the top density falling off with the top
// scale height. Not integoz: its terms are multiplied in another order and the absorption is
// applied to the sums, and the water-vapour optical depths depend on those roundings.
InputColumn Divide::water_input_column() {
  const double k = run_.water_coefficient;
  const Profile& w = water_profile_;
  const int nw = w.n;
  double column = 0.0;
  for (int i = 1; i <= nw - 1; ++i)
    column +=
        0.5 * (w.v(i) + w.v(i + 1)) * (w.z(i + 1) - w.z(i)) * consts::km_to_cm / consts::loschmidt;
  double tau = column * k;
  const double h = scale_height(w.z(nw) - w.z(nw - 1), w.v(nw - 1), w.v(nw));
  write(out_, "(a30,1pE13.4,a6)", "divide. H20 scale height=", h, " (km).");  // fixed text
  const double above = w.v(nw) * h * consts::km_to_cm / consts::loschmidt;
  column += above;
  tau += above * k;
  write(out_, "(a52,1PE9.3,a7)", "divide. the total h2o for the input distribution is ", column,
        " atm-cm");
  return {column, tau};
}

// Water vapour: the input profile scaled to the requested column, linearly on the grid,
// integrated from the top with the absorption per atm-cm.
int Divide::water_on_grid() {
  if (!present_[water_vapour]) return divide_ok;
  Cstdatm& s = cstdatm_;
  const double k = run_.water_coefficient;
  const Profile& w = water_profile_;
  const int nw = w.n;
  const InputColumn in = water_input_column();
  const double column = in.column;
  double tau = in.tau;
  if (tau == 0.0) {
    print(out_, "hey the water vapor od is 0");  // fixed message text
    totals_.tauh2o = 0.0;
    water_column_ = 0.0;
    setzeros(layers_.dtauh2o.flat());
    setzeros(s.cumh2o.flat());
    catmdata_.water = 0;
    present_[water_vapour] = false;
    return divide_ok;
  }
  const FArray1<double> density = scaled_values(w, water_column_, column);  // cm-3
  tau = tau * water_column_ / column;

  FArray1<double> n(param::mstd);  // [altitude 1..232] water-vapour density, cm-3
  to_grid(w.heights(), density.leading(nw), interp_linear, n);
  const double grid_column = integrate_from_top(
      n, number_density, [k](int) { return k; }, s.cumh2o, &s.hh2o);
  write(out_, "(a29,a30,f6.3,a7)", "divide. the total h2o for the ",
        "interpolated distribution is ", grid_column, " atm-cm");
  if (s.cumh2o(1) == 0.0 && tau != 0.0) {
    print(out_, "divide. The water-vapour profile is 0 on the standard grid; it cannot carry ",
          "the column ", water_column_);
    return divide_bad_input;
  }
  scale_to(s.cumh2o, tau, "divide. must normalize tauh2o from ");
  add_to_total(s.cumh2o);
  totals_.tauh2o = Curve(grid(), grid_of(s.cumh2o), interp_cubic, out_)(surface_height_km_);
  return divide_ok;
}

// A profile given at heights z, interpolated onto the grid with the local interpolator.
void Divide::to_grid(std::span<const double> z, std::span<const double> values, int mode,
                     FArray1<double>& on_grid) const {
  smoothb(z, values, grid(), grid_of(on_grid), mode, true);
}

// The optical depth above every standard altitude, cum(j), of the profile f on the grid,
// integrated from the top down. Between two altitudes the trapezoid; above the top of the grid
// (when a scale height is asked for) the profile is taken to fall off exponentially with the
// scale height H of its two top altitudes, a column of f(top) H. A column becomes optical
// depth through absorption(j): j = nstd for the column above the grid, else the standard layer
// j. Stores H (0 when undefined) and returns the column.
double Divide::integrate_from_top(const FArray1<double>& f, ProfileKind kind,
                                  const std::function<double(int)>& absorption,
                                  FArray1<double>& cum, double* scale_height_km) {
  const int nstd = cstdatm_.nstd;
  const FArray1<double>& dz = cstdatm_.dzstd;
  double column = 0.0;
  cum(nstd) = 0.0;
  if (scale_height_km) {
    const double h = scale_height(dz(nstd - 1), f(nstd - 1), f(nstd));
    *scale_height_km = h;
    column = f(nstd) * h * kind.path_unit / kind.per_unit;
    cum(nstd) = column * absorption(nstd);
  }
  for (int j = nstd - 1; j >= 1; --j) {
    const double layer = 0.5 * (f(j) + f(j + 1)) / kind.per_unit * dz(j) * kind.path_unit;
    cum(j) = cum(j + 1) + layer * absorption(j);
    column += layer;
  }
  return column;
}

// Scales a cumulative curve so that it carries `target` at the bottom of the grid.
void Divide::scale_to(FArray1<double>& cum, double target, const char* text) {
  if (cum(1) == target) return;
  normalize_message(text, cum(1), target);
  normalize(target, grid_of(cum), cum(1));
}

void Divide::add_to_total(const FArray1<double>& cum) {
  for (int j = 1; j <= cstdatm_.nstd; ++j) cstdatm_.cumtot(j) += cum(j);
}

// The total optical depth above the surface and its scattering part.
void Divide::totals() {
  const ColumnTotals& t = totals_;
  total_tau_ = t.tauray + t.tauf + t.tauo3 + t.tauh2o + t.tauc;
  const double scattering = t.tauf * aerosol_albedo_ + t.tauray + t.tauc * cloud_albedo_;
  write(out_, "(a16,E11.4,a10,E11.4)", " divide. tautot= ", total_tau_, " ;tautots=", scattering);
}

// ---------------------------------------------------------------------------------------------
// Stage 2: the levels

// The topmost layer ends at the deck's height, at most the top of the grid.
void Divide::top_layer() {
  const Cstdatm& s = cstdatm_;
  if (top_layer_bottom_km_ > s.zstd(s.nstd)) {
    write(out_,
          "(\" divide. The bottom of the Chapman layer is above \",     \"the heighest\",/,\"   "
          "      standard alt.  So, will set to \",      \"the value of \",f8.3,\".\")",
          s.zstd(s.nstd));
    top_layer_bottom_km_ = s.zstd(s.nstd);
  }
  layers_.zmod(1) = top_layer_bottom_km_;
  top_layer_tau_ = Curve(grid(), grid_of(s.cumtot), interp_cubic, out_)(top_layer_bottom_km_);
}

int Divide::too_many_levels(Relation relation, int count) {
  // Fixed message text (maxnz and param.inc included).
  const bool at_least = relation == relation_at_least;
  print(out_, "divide. nz is greater that maxnz");
  print(out_, "divide. you must recompile with maxnz ",
        at_least ? "greater than or equal to" : "greater than ", count, ".");
  print(out_, "divide. Look in the file param.inc");
  report_level_limit(err_, "divide", at_least ? count : count + 1LL, param::mlev,
                     "choose a larger layer step (dtau)");
  return divide_too_many_layers;
}

// The levels between the topmost layer and the surface.
int Divide::levels() {
  const bool thick = present_[cloud] && run_.lthkcld;
  if (thick && !(cloud_top_km_ < top_layer_bottom_km_)) {
    print(out_, "divide. The cloud top (", cloud_top_km_, " km) must lie below the bottom of the ",
          "top layer (", top_layer_bottom_km_, " km) to be layered as a thick cloud.");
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

// Every layer below the topmost carries the same optical depth; with the thickness check
// (lchkdz) none is thicker than 1 km: a level that would lie further down is raised to 1 km
// below the one above, and the rest of the column is divided afresh.
int Divide::levels_optical_depth() {
  const double dtau = run_.dtau;
  const double below_top = total_tau_ - top_layer_tau_;
  const int n = nearest(below_top / dtau);
  int nz = n + 1;
  if (nz > param::mlay) return too_many_levels(relation_at_least, nz + 1);
  double step = n > 0 ? below_top / n : 0.0;
  // Optical depth to height, and back for the thickness check; a cloud resolved in these steps
  // joins the total, and its sharp edges are followed linearly.
  int to_height = interp_cubic_log_x;
  int to_tau = interp_cubic_log_y;
  if (present_[cloud]) {
    add_to_total(cstdatm_.cumcld);
    to_height = interp_linear;
    to_tau = interp_linear;
  }
  FArray1<double>& zmod = layers_.zmod;
  const double zs = surface_height_km_;
  int k = 1;
  if (n > 1) {
    double t = top_layer_tau_ + step;
    while (k < nz - 1) {
      if (t >= total_tau_ && zmod(k) - zs <= max_layer_thickness_km) break;
      double z = height_of_total(t, to_height);
      if (run_.lchkdz && zmod(k) - z > max_layer_thickness_km) {
        z = zmod(k) - max_layer_thickness_km;
        t = cumulative_at(cstdatm_.cumtot, z, to_tau);
        const int m = nearest((total_tau_ - t) / dtau + round_up);
        nz = k + 1 + m;
        step = m != 0 ? (total_tau_ - t) / m : 0.0;
      }
      ++k;
      if (k > param::mlay - 1) return too_many_levels(relation_greater, k + 1);
      if (z > zmod(k - 1)) print(out_, "neg. dz", zmod(k - 1), z);
      zmod(k) = z;
      t = t + step;
    }
  }
  if (run_.lchkdz) {
    // Levels 1 km apart down to the surface.
    const double base = zmod(k);
    int added = 0;
    while (zmod(k) - zs > max_layer_thickness_km) {
      ++k;
      if (k > param::mlay - 1) return too_many_levels(relation_greater, k + 1);
      zmod(k) = base - (++added) * max_layer_thickness_km;
    }
  }
  nz_ = k + 1;
  zmod(nz_) = zs;
  return divide_ok;
}

int Divide::levels_pressure() {
  print(out_, "divide. Using dave pressure scheme nlayers = ", dave_scheme_top / run_.ndl,
        " plus 2 layers above.");
  int k = 1;
  if (int err = czdave(grid_pressure_mb_, cstdatm_, top_layer_bottom_km_, surface_height_km_,
                       layers_.zmod, run_.ndl, k, out_, err_))
    return err;
  nz_ = k + 1;
  layers_.zmod(nz_) = surface_height_km_;
  return divide_ok;
}

// The cloud's own levels below its top at level k; k ends at the cloud bottom.
int Divide::cloud_levels(int& k) {
  cloud_top_level_ = k;
  layers_.zmod(k) = cloud_top_km_;
  int layers = 0;
  if (cncldlay(totals_.tauc, run_.dtau, cloud_top_km_, cloud_bottom_km_, layers_.zmod, param::mlay,
               k, layers, out_, err_) != 0)
    return divide_too_many_layers;
  layers_.zmod(k) = cloud_bottom_km_;
  cloud_bottom_level_ = k;
  return divide_ok;
}

// Optical-depth steps above and below a cloud resolved in its own layers. The total here
// leaves the cloud out: its layers are placed by cncldlay.
int Divide::levels_thick_cloud() {
  const double dtau = run_.dtau;
  const Curve total(grid(), grid_of(cstdatm_.cumtot), interp_cubic, out_);
  const double tau_cloud_top = total(cloud_top_km_), tau_cloud_bottom = total(cloud_bottom_km_);
  FArray1<double>& zmod = layers_.zmod;

  const double above_cloud = tau_cloud_top - top_layer_tau_;
  const int n_above = std::max(1, nearest(above_cloud / dtau + round_up));
  if (n_above + 1 > param::mlay) return too_many_levels(relation_at_least, n_above + 2);
  const double step_above = above_cloud / n_above;
  double t = top_layer_tau_;
  for (int k = 2; k <= n_above; ++k) {
    t = t + step_above;
    const double z = height_of_total(t, interp_cubic);
    print(out_, "divide. from spline tau ", t, " root", z);
    zmod(k) = z;
  }
  int k = n_above + 1;
  if (int err = cloud_levels(k)) return err;

  const double below_cloud = total_tau_ - tau_cloud_bottom - totals_.tauc;
  const int n_below = std::max(1, nearest(below_cloud / dtau + round_up));
  const int nz = k + n_below;
  if (nz > param::mlay) return too_many_levels(relation_at_least, nz + 1);
  const double step_below = below_cloud / n_below;
  t = tau_cloud_bottom;
  for (int i = 1; i <= n_below - 1; ++i) {
    t = t + step_below;
    zmod(k + i) = height_of_total(t, interp_cubic);
  }
  nz_ = nz;
  zmod(nz_) = surface_height_km_;
  return divide_ok;
}

// The pressure scheme above and below a cloud resolved in its own layers.
int Divide::levels_thick_cloud_pressure() {
  const int ndl = run_.ndl;
  FArray1<double>& zmod = layers_.zmod;
  int k = 1;
  if (int err = czdave(grid_pressure_mb_, cstdatm_, top_layer_bottom_km_, cloud_top_km_, zmod, ndl,
                       k, out_, err_))
    return err;
  const int n_above = k;
  print(out_, "divide. using daveps nlay1=", n_above);
  k = n_above + 1;
  if (int err = cloud_levels(k)) return err;

  // The scheme levels below the cloud: those with an x below the x of the cloud-bottom
  // pressure.
  int n_below = 0;
  if (const auto xb = dave_x(run_.cloud_bottom_pressure_mb / profile_bottom_pressure_mb_)) {
    const double layers =
        static_cast<double>((dave_scheme_top + ndl) / ndl) - (dave_scheme_top + ndl - *xb) / ndl;
    n_below = static_cast<int>(std::clamp(layers, 0.0, 1.0e6));
  }
  if (k + n_below + 1 > param::mlay) return too_many_levels(relation_at_least, k + n_below + 2);
  if (cloud_bottom_km_ > surface_height_km_) {
    if (int err = czdave(grid_pressure_mb_, cstdatm_, cloud_bottom_km_, surface_height_km_, zmod,
                         ndl, k, out_, err_))
      return err;
    nz_ = k + 1;
  } else {
    nz_ = k;  // the cloud reaches the surface
  }
  zmod(nz_) = surface_height_km_;
  return divide_ok;
}

// ---------------------------------------------------------------------------------------------
// Stage 3: the layers

// Each cumulative curve read off at the levels and differenced into layers. Each reading also
// gives the scale height of the curve just below the bottom of the top layer,
// 1/ln(cum(zc - 1 km)/cum(zc)); it replaces the scale height at the top of the grid in the
// standard-atmosphere record, and the pseudo-spherical solar path takes the columns above the
// grid to fall off with it.
void Divide::layer_depths() {
  last_layer_tau_ = 0.0;
  for (const Part& p : parts()) {
    if (!p.layered) continue;
    if (p.id == cloud && cloud_in_own_layers()) {
      uniform_cloud_layers();
      continue;
    }
    const double h = p.reader == Reader::spline ? read_with_spline(p) : read_locally(p);
    if (p.scale_height) *p.scale_height = h;
  }
}

double Divide::read_with_spline(const Part& p) {
  int mode = p.mode;
  return intdtau(grid(), grid_of(*p.cumulative), mode, nz_, p.total, layers_.zmod, *p.layers,
                 last_layer_tau_, out_)
      .scale_height;
}

// The layers from the local interpolator: layer 1 above zmod(1), layer i between zmod(i-1)
// and zmod(i), the last one down to the surface, where the curve carries the total.
double Divide::read_locally(const Part& p) {
  const FArray1<double>& zmod = layers_.zmod;
  FArray1<double>& dtau = *p.layers;
  double above = cumulative_at(*p.cumulative, zmod(1), p.mode);
  dtau(1) = above;
  const double below = cumulative_at(*p.cumulative, zmod(1) - 1.0, p.mode);
  const double h = (above > 0.0 && below / above > 1.0) ? 1.0 / std::log(below / above) : 0.0;
  for (int i = 2; i <= nz_ - 1; ++i) {
    const double v = cumulative_at(*p.cumulative, zmod(i), p.mode);
    dtau(i) = v - above;
    above = v;
  }
  dtau(nz_) = p.total - above;
  last_layer_tau_ += dtau(nz_);
  return h;
}

// A cloud in its own layers has a uniform extinction.
void Divide::uniform_cloud_layers() {
  const double extinction = totals_.tauc / (cloud_top_km_ - cloud_bottom_km_);
  for (int i = cloud_top_level_ + 1; i <= cloud_bottom_level_; ++i)
    layers_.dtauc(i) = (layers_.zmod(i - 1) - layers_.zmod(i)) * extinction;
  last_layer_tau_ += layers_.dtauc(nz_);
}

// A last layer thinner than 1 % of the step joins the layer above.
void Divide::merge_thin_last_layer() {
  if (!(last_layer_tau_ <= thin_layer_fraction * run_.dtau) || run_.pressure_scheme || nz_ < 2)
    return;
  print(out_, "divide. last layer is too thin!", last_layer_tau_);
  print(out_, "divide. Will add the last two layers together.");
  nz_ -= 1;
  for (const Part& p : parts()) {
    if (!p.layered) continue;
    FArray1<double>& d = *p.layers;
    d(nz_) += d(nz_ + 1);
    d(nz_ + 1) = 0.0;
  }
  layers_.zmod(nz_) = surface_height_km_;
}

// Each constituent's layers add up to its total.
int Divide::renormalize() {
  for (const Part& p : parts()) {
    if (!p.present) continue;
    FArray1<double>& d = *p.layers;
    double sum = 0.0;
    for (int i = 1; i <= nz_; ++i) sum += d(i);
    if (sum == p.total) continue;
    write(out_, "(1x,a,1PE11.4,a4,1PE11.4)", p.renormalize_text, sum, " to ", p.total);
    if (sum == 0.0) {
      print(out_, "divide. The ", p.name, " layers add up to 0; they cannot carry ", p.total);
      return divide_bad_input;
    }
    normalize(p.total, std::span<double>(d.data(), nz_), sum);
  }
  return divide_ok;
}

// The pressure at the bottom of each layer.
void Divide::level_pressures() {
  const Curve pressure = pressure_of_height();
  for (int i = 1; i <= nz_; ++i) layers_.pmod(i) = pressure(layers_.zmod(i));
}

// No table may carry a value that is not a number.
void Divide::check_finite() const {
  auto fail = [&](const char* what, int index) {
    print(out_, "divide. The ", what, " ", index, " is not a number. Will stop now.");
    throw Stop("divide: not a number in the layer table");
  };
  const auto all = parts();
  for (int i = 1; i <= nz_; ++i) {
    if (!std::isfinite(layers_.zmod(i))) fail("height of level", i);
    if (!std::isfinite(layers_.pmod(i))) fail("pressure of level", i);
    for (const Part& p : all)
      if (std::isnan((*p.layers)(i))) fail("optical depth of layer", i);
  }
  for (int j = 1; j <= cstdatm_.nstd; ++j) {
    for (const Part& p : all)
      if (std::isnan((*p.cumulative)(j))) fail("cumulative optical depth at standard altitude", j);
    if (std::isnan(cstdatm_.cumtot(j))) fail("cumulative optical depth at standard altitude", j);
  }
}

// The standard-altitude and layer tables of kovrel.out.
void Divide::write_tables() {
  const auto all = parts();
  const Cstdatm& s = cstdatm_;
  std::vector<fortio::Item> items;
  items.reserve(8 * static_cast<std::size_t>(s.nstd));
  for (int j = 1; j <= s.nstd; ++j) {
    items.insert(items.end(), {j, s.zstd(j)});
    for (Constituent c : report_order) items.push_back((*all[c].cumulative)(j));
    items.push_back(s.cumtot(j));
  }
  write(report_,
        "(1x,'LEVEL',1x,'  Z (KM)',4x,'TauMIE',4x,'TauRAY',4x,              'TauO3',5x,'TauHO2',"
        "4x,'TauCld',2x,'TOTAL TAU',/,                 100(i4,5x,0PF6.2,1x,1P6E10.3,/))",
        items);
  write(report_, "(1x,//)");
  items.clear();
  for (int i = 1; i <= nz_; ++i) {
    items.insert(items.end(), {i, layers_.zmod(i)});
    for (Constituent c : report_order) items.push_back((*all[c].layers)(i));
  }
  write(report_,
        "(1x,'LAYER',1x,'BOT (KM)',4x,'TMIE',6x,'TRAY',7x,                  'TO3',6x,'THO2',7x,"
        "'TC',/,100(i4,5x,0PF6.2,1x,                    1P5E10.3,/))",
        items);
}

// Negative scattering or ozone layers stop the run; negative water-vapour layers, which only
// absorb, are cleared.
void Divide::check_signs() {
  const auto all = parts();
  for (int i = 1; i <= nz_; ++i) {
    for (const Part& p : all) {
      double& d = (*p.layers)(i);
      if (!(d < 0.0)) continue;
      if (p.id == water_vapour) {
        print(out_, "divide. negative h2o optical depth in layer", i);
        d = 0.0;
        continue;
      }
      print(out_, "divide. negative ", p.name, " optical depth in layer", i);
      throw Stop(std::string("divide: negative ") + p.name + " optical depth");
    }
  }
  report_ << '\n';
}

// The top of the atmosphere becomes level 1: 100 km, or 1 km above a top layer that begins
// there.
void Divide::add_top_level() {
  FArray1<double>& zmod = layers_.zmod;
  const double old_top = zmod(1);
  for (int i = nz_; i >= 1; --i) zmod(i + 1) = zmod(i);
  zmod(1) = old_top < grid_top_km ? grid_top_km : old_top + 1.0;
  nz_ += 1;
  layers_.nz = nz_;
  const char* layout = "(1x,'divide. # OF LEVELS NEEDED IN OTHER PROGRAMS ',       '(NZ) IS ',I3)";
  write(report_, layout, nz_);
  write(out_, layout, nz_);
  report_ << '\n';
}

// Scattering and absorption per layer, and the totals.
void Divide::summary() {
  const auto all = parts();
  const LayerTable& t = layers_;
  const double wa = aerosol_albedo_, wc = cloud_albedo_;
  double sum_extinction = 0.0;
  std::array<double, constituent_count> sum{};
  for (int i = 1; i <= nz_ - 1; ++i) {
    const double scattering = wa * t.dtauf(i) + t.dtauray(i) + wc * t.dtauc(i);
    const double absorption =
        (1.0 - wa) * t.dtauf(i) + t.dtauh2o(i) + t.dtauo3(i) + (1.0 - wc) * t.dtauc(i);
    const double extinction = scattering + absorption;
    const double dz = t.zmod(i) - t.zmod(i + 1);
    write(report_,
          "(1x,'I=',i4,1x,'ZMOD(I)=',f6.2,2x,'DTT=',f6.4,2x,                          'DTS=',"
          "f6.4,2x,'DTA=',f6.4,2x,'DT/DZ=',1Pe9.3)",
          i, t.zmod(i + 1), extinction, scattering, absorption, dz != 0.0 ? extinction / dz : 0.0);
    sum_extinction += extinction;
    for (const Part& p : all) sum[p.id] += (*p.layers)(i);
  }
  write(report_, "(' SUM OF ALL DTAU IS ',f8.5)", sum_extinction);
  write(report_,
        "(' WAVELENGTH= ',f6.4,' (um)',/,' TAU MIE= ',1PE10.3,      '  TAU RAYLEIGH= ',1PE10.3,"
        "' TAU CLOUD= ',1PE10.3,/,              ' TAU O3= ',1PE10.3,' TAU H2O= ',1PE10.3)",
        run_.wavelength_um, sum[aerosol], sum[rayleigh], sum[cloud], sum[ozone], sum[water_vapour]);
  write(report_, "(' TOTAL TAU OF THE ATMOSPHERE IS ',1PE10.3)",
        sum[aerosol] + sum[rayleigh] + sum[cloud] + sum[ozone] + sum[water_vapour]);
}

// The tables of kovrel.out and the checks of the finished layer table, which then gets the top
// of the atmosphere as its first level.
int Divide::finish() {
  check_finite();
  write_tables();
  check_signs();
  add_top_level();
  summary();
  return divide_ok;
}

int Divide::run() {
  profile_source_ = run_.profile_source;
  const Catmdata& on = catmdata_;
  present_ = {on.rayleigh != 0, on.aerosol != 0, on.cloud != 0, on.ozone != 0, on.water != 0};
  if (int err = check_inputs()) return err;

  clear();
  build_standard_grid(cstdatm_);
  if (profile_source_ == profile_source_disort) return layer_disort();
  ozone_column_ = present_[ozone] ? run_.ozone_column : 0.0;
  water_column_ = present_[water_vapour] ? run_.water_column : 0.0;
  if (int err = read_profiles()) return err;
  if (profile_source_ != profile_source_umkehr && profile_source_ != profile_source_defdat) {
    if (int err = profiles_on_grid()) return err;
  }
  if (!(top_layer_bottom_km_ > surface_height_km_)) {
    print(out_, "divide. The bottom of the top layer (", top_layer_bottom_km_,
          " km) must lie above the surface (", surface_height_km_, " km).");
    return divide_bad_input;
  }
  totals();

  top_layer();
  if (int err = levels()) return err;

  layer_depths();
  merge_thin_last_layer();
  if (int err = renormalize()) return err;
  level_pressures();
  return finish();
}

}  // namespace

int first_standard_altitude_at_or_above(const Cstdatm& s, double z) {
  for (int j = 1; j <= param::mstd; ++j)
    if (s.zstd(j) >= z) return j;
  return param::mstd;
}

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
           const std::filesystem::path& dir, const ExternalTables& external, std::ostream* err) {
  atm.totals = ColumnTotals{.tauf = run.tauf, .tauray = run.tauray, .tauc = run.tauc};
  atm.top_layer_bottom_km = run.top_layer_bottom_km;
  Divide d(run, atm, report, out, dir, external, err);
  return d.run();
}

}  // namespace kestralund
