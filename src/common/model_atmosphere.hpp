// One wavelength's model atmosphere: everything the construction (kovrel) makes of the deck
// for one wavelength -- which constituents are present, the particles' optical properties and
// phase-matrix files, the layer table, the column totals and the standard-altitude columns.
// It is built once per wavelength and read, never written, by every solution of that
// wavelength.
#pragma once

#include <string>

#include "common/cstdatm.hpp"
#include "common/layertable.hpp"

namespace kestralund {

// Constituent switches: 1 present, 0 absent.
struct Catmdata {
  int rayleigh = 1;
  int aerosol = 1;
  int cloud = 1;
  int ozone = 1;
  int water = 1;
};

// The two particle types of a model atmosphere.
enum class Particle { aerosol, cloud };

// Optical properties of one particle type as published for the solver.
struct Cparticle {
  double albedo = 0.0;     // single-scattering albedo
  double asymmetry = 0.0;  // asymmetry parameter g
  int flag = 0;            // size-distribution flag of the deck
  std::string phase_file;  // its phase-matrix file (not read for Henyey-Greenstein particles)
};

// Total optical depths of the five constituents above the surface.
struct ColumnTotals {
  double tauf = 0.0;    // aerosol
  double tauray = 0.0;  // Rayleigh
  double tauc = 0.0;    // cloud (reduced when the surface cuts the cloud)
  double tauo3 = 0.0;   // ozone absorption
  double tauh2o = 0.0;  // water-vapour absorption
  double sum() const { return tauf + tauray + tauo3 + tauh2o + tauc; }
};

struct ModelAtmosphere {
  double wavelength_um = 0.0;
  Catmdata catmdata;  // the layering clears the water switch when no profile carries water
  Cparticle caerphs;  // aerosol
  Cparticle ccldphs;  // cloud
  // Levels from the top (level 1) to the surface (level nz), the per-layer optical depths and
  // the gas absorption dtaugas = dtauo3 + dtauh2o of every layer.
  LayerTable layers;
  ColumnTotals totals;
  // The standard-altitude grid with the cumulative optical depths above each altitude, read
  // by the pseudo-spherical solar path.
  Cstdatm cstdatm;
  double top_layer_bottom_km = 0.0;  // bottom of the topmost layer actually used
};

}  // namespace kestralund
