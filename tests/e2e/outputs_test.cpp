// Runs that are killed, that cannot write, or that are started twice in one directory: every
// file under a final name is whole (byte for byte the file of a complete run), the progress log
// holds every line written before the kill, and a second run in a busy directory refuses at once.
//
// To stop a run at a known point, its standard output is a pipe of one page that the test does
// not read: the program writes its log line by line and blocks on the first line that no longer
// fits, so it waits, deterministically, at the same place in the run every time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "support/run_dir.hpp"

namespace kestralund {
namespace {

using testing::RunDirectory;

const char* const report = "vireriz.s30.0.out";

// The typical example, run to the end once: what each file of an interrupted run must equal.
struct Reference {
  int status = -1;
  std::string out;
  std::map<std::string, std::string> files;  // the run's outputs: name, contents
};

const Reference& reference() {
  static const Reference ref = [] {
    RunDirectory dir;
    dir.copy_from(testing::source_dir() / "examples" / "typical");
    const auto inputs = dir.files();
    const auto r = dir.run();
    Reference made{r.status, r.out, {}};
    for (const auto& name : dir.files())
      if (!inputs.count(name)) made.files[name] = dir.read(name);
    return made;
  }();
  return ref;
}

// A run directory with the typical example's inputs.
struct ExampleDirectory : RunDirectory {
  ExampleDirectory() {
    copy_from(testing::source_dir() / "examples" / "typical");
    inputs = files();
  }
  // The files the run left under final names (hidden temporaries apart), each of which must be
  // the complete run's file; returns the hidden names.
  std::set<std::string> expect_outputs_whole() const {
    std::set<std::string> hidden;
    for (const auto& name : files()) {
      if (inputs.count(name)) continue;
      if (name[0] == '.') {
        hidden.insert(name);
        continue;
      }
      const auto found = reference().files.find(name);
      if (found == reference().files.end())
        ADD_FAILURE() << name << " is not an output of the complete run";
      else
        EXPECT_EQ(read(name), found->second) << name << " differs from the complete run's";
    }
    return hidden;
  }
  std::set<std::string> inputs;
};

// The program, started in a directory with its standard output into an unread pipe of
// `capacity` bytes.
class ThrottledRun {
 public:
  ThrottledRun(const RunDirectory& dir, int capacity) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) std::abort();
    ::fcntl(fds[1], F_SETPIPE_SZ, capacity);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (::chdir(dir.path().c_str()) != 0 || ::dup2(fds[1], 1) < 0 || ::dup2(null, 2) < 0)
        ::_exit(127);
      ::execl(KESTRALUND_BINARY, KESTRALUND_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    log_ = fds[0];
  }
  ~ThrottledRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(log_);
  }

  pid_t pid() const { return pid_; }

  // Waits (at most a minute) until the pipe holds `bytes` bytes of the log.
  bool wait_for_log(int bytes) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
      int held = 0;
      ::ioctl(log_, FIONREAD, &held);
      if (held >= bytes) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
    pid_ = -1;
  }

  // Reads the rest of the log and waits for the end of the program; returns its log.
  std::string finish() {
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(log_, chunk, sizeof chunk)) > 0;) text.append(chunk, n);
    if (pid_ > 0) ::waitpid(pid_, &status_, 0);
    pid_ = -1;
    return text;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  int status_ = 0;
};

// Where a run throttled to `capacity` bytes of log waits. The pipe keeps whole pages: a line
// goes on in the page being filled when it fits there, else onto a new page; the run blocks on
// the first line for which no page is left.
int throttled_log_length(int capacity) {
  constexpr int page = 4096;
  const std::string& out = reference().out;
  int pages = 0, fill = page, logged = 0;
  for (std::size_t begin = 0, end; (end = out.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    const int length = static_cast<int>(end + 1 - begin);
    if (fill + length > page) {
      if (++pages > capacity / page) break;
      fill = 0;
    }
    fill += length;
    logged += length;
  }
  return logged;
}

TEST(Outputs, KilledRunLeavesOnlyWholeFiles) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.status, 0);
  ASSERT_TRUE(ref.files.count(report));
  // One page of log stops the run in the iterations of its first solution, two pages while it
  // computes the bottom view table; in both the solution report is open.
  for (const int capacity : {4096, 8192}) {
    SCOPED_TRACE(capacity);
    ASSERT_GT(ref.out.size(), std::size_t(capacity)) << "the run would end before the kill";
    const int logged = throttled_log_length(capacity);
    ExampleDirectory dir;
    ThrottledRun run(dir, capacity);
    ASSERT_TRUE(run.wait_for_log(logged)) << "the run did not reach the kill point";
    const pid_t pid = run.pid();
    run.kill();
    ASSERT_TRUE(WIFSIGNALED(run.status()));
    // The log holds every line written before the kill, whole.
    EXPECT_EQ(run.finish(), ref.out.substr(0, logged));

    const std::set<std::string> hidden = dir.expect_outputs_whole();
    // The report was being written: it exists only under its temporary name.
    EXPECT_FALSE(dir.files().count(report));
    EXPECT_EQ(hidden,
              std::set<std::string>{"." + std::string(report) + ".tmp." + std::to_string(pid)});

    // The system released the killed run's directory: the next run works there, and makes the
    // same solution from the phase-matrix file the killed one completed.
    const auto again = dir.run();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(dir.read(report), ref.files.at(report));
  }
}

TEST(Outputs, SecondRunInTheSameDirectoryRefusesAtOnce) {
  const Reference& ref = reference();
  ASSERT_EQ(ref.status, 0);
  ExampleDirectory dir;
  ThrottledRun first(dir, 4096);
  ASSERT_TRUE(first.wait_for_log(throttled_log_length(4096)));
  const auto during = dir.files();

  const auto second = dir.run();
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, " main. Another run is working in this directory. Will stop now\n");
  EXPECT_NE(second.err.find("kestralund: another run is working in this directory"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(dir.files(), during);

  // The first run completes as if it had been alone.
  EXPECT_EQ(first.finish(), ref.out);
  EXPECT_TRUE(WIFEXITED(first.status()) && WEXITSTATUS(first.status()) == 0);
  EXPECT_EQ(dir.expect_outputs_whole(), std::set<std::string>{});
  for (const auto& [name, text] : ref.files) EXPECT_TRUE(dir.files().count(name)) << name;

  // Once it has ended, the directory is free again.
  EXPECT_EQ(dir.run().status, 0);
}

// Writes that fail part-way: the run ends with a failure status and one line on standard error,
// and leaves no file that is not whole and no temporary. A file-size limit fails the writes as a
// full disk does, at the first file that outgrows it (the phase-matrix file); a full device
// behind standard output loses the progress log.
TEST(Outputs, WriteFailureIsReported) {
  struct Case {
    const char* name;
    const char* limit;   // shell command before the run
    const char* log;     // where standard output goes
    const char* prefix;  // standard error begins with it
    const char* suffix;  // and ends with it
  };
  const Case cases[] = {
      {"file-size limit", "ulimit -f 100", "/dev/null", "kestralund: cannot write ",
       ": File too large\n"},
      {"progress log on a full device", "true", "/dev/full", "kestralund: standard output",
       " could not be written completely\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExampleDirectory dir;
    const std::string err_file = dir.path().string() + ".stderr";
    const std::string command = "cd '" + dir.path().string() + "' && " + c.limit + " && '" +
                                KESTRALUND_BINARY "' >" + c.log + " 2>'" + err_file + "'";
    const int raw = std::system(command.c_str());
    const std::string err = RunDirectory::slurp(err_file);
    std::filesystem::remove(err_file);
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1) << "not ended by exit(1)";
    EXPECT_EQ(err.rfind(c.prefix, 0), 0u) << err;
    const std::string suffix = c.suffix;
    EXPECT_EQ(err.find(suffix), err.size() - suffix.size()) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_EQ(dir.expect_outputs_whole(), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace kestralund
