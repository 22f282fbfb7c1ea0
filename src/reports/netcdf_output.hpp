// The netCDF-4 file of one solution (<base>.nc): the values the text reports print, in full
// double precision and self-described, for programs that read the results. It holds the Stokes
// vector on every solver line, azimuth and level with its single-scattering part, the fluxes
// and actinic fluxes per level, the layer table with the optical depth of every constituent, the
// particles' cross sections and phase matrices, the geometry, the surface, the energy balance
// and how the iterations ended, and, when the run computed them, the view tables, the aureole,
// the forward direction and the field of the isotropic surface source, with the deck's main
// values and the conventions (normalisation, azimuth origin, Stokes basis, sign of U) as
// attributes. Like every output file it is written under a temporary name and renamed when
// complete.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/array.hpp"
#include "common/fields.hpp"
#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "common/solution_results.hpp"

namespace kestralund {

// One view table (top or bottom) as computed, before it is rounded to text.
struct ViewTableValues {
  std::vector<double> zenith_deg;   // THETA as the table prints it
  std::vector<double> azimuth_deg;  // PHI
  // Stokes vectors (I1..I4) by row: azimuth by azimuth, the zenith angles of each in turn
  std::vector<std::array<double, 4>> stokes;  // for the deck's albedo (two parts composed)
  std::vector<std::array<double, 4>> single;  // its single scattering
  // Two-part solutions only, else empty: over the black surface, and the isotropic-source
  // vector times the flux factor.
  std::vector<std::array<double, 4>> black, t;
};

// The aureole as computed: the radiances I = I1 + I2 on the rings and in the sun's direction,
// the direct flux normal to the beam and the diffuse flux from the cap of each ring's radius.
struct AureoleValues {
  std::vector<double> psi_deg;        // the rings' angular radii
  int points = 0;                     // ring points (azimuths 0, 30, ...) computed per ring
  std::vector<double> total, single;  // [ring][point], ring by ring
  double sun_total = 0.0, sun_single = 0.0;
  double direct_flux = 0.0;
  std::vector<double> cap, cap_single;  // [ring]
};

// The forward direction at the surface (theta0, azimuth 0).
struct ForwardValues {
  std::array<double, 4> stokes{}, single{};
  bool has_t = false;         // the isotropic-source vector was computed (first sun, two parts)
  std::array<double, 4> t{};  // that vector times the flux factor
};

// One particle type as the solver read it from its phase file.
struct ParticleValues {
  const char* name = "";  // "aerosol" or "cloud"
  int type = 0;           // distribution flag of the phase file
  double csca = 0.0;      // scattering cross section, cm2 per particle (0: none tabulated)
  double albedo = 0.0;    // single-scattering albedo Csca/Cext
  double norm = 0.0;      // normalisation constant w of the tabulated matrix
  // [row 1..1801 (0..180 degrees by 0.1), column 1..7]; columns 1-4 T1..T4 and 5 P for
  // spheres (types dist_power_law .. dist_trimodal), null for the others
  const FArray2<double>* table = nullptr;
};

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
  // What the solution computed besides the solver's field; null (empty) when it did not.
  const ViewTableValues* top_view = nullptr;
  const ViewTableValues* bottom_view = nullptr;
  const AureoleValues* aureole = nullptr;
  const ForwardValues* forward = nullptr;
  std::span<const ParticleValues> particles;
  // The isotropic-source field of a two-part solution ([stokes, line, level]) and the flux
  // factor that scales it to the reported T.
  const SurfaceSourceField* esi0r = nullptr;
  double fluxfactor = 0.0;
};

// Writes `s` to `path` (".<name>.tmp.<pid>" beside it, renamed when whole). On failure prints
// "<routine>. Cannot write the file <path>: <reason>" on `out`, removes the temporary and throws
// OutputError.
void write_netcdf(const std::filesystem::path& path, const NetcdfSolution& s, const char* routine,
                  std::ostream& out);

}  // namespace kestralund
