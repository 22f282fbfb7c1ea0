// def.dat, read as a run of profile source 6 reads it: per wavelength the wavenumber line (by
// the wavelength loop), then the atmosphere section, whose columns the layering takes, until
// the file ends.
#include <sstream>
#include <string>

#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "control/waveloop.hpp"
#include "fuzz/fuzz_support.hpp"
#include "layering/divide.hpp"
#include "layering/external_profiles.hpp"

namespace {

using namespace kestralund;

// The deck of a def.dat run: the optical depths only switch the constituents on; the cloud is
// layered from its column (thkcld off) so that a cloud in the table is used, not refused.
RunParams defdat_deck() {
  RunParams run;
  run.tauf = 0.2;
  run.tauray = 0.0973;
  run.tauc = 1.0;
  run.ozone_column = 0.343;
  run.wavelength_um = 0.55;
  run.surface_pressure_mb = 1013.0;
  run.ozone_coefficients = {0.0889, 0.0, 0.0};
  run.profile_source = profile_source_defdat;
  run.dtau = 0.02;
  run.top_layer_bottom_km = 50.0;
  run.ndl = 1;
  run.lthkcld = false;
  run.lwaveloop = true;
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream text{std::string(fuzz::as_text(data, size))};
  fortio::TextReader defdat(text, "def.dat");
  RunParams run = defdat_deck();
  fuzz::NullStream out;
  fuzz::refused_or_read([&] {
    for (;;) {
      run.wavelength_um = read_defdat_wavenumber(defdat, run, out);
      if (run.wavelength_um < 0.0) break;
      ExternalTables tables;
      tables.defdat = read_defdat_atmosphere(defdat);
      ModelAtmosphere atm;
      atm.wavelength_um = run.wavelength_um;
      atm.caerphs.albedo = 0.9;
      atm.ccldphs.albedo = 1.0;
      if (divide(run, atm, out, out, {}, tables) != 0) break;
    }
  });
  return 0;
}
