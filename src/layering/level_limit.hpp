// The standard-error line that goes with the fixed "recompile with maxnz" messages of the
// layering: those name a build parameter this program does not have, so the user also gets
// which limit was exceeded, by how much, and what to change in the deck.
#pragma once

#include <ostream>

namespace kestralund {

inline void report_level_limit(std::ostream* err, const char* routine, long long needed, int limit,
                               const char* remedy) {
  if (err == nullptr) return;
  *err << "kestralund: " << routine << ": the atmosphere needs at least " << needed << " levels, "
       << needed - limit << " more than the " << limit << " the layer table holds; " << remedy
       << '\n';
}

}  // namespace kestralund
