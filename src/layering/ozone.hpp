// Ozone: the column and absorption optical depth of a number-density profile, and the Umkehr
// table as a profile source.
#pragma once

#include <array>
#include <ostream>
#include <span>

#include "common/cstdatm.hpp"
#include "fortio/input.hpp"
#include "layering/profiles.hpp"

namespace kestralund {

// Ozone absorption cross-section (cm2) at temperature t (K): c0 + c1 (t - 273) + c2 (t - 273)^2.
double ozone_cross_section(const std::array<double, 3>& c, double t);

// The deck's ozone coefficients are per atm-cm (the optical depth is the cross-section times
// the column in atm-cm). A c0 above 0 and below 1e-15 is a cross-section per molecule in cm2
// instead: the three coefficients are converted to per atm-cm (times the molecules in an
// atm-cm column) with a message on `out`. Returns true when they were converted.
bool ozone_per_atm_cm(std::array<double, 3>& c, std::ostream& out);

struct IntegozResult {
  double tau = 0.0;           // absorption optical depth
  double column = 0.0;        // atm-cm
  double scale_height = 0.0;  // km, of the density at the top of the profile; 0 when undefined
};

// Integrates the densities n (cm-3) at heights z (km, ascending or descending) with the
// temperatures t (K) at the same heights: trapezoidal layers from the bottom up, and the
// column above the top from the top scale height. Prints the column on `out`.
IntegozResult integoz(std::span<const double> z, std::span<const double> n,
                      std::span<const double> t, const std::array<double, 3>& c, std::ostream& out);

// What the Umkehr table supplies besides the columns of the standard grid.
struct UmkehrAtmosphere {
  Profile pressure;               // height (km, from the top down) and pressure (mb)
  double surface_pressure = 0.0;  // mb
  double ozone_column = 0.0;      // atm-cm
  double tauray = 0.0;            // Rayleigh optical depth at the bottom of the table
  double tauo3 = 0.0;             // ozone optical depth at the bottom of the table
};

// Reads the Umkehr table (8 header records, then 76 records of eight numbers from the top
// down: boundary index u with pressure 1013.25 * 2^-u mb, unused, height, ozone absorption
// coefficient, ozone amount, Rayleigh optical depth, unused, unused) and fills the standard
// grid of `s` from altitude 1 up to the model top: pressures into `pgrid`, cumray, cumo3 and
// cumtot; cumaer, cumcld and cumh2o are cleared. `ztop` is lowered to the top of the table and
// s.nstd set to the first standard altitude at or above it. s.zstd and s.dzstd must hold the
// standard grid. Returns 0, or 2 for an unreadable or missing record (reported on `out`).
int useumkehr(fortio::TextReader& in, double& ztop, FArray1<double>& pgrid, Cstdatm& s,
              UmkehrAtmosphere& atm, std::ostream& out);

}  // namespace kestralund
