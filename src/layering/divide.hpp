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

#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "layering/external_profiles.hpp"

namespace kestralund {

// Error codes of divide(). The construction driver only tells zero from non-zero.
inline constexpr int divide_ok = 0;
inline constexpr int divide_cannot_open = 1;  // a profile file that cannot be opened
inline constexpr int divide_bad_input = 2;    // an unreadable record or unusable input values
// More than 140 points in a profile: in a profile file, or in the cloud's extinction profile.
inline constexpr int divide_too_many_points = 3;
inline constexpr int divide_too_many_layers = 4;  // more than 724 layers

// Builds the layering part of one wavelength's model atmosphere: atm.layers (dtaugas is left
// to the caller), atm.cstdatm, atm.totals and atm.top_layer_bottom_km.
//
// `run` supplies the requested optical depths and columns, the coefficients, wavelength, layer
// step, surface and cloud pressures, profile source, switches and Gaussian-layer values.
// atm.catmdata holds the constituent switches (the water-vapour switch is cleared when the
// profiles carry no water vapour); the particles' albedos (atm.caerphs, atm.ccldphs) split the
// printed optical depths into scattering and absorption. On return atm.totals holds the
// optical depths above the surface (aerosol and Rayleigh rescaled to the surface, the cloud
// reduced when the surface cuts it), and atm.top_layer_bottom_km the deck's bottom of the
// topmost layer, lowered to the top of the standard grid when above it. The profile files
// (cprofname, or proname.dat) are read from `dir` (the empty path is the current directory;
// messages name the files as cprofname does). The tables go to `report` (kovrel.out, opened by
// the caller), the messages to `out` (standard output).
//
// Profile source 5 reads umkehr.prf; its surface lies where the table's pressure reaches the
// surface pressure of 1013.25 mb: the height of the lowest record when that record has this
// pressure (boundary 0), else the height interpolated in ln p.
//
// Profile source 4 takes the whole layer table from external.disort (disort2gs), profile
// source 6 the pressure profile and the cumulative columns from external.defdat; both are read
// by the caller before anything of the wavelength is written. With source 6 the constituent
// switches follow the columns of def.dat (a constituent takes part when its optical depth is
// positive; never water vapour), and its cloud is layered from its own column like the aerosol.
//
// Returns 0, or the error code (see above) after a message; negative Rayleigh, aerosol, cloud
// or ozone layers stop the run (Stop).
int divide(const RunParams& run, ModelAtmosphere& atm, std::ostream& report, std::ostream& out,
           const std::filesystem::path& dir, const ExternalTables& external = ExternalTables{},
           std::ostream* err = nullptr);

// Fills the standard altitudes (0 to 100 km, 232 of them) and their spacing; nstd = 232.
void build_standard_grid(Cstdatm& s);

// The index of the first of the 232 standard altitudes at or above z; 232 when all lie below.
int first_standard_altitude_at_or_above(const Cstdatm& s, double z);

}  // namespace kestralund
