// kestralund: the polarized radiation field of a plane-parallel atmosphere over a reflecting
// surface. Runs in the current directory on flat.in; takes no arguments.
#include <cstring>
#include <iostream>

#include "control/driver.hpp"

namespace {

constexpr const char* usage =
    "usage: kestralund [--help | --version]\n"
    "Runs in the current directory: reads the input deck flat.in (and the optional keyword\n"
    "group file addswitchs and the files the deck selects) and writes its reports beside them.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::cout << usage;
      return kestralund::exit_normal;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::cout << "kestralund " << KESTRALUND_VERSION << '\n';
      return kestralund::exit_normal;
    }
    std::cerr << "kestralund: unexpected argument '" << argv[1] << "'\n" << usage;
    return kestralund::exit_usage;
  }
  std::ios::sync_with_stdio(false);
  const int status = kestralund::run_program({}, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
