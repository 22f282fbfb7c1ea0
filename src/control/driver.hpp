// The run driver: reads the deck, builds the angle set and the view grids, and runs the loops
// over wavelengths and solar zenith angles.
#pragma once

#include <filesystem>
#include <ostream>

namespace kestralund {

// Exit statuses of a run.
inline constexpr int exit_normal = 0;
inline constexpr int exit_stopped = 1;  // a stop, a refused deck or an unreadable input file
inline constexpr int exit_usage = 2;    // a bad command line

// Runs the program on the files in `dir` (the empty path is the current directory), writing
// progress to `out`, and input-file errors and output files that cannot be written to `err`.
// `threads` bounds the threads the run uses (the results are the same for any count). Returns
// the exit status.
int run_program(const std::filesystem::path& dir, std::ostream& out, std::ostream& err,
                int threads = 1);

}  // namespace kestralund
