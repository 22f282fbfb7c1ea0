/*
 * Manages the files of one solution. The constructor deletes any leftovers with the solution's
 * base name. Report text is buffered in memory until open() creates ".out", copies the buffer into
 * it and redirects report(). Tables are written and committed whole, one file at a time; close()
 * commits the report and the diagnostic files, so it needs open() to have run first.
 */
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
  for (const char* extension : {".out", ".top", ".bot", ".aur", ".flx", ".efd", ".efu", ".nc"}) {
    // The error code swallows failures, so a file that does not exist is no error.
    std::error_code ignored;
    std::filesystem::remove(path(extension), ignored);
  }
}

void SolutionFiles::open(bool efd, bool efu) {
  report_file_.emplace(path(".out"), routine, out_);
  report_ = &report_file_->stream();
  *report_ << head_.str();
  if (efd) efd_.emplace(path(".efd"), routine, out_);
  if (efu) efu_.emplace(path(".efu"), routine, out_);
}

void SolutionFiles::write_table(const char* extension, const std::string& table) {
  OutputFile file(path(extension), routine, out_);
  file.stream() << table;
  file.commit();
}

void SolutionFiles::close() {
  // report_file_ is dereferenced without a check, so open() must precede close().
  report_file_->commit();
  if (efd_) efd_->commit();
  if (efu_) efu_->commit();
}

}  // namespace kestralund
