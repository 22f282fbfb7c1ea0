// Reading the input deck (flat.in) and the optional keyword group (addswitchs).
#pragma once

#include <filesystem>
#include <ostream>

#include "common/runparams.hpp"
#include "fortio/input.hpp"

namespace kestralund {

// Reads the deck and, when `switches` is not null, the keyword group &addswitchs from it.
// Corrections are made in place with their messages on `out`. Returns the error flag: 0 on
// success, 1 for a refused size distribution, 4 for a bad ndl with the pressure scheme on.
// Unreadable values throw fortio::InputError.
int read51(fortio::TextReader& deck, fortio::TextReader* switches, RunParams& run,
           std::ostream& out);

// Opens flat.in (which must exist) and addswitchs (when it exists) in `dir` and reads them.
int read51(const std::filesystem::path& dir, RunParams& run, std::ostream& out);

// Reads one size-distribution group (four deck lines at most). Returns 0, or 1 when the flag
// exceeds `max_flag` or cannot be converted.
int rdsizedist(fortio::TextReader& deck, SizeDist& dist, int max_flag, std::ostream& out);

// Reads the keyword group &addswitchs into the run parameters.
void read_addswitchs(fortio::TextReader& in, RunParams& run);

}  // namespace kestralund
