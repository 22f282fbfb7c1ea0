// The program's output files are whole or absent. Each file is written under a temporary name
// beside its final name, unique to the process (".<name>.tmp.<pid>"), and renamed onto the final
// name only once everything has reached it. A run that stops, fails to write or is killed never
// leaves a truncated file under a final name: the name keeps what it had before (nothing, or the
// complete file of an earlier run) and a file read back later in the run (a phase-matrix file) is
// complete when it is read.
#pragma once

#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "common/stop.hpp"

namespace kestralund {

// The temporary name a file is written under before it takes `path`: ".<name>.tmp.<pid>" in
// the same directory (so the rename stays on one file system), unique to the process.
std::filesystem::path temporary_for(const std::filesystem::path& path);

// A file that could not be created or written. Its message names the file and the operating
// system's reason: "cannot write <path>: No space left on device".
class OutputError : public Stop {
 public:
  using Stop::Stop;
};

class OutputFile {
 public:
  // Creates the temporary beside `path`. On failure prints "<routine>. Cannot create the file
  // <path>: <reason>" on `out` and throws OutputError.
  OutputFile(std::filesystem::path path, std::string_view routine, std::ostream& out);
  // A file that was not committed is discarded: its temporary is removed, the final name is left
  // as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return stream_; }
  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& temporary() const { return temporary_; }

  // Writes out what is buffered, closes the temporary and renames it onto the final name. On
  // failure prints "<routine>. Cannot write the file <path>: <reason>" (or "Cannot create" when
  // the final name cannot be replaced) on `out`, removes the temporary and throws OutputError.
  void commit();

 private:
  // A buffer over the temporary's descriptor that keeps the system's reason for the first
  // failed write (std::ofstream loses it).
  class Buffer : public std::streambuf {
   public:
    Buffer();
    int fd = -1;
    int error = 0;  // errno of the first failed write, 0 while all went well
    bool drain();   // writes out the buffered text; false once a write has failed

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    std::vector<char> text_;
  };

  [[noreturn]] void fail(const char* what, int error);
  void discard();

  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::string routine_;
  std::ostream& out_;
  Buffer buffer_;
  std::ostream stream_;
  bool done_ = false;
};

}  // namespace kestralund
