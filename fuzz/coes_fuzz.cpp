// The wavelength table coes, read as the run driver reads it: the three header lines passed,
// then the whole table read and checked before the first wavelength.
//
// The layout of a line follows the distribution flags of the deck's aerosol and cloud, so the
// first byte of an input chooses them (low four bits the aerosol's, high four the cloud's,
// each modulo 9: the flags a deck can leave after its own conversions); the table begins
// after that byte.
#include <sstream>
#include <string>

#include "common/runparams.hpp"
#include "control/waveloop.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestralund;
  if (size == 0) return 0;
  RunParams run;
  run.aerosol(1) = (data[0] & 0x0f) % 9;
  run.cloud(1) = (data[0] >> 4) % 9;
  run.lwaveloop = true;
  std::istringstream text{std::string(fuzz::as_text(data + 1, size - 1))};
  fortio::TextReader coes(text, "coes");
  fuzz::NullStream out;
  fuzz::refused_or_read([&] {
    for (int line = 0; line < 3; ++line) coes.skip_record();
    read_coes(coes, run, out);
  });
  return 0;
}
