// The solver set-up: everything a solution needs that does not depend on the intensity
// field -- the geometry and integration weights of the lines of sight and azimuths, the
// layer shares, the solar scattering vectors and the normalised scattering matrices between
// solver directions -- and the set-up part of the solution report.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "layertable.hpp"
#include "param.hpp"
#include "records.hpp"
#include "solver/scattering.hpp"
#include "solver/state.hpp"

namespace kestralund {

// The inputs of one solution's set-up.
struct SetupInput {
  const LayerTable& layers;           // levels 1..nz (nz is the level count), per-layer depths
                                      // including the gas absorption dtaugas
  std::span<const double> theta_deg;  // solver lines of sight, degrees, increasing
  // Total optical depths of the constituents.
  double tauf = 0.0;    // aerosol
  double tauray = 0.0;  // Rayleigh
  double tauo3 = 0.0;   // ozone
  double tauh2o = 0.0;  // water vapour
  double tauc = 0.0;    // cloud
  double wavelength_um = 0.0;
  double theta0_deg = 0.0;  // solar zenith angle
  // Incident solar Stokes vector, components 1..4 at [0..3] (see solar_vector()).
  std::array<double, param::mstokes> fsun{};
  int nstokes = 1;
  int itmax = 0;       // iteration limit; below 1 no multiple-scattering matrices are needed
  int ipseudo = 0;     // 0 flat, 1 pseudo-spherical attenuation of the direct beam
  double gamma = 0.0;  // molecular depolarisation input
  std::string aphasefile = "aerosol.phs";
  std::string cphasefile = "cloud.phs";
  Catmdata catmdata;
  // The particle records: albedo and asymmetry parameter are read for Henyey-Greenstein
  // particles; the flag is replaced by the one found in the phase file.
  Cparticle& caerphs;
  Cparticle& ccldphs;
  std::filesystem::path phase_dir;  // where the phase files are; empty = current directory
};

// (F, 0, 0, 0) for one Stokes component, (F/2, F/2, 0, 0) otherwise.
std::array<double, param::mstokes> solar_vector(double flux, int nstokes);

// Sets up `state` for one solution. The set-up part of the solution report goes to `report`,
// progress messages to `out`. Stops the run (after its message) on more than 725 levels, and
// through the phase-file reader on a missing or malformed phase file.
void readin(SolverState& state, const SetupInput& in, std::ostream& report, std::ostream& out);

// Integration weights of the lines of sight: wmu = the integral of d(mu) over each line's
// cell (positive), wflx = the integral of mu d(mu) (negative for upward lines). The cells
// meet half-way between neighbouring lines, the first starts at 0, the last ends at 180
// degrees, and the hemispheres meet at 90 degrees. theta in radians.
void mucomput(LineTable& wmu, LineTable& wflx, int ndown, const LineTable& theta, int nmu);

// The normalisation constant of one slab: 1 / the discrete integral over the sphere of the
// intensity scattered from unpolarised light (P11, or (P11 + P12 + P21 + P22)/2).
double compc(const LineTable& wmu, MatrixSlab slab, int nmu, int nstokes);

// The particle matrices between all pairs of solver directions, one incoming line at a time,
// each slab normalised by compc and multiplied by constant * omega. `constants` receives the
// constant of every incoming line.
void caeromsmat(const SolverState& state, const ParticlePhase& phase, double omega,
                ScatteringMatrices& matrices, LineTable& constants, std::ostream& out);

}  // namespace kestralund
