#include "control/names.hpp"

#include "fortio/output.hpp"

namespace kestralund {

namespace {

// The sun-angle thresholds are single-precision literals.
constexpr double sun_one_digit = double(0.95f);   // below: .s00.5
constexpr double sun_two_digits = double(9.95f);  // below: .s05.0, from here: .s45.0
// From here the angle needs five columns: .s100.0 (a 14-character base name).
constexpr double sun_three_digits = 99.95;

// The wavelength in a name: "0.5500" below 1 um, "1.0200" below 10 um, then "12.000" and
// "123.45" (six columns, so that wavelengths of a table stay distinct and the base name keeps
// its 13 characters), and ".1E+04" beyond. Each range ends where its layout would round up to
// a seventh column.
std::string wavelength_text(double w) {
  if (w < 0.99995) return std::string("0").append(fortio::format("(f5.4)", w));
  if (w < 9.99995) return fortio::format("(f6.4)", w);
  if (w < 99.9995) return fortio::format("(f6.3)", w);
  if (w < 999.995) return fortio::format("(f6.2)", w);
  return fortio::format("(e6.1)", w);
}

}  // namespace

std::string mbasename(bool waveloop, double wavelength_um, double s) {
  std::string suffix;
  if (s < sun_one_digit)
    suffix = fortio::format("(a4,f2.1)", ".s00", s);
  else if (s < sun_two_digits)
    suffix = fortio::format("(a3,f3.1)", ".s0", s);
  else if (s < sun_three_digits)
    suffix = fortio::format("(a2,f4.1)", ".s", s);
  else
    suffix = fortio::format("(a2,f5.1)", ".s", s);

  std::string base =
      waveloop ? std::string("w").append(wavelength_text(wavelength_um)) : std::string("vireriz");
  return base.append(suffix);
}

std::string phase_file_name(const std::string& particle, double wavelength_um) {
  return std::string(particle).append(".w").append(wavelength_text(wavelength_um)).append(".phs");
}

}  // namespace kestralund
