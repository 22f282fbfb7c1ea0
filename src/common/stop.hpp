// Ending the run. A fatal condition prints its own message where it is detected and then
// throws Stop; main() catches it, lets every file close, and exits with a non-zero status.
#pragma once

#include <stdexcept>
#include <string>

namespace kestralund {

class Stop : public std::runtime_error {
 public:
  explicit Stop(const std::string& reason) : std::runtime_error(reason) {}
};

}  // namespace kestralund
