// The layering of the model atmosphere: from the vertical profiles and the requested columns
// and optical depths to the levels of the layer table and the optical depth of each
// constituent (Rayleigh scattering, aerosol, cloud, ozone and water-vapour absorption) in
// every layer, and the standard-atmosphere record.
//
// Heights in km, pressures in mb, columns in atm-cm. Levels run from the top of the
// atmosphere (level 1) down to the reflecting surface (level nz); layer i lies between levels
// i and i + 1, layer 1 being the topmost ("Chapman") layer.
#pragma once

#include <filesystem>
#include <ostream>

#include "cstdatm.hpp"
#include "layertable.hpp"
#include "records.hpp"
#include "runparams.hpp"

namespace kestralund {

// The five optical depths that divide() reads and replaces.
struct LayeringTotals {
  double tauf = 0.0;    // aerosol: requested; on return, above the surface
  double tauray = 0.0;  // Rayleigh: requested at the profile's bottom; on return, above the surface
  double tauc = 0.0;    // cloud: requested; reduced when the surface cuts the cloud
  double tauo3 = 0.0;   // out: ozone absorption above the surface
  double tauh2o = 0.0;  // out: water-vapour absorption above the surface
};

// Error codes of divide().
inline constexpr int divide_ok = 0;
inline constexpr int divide_cannot_open = 1;  // also: too many levels in the thick-cloud scheme,
                                              // and a profile source not available
inline constexpr int divide_bad_input = 2;    // an unreadable record or unusable input values
inline constexpr int divide_too_many_points = 3;  // more than 140 points in a profile file
inline constexpr int divide_too_many_layers = 4;  // more than 724 layers

// Builds the layer table and the standard-atmosphere record for one wavelength.
//
// `run` supplies the columns, coefficients, wavelength, layer step, surface and cloud
// pressures, profile source, switches and Gaussian-layer values (its tauf, tauray and tauc are
// not read: they come in `totals`). `top_layer_bottom_km` is the bottom of the topmost layer;
// it is lowered to the top of the standard grid when above it. The albedos split the printed
// optical depths into scattering and absorption. records.catmdata holds the constituent
// switches (the water-vapour switch is cleared when the profiles carry no water vapour);
// records.catmmisc.dzmax is set to 1 km; records.cprofname names the profile files, which are
// read from `dir` (the empty path is the current directory; messages name the files as
// cprofname does). The tables go to `report` (kovrel.out, opened by the caller), the messages
// to `out` (standard output).
//
// `top_layer_bottom_km` may be run.top_layer_bottom_km itself (divide reads only the
// reference). Profile source 5 reads umkehr.prf; its surface lies where the table's pressure
// reaches the surface pressure of 1013.25 mb: the height of the lowest record when that record
// has this pressure (boundary 0), else the height interpolated in ln p.
//
// Returns 0, or the error code (see above) after a message; negative Rayleigh, aerosol, cloud
// or ozone layers stop the run (Stop). Profile sources 4 (disort.prf) and 6 (def.dat) are not
// available and are refused with code 1.
int divide(const RunParams& run, double aerosol_albedo, double cloud_albedo, LayeringTotals& totals,
           double& top_layer_bottom_km, Records& records, LayerTable& layers, Cstdatm& cstdatm,
           std::ostream& report, std::ostream& out, const std::filesystem::path& dir);

// Fills the standard altitudes (0 to 100 km, 232 of them) and their spacing; nstd = 232.
void build_standard_grid(Cstdatm& s);

}  // namespace kestralund
