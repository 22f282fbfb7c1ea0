// Shared by the layering tests: a layering run on the U.S. Standard Atmosphere profiles of
// tests/layering/data, and a synthetic Umkehr table.
#pragma once

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "layering/divide.hpp"
#include "support/run_dir.hpp"

namespace kestralund::testing {

inline std::filesystem::path us_standard_dir() {
  return source_dir() / "tests/layering/data/us_standard";
}

// One call of divide() with the values of the example deck (aerosol 0.2, Rayleigh 0.0973,
// 0.343 atm-cm of ozone, no cloud, no water vapour, layer step 0.02, top layer from 50 km,
// surface at the profile's first pressure), changed as a test needs before run().
struct Layering {
  Layering(const Layering&) = delete;
  RunParams run;
  ModelAtmosphere atm;  // what the call builds, and its particle albedos and switches
  LayerTable& layers = atm.layers;
  Cstdatm& std = atm.cstdatm;
  ColumnTotals& totals = atm.totals;
  double& zc = atm.top_layer_bottom_km;  // the bottom of the top layer after the call
  double& aerosol_albedo = atm.caerphs.albedo;
  double& cloud_albedo = atm.ccldphs.albedo;
  std::filesystem::path dir = us_standard_dir();
  std::ostringstream report, out;

  Layering() {
    aerosol_albedo = 0.9;
    cloud_albedo = 1.0;
    run.tauf = 0.2;
    run.tauray = 0.0973;
    run.ozone_column = 0.343;
    run.wavelength_um = 0.55;
    run.surface_pressure_mb = 1013.0;
    run.ozone_coefficients = {0.0889, 0.0, 0.0};  // per atm-cm (3.31e-21 cm2 per molecule)
    run.dtau = 0.02;
    run.top_layer_bottom_km = 50.0;
    run.ndl = 1;
  }

  // Water vapour (the profile's own column, 1.76e3 atm-cm, absorbing 0.0176) and a cloud of
  // optical depth `tauc` between 700 and 800 mb.
  void add_water() {
    run.water_column = 1.76e3;
    run.water_coefficient = 1.0e-5;
  }
  void add_cloud(double tauc, double top_mb = 700.0, double bottom_mb = 800.0) {
    run.tauc = tauc;
    run.cloud_top_pressure_mb = top_mb;
    run.cloud_bottom_pressure_mb = bottom_mb;
  }

  int divide() {
    Catmdata& c = atm.catmdata;
    c.rayleigh = run.tauray != 0.0;
    c.aerosol = run.tauf != 0.0;
    c.cloud = run.tauc != 0.0;
    c.ozone = run.ozone_column != 0.0;
    c.water = run.water_column != 0.0;
    return kestralund::divide(run, atm, report, out, dir);
  }

  // Number of layers after the call.
  int nlayers() const { return layers.nz - 1; }
  double layer_total(int i) const {
    return layers.dtauray(i) + layers.dtauf(i) + layers.dtauc(i) + layers.dtauo3(i) +
           layers.dtauh2o(i);
  }
};

// A synthetic Umkehr table: boundaries u = 15 (top) .. 0 (bottom) in steps of 0.2, an
// exponential atmosphere of 7 km scale height (p = 1013.25 2^-u at z = 7 u ln 2), the Rayleigh
// optical depth 0.0973 p/1013.25 above each boundary, 0.004 atm-cm of ozone per layer with an
// absorption coefficient of 0.1 per atm-cm.
inline std::string umkehr_table() {
  std::ostringstream t;
  t.precision(17);
  for (int i = 0; i < 8; ++i) t << "header line " << i << "\n";
  double above = 0.0;
  for (int i = 1; i <= 76; ++i) {
    const double u = (76 - i) * 0.2;
    const double cum = 0.0973 * std::pow(2.0, -u);
    t << u << " 0 " << 7.0 * u * std::log(2.0) << " 0.1 0.004 " << (cum - above) << " 0 0\n";
    above = cum;
  }
  return t.str();
}

}  // namespace kestralund::testing
