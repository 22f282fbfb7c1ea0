// The layering of a layered table that reads: disort.prf (profile source 4) or the first
// atmosphere section of def.dat (profile source 6), as the construction of a wavelength feeds
// it to the layering. The first byte of an input chooses the table (even: disort.prf, odd:
// def.dat); the table begins after that byte.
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
  if (size == 0) return 0;
  const bool defdat = (data[0] & 1) != 0;
  std::istringstream text{std::string(fuzz::as_text(data + 1, size - 1))};
  fortio::TextReader in(text, defdat ? "def.dat" : "disort.prf");
  RunParams run = fuzz::layered_table_deck(defdat ? profile_source_defdat : profile_source_disort);
  run.lwaveloop = defdat;
  // disort.prf keeps the deck's default: a cloud of the table in its own layers.
  run.lthkcld = !defdat;
  fuzz::NullStream out;
  fuzz::refused_or_read([&] {
    ExternalTables tables;
    if (defdat) {
      run.wavelength_um = read_defdat_wavenumber(in, run, out);
      if (run.wavelength_um < 0.0) return;
      tables.defdat = read_defdat_atmosphere(in);
    } else {
      tables.disort = read_disort_prf(in);
    }
    ModelAtmosphere atm;
    atm.wavelength_um = run.wavelength_um;
    atm.caerphs.albedo = 0.9;
    atm.ccldphs.albedo = 1.0;
    divide(run, atm, out, out, {}, tables);
  });
  return 0;
}
