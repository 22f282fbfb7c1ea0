/*
 * Writes one solution of the solver to a netCDF-4 file. The NcWriter class holds the open file,
 * which is created under a temporary name. Every define or write call goes through its check,
 * which on any library error aborts the file, removes the temporary, prints the reason to `out`
 * and throws OutputError. write_netcdf runs in a fixed order: global attributes, dimensions and
 * coordinates, the Stokes fields, then the optional groups written by the helpers write_particles,
 * write_second_part, write_view_table, write_aureole and write_forward, and finally commit, which
 * renames the file. Each variable is defined and written at once, which netCDF-4 allows without
 * explicit define-mode switches. Every array is flattened with its last dimension varying fastest,
 * the order the C API reads.
 */
#include "reports/netcdf_output.hpp"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "fortio/output.hpp"
#include "fortio/output_file.hpp"

namespace kestralund {

namespace {

// The conventions, stated once in words in the file's global attributes.
constexpr const char* normalisation_text =
    "Radiances and fluxes are in the unit of the deck's solar flux F (global attribute "
    "solar_flux), the solar irradiance at the top of the atmosphere on a surface normal to the "
    "beam: radiances in that unit per steradian, fluxes in that unit. With F = 1 the radiances "
    "are per unit solar irradiance normal to the beam (sr-1) and the fluxes are fractions of it; "
    "with F = pi they are in the pi F = pi normalisation of the classical tables. The units "
    "attributes express this: a value times its units is per unit solar irradiance.";
constexpr const char* zenith_text =
    "zenith_angle is the zenith angle of the propagation direction measured from the downward "
    "vertical: below 90 degrees the light travels down (a ground observer sees it looking up at "
    "that angle), above 90 it travels up (a sensor above sees it at 180 minus the angle from its "
    "nadir).";
constexpr const char* azimuth_text =
    "azimuth is that of the propagation direction, measured from the direction in which the "
    "solar beam travels: 0 = light travelling the same horizontal way as the beam (at the "
    "surface the observer looks towards the sun, at the top the glint side), 180 = the "
    "backscatter side. Positive azimuth is counter-clockwise seen from below looking up. Only 0 "
    "to 180 are stored: I1 and I2 are even about the solar plane, I3 and I4 odd (they change "
    "sign at 360 - azimuth).";
constexpr const char* stokes_text =
    "Stokes vector (I1, I2, I3, I4): I1 = I_l and I2 = I_r are the intensities polarized "
    "parallel (l) and perpendicular (r) to the meridian plane of the propagation direction (the "
    "plane holding the vertical and the direction); I = I1 + I2, Q = I_l - I_r = I1 - I2, "
    "I3 = U, I4 = V. Degree of linear polarization: sqrt(Q^2 + U^2)/I.";
constexpr const char* u_sign_text =
    "Sign of U: I3 is the opposite of U in the reference frame of the published Rayleigh tables "
    "(z up, e_l = e_theta, e_r = e_phi with phi counter-clockwise seen from above, U = I(+45) - "
    "I(-45), +45 being e_l turned towards e_r): U_reference = -I3. For once-scattered sunlight at "
    "azimuth 90 I3 is negative at the top and at the bottom. Codes that follow the reference "
    "sign take U = -I3 (divided by F); codes of the opposite sign take U = +I3 (divided by F). "
    "Q and I need no change of sign.";
constexpr const char* flux_sign_text =
    "Fluxes through a horizontal surface are positive downward and negative upward; actinic "
    "fluxes are positive.";
constexpr const char* height_text =
    "Level 1 is the top of the model atmosphere, the last level the surface; layer m lies "
    "between levels m and m + 1. The text reports label a layer by its bottom height.";

// A netCDF file being written under its temporary name. Every failure discards the temporary,
// says so and throws OutputError.
class NcWriter {
 public:
  // temporary_for gives the name the file is written under. NC_CLOBBER overwrites a temporary left
  // by an earlier run. If nc_create fails, the constructor throws through fail, so the destructor
  // never runs and fail must clean up by itself.
  NcWriter(const std::filesystem::path& path, const char* routine, std::ostream& out)
      : path_(path), temporary_(temporary_for(path)), routine_(routine), out_(out) {
    check(nc_create(temporary_.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_), "create");
    // open_ is set only after the create succeeded, so neither fail nor the destructor calls
    // nc_abort on an id that was never opened.
    open_ = true;
  }
  // Reached when an exception from outside check (for example a failed allocation while building a
  // value vector) leaves write_netcdf before commit. It aborts the file and deletes the temporary,
  // so a file already at the final path is left untouched.
  ~NcWriter() {
    if (open_) nc_abort(id_);
    if (!done_) {
      // The error_code overload keeps remove from throwing inside a destructor; a temporary that
      // cannot be removed is simply left behind.
      std::error_code ignored;
      std::filesystem::remove(temporary_, ignored);
    }
  }
  // A copy would abort and remove the same file a second time.
  NcWriter(const NcWriter&) = delete;
  NcWriter& operator=(const NcWriter&) = delete;

  // The returned id is what the variable calls take in their dimension lists. Defining a name
  // twice is reported by the library and ends in fail.
  int dim(const char* name, std::size_t length) {
    int d = 0;
    check(nc_def_dim(id_, name, length, &d));
    return d;
  }

  // The order of `dims` is the variable's shape, slowest first; an empty list defines a scalar.
  int variable(const char* name, nc_type type, std::initializer_list<int> dims) {
    // nc_def_var needs a pointer and a count, so the list is copied into a contiguous vector.
    const std::vector<int> ids(dims);
    int v = 0;
    check(nc_def_var(id_, name, type, int(ids.size()), ids.data(), &v));
    // Stored uncompressed: deflating the fields took 40 ms of a 230 ms run of 100 levels and
    // saved a third of a 2 MB file. A sweep's gathered table is compressed instead.
    return v;
  }

  // A double variable with its long name and units (none when `units` is null).
  int doubles(const char* name, std::initializer_list<int> dims, const char* long_name,
              const char* units) {
    const int v = variable(name, NC_DOUBLE, dims);
    // Every double variable gets a long_name. `units` may be null only for values that have no
    // unit.
    text(v, "long_name", long_name);
    if (units) text(v, "units", units);
    return v;
  }

  // Values the run did not compute read as this variable's fill value.
  void fill(int var) {
    // The 0 turns fill mode on with NC_FILL_DOUBLE as the value. The callers set it right after
    // the variable is defined and before its put.
    const double value = NC_FILL_DOUBLE;
    check(nc_def_var_fill(id_, var, 0, &value));
  }

  // The attribute's length is the text's size without the terminating null, as netCDF text
  // attributes are stored.
  void text(int var, const char* name, const std::string& value) {
    check(nc_put_att_text(id_, var, name, value.size(), value.c_str()));
  }
  void number(int var, const char* name, double value) {
    check(nc_put_att_double(id_, var, name, NC_DOUBLE, 1, &value));
  }
  void integer(int var, const char* name, int value) {
    check(nc_put_att_int(id_, var, name, NC_INT, 1, &value));
  }
  // Stored as one array attribute of values.size() doubles; an empty span gives an attribute of
  // length zero.
  void numbers(int var, const char* name, std::span<const double> values) {
    check(nc_put_att_double(id_, var, name, NC_DOUBLE, values.size(), values.data()));
  }
  void ints(int var, const char* name, std::initializer_list<int> values) {
    const std::vector<int> v(values);
    check(nc_put_att_int(id_, var, name, NC_INT, v.size(), v.data()));
  }

  // The library reads as many values as the variable's dimensions hold. The vector must have
  // exactly that many, in last-dimension-fastest order; its size is not checked here.
  void put(int var, const std::vector<double>& values) {
    check(nc_put_var_double(id_, var, values.data()));
  }
  void put(int var, const std::vector<int>& values) {
    check(nc_put_var_int(id_, var, values.data()));
  }
  // For variables defined with an empty dimension list.
  void put(int var, double value) { check(nc_put_var_double(id_, var, &value)); }
  void put(int var, int value) { check(nc_put_var_int(id_, var, &value)); }
  // Each pointer must point to a null-terminated string that stays alive until the call returns.
  void put_strings(int var, const std::vector<const char*>& values) {
    std::vector<const char*> v(values);
    check(nc_put_var_string(id_, var, v.data()));
  }

  // Closes the file and gives it its final name.
  void commit() {
    // open_ is cleared before the close, so that fail, if the close reports an error, does not
    // abort the id again.
    open_ = false;
    check(nc_close(id_), "write");
    // On POSIX, rename replaces an existing file at the final path in one step, so readers see
    // either the old file or the complete new one. errno is turned into text through the system
    // category.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0)
      fail("create", std::system_category().message(errno));
    // From here on, the destructor leaves the renamed file alone.
    done_ = true;
  }

 private:
  // "write" is the default because most calls are defines and puts; the constructor and the rename
  // pass "create".
  void check(int status, const char* what = "write") {
    if (status != NC_NOERR) fail(what, nc_strerror(status));
  }
  // Used by every failing call, including the one in the constructor, so it does all the cleanup
  // itself before throwing.
  [[noreturn]] void fail(const char* what, const std::string& reason) {
    if (open_) nc_abort(id_);
    open_ = false;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    done_ = true;
    // The message goes to the run's output before the exception carries a shorter form of it to
    // the caller.
    fortio::print(out_, routine_, ". Cannot ", what, " the file ", path_.string(), ": ", reason);
    throw OutputError(std::string("cannot ") + what + " " + path_.string() + ": " + reason);
  }

  std::filesystem::path path_, temporary_;
  std::string routine_;
  std::ostream& out_;
  // -1 until nc_create succeeds.
  int id_ = -1;
  bool open_ = false, done_ = false;
};

// The units of a quantity in the unit of F: a value times them is per unit solar irradiance.
std::string scaled(double solar_flux, const char* unit) {
  // With F = 1 the bare unit is returned. Otherwise 1/F is prefixed, e.g. F = pi gives
  // "0.318309886 sr-1" at %.9g, so that a stored value times its units is per unit solar
  // irradiance.
  if (solar_flux == 1.0) return unit;
  // %.9g of a double takes at most about 16 characters, which leaves room for the short unit
  // strings passed here; snprintf truncates anything longer.
  char text[40];
  std::snprintf(text, sizeof text, "%.9g %s", 1.0 / solar_flux, unit);
  return text;
}

// The points of an aureole ring: azimuths 0, 30, ..., 180 degrees around the sun.
constexpr std::size_t aureole_ring_points = 7;

constexpr const char* stokes_comment =
    "I1 = I_l, I2 = I_r (l in the meridian plane), Q = I1 - I2, I3 = U with U_reference = -I3; "
    "see the global attributes stokes_convention, sign_of_U and normalisation";
constexpr const char* two_part_comment =
    "Two-part Lambert solution: for albedo rho, I(rho) = I0 + rho T / (1 - rho SBAR), I0 the "
    "field over the black surface, T the field of the isotropic surface source times the flux "
    "factor.";

// Row i's four Stokes values land at positions 4i to 4i+3, so the rows must already be in the
// order of the variable's outer dimensions.
std::vector<double> flattened(const std::vector<std::array<double, 4>>& rows) {
  std::vector<double> values;
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  return values;
}

// A view table: its grid and its Stokes vectors, named after its side.
void write_view_table(NcWriter& nc, const std::string& side, const ViewTableValues& t, int stokes,
                      const std::string& radiance_units) {
  // The dimension and variable names carry the side, so the "top" and "bottom" tables can both
  // live in one file. Calling twice with the same side would fail on the repeated name.
  const int zenith = nc.dim((side + "_zenith").c_str(), t.zenith_deg.size());
  const int azimuth = nc.dim((side + "_azimuth").c_str(), t.azimuth_deg.size());
  // Any side other than "top" gets the surface wording.
  const bool top = side == "top";
  int v = nc.doubles((side + "_zenith").c_str(), {zenith},
                     top ? "view zenith angle at the top of the atmosphere, from the zenith "
                           "(the upward light's direction of travel)"
                         : "view zenith angle at the surface, from the nadir (the downward "
                           "light's direction of travel)",
                     "degree");
  nc.text(v, "comment",
          top ? "The THETA column of the .top table: 180 degrees minus zenith_angle of the "
                "propagation direction; a sensor above looks down at this angle from the nadir."
              : "The THETA column of the .bot table: the zenith_angle of the propagation "
                "direction; an observer on the ground looks up at this angle from the zenith.");
  nc.put(v, t.zenith_deg);
  v = nc.doubles((side + "_azimuth").c_str(), {azimuth},
                 "azimuth of the propagation direction from the solar beam (the PHI column)",
                 "degree");
  nc.text(v, "comment", azimuth_text);
  nc.put(v, t.azimuth_deg);

  const std::string where = top ? " at the top of the atmosphere" : " at the surface";
  // The CF coordinates attribute names the variables that label the three axes; "stokes" is the
  // string variable defined in write_netcdf.
  const std::string coordinates = side + "_azimuth " + side + "_zenith stokes";
  // Each entry points at one of the table's vectors. The long names and comments depend on whether
  // a black-surface part exists, that is, whether the table was composed from a two-part Lambert
  // solution.
  const struct {
    const char* suffix;
    const std::vector<std::array<double, 4>>* rows;
    std::string long_name, comment;
  } fields[] = {
      {"_stokes", &t.stokes, "diffuse Stokes vector" + where + " for the deck's surface albedo",
       t.black.empty() ? "I1 + I2 is the I(RHO) column of the table."
                       : "Composed for the deck's albedo: I(RHO) = I(RHO=0) + RHO T/(1 - RHO "
                         "SBAR); I1 + I2 is the I(RHO) column of the table."},
      {"_stokes_single", &t.single, "single-scattering part of the diffuse Stokes vector" + where,
       t.black.empty() ? "I1 + I2 is the Iss(RHO) column of the table."
                       : "I1 + I2 is the Iss0 column of the table."},
      {"_stokes_black", &t.black, "diffuse Stokes vector" + where + " over a black surface",
       std::string("I1 + I2 is the I(RHO=0) column of the table. ") + two_part_comment},
      {"_T", &t.t,
       "Stokes vector" + where +
           " of the isotropic surface source times the flux "
           "factor",
       std::string("T: I1 + I2 is the T column of the table. ") + two_part_comment},
  };
  for (const auto& f : fields) {
    // An empty vector writes no variable, so a table without the black-surface and T parts stores
    // only the composed and single-scattering fields. A non-empty one must hold azimuth times
    // zenith rows.
    if (f.rows->empty()) continue;
    v = nc.doubles((side + f.suffix).c_str(), {azimuth, zenith, stokes}, f.long_name.c_str(),
                   radiance_units.c_str());
    nc.text(v, "coordinates", coordinates);
    nc.text(v, "comment", f.comment + " " + stokes_comment);
    nc.put(v, flattened(*f.rows));
  }
}

void write_aureole(NcWriter& nc, const AureoleValues& a, const std::string& radiance_units,
                   const std::string& flux_units) {
  const int psi = nc.dim("aureole_psi", a.psi_deg.size());
  // The ring dimension is fixed at seven points, whatever a.points is.
  const int ring = nc.dim("aureole_ring_azimuth", aureole_ring_points);
  int v = nc.doubles("aureole_psi", {psi}, "angular radius of the aureole ring around the sun",
                     "degree");
  nc.put(v, a.psi_deg);
  v = nc.doubles("aureole_ring_azimuth", {ring}, "azimuth around the sun of the point on the ring",
                 "degree");
  nc.text(v, "comment",
          "0: in the solar principal plane farther from the zenith than the sun (zenith angle "
          "theta0 + psi); 180: in that plane nearer the zenith (theta0 - psi). The intensity is "
          "symmetric about the principal plane.");
  std::vector<double> values;
  // i = 0..6 gives 0, 30, ..., 180 degrees.
  for (std::size_t i = 0; i < aureole_ring_points; ++i) values.push_back(30.0 * double(i));
  nc.put(v, values);

  // a.points is the stride of the rings in the source vectors. Only the first seven values of a
  // ring are kept, and a ring with fewer values keeps the fill value in the rest. Example: with
  // points = 5, ring k fills positions 7k to 7k+4, and 7k+5 and 7k+6 stay NC_FILL_DOUBLE.
  const std::size_t points = static_cast<std::size_t>(a.points);
  for (const auto& [name, source, long_name] :
       {std::tuple{"aureole_I", &a.total,
                   "sky radiance I = I1 + I2 at the surface on the aureole ring (Itotal)"},
        std::tuple{"aureole_I_single", &a.single,
                   "single-scattering part of the aureole radiance (Isingle)"}}) {
    v = nc.doubles(name, {psi, ring}, long_name, radiance_units.c_str());
    // Declared before the put so that the unset ring positions read as missing.
    nc.fill(v);
    nc.text(v, "coordinates", "aureole_psi aureole_ring_azimuth");
    nc.text(v, "comment", "For a two-part Lambert surface composed for the deck's albedo.");
    // The vector is refilled for each of the two fields, so the second does not inherit values
    // from the first.
    values.assign(a.psi_deg.size() * aureole_ring_points, NC_FILL_DOUBLE);
    for (std::size_t k = 0; k < a.psi_deg.size(); ++k)
      for (std::size_t i = 0; i < points && i < aureole_ring_points; ++i)
        values[k * aureole_ring_points + i] = (*source)[k * points + i];
    nc.put(v, values);
  }
  // A scalar: the empty list gives no dimensions.
  v = nc.doubles("aureole_I_sun", {}, "sky radiance I = I1 + I2 at the surface towards the sun",
                 radiance_units.c_str());
  nc.text(v, "comment", "Diffuse light only: the direct beam is not included.");
  nc.put(v, a.sun_total);
  v = nc.doubles("aureole_I_single_sun", {},
                 "single-scattering part of the sky radiance towards the sun",
                 radiance_units.c_str());
  nc.put(v, a.sun_single);
  v = nc.doubles("aureole_direct_flux", {},
                 "direct solar flux at the surface through a plane normal to the beam",
                 flux_units.c_str());
  nc.put(v, a.direct_flux);
  // One value per ring radius: each source vector must hold psi_deg.size() values.
  for (const auto& [name, source, long_name] :
       {std::tuple{"aureole_cap_flux", &a.cap,
                   "diffuse flux through a plane normal to the beam from the cap of half-angle "
                   "aureole_psi around the sun"},
        std::tuple{"aureole_cap_flux_single", &a.cap_single,
                   "single-scattering part of the diffuse flux from the cap"}}) {
    v = nc.doubles(name, {psi}, long_name, flux_units.c_str());
    nc.text(v, "coordinates", "aureole_psi");
    nc.put(v, *source);
  }
}

void write_forward(NcWriter& nc, const ForwardValues& f, int stokes,
                   const std::string& radiance_units) {
  const char* comment =
      "At the surface in the direction of the sun (zenith angle theta0, azimuth 0), diffuse "
      "light only.";
  // The composed and single-scattering vectors are always written; T only when f.has_t.
  for (const auto& [name, source, long_name, present] :
       {std::tuple{"forward_stokes", &f.stokes,
                   "diffuse Stokes vector at the surface in the forward direction", true},
        std::tuple{"forward_stokes_single", &f.single,
                   "single-scattering part of the forward Stokes vector", true},
        std::tuple{"forward_T", &f.t,
                   "Stokes vector of the isotropic surface source in the forward direction "
                   "times the flux factor",
                   f.has_t}}) {
    if (!present) continue;
    const int v = nc.doubles(name, {stokes}, long_name, radiance_units.c_str());
    nc.text(v, "coordinates", "stokes");
    nc.text(v, "comment", std::string(comment) + " " + stokes_comment);
    // put takes a vector, so the source is copied; it must hold as many values as the stokes
    // dimension.
    nc.put(v, std::vector<double>(source->begin(), source->end()));
  }
}

void write_particles(NcWriter& nc, std::span<const ParticleValues> particles) {
  const int particle = nc.dim("particle", particles.size());
  // Row l of a table (1-based) is the angle 0.1 (l - 1) degrees, the same grid as the
  // scattering_angle values below.
  const int angle = nc.dim("scattering_angle", param::mphase_angle);
  // Only T1..T4 go into phase_matrix. Column 5 (P) is written as phase_function, and the remaining
  // columns are not stored.
  const int element = nc.dim("phase_element", 4);
  // NC_STRING is a variable-length string type of the netCDF-4 format, one reason the file is
  // created with NC_NETCDF4.
  int v = nc.variable("particle", NC_STRING, {particle});
  nc.text(v, "long_name", "particle type");
  std::vector<const char*> names;
  // The name pointers are kept only until put_strings, so each p.name must live that long.
  for (const ParticleValues& p : particles) names.push_back(p.name);
  nc.put_strings(v, names);
  v = nc.variable("particle_distribution_flag", NC_INT, {particle});
  nc.text(v, "long_name", "size-distribution flag of the particle's phase description");
  nc.text(v, "comment",
          "1-5: spheres (Mie), tabulated T1..T4 and P; 6: Henyey-Greenstein (no table, no cross "
          "sections); 7: non-spherical particles (cross sections only here)");
  std::vector<int> flags;
  for (const ParticleValues& p : particles) flags.push_back(p.type);
  nc.put(v, flags);
  v = nc.doubles("scattering_angle", {angle}, "scattering angle", "degree");
  std::vector<double> values;
  for (int l = 0; l < param::mphase_angle; ++l) values.push_back(0.1 * l);
  nc.put(v, values);
  v = nc.variable("phase_element", NC_STRING, {element});
  nc.text(v, "long_name", "element of the tabulated phase matrix");
  nc.text(v, "comment",
          "Sums over the size distribution of the amplitude combinations D1 = (S2 - mu S1)/(1 - "
          "mu^2), D2 = (S1 - mu S2)/(1 - mu^2), mu = cos(scattering angle): T1 = sum |D1|^2, "
          "T2 = sum |D2|^2, T3 = sum Re(D1 D2*), T4 = -sum Im(D1 D2*)");
  nc.put_strings(v, {"T1", "T2", "T3", "T4"});

  // member 0 selects the extinction column and member 1 the scattering column of the same loop.
  for (const auto& [name, member, long_name] :
       {std::tuple{"particle_extinction_cross_section", 0,
                   "extinction cross section per particle, averaged over the size distribution"},
        std::tuple{"particle_scattering_cross_section", 1,
                   "scattering cross section per particle, averaged over the size "
                   "distribution"}}) {
    v = nc.doubles(name, {particle}, long_name, "cm2");
    nc.fill(v);
    nc.text(v, "coordinates", "particle");
    values.clear();
    for (const ParticleValues& p : particles) {
      // The albedo is Csca/Cext.
      const double csca = p.csca > 0.0 ? p.csca : NC_FILL_DOUBLE;
      values.push_back(p.csca > 0.0 && member == 0 ? p.csca / p.albedo : csca);
    }
    nc.put(v, values);
  }
  v = nc.doubles(
      "phase_normalisation", {particle},
      "normalisation constant w = lambda^2/(4 pi^2 Csca) of the tabulated matrix, lambda "
      "in um and Csca in um2",
      "1");
  nc.fill(v);
  nc.text(v, "comment",
          "4 pi w P is the phase function of unit mean over the sphere; w times the matrix built "
          "from T1..T4 is normalised the same way");
  values.clear();
  // p.table is null for particles without a tabulated matrix; those get the fill value here as in
  // the tables below.
  for (const ParticleValues& p : particles) values.push_back(p.table ? p.norm : NC_FILL_DOUBLE);
  nc.put(v, values);

  const char* table_comment =
      "As the phase file of the particle tabulates it; the fill value for particles without a "
      "table of spheres (Henyey-Greenstein, non-spherical)";
  v = nc.doubles("phase_matrix", {particle, angle, element},
                 "phase-matrix sums T1..T4 of the particles", "1");
  nc.fill(v);
  nc.text(v, "coordinates", "particle scattering_angle phase_element");
  nc.text(v, "comment", table_comment);
  // The index (i * angles + l - 1) * 4 + c - 1 puts the particle slowest and the element fastest,
  // matching the dimensions {particle, angle, element}. Particle 1, row 1, T1 sits at mphase_angle
  // * 4.
  values.assign(particles.size() * param::mphase_angle * 4, NC_FILL_DOUBLE);
  for (std::size_t i = 0; i < particles.size(); ++i) {
    // Particles without a table keep the fill value over their whole block.
    if (!particles[i].table) continue;
    for (int l = 1; l <= param::mphase_angle; ++l)
      for (int c = 1; c <= 4; ++c)
        values[(i * param::mphase_angle + std::size_t(l - 1)) * 4 + std::size_t(c - 1)] =
            (*particles[i].table)(l, c);
  }
  nc.put(v, values);
  v = nc.doubles("phase_function", {particle, angle},
                 "un-normalised phase function P = sum (|S1|^2 + |S2|^2)/2 of the particles", "1");
  nc.fill(v);
  nc.text(v, "coordinates", "particle scattering_angle");
  nc.text(v, "comment",
          std::string(table_comment) +
              ". 4 pi phase_normalisation P has unit mean over the "
              "sphere.");
  values.assign(particles.size() * param::mphase_angle, NC_FILL_DOUBLE);
  for (std::size_t i = 0; i < particles.size(); ++i) {
    if (!particles[i].table) continue;
    for (int l = 1; l <= param::mphase_angle; ++l)
      values[i * param::mphase_angle + std::size_t(l - 1)] = (*particles[i].table)(l, 5);
  }
  nc.put(v, values);
}

// The field of the isotropic surface source on the solver's grid, as the report's T table
// prints it (times the flux factor); it has no azimuth and is repeated on every azimuth.
void write_second_part(NcWriter& nc, const SurfaceSourceField& esi0r, double fluxfactor, int nlev,
                       int nmu, int level, int line, int azimuth, int stokes,
                       const std::string& radiance_units) {
  // The same dimensions as stokes_vector, so T can be set beside the black-surface field point by
  // point.
  const int v = nc.doubles("second_part_stokes", {level, line, azimuth, stokes},
                           "diffuse Stokes vector of the isotropic surface source times the flux "
                           "factor (T)",
                           radiance_units.c_str());
  nc.text(v, "coordinates", "height zenith_angle azimuth stokes");
  nc.text(v, "comment",
          std::string(two_part_comment) + " The same on every azimuth. " + stokes_comment);
  std::vector<double> values;
  // The loops run level, line, azimuth, component, in the variable's dimension order. The azimuth
  // loop writes the same esi0r(c, j, l) mazim times because the isotropic source's field has no
  // azimuth dependence.
  for (int l = 1; l <= nlev; ++l)
    for (int j = 1; j <= nmu; ++j)
      for (int k = 1; k <= param::mazim; ++k)
        for (int c = 1; c <= param::mstokes; ++c) values.push_back(esi0r(c, j, l) * fluxfactor);
  nc.put(v, values);
}

}  // namespace

void write_netcdf(const std::filesystem::path& path, const NetcdfSolution& s, const char* routine,
                  std::ostream& out) {
  const RunParams& p = s.params;
  const ModelAtmosphere& atm = s.atmosphere;
  const LayerTable& layers = atm.layers;
  // One line per zenith angle of the solver's grid; the first s.ndown of them travel downward.
  const int nmu = int(s.theta_deg.size());
  // Layer m lies between levels m and m + 1, so there is one layer fewer than levels.
  const int nlay = s.nlev - 1;
  // Worked out once from F and passed to every helper, so all radiances and fluxes in the file
  // share one unit.
  const std::string radiance_units = scaled(p.solar_flux, "sr-1");
  const std::string flux_units = scaled(p.solar_flux, "1");
  // From here, any library error throws through fail. Any other exception reaches nc's destructor,
  // so in both cases no file is created at `path`.
  NcWriter nc(path, routine, out);

  // Global attributes: what the run is and how to read it.
  nc.text(NC_GLOBAL, "Conventions", "CF-1.10");
  nc.text(NC_GLOBAL, "title",
          "Polarized radiation field of a plane-parallel atmosphere: one solution (one wavelength, "
          "one solar zenith angle)");
  nc.text(NC_GLOBAL, "source", "KESTRALUND vector radiative transfer (successive iterations)");
  nc.text(NC_GLOBAL, "normalisation", normalisation_text);
  nc.text(NC_GLOBAL, "zenith_convention", zenith_text);
  nc.text(NC_GLOBAL, "azimuth_convention", azimuth_text);
  nc.text(NC_GLOBAL, "stokes_convention", stokes_text);
  nc.text(NC_GLOBAL, "sign_of_U", u_sign_text);
  nc.text(NC_GLOBAL, "flux_sign_convention", flux_sign_text);
  nc.text(NC_GLOBAL, "level_convention", height_text);
  nc.number(NC_GLOBAL, "wavelength_um", p.wavelength_um);
  nc.number(NC_GLOBAL, "solar_zenith_angle_deg", s.theta0_deg);
  nc.number(NC_GLOBAL, "solar_flux", p.solar_flux);
  nc.integer(NC_GLOBAL, "stokes_components_carried", p.nstokes);
  nc.integer(NC_GLOBAL, "iteration_limit", p.itmax);
  // Only ipseudo = 1 is reported as pseudo-spherical; any other value as flat.
  nc.text(NC_GLOBAL, "solar_path", p.ipseudo == 1 ? "pseudo-spherical" : "flat");
  nc.number(NC_GLOBAL, "deck_aerosol_optical_depth", p.tauf);
  nc.number(NC_GLOBAL, "deck_rayleigh_optical_depth", p.tauray);
  nc.number(NC_GLOBAL, "deck_cloud_optical_depth", p.tauc);
  nc.number(NC_GLOBAL, "deck_ozone_column_atm_cm", p.ozone_column);
  nc.number(NC_GLOBAL, "deck_water_vapour_column_atm_cm", p.water_column);
  nc.integer(NC_GLOBAL, "deck_aerosol_distribution_flag", p.aerosol.flag_class());
  nc.integer(NC_GLOBAL, "deck_cloud_distribution_flag", p.cloud.flag_class());
  nc.number(NC_GLOBAL, "deck_surface_pressure_hPa", p.surface_pressure_mb);
  nc.number(NC_GLOBAL, "deck_king_factor", p.king_factor);
  nc.number(NC_GLOBAL, "deck_cloud_top_pressure_hPa", p.cloud_top_pressure_mb);
  nc.number(NC_GLOBAL, "deck_cloud_bottom_pressure_hPa", p.cloud_bottom_pressure_mb);
  nc.integer(NC_GLOBAL, "deck_profile_source", p.profile_source);
  nc.number(NC_GLOBAL, "deck_optical_depth_per_layer", p.dtau);
  nc.number(NC_GLOBAL, "deck_top_layer_bottom_km", p.top_layer_bottom_km);
  nc.integer(NC_GLOBAL, "deck_surface_type", p.isfc);
  nc.number(NC_GLOBAL, "deck_surface_albedo", p.refl);
  nc.integer(NC_GLOBAL, "deck_angle_set", p.iangtyp);
  nc.integer(NC_GLOBAL, "deck_interpolated_multiple_scattering", p.linterpms ? 1 : 0);
  // The rest of the deck as it was read: the size-distribution records (flag first, in the
  // deck's order of values), the absorption coefficients, the layering switches, the suns and
  // the keyword group's switches.
  nc.numbers(NC_GLOBAL, "deck_aerosol_size_distribution",
             std::span<const double>(p.aerosol.value).subspan(1));
  nc.numbers(NC_GLOBAL, "deck_cloud_size_distribution",
             std::span<const double>(p.cloud.value).subspan(1));
  nc.numbers(NC_GLOBAL, "deck_ozone_coefficients_per_atm_cm", p.ozone_coefficients);
  nc.number(NC_GLOBAL, "deck_water_vapour_coefficient", p.water_coefficient);
  nc.integer(NC_GLOBAL, "deck_gravity_correction", p.gravity ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_pressure_scheme", p.pressure_scheme ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_ndl", p.ndl);
  // The angles start at element 1. nsun is clamped to 0..msun, so a negative count gives an empty
  // attribute and a larger one stops at msun values.
  nc.numbers(NC_GLOBAL, "deck_solar_zenith_angles_deg",
             std::span<const double>(p.sun_angles)
                 .subspan(1, std::size_t(std::clamp(p.nsun, 0, param::msun))));
  // The wind and the refractive index are recorded only for the ocean and mirror surfaces, the
  // ones that use them.
  if (p.isfc == surface_ocean || p.isfc == surface_mirror) {
    nc.number(NC_GLOBAL, "deck_wind_speed_m_s", p.cocean.wind_speed);
    nc.number(NC_GLOBAL, "deck_wind_azimuth_rad", p.cocean.wind_azimuth);
    nc.numbers(NC_GLOBAL, "deck_surface_refractive_index",
               std::array<double, 2>{p.cocean.index_real, p.cocean.index_imag});
  }
  nc.integer(NC_GLOBAL, "deck_forward_direction", p.forward ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_flux_table", p.flux_file ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_use_geometric_series", p.luseigeo ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_aureole", p.laureole ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_moment_weights", p.lmomentwts ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_thick_cloud", p.lthkcld ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_even_radius_spacing", p.evendx ? 1 : 0);
  nc.integer(NC_GLOBAL, "deck_wavelength_loop", p.lwaveloop ? 1 : 0);

  const int level = nc.dim("level", std::size_t(s.nlev));
  const int layer = nc.dim("layer", std::size_t(nlay));
  const int line = nc.dim("line", std::size_t(nmu));
  const int azimuth = nc.dim("azimuth", param::mazim);
  const int stokes = nc.dim("stokes", param::mstokes);
  // Five constituents, in the order of the names below, of the per-layer loop and of the column
  // totals.
  const int constituent = nc.dim("constituent", 5);

  // Coordinates.
  int v = nc.doubles("height", {level}, "height of the level", "km");
  nc.text(v, "standard_name", "height");
  nc.text(v, "positive", "up");
  nc.text(v, "comment", height_text);
  std::vector<double> values;
  // Level 1 is the top, so heights decrease along the dimension; zmod is indexed from 1.
  for (int l = 1; l <= s.nlev; ++l) values.push_back(layers.zmod(l));
  nc.put(v, values);
  v = nc.doubles("pressure", {level}, "air pressure at the level", "hPa");
  nc.text(v, "standard_name", "air_pressure");
  values.clear();
  for (int l = 1; l <= s.nlev; ++l) values.push_back(layers.pmod(l));
  nc.put(v, values);
  v = nc.doubles("zenith_angle", {line},
                 "zenith angle of the propagation direction from the downward vertical", "degree");
  nc.text(v, "comment", zenith_text);
  nc.put(v, std::vector<double>(s.theta_deg.begin(), s.theta_deg.end()));
  v = nc.variable("downward", NC_INT, {line});
  nc.text(v, "long_name", "whether the line travels downward (zenith_angle below 90)");
  nc.ints(v, "flag_values", {0, 1});
  nc.text(v, "flag_meanings", "upward downward");
  std::vector<int> down;
  // The first s.ndown lines are the downward ones, so the flag is 1 for j <= ndown and 0 after.
  for (int j = 1; j <= nmu; ++j) down.push_back(j <= s.ndown ? 1 : 0);
  nc.put(v, down);
  v = nc.doubles("azimuth", {azimuth}, "azimuth of the propagation direction from the solar beam",
                 "degree");
  nc.text(v, "comment", azimuth_text);
  values.clear();
  // 30-degree steps from 0, one per azimuth of the solver's grid.
  for (int k = 1; k <= param::mazim; ++k) values.push_back(30.0 * (k - 1));
  nc.put(v, values);
  v = nc.variable("stokes", NC_STRING, {stokes});
  nc.text(v, "long_name", "Stokes component");
  nc.text(v, "comment", stokes_text);
  nc.put_strings(v, {"I1", "I2", "I3", "I4"});
  v = nc.variable("constituent", NC_STRING, {constituent});
  nc.text(v, "long_name", "constituent of the atmosphere");
  nc.put_strings(v, {"aerosol", "rayleigh", "ozone", "water_vapour", "cloud"});

  // The Stokes vector on every line, azimuth and level.
  for (const auto& [name, field, long_name] :
       {std::tuple{"stokes_vector", &s.esi0,
                   "diffuse Stokes vector (I1, I2, I3, I4) at the level along the line"},
        std::tuple{"stokes_vector_single_scattering", &s.esing0,
                   "single-scattering part of the diffuse Stokes vector"}}) {
    v = nc.doubles(name, {level, line, azimuth, stokes}, long_name, radiance_units.c_str());
    nc.text(v, "coordinates", "height zenith_angle azimuth stokes");
    nc.text(v, "comment", stokes_comment);
    values.clear();
    // The netCDF order is level, line, azimuth, component, with the component fastest, while the
    // field is indexed (c, k, j, l). Writing the loops outermost to innermost in netCDF order puts
    // each value where the C API expects it.
    for (int l = 1; l <= s.nlev; ++l)
      for (int j = 1; j <= nmu; ++j)
        for (int k = 1; k <= param::mazim; ++k)
          for (int c = 1; c <= param::mstokes; ++c) values.push_back((*field)(c, k, j, l));
    nc.put(v, values);
  }

  // Fluxes per level.
  if (!s.fluxes.empty()) {
    const struct {
      const char* name;
      // A pointer to member picks the column, so one loop writes all six variables with
      // row.*column.value.
      double FluxProfileRow::*value;
      const char* long_name;
    } flux_columns[] = {
        {"direct_actinic_flux", &FluxProfileRow::jdir,
         "direct solar beam through a surface normal to it, F exp(-slant optical depth)"},
        {"downward_diffuse_actinic_flux", &FluxProfileRow::jdd,
         "diffuse downward radiance integrated over the solid angle of the downward hemisphere"},
        {"upward_diffuse_actinic_flux", &FluxProfileRow::jdu,
         "diffuse upward radiance integrated over the solid angle of the upward hemisphere"},
        {"downward_diffuse_flux", &FluxProfileRow::fdd,
         "diffuse downward flux through a horizontal surface"},
        {"upward_diffuse_flux", &FluxProfileRow::fdu,
         "diffuse upward flux through a horizontal surface (negative)"},
        {"net_flux", &FluxProfileRow::ftot,
         "net flux: diffuse downward + diffuse upward + direct times cos(solar zenith angle)"},
    };
    for (const auto& column : flux_columns) {
      v = nc.doubles(column.name, {level}, column.long_name, flux_units.c_str());
      nc.text(v, "coordinates", "height");
      nc.text(
          v, "comment",
          "diffuse light composed for the deck's surface albedo. " + std::string(flux_sign_text));
      values.clear();
      for (const FluxProfileRow& row : s.fluxes) values.push_back(row.*column.value);
      nc.put(v, values);
    }
  }

  // The layer table.
  v = nc.doubles("layer_top_height", {layer}, "height of the top of the layer", "km");
  values.clear();
  // Layer m's top is level m and its bottom level m + 1. Layer 1 runs from zmod(1), the top of the
  // model, down to zmod(2).
  for (int m = 1; m <= nlay; ++m) values.push_back(layers.zmod(m));
  nc.put(v, values);
  v = nc.doubles("layer_bottom_height", {layer}, "height of the bottom of the layer", "km");
  values.clear();
  for (int m = 1; m <= nlay; ++m) values.push_back(layers.zmod(m + 1));
  nc.put(v, values);
  v = nc.doubles("layer_optical_depth", {layer}, "total optical depth of the layer", "1");
  values.clear();
  for (int m = 1; m <= nlay; ++m) values.push_back(s.dtau(m));
  nc.put(v, values);
  v = nc.doubles("layer_optical_depth_by_constituent", {layer, constituent},
                 "optical depth of the layer per constituent (ozone and water vapour: "
                 "absorption)",
                 "1");
  values.clear();
  // The inner list follows the order of the constituent names: aerosol, rayleigh, ozone, water
  // vapour, cloud.
  for (int m = 1; m <= nlay; ++m)
    for (double d :
         {layers.dtauf(m), layers.dtauray(m), layers.dtauo3(m), layers.dtauh2o(m), layers.dtauc(m)})
      values.push_back(d);
  nc.put(v, values);
  v = nc.doubles("column_optical_depth", {constituent},
                 "optical depth of the whole atmosphere per constituent", "1");
  nc.put(v, std::vector<double>{atm.totals.tauf, atm.totals.tauray, atm.totals.tauo3,
                                atm.totals.tauh2o, atm.totals.tauc});

  // Particle optics.
  for (const auto& [name, present, particle] :
       {std::tuple{"aerosol", atm.catmdata.aerosol, &atm.caerphs},
        std::tuple{"cloud", atm.catmdata.cloud, &atm.ccldphs}}) {
    // Albedo and asymmetry are written only for the constituents the atmosphere data marks as
    // present.
    if (!present) continue;
    const std::string base(name);
    v = nc.doubles((base + "_single_scattering_albedo").c_str(), {},
                   ("single-scattering albedo of the " + base).c_str(), "1");
    nc.put(v, particle->albedo);
    v = nc.doubles((base + "_asymmetry_parameter").c_str(), {},
                   ("asymmetry parameter of the " + base + " phase function").c_str(), "1");
    nc.put(v, particle->asymmetry);
  }

  // The particle dimensions and tables are defined only when there is at least one particle.
  if (!s.particles.empty()) write_particles(nc, s.particles);

  // Geometry and the surface.
  v = nc.doubles("solar_zenith_angle", {}, "solar zenith angle", "degree");
  nc.text(v, "standard_name", "solar_zenith_angle");
  nc.put(v, s.theta0_deg);
  v = nc.doubles("wavelength", {}, "wavelength", "um");
  nc.text(v, "standard_name", "radiation_wavelength");
  nc.put(v, atm.wavelength_um);
  v = nc.doubles("solar_flux", {},
                 "solar irradiance at the top of the atmosphere normal to the beam (the deck's F)",
                 nullptr);
  nc.put(v, p.solar_flux);
  v = nc.variable("surface_type", NC_INT, {});
  nc.text(v, "long_name", "surface type");
  nc.ints(v, "flag_values", {-1, 0, 1, 2, 3, 4});
  nc.text(v, "flag_meanings",
          "lambert_two_part_second_part_reused lambert_two_part lambert ice rough_ocean mirror");
  nc.put(v, s.isurf);
  v = nc.doubles("surface_albedo", {}, "albedo of the Lambert surface (the deck's)", "1");
  nc.put(v, p.refl);
  // The wind variables follow the solution's surface type s.isurf, while the deck attributes above
  // follow p.isfc.
  if (s.isurf == surface_ocean || s.isurf == surface_mirror) {
    v = nc.doubles("wind_speed", {}, "wind speed over the ocean", "m s-1");
    nc.text(v, "standard_name", "wind_speed");
    nc.put(v, p.cocean.wind_speed);
    v = nc.doubles("wind_azimuth", {}, "wind azimuth in the solver's azimuth frame", "radian");
    nc.put(v, p.cocean.wind_azimuth);
    v = nc.doubles("surface_refractive_index", {}, "real part of the refractive index", "1");
    nc.put(v, p.cocean.index_real);
    v = nc.doubles("surface_refractive_index_imaginary", {},
                   "imaginary part of the refractive index", "1");
    nc.put(v, p.cocean.index_imag);
  }

  // The energy balance and the iterations.
  const EnergyBalance& b = s.balance;
  // Each tuple becomes one scalar variable in the flux unit.
  for (const auto& [name, value, long_name] : {
           std::tuple{"incident_flux", b.ein, "solar flux on the top, mu0 F"},
           std::tuple{"direct_flux_at_surface", b.solflux,
                      "direct solar flux on the horizontal surface, mu0 F exp(-slant depth)"},
           std::tuple{"diffuse_downward_flux_at_surface", b.dflux,
                      "diffuse downward flux at the surface"},
           std::tuple{"diffuse_upward_flux_at_top", b.upflux,
                      "diffuse upward flux at the top (negative)"},
           std::tuple{"upward_flux_leaving_surface", b.upb,
                      "diffuse upward flux leaving the surface (0 over a black surface)"},
       }) {
    v = nc.doubles(name, {}, long_name, flux_units.c_str());
    nc.put(v, value);
  }
  v = nc.doubles("computed_surface_albedo", {}, "albedo the field shows at the surface", "1");
  nc.put(v, b.albedo);
  // The SBAR and flux-factor group appears only for a two-part Lambert solution.
  if (s.two_part) {
    const TwoPartSummary& t = *s.two_part;
    const char* comment =
        "Two-part Lambert solution: for albedo rho, I(rho) = I0 + rho T / (1 - rho SBAR); the "
        "stored fields are those of the black surface (I0), the fluxes are composed for the "
        "deck's albedo.";
    // These ratios are dimensionless, so they take the unit "1" rather than the flux unit.
    for (const auto& [name, value, long_name] : {
             std::tuple{"sbar", t.ratios.sbar,
                        "SBAR: spherical albedo of the atmosphere seen from below"},
             std::tuple{"tbar", t.ratios.tbar,
                        "TBAR: transmission of the surface's isotropic light to the top "
                        "(negative, upward)"},
             std::tuple{"sbarp", t.sbarp,
                        "SBARP: downward actinic flux returned to the surface per unit upward "
                        "isotropic flux"},
             std::tuple{"flux_factor", t.ratios.fluxfactor,
                        "flux factor: the black-surface downward flux over the isotropic flux"},
         }) {
      v = nc.doubles(name, {}, long_name, "1");
      nc.text(v, "comment", comment);
      nc.put(v, value);
    }
    v = nc.doubles("diffuse_downward_actinic_flux_at_surface_black", {},
                   "diffuse downward actinic flux at the surface over the black surface",
                   flux_units.c_str());
    nc.put(v, t.actdown);
  }
  // The surface-source field is optional; when present it is scaled by s.fluxfactor to match the
  // report's T table.
  if (s.esi0r)
    write_second_part(nc, *s.esi0r, s.fluxfactor, s.nlev, nmu, level, line, azimuth, stokes,
                      radiance_units);
  // Each view table defines its own zenith and azimuth dimensions, named after its side.
  if (s.top_view) write_view_table(nc, "top", *s.top_view, stokes, radiance_units);
  if (s.bottom_view) write_view_table(nc, "bottom", *s.bottom_view, stokes, radiance_units);
  if (s.aureole) write_aureole(nc, *s.aureole, radiance_units, flux_units);
  if (s.forward) write_forward(nc, *s.forward, stokes, radiance_units);

  v = nc.variable("iterations", NC_INT, {});
  nc.text(v, "long_name", "iterations run after single scattering");
  nc.text(v, "units", "1");
  nc.put(v, s.iterations);
  v = nc.variable("converged", NC_INT, {});
  nc.text(v, "long_name", "whether the iterations converged");
  nc.ints(v, "flag_values", {0, 1});
  nc.text(v, "flag_meanings", "not_converged converged");
  // s.ending, the text that tells how the iterations ended, is kept as the flag's comment.
  nc.text(v, "comment", s.ending);
  nc.put(v, s.converged ? 1 : 0);
  v = nc.doubles("last_change", {}, "largest change of an intensity in the last iteration",
                 "percent");
  nc.put(v, s.last_change);
  v = nc.doubles("remaining_change", {}, "change still to come, as estimated", "percent");
  nc.put(v, s.remaining_change);

  // Last, so the file appears at its final name only after every variable has been written. A
  // failure before this leaves any earlier file at `path` as it was.
  nc.commit();
}

}  // namespace kestralund
