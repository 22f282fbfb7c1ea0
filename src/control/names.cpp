#include "names.hpp"

#include "fortio/output.hpp"

namespace kestralund {

namespace {

// The wavelength and sun-angle thresholds are single-precision literals.
constexpr double sun_one_digit = double(0.95f);     // below: .s00.5
constexpr double sun_two_digits = double(9.95f);    // below: .s05.0, from here: .s45.0

}  // namespace

std::string mbasename(bool waveloop, double wavelength_um, double s) {
  std::string suffix;
  if (s < sun_one_digit)
    suffix = fortio::format("(a4,f2.1)", ".s00", s);
  else if (s < sun_two_digits)
    suffix = fortio::format("(a3,f3.1)", ".s0", s);
  else
    suffix = fortio::format("(a2,f4.1)", ".s", s);

  if (!waveloop) return fortio::format("(a7,a6)", "vireriz", suffix);
  const double w = wavelength_um;
  if (w < 1.0) return fortio::format("(a2,f5.4,a6)", "w0", w, suffix);
  if (w < 10.0) return fortio::format("(a1,f6.4,a6)", "w", w, suffix);
  return fortio::format("(a1,e6.1,a6)", "w", w, suffix);
}

std::string phase_file_name(const std::string& particle, double w) {
  const int n = static_cast<int>(particle.size());
  const std::string below_one = particle + ".w0";
  const std::string from_one = particle + ".w";
  // The layouts of the aerosol name are (a10,f5.4,a4), (a9,f6.4,a4), (a9,e6.1,a4); those of
  // the cloud name have the text fields two columns narrower.
  const std::string w_small = "(a" + std::to_string(n + 3) + ",f5.4,a4)";
  const std::string w_mid = "(a" + std::to_string(n + 2) + ",f6.4,a4)";
  const std::string w_large = "(a" + std::to_string(n + 2) + ",e6.1,a4)";
  if (w < 1.0) return fortio::format(w_small, below_one, w, ".phs");
  if (w < 10.0) return fortio::format(w_mid, from_one, w, ".phs");
  return fortio::format(w_large, from_one, w, ".phs");
}

}  // namespace kestralund
