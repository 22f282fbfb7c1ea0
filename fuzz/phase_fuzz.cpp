// A phase-matrix file, read by each of the program's readers of it: the construction's reuse
// of an existing file (its albedo, Cext and g, for a sphere distribution and for the
// non-spherical flag 7) and the solver's full reader, entered with a sphere distribution's flag
// and with the non-spherical flag.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "common/param.hpp"
#include "common/runparams.hpp"
#include "fuzz/fuzz_support.hpp"
#include "particles/cfnp.hpp"
#include "particles/particle_work.hpp"
#include "particles/rdphas.hpp"

namespace {

using namespace kestralund;

// A directory of this process for the file the construction opens by name, in memory where
// the system offers it (a file per input on a disk would make the disk the bottleneck);
// removed at exit.
const std::filesystem::path& phase_dir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
    std::string name = (base / "kestralund-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    return std::filesystem::path(name);
  }();
  static const bool removed_at_exit = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(phase_dir(), ignored);
    });
    return true;
  }();
  (void)removed_at_exit;
  return dir;
}

bool write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(text.data(), static_cast<std::streamsize>(text.size()));
  f.close();
  return static_cast<bool>(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  fuzz::NullStream out;

  // The construction finds the file present and reads it back instead of computing it. Were
  // the file missing it would compute one, so nothing is called when it cannot be written.
  static const std::string name = "aerosol.phs";
  if (write_file(phase_dir() / name, text)) {
    static ParticleWork work;
    for (int flag : {dist_log_normal, dist_nonspherical}) {
      SizeDist dist;
      dist(1) = flag;
      bool evendx = false;
      double albedo = 0.0, cext = 0.0, g = 0.0;
      fuzz::refused_or_read(
          [&] { cfnp(0.55, dist, name, evendx, work, out, out, phase_dir(), albedo, cext, g); });
    }
  }

  static PhaseTable table(param::mphase_angle, 7);
  for (int entry_flag : {dist_log_normal, dist_nonspherical}) {
    std::istringstream stream{std::string(text)};
    fortio::TextReader in(stream, name);
    PhaseOptics optics;
    int flag = entry_flag;
    fuzz::refused_or_read([&] { rdphas(in, table, optics, flag, out, out); });
  }
  return 0;
}
