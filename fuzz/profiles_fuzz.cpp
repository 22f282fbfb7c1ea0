// The profile readers, each given the same input: a profile file (height and value per
// record, with and without the positive values a pressure profile needs), the list file
// proname.dat, the Umkehr table umkehr.prf and the layered table disort.prf. (What the
// layering makes of a table that reads is the target layered_tables.)
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "layering/divide.hpp"
#include "layering/external_profiles.hpp"
#include "layering/ozone.hpp"
#include "layering/profiles.hpp"

namespace {

using namespace kestralund;

struct Reader {
  explicit Reader(std::string_view text, const char* name)
      : stream(std::string(text)), in(stream, name) {}
  std::istringstream stream;
  fortio::TextReader in;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  fuzz::NullStream out;

  for (ProfileValues values : {ProfileValues::any, ProfileValues::positive}) {
    Reader r(text, "pressure.prf");
    Profile profile;
    fuzz::refused_or_read([&] { rdin(r.in, profile, out, values); });
  }
  {
    Reader r(text, "proname.dat");
    Profile pressure, temperature, ozone, aerosol;
    fuzz::refused_or_read([&] { rdproname(r.in, pressure, temperature, ozone, aerosol, out); });
  }
  {
    Reader r(text, "umkehr.prf");
    Cstdatm s;
    build_standard_grid(s);
    FArray1<double> pgrid(param::mstd);
    UmkehrAtmosphere atm;
    double ztop = 100.0;
    fuzz::refused_or_read([&] { useumkehr(r.in, ztop, pgrid, s, atm, out); });
  }
  {
    Reader r(text, "disort.prf");
    fuzz::refused_or_read([&] { read_disort_prf(r.in); });
  }
  return 0;
}
