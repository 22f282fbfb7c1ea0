// The solver set-up: everything a solution needs that does not depend on the intensity
// field -- the geometry and integration weights of the lines of sight and azimuths, the
// layer shares, the particles' phase descriptions, the solar scattering vectors and the
// normalised scattering matrices between solver directions.
#pragma once

#include <array>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "common/angles.hpp"
#include "common/layertable.hpp"
#include "common/model_atmosphere.hpp"
#include "common/param.hpp"
#include "common/runparams.hpp"
#include "solver/scattering.hpp"
#include "solver/state.hpp"

namespace kestralund {

// The settings of one solution besides its model atmosphere.
struct SolutionSettings {
  std::span<const double> theta_deg;  // solver lines of sight, degrees, increasing
  double theta0_deg = 0.0;            // solar zenith angle
  double wavelength_um = 0.0;
  double solar_flux = 0.0;  // the incident Stokes vector is solar_vector(solar_flux, nstokes)
  int nstokes = 1;
  int itmax = 0;       // iteration limit; below 1 no multiple-scattering matrices are needed
  int ipseudo = 0;     // 0 flat, 1 pseudo-spherical attenuation of the direct beam
  double gamma = 0.0;  // molecular depolarisation input
  // The angle set's own zenith weights (Gauss or moment-exact) when present; otherwise the band
  // weights of mucomput.
  const ZenithWeights* weights = nullptr;
};

// (F, 0, 0, 0) for one Stokes component, (F/2, F/2, 0, 0) otherwise.
std::array<double, param::mstokes> solar_vector(double flux, int nstokes);

// The set-up of one solution, in three steps: readin, load_particle for the aerosol and the
// cloud, scattering_matrices.
//
// readin: the settings, the geometry of the lines of sight, azimuths and sun, and the layer
// shares of `layers` (levels 1..nz with their per-layer depths, gas absorption dtaugas
// included). Stops the run (after its message on `out`) on more than 725 levels or 32 lines.
void readin(SolverState& state, const LayerTable& layers, const SolutionSettings& settings,
            std::ostream& out);

// The phase description of one particle type when `present`: its fine-angle table, albedo,
// asymmetry parameter, cross-section and normalisation from its phase-matrix file in
// `phase_dir` (from the record alone for Henyey-Greenstein particles). The reader describes the
// file on `description` (the solution report) and writes its messages to `out`; a missing or
// malformed file stops the run. An absent particle scatters nothing (albedo 0).
void load_particle(SolverState& state, Particle which, const Cparticle& record, bool present,
                   const std::filesystem::path& phase_dir, std::ostream& description,
                   std::ostream& out);

// The solar scattering vectors and the normalised scattering matrices between the solver's
// directions of the constituents `catmdata` switches on (the latter only when iterations
// follow). Progress messages go to `out`.
void scattering_matrices(SolverState& state, const Catmdata& catmdata, std::ostream& out);

// Integration weights of the lines of sight: wmu = the integral of d(mu) over each line's
// cell (positive), wflx = the integral of mu d(mu) (negative for upward lines). The cells
// meet half-way between neighbouring lines, the first starts at 0, the last ends at 180
// degrees, and the hemispheres meet at 90 degrees. theta in radians.
void mucomput(LineTable& wmu, LineTable& wflx, int ndown, const LineTable& theta, int nmu);

// The normalisation constant of one slab: 1 / the discrete integral over the sphere of the
// intensity scattered from unpolarised light (P11, or (P11 + P12 + P21 + P22)/2).
double compc(const LineTable& wmu, MatrixSlab slab, int nmu, int nstokes);

// The particle matrices between all pairs of solver directions, one incoming line (slab) at a
// time, the lines shared among state.threads threads, each slab normalised by compc and
// multiplied by constant * omega. `constants` receives the
// constant of every incoming line.
void caeromsmat(const SolverState& state, const ParticlePhase& phase, double omega,
                ScatteringMatrices& matrices, LineTable& constants, std::ostream& out);

}  // namespace kestralund
