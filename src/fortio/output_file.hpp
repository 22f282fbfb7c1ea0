// Creating the program's output files: created or replaced, checked when closed.
#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string_view>

namespace kestralund {

// Creates (or replaces) a text file for writing. A file that cannot be created prints
// "<routine>. Cannot create the file <path>" on `out` and throws Stop.
std::ofstream create_output(const std::filesystem::path& path, std::string_view routine,
                            std::ostream& out);

// Closes a file written by create_output and checks that everything reached it (a full disk
// must not pass for a complete file): otherwise prints "<routine>. Cannot write the file
// <path>" on `out` and throws Stop.
void close_output(std::ofstream& file, const std::filesystem::path& path, std::string_view routine,
                  std::ostream& out);

}  // namespace kestralund
