// The files of one solution: the report (.out), kept in memory until the inputs of the
// solution have been accepted, the tables written whole once computed (.top, .bot, .aur,
// .flx) and the flux-series diagnostics (.efd, .efu). Files of an earlier solution with the same
// base name are removed first, so that a solution that stops leaves none behind that could pass for
// its own.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "fortio/output_file.hpp"
#include "solver/iteration.hpp"

namespace kestralund {

class SolutionFiles {
 public:
  SolutionFiles(const std::filesystem::path& dir, const std::string& base, std::ostream& out);

  // Where the report is written: memory until open(), then the file.
  std::ostream& report() { return *report_; }

  // Creates the report with what was written so far, and the diagnostic files that are
  // switched on.
  void open(bool efd, bool efu);

  SeriesDiagnostics series() {
    return {efd_ ? &efd_->stream() : nullptr, efu_ ? &efu_->stream() : nullptr};
  }

  // Writes a whole table file: base + `extension`.
  void write_table(const char* extension, const std::string& table);

  // Closes every file, checking that everything reached it, and gives each its final name.
  // Files not closed this way (a solution that stops) are discarded.
  void close();

  // The file base + `extension`.
  std::filesystem::path path(const char* extension) const { return dir_ / (base_ + extension); }

 private:
  std::filesystem::path dir_;
  std::string base_;
  std::ostream& out_;
  std::ostringstream head_;
  std::ostream* report_ = &head_;
  std::optional<OutputFile> report_file_, efd_, efu_;
};

}  // namespace kestralund
