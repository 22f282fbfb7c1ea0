// The netCDF-4 file of one solution (<base>.nc): the values the text reports print, in full
// double precision and self-described, for programs that read the results. It holds the Stokes
// vector on every solver line, azimuth and level with its single-scattering part, the fluxes
// and actinic fluxes per level, the layer table with the optical depth of every constituent, the
// geometry, the surface, the energy balance and how the iterations ended, with the deck's main
// values and the conventions (normalisation, azimuth origin, Stokes basis, sign of U) as
// attributes. Like every output file it is written under a temporary name and renamed when
// complete.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "common/fields.hpp"
#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "common/solution_results.hpp"

namespace kestralund {

// What one solution hands to the file. Everything is read, nothing kept.
struct NetcdfSolution {
  const RunParams& params;
  const ModelAtmosphere& atmosphere;
  int isurf = 0;            // surface type of this solution (-1: second part of the first sun)
  double theta0_deg = 0.0;  // solar zenith angle
  std::span<const double> theta_deg;         // zenith angles of the solver's lines 1..nmu, degrees
  int ndown = 0;                             // lines 1..ndown travel downward
  int nlev = 0;                              // levels, 1 the top, nlev the surface
  const StokesField& esi0;                   // total diffuse field
  const StokesField& esing0;                 // its single-scattering part
  const LayerValues& dtau;                   // total optical depth of each layer
  std::span<const FluxProfileRow> fluxes;    // levels 1..nlev, composed for the deck's albedo
  EnergyBalance balance;                     // of the last iteration of the solar problem
  const TwoPartSummary* two_part = nullptr;  // the two-part ratios, null for one-part surfaces
  int iterations = 0;                        // sweeps run after single scattering
  bool converged = false;
  const char* ending = "";        // how the iterations ended, in words
  double last_change = 0.0;       // percent, of the last sweep
  double remaining_change = 0.0;  // percent, still to come as estimated
};

// Writes `s` to `path` (".<name>.tmp.<pid>" beside it, renamed when whole). On failure prints
// "<routine>. Cannot write the file <path>: <reason>" on `out`, removes the temporary and throws
// OutputError.
void write_netcdf(const std::filesystem::path& path, const NetcdfSolution& s, const char* routine,
                  std::ostream& out);

}  // namespace kestralund
