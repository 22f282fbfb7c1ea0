// Small helpers for the text of names and fields.
#pragma once

#include <string>
#include <string_view>

namespace kestralund {

// A character field without its trailing blanks (names read or built in fixed-width fields).
inline std::string trimmed(std::string_view field) {
  const auto end = field.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(field.substr(0, end + 1));
}

}  // namespace kestralund
