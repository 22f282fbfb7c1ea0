#include "solution/solution_files.hpp"

#include <system_error>

#include "fortio/output_file.hpp"

namespace kestralund {

namespace {
constexpr const char* routine = "vireriz";
}

SolutionFiles::SolutionFiles(const std::filesystem::path& dir, const std::string& base,
                             std::ostream& out)
    : dir_(dir), base_(base), out_(out) {
  for (const char* extension : {".out", ".top", ".bot", ".aur", ".flx", ".efd", ".efu"}) {
    std::error_code ignored;
    std::filesystem::remove(path(extension), ignored);
  }
}

void SolutionFiles::open(bool efd, bool efu) {
  report_file_ = create_output(path(".out"), routine, out_);
  report_file_ << head_.str();
  report_ = &report_file_;
  if (efd) efd_ = create_output(path(".efd"), routine, out_);
  if (efu) efu_ = create_output(path(".efu"), routine, out_);
}

void SolutionFiles::write_table(const char* extension, const std::string& table) {
  std::ofstream file = create_output(path(extension), routine, out_);
  file << table;
  close_output(file, path(extension), routine, out_);
}

void SolutionFiles::close() {
  close_output(report_file_, path(".out"), routine, out_);
  if (efd_.is_open()) close_output(efd_, path(".efd"), routine, out_);
  if (efu_.is_open()) close_output(efu_, path(".efu"), routine, out_);
}

}  // namespace kestralund
