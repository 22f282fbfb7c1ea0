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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestralund;
  std::istringstream text{std::string(fuzz::as_text(data, size))};
  fortio::TextReader defdat(text, "def.dat");
  RunParams run = fuzz::layered_table_deck(profile_source_defdat);
  run.lwaveloop = true;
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
