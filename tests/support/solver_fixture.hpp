// Set-up shared by the solver's tests and benchmarks: sets of lines of sight, layer tables of
// equal layers, the input of the solver's set-up, the layer paths of a set-up state, reading
// numbers back out of a report, and (in the test programs) one solution of the solver driver in
// a scratch directory.
#pragma once

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/angles.hpp"
#include "common/layertable.hpp"
#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "solution/set_up.hpp"
#include "solution/vireriz.hpp"
#include "solver/readin.hpp"
#include "solver/state.hpp"
#include "support/run_dir.hpp"
#include "surface/ice.hpp"

namespace kestralund::testing {

// Downward halves of two sets of lines of sight, degrees. On the two-line set (60 and 120
// degrees) each line owns a whole hemisphere, with solid-angle weight 1 and flux weight (the
// integral of mu d(mu)) 1/2, exactly mu times the former, so scattering that conserves energy in
// the solid-angle quadrature also conserves the fluxes. The 28-line set is the program's.
inline const std::vector<double> two_lines{60.0};
inline const std::vector<double> lines_28{5,    15,   25,   35,    45,    55,    62.5,
                                          67.5, 72.5, 77.5, 81.25, 83.75, 86.25, 88.75};

// All lines of sight of a downward half, in increasing order: the half, then 180 degrees less
// each of its lines.
inline std::vector<double> both_halves(const std::vector<double>& half) {
  const std::size_t n = half.size();
  std::vector<double> all(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    all[i] = half[i];
    all[2 * n - 1 - i] = 180.0 - half[i];
  }
  return all;
}

// The driver's angle set of those lines: bands meeting half-way between neighbouring lines, and
// azimuth bands of 30 degrees centred on 0, 30, ..., 180.
inline AngleSet angle_set(const std::vector<double>& half) {
  const std::vector<double> all = both_halves(half);
  const int n = static_cast<int>(all.size());
  AngleSet angles;
  angles.n = n;
  for (int j = 1; j <= n; ++j) angles.theta(j) = all[static_cast<std::size_t>(j - 1)];
  angles.boundaries(0) = 0.0;
  for (int b = 1; b < n; ++b) angles.boundaries(b) = (angles.theta(b) + angles.theta(b + 1)) / 2;
  angles.boundaries(n) = 180.0;
  angles.azimuth_boundaries(0) = 0.0;
  for (int b = 1; b <= 6; ++b) angles.azimuth_boundaries(b) = (b - 0.5) * 30.0;
  angles.azimuth_boundaries(7) = 180.0;
  return angles;
}

// Optical depths of the constituents, of one layer or in total. All the absorption is ozone's.
struct Columns {
  double rayleigh = 0.0, aerosol = 0.0, absorption = 0.0, cloud = 0.0;
};

// The constituent switches: on for every constituent that has optical depth.
inline Catmdata present(const Columns& c) {
  return Catmdata{c.rayleigh > 0 ? 1 : 0, c.aerosol > 0 ? 1 : 0, c.cloud > 0 ? 1 : 0,
                  c.absorption > 0 ? 1 : 0, 0};
}

// Henyey-Greenstein particles: an aerosol of albedo 0.9 and asymmetry 0.7, a cloud of albedo
// 0.999 and asymmetry 0.85.
inline const Cparticle hg_aerosol{0.9, 0.7, 6, "aerosol.phs"},
    hg_cloud{0.999, 0.85, 6, "cloud.phs"};

// Pressure at height z: 1013.25 mb at the ground, falling off with a scale height of 8 km.
inline double scale_height_pressure(int /*level*/, double z_km) {
  return 1013.25 * std::exp(-z_km / 8.0);
}

// `nlayers` layers of equal thickness from `top_km` down to the ground (levels 1..nlayers + 1,
// top down), each holding the optical depths `per_layer` (the absorption in dtaugas);
// `pressure(level, z)` gives each level's pressure.
template <class Pressure>
LayerTable equal_layers(int nlayers, double top_km, const Columns& per_layer, Pressure pressure) {
  LayerTable layers;
  layers.nz = nlayers + 1;
  for (int l = 1; l <= layers.nz; ++l) {
    layers.zmod(l) = top_km * (layers.nz - l) / nlayers;
    layers.pmod(l) = pressure(l, layers.zmod(l));
  }
  for (int m = 1; m <= nlayers; ++m) {
    layers.dtauray(m) = per_layer.rayleigh;
    layers.dtauf(m) = per_layer.aerosol;
    layers.dtaugas(m) = per_layer.absorption;
    layers.dtauc(m) = per_layer.cloud;
  }
  return layers;
}

// The model atmosphere of `layers`: the totals of `totals` (all the absorption ozone's), with
// the switches of the constituents present and the given particles at 0.55 um.
inline ModelAtmosphere model_atmosphere(const LayerTable& layers, const Columns& totals,
                                        const Cparticle& aerosol = hg_aerosol,
                                        const Cparticle& cloud = hg_cloud) {
  ModelAtmosphere atm;
  atm.wavelength_um = 0.55;
  atm.catmdata = present(totals);
  atm.caerphs = aerosol;
  atm.ccldphs = cloud;
  atm.layers = layers;
  atm.totals = ColumnTotals{.tauf = totals.aerosol,
                            .tauray = totals.rayleigh,
                            .tauc = totals.cloud,
                            .tauo3 = totals.absorption};
  return atm;
}

// The settings of one solution: the sun at 30 degrees with flux 1 at 0.55 um; a flat
// atmosphere; at most ten iterations; a depolarisation input of 0.0143.
inline SolutionSettings solution_settings(std::span<const double> theta_deg, int nstokes) {
  return SolutionSettings{.theta_deg = theta_deg,
                          .theta0_deg = 30.0,
                          .wavelength_um = 0.55,
                          .solar_flux = 1.0,
                          .nstokes = nstokes,
                          .itmax = 10,
                          .ipseudo = 0,
                          .gamma = 0.0143};
}

// The path and transmission along every line of sight of the layer crossed just before each
// level (none at the top going down or at the ground going up), from the set-up's dtau.
inline void set_layer_paths(SolverState& st) {
  for (int j = 1; j <= st.nmu; ++j) {
    for (int l = 1; l <= st.nlev; ++l) {
      const int layer = j <= st.ndown ? l - 1 : l;
      const double tau = layer >= 1 && layer < st.nlev ? st.dtau(layer) / std::fabs(st.mu(j)) : 0.0;
      st.pal(j, l) = tau;
      st.trans(j, l) = std::exp(-tau);
    }
  }
}

// An output stream that discards everything.
inline std::ostream& discard() {
  static std::ostream null(nullptr);
  return null;
}

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The number after the last occurrence of `label` in `text`.
inline double last_value(const std::string& text, const std::string& label) {
  const auto at = text.rfind(label);
  if (at == std::string::npos) return NAN;
  std::istringstream value(text.substr(at + label.size()));
  double v = NAN;
  value >> v;
  return v;
}

// One solution of the solver driver, its files named `base` + extension in a scratch directory:
// `nlayers` equal layers between 10 km and the ground (pressures rising in equal steps to 1013
// mb) sharing the totals of `totals` equally; the lines of sight of `half` mirrored into the
// upward half; the sun at 60 degrees with flux 1 at 0.55 um; at most 50 iterations, the
// geometric series allowed, the flux table written; a black surface and no depolarisation unless
// the caller sets them.
struct DriverCase {
  ModelAtmosphere atm;
  LayerTable& layers = atm.layers;
  AngleSet angles;
  ViewGrid views;
  RunParams params;
  SolutionWork work;
  std::unique_ptr<SolverState>& state = work.state;
  RunDirectory dir;
  std::ostringstream out;
  std::string base;
  int isurf = 0;
  double theta0 = 60.0;
  double gamma = 0.0;

  DriverCase(std::string base_name, int nlayers, const Columns& totals,
             const std::vector<double>& half, int nstokes)
      : atm(model_atmosphere(
            equal_layers(nlayers, 10.0,
                         {.rayleigh = totals.rayleigh / nlayers,
                          .aerosol = totals.aerosol / nlayers,
                          .absorption = totals.absorption / nlayers,
                          .cloud = totals.cloud / nlayers},
                         [nz = nlayers + 1](int l, double) { return 1013.0 * l / nz; }),
            totals, Cparticle{.phase_file = "aerosol.phs"}, Cparticle{.phase_file = "cloud.phs"})),
        angles(angle_set(half)),
        base(std::move(base_name)) {
    params.tauray = totals.rayleigh;
    params.tauf = totals.aerosol;
    params.tauc = totals.cloud;
    params.wavelength_um = 0.55;
    params.itmax = 50;
    params.nstokes = nstokes;
    params.solar_flux = 1.0;
    params.flux_file = true;
    params.luseigeo = true;
  }
  DriverCase(const DriverCase&) = delete;

  int run() {
    const SolutionInput in{.atmosphere = atm,
                           .params = params,
                           .angles = angles,
                           .views = views,
                           .isurf = isurf,
                           .gamma = gamma,
                           .theta0_deg = theta0,
                           .base = base};
    return vireriz(work, in, out, dir.path());
  }
  std::string report() const { return dir.read(base + ".out"); }
};

}  // namespace kestralund::testing
