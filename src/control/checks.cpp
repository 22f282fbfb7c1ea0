/*
 * Holds the run's start-up and per-record checks. chkodndist and chksunmirror correct a value in
 * place and print a message. Everything else refuses through refuse_value, which prints and then
 * throws. ValueChecks turns one false condition into a refusal at its file and line. The
 * wavelength and particle checks stop at the first value that fails, so any later bad value goes
 * unreported.
 */
#include "control/checks.hpp"

#include <charconv>
#include <cmath>

#include "control/names.hpp"
#include "fortio/output.hpp"

namespace kestralund {

void chkodndist(const SizeDist& dist, double& tau, std::ostream& out) {
  // Only a positive depth is changed; a zero depth with no distribution passes without a message.
  if (dist.flag_class() == dist_none && tau > 0.0) {
    fortio::print(out, "chkodndist. The size distribution is set to zero (no size distribution)");
    fortio::print(out,
                  "            but the optical depth is > 0.  Will set the optical depth to 0.");
    tau = 0.0;
  }
}

void chksunmirror(double& s, const AngleSet& angles, std::ostream& out) {
  // The float 0.1 widened to double, which is a hair above 0.1.
  constexpr double tolerance = double(0.1f);
  const double target = 180.0 - s;
  auto distance = [&](int i) { return std::fabs(angles.theta(i) - target); };
  // Walk from the last angle towards the first while the distance keeps shrinking.
  int i = angles.n;
  while (i > 1 && distance(i) > distance(i - 1)) --i;
  // The walk ends at the first index, counting down from angles.n, whose distance does not exceed
  // that of the index below it. For example, s = 35 gives a target of 145; if the closest angle is
  // 144, the distance is 1 > 0.1, so s becomes 180 - 144 = 36.
  if (distance(i) > tolerance) {
    fortio::print(out, "chksunmirror. Must reset sun to closest grid angle for mirror surface.");
    const double snapped = 180.0 - angles.theta(i);
    fortio::write(out, "(a26,f6.2,a4,f6.2)", "chksunmirror. Reset from ", s, " to ", snapped);
    s = snapped;
  }
}

// Special values are handled before to_chars, so any NaN shows as nan whatever its sign bit.
std::string value_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[32];
  // Without a precision, to_chars gives the shortest text that reads back exactly, and it fits
  // well within 32 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void refuse_value(std::ostream& out, const std::string& routine, const std::string& file, int line,
                  const std::string& expected, const std::string& found) {
  // A single error object supplies both the printed text and the thrown value, so the two always
  // agree.
  const fortio::InputError error(file, line, expected, found);
  fortio::print(out, routine, ". ", error.what(), ". Will stop now.");
  throw error;
}

// The value is turned into text only when the check fails.
void ValueChecks::require(bool ok, const std::string& expected, double value) const {
  if (!ok) refuse_value(out_, routine_, in_.name(), line(), expected, value_text(value));
}

void ValueChecks::require(bool ok, const std::string& expected, int value) const {
  if (!ok) refuse_value(out_, routine_, in_.name(), line(), expected, std::to_string(value));
}

void check_particle_optics(const SizeDist& dist, int flag_class, const char* particle,
                           const ValueChecks& check) {
  const std::string p = particle;
  // Takes the positions of the real and imaginary parts in the distribution's values; the real
  // part must be above 0, the imaginary part at least 0.
  auto index = [&](int re, int im, const char* mode) {
    check.above(dist(re), 0.0, "a real part of the " + p + mode + " refractive index above 0");
    check.at_least(dist(im), 0.0,
                   "an imaginary part of the " + p + mode + " refractive index of at least 0");
  };
  switch (flag_class) {
    case dist_power_law:
    case dist_log_normal:
    case dist_modified_gamma:
    case dist_power_law_effective:
    case dist_log_normal_effective:
      index(2, 3, "");
      break;
    case dist_bimodal:
      index(2, 3, " mode-1");
      index(19, 20, " mode-2");
      break;
    case dist_trimodal:
      index(2, 3, " mode-1");
      index(19, 20, " mode-2");
      index(21, 22, " mode-3");
      break;
    case dist_henyey_greenstein:
      // Both ends are allowed for the albedo; a NaN fails because every comparison with it is
      // false.
      check.require(dist(6) >= 0.0 && dist(6) <= 1.0,
                    "a " + p + " single-scattering albedo from 0 to 1", dist(6));
      // Here both ends are excluded, so an asymmetry of exactly -1 or 1 is refused.
      check.require(dist(7) > -1.0 && dist(7) < 1.0,
                    "a " + p + " asymmetry parameter between -1 and 1", dist(7));
      break;
    // Any other class, including no distribution, has no particle values to check.
    default:
      break;
  }
}

// The checks run in this order and the first failure throws, so only the earliest bad value is
// named.
void check_wavelength_values(const RunParams& run, const ValueChecks& check) {
  check.above(run.wavelength_um, 0.0, "a wavelength above 0 (um)");
  check.at_least(run.tauray, 0.0, "a Rayleigh optical depth of at least 0");
  check.at_least(run.king_factor, 1.0, "a King factor of at least 1");
  check.at_least(run.ozone_coefficients[0], 0.0,
                 "an ozone absorption coefficient c0 of at least 0");
  check.finite(run.ozone_coefficients[1], "a finite ozone absorption coefficient c1");
  check.finite(run.ozone_coefficients[2], "a finite ozone absorption coefficient c2");
  check.at_least(run.water_coefficient, 0.0, "a water-vapour absorption coefficient of at least 0");
  check.above(run.solar_flux, 0.0, "a solar flux above 0");
  check.at_least(run.tauf, 0.0, "an aerosol optical depth of at least 0");
  check.at_least(run.tauc, 0.0, "a cloud optical depth of at least 0");
  check_particle_optics(run.aerosol, run.aerosol.flag_class(), "aerosol", check);
  check_particle_optics(run.cloud, run.cloud.flag_class(), "cloud", check);
  check.require(run.refl >= 0.0 && run.refl <= 1.0, "a surface reflectivity from 0 to 1", run.refl);
}

void check_wavelength_names(const std::vector<NamedWavelength>& wavelengths,
                            const std::string& table, std::ostream& out) {
  // Each wavelength is compared with every earlier one, so a clash is reported at the later line.
  for (std::size_t j = 1; j < wavelengths.size(); ++j) {
    const std::string name = phase_file_name("aerosol", wavelengths[j].wavelength_um);
    for (std::size_t i = 0; i < j; ++i) {
      if (phase_file_name("aerosol", wavelengths[i].wavelength_um) != name) continue;
      // The shared name in the message is the base name without its last six characters.
      const std::string base = mbasename(true, wavelengths[j].wavelength_um, 0.0);
      refuse_value(out, "main", table, wavelengths[j].line,
                   "a wavelength whose output names differ from those of the wavelength " +
                       value_text(wavelengths[i].wavelength_um) + " of line " +
                       std::to_string(wavelengths[i].line),
                   value_text(wavelengths[j].wavelength_um) + " (both named " +
                       base.substr(0, base.size() - 6) + ")");
    }
  }
}

// The names compared are built from the snapped angles in `suns`, while the message shows the
// deck's own values. `suns` is 0-based and sun_angles 1-based, hence the offset of one.
void check_sun_names(const RunParams& run, const std::vector<double>& suns, std::ostream& out) {
  for (std::size_t j = 1; j < suns.size(); ++j) {
    const std::string name = mbasename(false, 0.0, suns[j]);
    for (std::size_t i = 0; i < j; ++i) {
      if (mbasename(false, 0.0, suns[i]) != name) continue;
      refuse_value(out, "main", "flat.in", run.sun_line,
                   "solar zenith angles whose output names differ",
                   value_text(run.sun_angles[i + 1]) + " and " + value_text(run.sun_angles[j + 1]) +
                       " (both named " + name + ")");
    }
  }
}

}  // namespace kestralund
