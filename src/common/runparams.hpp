// The run parameters: every value of the input deck and of the keyword group, as read by
// read51 and replaced per wavelength by the wavelength loop; read-only once a wavelength's
// values are read.
#pragma once

#include <array>

#include "common/angles.hpp"
#include "common/param.hpp"

namespace kestralund {

// A particle size-distribution record: 22 values, positions 1-based as the deck describes
// them (position 1 is the distribution flag, read as a real).
struct SizeDist {
  std::array<double, param::msizedist + 1> value{};  // value[0] unused

  double& operator()(int position) { return value[position]; }
  double operator()(int position) const { return value[position]; }
  double flag() const { return value[1]; }
  // The integer part of flag + 0.1: the distribution type. A flag beyond any type (also one
  // that is not a number) gives a class above every type rather than an undefined conversion.
  int flag_class() const {
    const double v = value[1] + 0.1;
    if (!(v > -1.0e6 && v < 1.0e6)) return 1000000;
    return static_cast<int>(v);
  }
};

// Distribution types (the integer value of the flag).
inline constexpr int dist_none = 0;
inline constexpr int dist_power_law = 1;
inline constexpr int dist_log_normal = 2;
inline constexpr int dist_modified_gamma = 3;
inline constexpr int dist_bimodal = 4;
inline constexpr int dist_trimodal = 5;
inline constexpr int dist_henyey_greenstein = 6;
inline constexpr int dist_nonspherical = 7;
inline constexpr int dist_no_lines = 8;
inline constexpr int dist_power_law_effective = 9;
inline constexpr int dist_log_normal_effective = 10;

// Profile sources (the deck's profile-source selector); any other value, 0 in particular,
// selects the five profile files.
inline constexpr int profile_source_proname = 1;                 // proname.dat
inline constexpr int profile_source_gaussian_aerosol = 2;        // Gaussian aerosol layer
inline constexpr int profile_source_gaussian_ozone_removed = 3;  // and an ozone layer removed
inline constexpr int profile_source_disort = 4;                  // disort.prf
inline constexpr int profile_source_umkehr = 5;                  // Umkehr ozone (umkehr.prf)
inline constexpr int profile_source_defdat = 6;  // def.dat, with the wavelength list

// Surface types: the deck's isfc, and -1 handed to the solver for the later suns of a
// two-part Lambert run.
inline constexpr int surface_lambert_reuse = -1;  // two parts, second part of the first sun
inline constexpr int surface_lambert_two_part = 0;
inline constexpr int surface_lambert = 1;  // Lambert reflection inside the iteration
inline constexpr int surface_ice = 2;
inline constexpr int surface_ocean = 3;
inline constexpr int surface_mirror = 4;

// One view grid as given in the deck: switch, zenith start/end/step, azimuth start/end/step.
struct ViewSpec {
  bool on = false;
  double theta0 = 0.0, theta1 = 0.0, dtheta = 0.0;  // degrees (cosines for angle set 6)
  double phi0 = 0.0, phi1 = 0.0, dphi = 0.0;        // degrees
};

// Rough-ocean and mirror surface parameters (the shared record cocean).
struct Cocean {
  double wind_speed = 0.0;    // m/s, at least 1.0E-4 (single precision)
  double wind_azimuth = 0.0;  // radians, in the solver's azimuth frame
  double index_real = 0.0;    // refractive index of the ocean or mirror
  double index_imag = 0.0;
};

struct RunParams {
  // Optical depths, columns and wavelength (deck line 1).
  double tauf = 0.0;          // aerosol optical depth
  double tauray = 0.0;        // Rayleigh optical depth
  double tauc = 0.0;          // cloud optical depth
  double ozone_column = 0.0;  // atm-cm
  double water_column = 0.0;  // atm-cm
  double wavelength_um = 0.0;

  SizeDist aerosol;
  double surface_pressure_mb = 0.0;
  double king_factor = 1.0;
  double cloud_top_pressure_mb = 0.0;
  double cloud_bottom_pressure_mb = 0.0;
  SizeDist cloud;
  std::array<double, 3> ozone_coefficients{};  // c0, c1, c2 of the ozone cross-section, cm2
  double water_coefficient = 0.0;              // optical depth per atm-cm of water vapour

  int profile_source = 0;            // profile-source selector
  bool gravity = false;              // Rayleigh column factor (1 + z/R)^2
  double dtau = 0.0;                 // optical depth per layer
  double top_layer_bottom_km = 0.0;  // bottom of the topmost (Chapman) layer
  bool pressure_scheme = false;
  int ndl = 0;  // divisor of the pressure scheme

  int threads = 1;  // threads of the run (--threads, KESTRALUND_THREADS); no result depends on it

  int itmax = 0;      // iteration limit; negative skips the solver
  int nstokes = 0;    // Stokes components carried, 1 to 4
  int ipseudo = 0;    // 0 flat, 1 pseudo-spherical
  int isfc = 0;       // surface type
  double refl = 0.0;  // surface reflectivity
  int nsun = 0;
  std::array<double, param::msun + 1> sun_angles{};  // [1..12] solar zenith angles, degrees
  int sun_line = 0;  // the deck line that holds them, for messages about them
  double solar_flux = 0.0;
  Cocean cocean;  // rough ocean (type 3) and mirror (type 4)

  ViewSpec top_view;
  ViewSpec bottom_view;
  bool forward = false;    // radiances in the forward direction at the surface
  bool flux_file = false;  // write the flux table

  double aerosol_layer_centre_km = 0.0;  // Gaussian aerosol layer (profile sources 2, 3)
  double aerosol_layer_width_km = 0.0;
  double ozone_to_remove = 0.0;  // atm-cm, profile source 3

  // The keyword group (addswitchs).
  bool linterpms = true;
  bool luseigeo = true;
  int iangtyp = angle_set_28;
  bool lchkdz = false;
  bool laureole = false;
  double thetapmin = 0.25;
  double thetapmax = 7.0;
  double dthetap = 0.25;
  bool lthkcld = true;
  bool evendx = false;  // even radius spacing of the Mie integration, as the deck asks
  bool lwaveloop = false;
  bool lmomentwts = false;  // moment-exact zenith weights in place of the band weights
  bool lnetcdf = true;      // the netCDF file of each solution
};

}  // namespace kestralund
