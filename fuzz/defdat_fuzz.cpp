// def.dat, read as a run of profile source 6 reads it: per wavelength the wavenumber line (by
// the wavelength loop), then the atmosphere section, until the file ends. (What the layering
// makes of a section that reads is the target layered_tables.)
#include <sstream>
#include <string>

#include "common/runparams.hpp"
#include "control/waveloop.hpp"
#include "fuzz/fuzz_support.hpp"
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
      read_defdat_atmosphere(defdat);
    }
  });
  return 0;
}
