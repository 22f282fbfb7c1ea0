// Layered atmospheres prepared outside the program, used instead of the constituent profiles:
//
// - disort.prf (profile source 4): 22 layers with their total optical depth, single-scattering
//   albedo and the aerosol and cloud shares of the scattering. disort2gs() splits every layer
//   into the constituents and into sub-layers and builds the whole layer table itself.
// - the atmosphere section of def.dat (profile source 6): per-layer optical depths of aerosol,
//   cloud, Rayleigh scattering and ozone absorption on up to 36 levels, read after each
//   wavenumber line of the same file. defdat_columns() turns them into the cumulative columns
//   of the standard grid; the ordinary layering then places the levels.
//
// The readers take the open text stream and check every value; a table the layering cannot
// use is refused with fortio::InputError (file, line, what was expected, what was found)
// before anything of the wavelength is written. Heights in km, pressures in mb.
#pragma once

#include <optional>
#include <ostream>

#include "common/array.hpp"
#include "common/cstdatm.hpp"
#include "common/layertable.hpp"
#include "common/model_atmosphere.hpp"
#include "common/param.hpp"
#include "fortio/input.hpp"

namespace kestralund {

// ---------------------------------------------------------------------------------------------
// disort.prf

// The 22 records of disort.prf, from the top level down. Record k describes level k and the
// layer above it.
struct DisortTable {
  static constexpr int n = param::mdisort_layer;
  FArray1<double> p{n};      // [record 1..22] pressure of the level, mb, increasing downward
  FArray1<double> z{n};      // [record 1..22] height of the level, km, decreasing downward
  FArray1<double> tau{n};    // [record 1..22] optical depth of the layer, >= 0
  FArray1<double> fa{n};     // [record 1..22] aerosol share of its scattering, 0..1
  FArray1<double> fc{n};     // [record 1..22] cloud share of its scattering, 0..1
  FArray1<double> omega{n};  // [record 1..22] single-scattering albedo, 0..1
};

// Reads disort.prf: five header records, then 22 records of eight values in free format
// (layer number, p, z, a value not used, tau, fa, fc, omega), one record each. Refuses a
// missing record, a record that does not hold its eight values, a value that is not finite,
// a negative optical depth, a share or albedo outside 0..1, heights that do not fall or
// pressures that do not rise from one record to the next, and further layer records after the
// 22nd.
DisortTable read_disort_prf(fortio::TextReader& in);

// One layer of disort.prf split into the constituents.
struct DisortSplit {
  double rayleigh = 0.0;     // R
  double aerosol = 0.0;      // F
  double cloud = 0.0;        // C
  double absorption = 0.0;   // A = (1 - omega) tau, all counted as ozone
  double scattering = 0.0;   // sigma = omega tau (before a cloud is removed)
  double cloud_share = 0.0;  // fc, 0 when the run has no cloud
};

// Splits record k; without cloud in the run the layer's cloud part is removed.
DisortSplit split_disort_layer(const DisortTable& t, int k, bool cloud_in_run);

// The whole layering of profile source 4: levels zmod(1..nz) at the bottoms of the sub-layers
// (the layering adds the top of the atmosphere above them), pressures pmod(1..nz), the
// per-layer optical depths, the five totals and the cumulative columns of the standard grid
// (built by the caller). Every layer of the table becomes sub-layers of about `dtau` of
// scattering optical depth (a cloudy layer: of cloud optical depth, finer towards the middle
// of the cloud). Returns 0, or 1 after its messages when more than 724 sub-layers would be
// needed.
int disort2gs(const DisortTable& t, double dtau, bool cloud_in_run, LayerTable& layers,
              ColumnTotals& totals, Cstdatm& cstdatm, std::ostream& out);

// ---------------------------------------------------------------------------------------------
// def.dat

// One atmosphere section of def.dat. The table's layer j (from the lowest up) lies between
// levels j and j + 1; with fewer than 36 levels the layers from npr on lie above the top
// level.
struct DefdatAtmosphere {
  static constexpr int layers = param::mdefdat_layer - 1;  // 35
  FArray1<double> aerosol{layers};                         // [layer 1..35] r3, optical depth
  FArray1<double> cloud{layers};                           // [layer 1..35] r5, optical depth
  FArray1<double> rayleigh{layers};                        // [layer 1..35] r7, optical depth
  FArray1<double> ozone{layers};                           // [layer 1..35] r9 - r8, optical depth
  FArray1<double> listed_total{layers};     // [layer 1..35, top layer first] total optical depth
  int npr = 0;                              // levels, 2..36
  FArray1<double> z{param::mdefdat_layer};  // [level 1..npr] height, km, increasing
  FArray1<double> p{param::mdefdat_layer};  // [level 1..npr] pressure, mb, decreasing
  FArray1<double> t{param::mdefdat_layer};  // [level 1..npr] temperature, K
};

// Reads one atmosphere section from the current position of def.dat and leaves the position
// at the next wavenumber line. Refuses a section cut short by the end of the file, a layer
// record that does not hold its ten values, a value that is not finite, a negative optical
// depth (ozone: r9 - r8), a level count outside 2..36, heights that do not rise and pressures
// that are not positive or do not fall.
DefdatAtmosphere read_defdat_atmosphere(fortio::TextReader& in);

// Prints "rdmod. dtau does not match" with the ratio, the listed total and r7 + (r9 - r8) for
// every layer whose listed total optical depth differs from its Rayleigh and ozone optical
// depths by more than a ratio of 1e-4.
void defdat_consistency(const DefdatAtmosphere& a, std::ostream& out);

// The cumulative Rayleigh, aerosol, cloud and ozone columns on the first cstdatm.nstd
// standard altitudes: the optical depth above each level (with, for Rayleigh, the column above
// the top level from the pressure there and the top layer's Rayleigh per mb) interpolated with
// a cubic spline in ln tau against height, or linearly where a column is 0 above some level.
// The other columns are left alone.
void defdat_columns(const DefdatAtmosphere& a, Cstdatm& cstdatm, std::ostream& out);

// The external tables of one wavelength, read before anything of it is written.
struct ExternalTables {
  std::optional<DisortTable> disort;       // profile source 4
  std::optional<DefdatAtmosphere> defdat;  // profile source 6
};

}  // namespace kestralund
