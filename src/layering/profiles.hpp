// Vertical profiles of the atmosphere: the profile files (height in km and one value per
// record), the combined list file proname.dat, and small helpers for profiles and arrays.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "common/array.hpp"
#include "common/param.hpp"
#include "fortio/input.hpp"

namespace kestralund {

// The five profile files read when no list file selects them (the record cprofname).
struct Cprofname {
  std::array<std::string, 5> names{"pressure.prf", "aerosol.prf", "ozone.prf", "water.prf",
                                   "temperature.prf"};
};
inline const Cprofname cprofname;

// One profile: heights strictly ascending, a value at each.
struct Profile {
  FArray1<double> z{param::mprof};  // [point 1..140] height, km
  FArray1<double> v{param::mprof};  // [point 1..140] value at that height
  int n = 0;                        // points in use

  std::span<const double> heights() const { return z.leading(n); }
  std::span<const double> values() const { return v.leading(n); }
};

// Error codes of the readers.
inline constexpr int read_ok = 0;
inline constexpr int read_cannot_open = 1;
inline constexpr int read_bad_record = 2;
inline constexpr int read_too_many = 3;

// What a profile's values must satisfy besides being finite.
enum class ProfileValues { any, positive };

// Opens the input file `name` of the directory `dir` (the empty path is the current
// directory); the reader names the file as `name` in its messages. Null when the file cannot
// be opened. Every file of the layering is opened here.
std::unique_ptr<fortio::TextReader> open_input(const std::filesystem::path& dir,
                                               const std::string& name);

// The file name as the messages print it: a field of 100 characters.
std::string name_field(const std::string& name);

// Prints the message of a profile file that cannot be opened.
void report_open_failure(const std::string& name, std::ostream& out);

// Reads a profile file: pairs (height, value) in free format until the end of the file.
// Returns 0; 2 for a record that cannot be read, a height not above the one before, or a value
// that is not finite (or not positive with ProfileValues::positive), each reported with the
// file and the line; 3 for more than 140 pairs. An empty file gives 0 points and code 0.
int rdin(fortio::TextReader& in, Profile& profile, std::ostream& out,
         ProfileValues values = ProfileValues::any);

// Opens `name` in `dir` and reads it with rdin(); 1 (with the message) when it cannot be opened.
int rdin(const std::filesystem::path& dir, const std::string& name, Profile& profile,
         std::ostream& out, ProfileValues values = ProfileValues::any);

// Reads proname.dat: records of height, pressure, ozone density, temperature and aerosol
// value. The heights go to all four profiles. The same checks and codes as rdin() (pressures
// must be positive); more than 140 records is refused with code 3.
int rdproname(fortio::TextReader& in, Profile& pressure, Profile& temperature, Profile& ozone,
              Profile& aerosol, std::ostream& out);

// The scale height (km) of a profile that falls exponentially from `lower` to `upper` over
// dz km: dz / ln(lower / upper). 0 when the two values are not both positive, when they are
// equal, or when the profile grows upward. Above the top of a profile the layering takes the
// profile to fall off with the scale height of its two top points.
double scale_height(double dz, double lower, double upper);

// array(i) <- array(i) * target / current.
void normalize(double target, std::span<double> array, double current);

// array(i) <- 0.
void setzeros(std::span<double> array);

}  // namespace kestralund
