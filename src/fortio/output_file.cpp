#include "fortio/output_file.hpp"

#include <string>

#include "common/stop.hpp"
#include "fortio/output.hpp"

namespace kestralund {

std::ofstream create_output(const std::filesystem::path& path, std::string_view routine,
                            std::ostream& out) {
  std::ofstream file(path, std::ios::out | std::ios::trunc);
  if (!file) {
    fortio::print(out, routine, ". Cannot create the file ", path.string());
    throw Stop("cannot create " + path.string());
  }
  return file;
}

void close_output(std::ofstream& file, const std::filesystem::path& path, std::string_view routine,
                  std::ostream& out) {
  file.close();
  if (!file) {
    fortio::print(out, routine, ". Cannot write the file ", path.string());
    throw Stop("cannot write " + path.string());
  }
}

}  // namespace kestralund
