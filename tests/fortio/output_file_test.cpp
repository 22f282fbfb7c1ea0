// Output files are whole or absent: written under a temporary name, renamed when complete, and a
// failure names the file and the system's reason and leaves nothing behind. The failures are the
// system's own: a missing directory, a file-size limit (the process's stand-in for a full disk:
// the write fails part-way with EFBIG), and a final name taken by a directory.
#include "fortio/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

// Text larger than the writer's buffer, so that it reaches the temporary in several writes.
std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

std::string temporary_name(const std::string& name) {
  return "." + name + ".tmp." + std::to_string(::getpid());
}

// Limits the size of the files this process writes, with SIGXFSZ ignored so that a write beyond
// the limit fails with EFBIG instead of ending the test program.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST(OutputFile, CommitReplacesTheFileWhole) {
  RunDirectory dir;
  dir.write("report.out", "old\n");
  const std::string text = long_text();
  std::ostringstream out;
  {
    OutputFile file(dir.path() / "report.out", "test", out);
    file.stream() << text;
    file.stream().flush();
    // While it is written the text is in the temporary beside it; the final name is untouched.
    EXPECT_EQ(dir.read("report.out"), "old\n");
    EXPECT_EQ(dir.read(temporary_name("report.out")), text);
    file.commit();
  }
  EXPECT_EQ(dir.read("report.out"), text);
  EXPECT_EQ(dir.files(), std::set<std::string>{"report.out"});
  EXPECT_EQ(out.str(), "");
}

TEST(OutputFile, FileNotCommittedIsDiscarded) {
  RunDirectory dir;
  dir.write("report.out", "old\n");
  std::ostringstream out;
  try {
    OutputFile file(dir.path() / "report.out", "test", out);
    file.stream() << long_text();
    throw std::runtime_error("a stage fails before the file is complete");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(dir.read("report.out"), "old\n");
  EXPECT_EQ(dir.files(), std::set<std::string>{"report.out"});
}

TEST(OutputFile, FailureNamesFileAndReasonAndLeavesNothing) {
  struct Case {
    const char* name;
    std::function<void(const RunDirectory&)> prepare;
    const char* file;     // relative to the directory
    rlim_t size_limit;    // 0: none
    const char* message;  // after "<directory>/"
  };
  const Case cases[] = {
      {"no such directory", [](const RunDirectory&) {}, "missing/report.out", 0,
       "missing/report.out: No such file or directory"},
      {"write beyond the file-size limit",
       [](const RunDirectory& d) { d.write("report.out", "old\n"); }, "report.out", 1000,
       "report.out: File too large"},
      {"final name taken by a directory",
       [](const RunDirectory& d) {
         std::filesystem::create_directories(d.path() / "report.out/x");
       },
       "report.out", 0, "report.out: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunDirectory dir;
    c.prepare(dir);
    const auto before = dir.files();
    const std::string old = dir.read("report.out");
    const std::filesystem::path path = dir.path() / c.file;
    const std::string expected = dir.path().string() + "/" + c.message;
    std::ostringstream out;
    try {
      std::optional<FileSizeLimit> limit;
      if (c.size_limit > 0) limit.emplace(c.size_limit);
      OutputFile file(path, "test", out);
      file.stream() << long_text();
      file.commit();
      ADD_FAILURE() << "no failure reported";
    } catch (const OutputError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
    // One line on the progress log, naming the file and the reason.
    const std::string line = out.str();
    EXPECT_EQ(line.rfind(" test. Cannot ", 0), 0u) << line;
    EXPECT_EQ(line.find(expected + "\n"), line.size() - expected.size() - 1) << line;
    // Nothing under the final name that was not there before, and no temporary.
    EXPECT_EQ(dir.files(), before);
    EXPECT_EQ(dir.read("report.out"), old);
  }
}

}  // namespace
}  // namespace kestralund
