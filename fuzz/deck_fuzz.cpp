// The input deck flat.in, read as a run reads it: into fresh run parameters, with the
// corrections and their messages.
#include <sstream>
#include <string>

#include "common/runparams.hpp"
#include "control/read51.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestralund;
  std::istringstream text{std::string(fuzz::as_text(data, size))};
  fortio::TextReader deck(text, "flat.in");
  RunParams run;
  fuzz::NullStream out;
  fuzz::refused_or_read([&] { read51(deck, nullptr, run, out); });
  return 0;
}
