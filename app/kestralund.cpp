// kestralund: the polarized radiation field of a plane-parallel atmosphere over a reflecting
// surface. Runs in the current directory on flat.in; the only option sets the thread count.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "common/threads.hpp"
#include "control/driver.hpp"
#include "control/run_lock.hpp"

namespace {

constexpr const char* usage =
    "usage: kestralund [--help | --version | --threads N]\n"
    "Runs in the current directory: reads the input deck flat.in (and the optional keyword\n"
    "group file addswitchs and the files the deck selects) and writes its reports beside them.\n"
    "--threads N: use up to N threads (default: the environment variable KESTRALUND_THREADS,\n"
    "else one per processor); the results are the same for any N.\n";

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::cout << usage;
      return kestralund::exit_normal;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::cout << "kestralund " << KESTRALUND_VERSION << '\n';
      return kestralund::exit_normal;
    }
    if (argc == 3 && std::strcmp(argv[1], "--threads") == 0) {
      threads = kestralund::parse_thread_count(argv[2]);
      if (threads == 0) {
        std::cerr << "kestralund: --threads needs a whole number from 1 to 1024, not '" << argv[2]
                  << "'\n"
                  << usage;
        return kestralund::exit_usage;
      }
    } else {
      std::cerr << "kestralund: unexpected argument '" << argv[1] << "'\n" << usage;
      return kestralund::exit_usage;
    }
  }
  if (threads == 0) {
    const char* from_environment = std::getenv("KESTRALUND_THREADS");
    if (from_environment != nullptr && *from_environment != '\0') {
      threads = kestralund::parse_thread_count(from_environment);
      if (threads == 0) {
        std::cerr << "kestralund: KESTRALUND_THREADS needs a whole number from 1 to 1024, not '"
                  << from_environment << "'\n";
        return kestralund::exit_usage;
      }
    } else {
      threads = kestralund::machine_threads();
    }
  }
  // The progress log reaches its file or pipe line by line, so that it survives a kill and can
  // be followed while the run works (std::cout writes through stdout's buffer).
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // A write beyond a file-size limit fails with a message naming the file, as on a full disk,
  // instead of the signal ending the process.
  std::signal(SIGXFSZ, SIG_IGN);

  const kestralund::RunLock lock({});
  switch (lock.status()) {
    case kestralund::RunLock::Status::held:
      break;
    case kestralund::RunLock::Status::busy:
      std::cout << " main. Another run is working in this directory. Will stop now\n";
      std::cerr << "kestralund: another run is working in this directory; this one does not "
                   "start (its files would replace each other's)\n";
      return kestralund::exit_stopped;
    case kestralund::RunLock::Status::unavailable:
      std::cerr << "kestralund: warning: cannot lock this directory (" << lock.reason()
                << "): a second run started here at the same time would replace this run's "
                   "files\n";
      break;
  }
  const int status = kestralund::run_program({}, std::cout, std::cerr, threads);
  std::cout.flush();
  // A progress log that did not reach its file (a full disk) is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::cerr << "kestralund: standard output could not be written completely\n";
    return kestralund::exit_stopped;
  }
  return status;
}
