// The keyword group &addswitchs, read over the defaults of the run parameters.
#include <sstream>
#include <string>

#include "common/runparams.hpp"
#include "control/read51.hpp"
#include "fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestralund;
  std::istringstream text{std::string(fuzz::as_text(data, size))};
  fortio::TextReader in(text, "addswitchs");
  RunParams run;
  fuzz::refused_or_read([&] { read_addswitchs(in, run); });
  return 0;
}
