// Creating the output files of the particle optics.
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

}  // namespace kestralund
