// Helpers for the tests of record input: a reader over text held in memory and the message of
// the error a read throws.
#pragma once

#include <sstream>
#include <string>
#include <utility>

#include "fortio/input.hpp"

namespace kestralund::testing {

// A reader over text held in memory; `name` is the file name the error messages show.
struct Source {
  explicit Source(std::string text, std::string name = "flat.in")
      : stream(std::move(text)), in(stream, std::move(name)) {}
  std::istringstream stream;
  fortio::TextReader in;

  // The next record, or "<end>" at the end of the text.
  std::string next_line() {
    std::string r;
    return in.next_record(r) ? r : "<end>";
  }
};

// The message of the InputError thrown by f, or "no error".
template <class F>
std::string error_of(F f) {
  try {
    f();
  } catch (const fortio::InputError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace kestralund::testing
