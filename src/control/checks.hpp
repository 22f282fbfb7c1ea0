// Consistency checks of the run driver, and the checks of the values read from the deck, the
// keyword group and the wavelength table: a value that reads but cannot be used stops the run
// before any work, naming the file, the line and the value.
#pragma once

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/runparams.hpp"
#include "control/settheta.hpp"
#include "fortio/input.hpp"

namespace kestralund {

// A particle type without a size distribution cannot have an optical depth: sets it to 0 with
// a message.
void chkodndist(const SizeDist& dist, double& tau, std::ostream& out);

// A mirror reflects the sun only into a solver direction: moves the sun angle `s` (degrees) so
// that its mirror direction 180 - s is the nearest solver angle, with a message, when it lies
// farther than 0.1 degree from it.
void chksunmirror(double& s, const AngleSet& angles, std::ostream& out);

// A number as it is shown in a refusal: the shortest text that reads back to the same double
// ("0.55", "-1", "1e+30", "nan", "inf").
std::string value_text(double v);

// Refuses a value read at `line` of the file `file`: prints "<routine>. <file>, line <line>:
// expected <expected>, found <found>. Will stop now." on `out` and throws fortio::InputError
// with the same file, line, expectation and value (the driver writes it on standard error).
[[noreturn]] void refuse_value(std::ostream& out, const std::string& routine,
                               const std::string& file, int line, const std::string& expected,
                               const std::string& found);

// The checks of the values of one file: each require() refuses its value at the line given
// by at() (the last line read by default) when `ok` is false.
class ValueChecks {
 public:
  ValueChecks(const fortio::TextReader& in, std::ostream& out, std::string routine)
      : in_(in), out_(out), routine_(std::move(routine)) {}

  // The line the following checks refer to; 0 (the default) is the reader's last line.
  void at(int line) { line_ = line; }
  int line() const { return line_ > 0 ? line_ : in_.line(); }

  void require(bool ok, const std::string& expected, double value) const;
  void require(bool ok, const std::string& expected, int value) const;
  // A finite value of at least `low` (at_least) or above it (above); any finite value (finite).
  void at_least(double value, double low, const std::string& expected) const {
    require(std::isfinite(value) && value >= low, expected, value);
  }
  void above(double value, double low, const std::string& expected) const {
    require(std::isfinite(value) && value > low, expected, value);
  }
  void finite(double value, const std::string& expected) const {
    require(std::isfinite(value), expected, value);
  }

 private:
  const fortio::TextReader& in_;
  std::ostream& out_;
  std::string routine_;
  int line_ = 0;
};

// The particle values of a size distribution that the deck or a line of the wavelength table
// gives by its flag class: refractive indices (real part above 0, imaginary part at least 0),
// or the Henyey-Greenstein albedo (0 to 1) and asymmetry parameter (between -1 and 1).
void check_particle_optics(const SizeDist& dist, int flag_class, const char* particle,
                           const ValueChecks& check);

// The values of one line of the wavelength table (or of the deck's first values) that every
// wavelength needs: wavelength above 0, optical depths and the ozone coefficient c0 at least 0,
// King factor at least 1, solar flux above 0, reflectivity 0 to 1, finite coefficients.
void check_wavelength_values(const RunParams& run, const ValueChecks& check);

// One wavelength of the loop: its value and the line of the table it comes from.
struct NamedWavelength {
  double wavelength_um;
  int line;
};

// Two wavelengths whose output names coincide (the same base names and phase-file names)
// would write over each other's files: refuses the later one at its line of `table`, naming
// both values.
void check_wavelength_names(const std::vector<NamedWavelength>& wavelengths,
                            const std::string& table, std::ostream& out);

// Two suns whose output names coincide would write over each other's files: refuses the run at
// the deck's line of the solar zenith angles, naming both values. `suns` are the angles as the
// solver gets them (after a mirror surface's snapping), in deck order.
void check_sun_names(const RunParams& run, const std::vector<double>& suns, std::ostream& out);

}  // namespace kestralund
