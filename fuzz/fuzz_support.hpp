// What every reader target shares: the input as an in-memory text file, a stream that
// swallows the readers' messages, and the line between an input the program refuses and a
// fault of the program.
//
// A reader refuses bad input in one of two documented ways: fortio::InputError (the file, the
// line, what was expected, what was found) or Stop (after its own message), and the run ends
// with a non-zero status. Either is a normal outcome of a target. Anything else that leaves a
// reader (another exception, a crash, a sanitizer report, a hang) is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>

#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "fortio/input.hpp"

namespace kestralund::fuzz {

// An output stream that formats everything it is given and keeps none of it.
class NullStream : public std::ostream {
 public:
  NullStream() : std::ostream(&buffer_) {}

 private:
  class Buffer : public std::streambuf {
   protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  };
  Buffer buffer_;
};

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Calls `read`; an input error or a stop is the reader refusing the input.
template <class F>
void refused_or_read(F&& read) {
  try {
    read();
  } catch (const fortio::InputError&) {
  } catch (const Stop&) {
  }
}

// The deck of a run whose atmosphere comes from a layered table (disort.prf or def.dat): the
// optical depths only switch the constituents on; the cloud is layered from its column
// (thkcld off) so that a cloud in the table is used, not refused.
inline RunParams layered_table_deck(int profile_source) {
  RunParams run;
  run.tauf = 0.2;
  run.tauray = 0.0973;
  run.tauc = 1.0;
  run.ozone_column = 0.343;
  run.wavelength_um = 0.55;
  run.surface_pressure_mb = 1013.0;
  run.ozone_coefficients = {0.0889, 0.0, 0.0};
  run.profile_source = profile_source;
  run.dtau = 0.02;
  run.top_layer_bottom_km = 50.0;
  run.ndl = 1;
  run.lthkcld = false;
  return run;
}

}  // namespace kestralund::fuzz
