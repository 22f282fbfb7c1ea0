// Runs the built program in a fresh temporary directory and captures what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

// The test programs are told where the built program and the source tree are; other users of
// the test support (the benchmarks) do not run the program.
#ifndef KESTRALUND_BINARY
#define KESTRALUND_BINARY "kestralund"
#endif
#ifndef KESTRALUND_SOURCE_DIR
#define KESTRALUND_SOURCE_DIR "."
#endif

namespace kestralund::testing {

class RunDirectory {
 public:
  RunDirectory() {
    std::string templ = (std::filesystem::temp_directory_path() / "kestralund-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) std::abort();
    path_ = templ;
  }
  ~RunDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Copies every file of a directory of the source tree (an example deck).
  void copy_from(const std::filesystem::path& dir) const {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      std::filesystem::copy_file(entry.path(), path_ / entry.path().filename());
  }
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      names.insert(entry.path().filename().string());
    return names;
  }

  struct Result {
    int status;
    std::string out;
    std::string err;
  };

  // Runs the program with `args` in the directory; its output goes to two files outside it.
  Result run(const std::string& args = "") const {
    const auto out_file = path_.string() + ".stdout";
    const auto err_file = path_.string() + ".stderr";
    const std::string command = "cd '" + path_.string() + "' && '" KESTRALUND_BINARY "' " + args +
                                " >'" + out_file + "' 2>'" + err_file + "'";
    const int raw = std::system(command.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out_file), slurp(err_file)};
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return r;
  }

  static std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path source_dir() { return KESTRALUND_SOURCE_DIR; }

}  // namespace kestralund::testing
