/*
 * Reads the run's deck, flat.in, into RunParams line by line, checking each value as its line is
 * read and clamping a few out-of-range values with a message, then reads the optional addswitchs
 * namelist. rdsizedist reads one size-distribution group of three lines whose layouts follow the
 * flag, and turns the effective-parameter flags into plain power-law or log-normal parameters.
 * read_deck fixes the order in which the deck's lines are read. read51 wraps read_deck so that a
 * failure caused by an earlier line with too few values is reported at that short line. The path
 * overload opens both files from a directory.
 */
#include "control/read51.hpp"

#include <cmath>
#include <span>
#include <string>

#include "control/checks.hpp"
#include "fortio/output.hpp"
#include "layering/czdave.hpp"
#include "layering/ozone.hpp"
#include "particles/power_law.hpp"

namespace kestralund {

namespace {

// The smallest wind speed of the rough ocean, the single-precision value of 1.0E-4.
constexpr double min_wind_speed = double(1.0E-4f);

// Log-normal form of a distribution given by its effective variance v, effective radius r and
// the width factor k of its radius range (flag 10).
void convert_log_normal_effective(SizeDist& dist, std::ostream& out) {
  // Positions 6 to 8 are copied first because positions 6 and 7 are overwritten below with the
  // log-normal parameters.
  const double v = dist(6);
  const double r = dist(7);
  const double k = dist(8);
  // Example: v = 0.1 gives sigma = sqrt(ln 1.1) = sqrt(0.0953) = 0.3087.
  const double sigma = std::sqrt(std::log(1.0 + v));
  fortio::print(out, "read51. veff,reff ", v, r);
  // Example: r = 1 um, sigma^2 = 0.0953 gives rg = exp(-0.238) = 0.788 um.
  const double rg = r * std::exp(-2.5 * (sigma * sigma));
  fortio::print(out, "read51. 6 7 ", sigma, rg);
  // The radius range runs from rg exp(-k sigma) to rg exp(k sigma). With k = 3 and the numbers
  // above, exp(±0.926) gives 0.312 to 1.99 um.
  dist(4) = std::exp(std::log(rg) - k * sigma);
  dist(5) = std::exp(std::log(rg) + k * sigma);
  // Position 6 becomes the geometric standard deviation exp(sigma) and position 7 the geometric
  // radius. The flag is reset so later stages see an ordinary log-normal distribution.
  dist(6) = std::exp(sigma);
  dist(7) = rg;
  dist(1) = dist_log_normal;
}

// Power law dN/dlog r = r^-2 of a given effective variance (position 6) and effective radius
// (position 7) (flag 9). Returns false after a message when no such power law starts above
// 1.0E-5 um.
bool convert_power_law_effective(SizeDist& dist, std::ostream& out) {
  const double v = dist(6);
  const double r = dist(7);
  double r1 = 0.0, r2 = 0.0;
  // power_law finds the radius range r1..r2 of the r^-2 law with the requested effective radius
  // and variance. When it finds none, the group is refused.
  if (!power_law(r, v, r1, r2)) {
    fortio::write(out,
                  "(' rdsizedist. No power law between 1.0E-5 um and reff-1.0E-5 um has the ',"
                  "'effective radius',1PE11.4,' um and the effective variance',1PE11.4,'.')",
                  r, v);
    fortio::print(out, "rdsizedist. Will stop now.");
    return false;
  }
  // Positions 4 and 5 now hold the radius range that power_law found.
  dist(4) = r1;
  dist(5) = r2;
  dist(6) = 2.0;  // ANU
  dist(7) = r1;   // flat below r1: the law starts at the smallest radius
  dist(1) = dist_power_law;
  return true;
}

// The radius ranges (positive, the minimum below the maximum) and the distribution parameters
// (finite; effective variance, effective radius and width factor above 0; the Henyey-Greenstein
// albedo and asymmetry parameter in their ranges) of a size-distribution group as read.
void check_size_distribution(const SizeDist& dist, ValueChecks& check, int radius_line,
                             int parameter_line) {
  const int n = dist.flag_class();
  int modes = 0;
  // The number of modes chooses how many radius pairs are checked: one for the single-mode
  // classes, two for bimodal, three for trimodal.
  if (n >= dist_power_law && n <= dist_modified_gamma) modes = 1;
  if (n == dist_bimodal) modes = 2;
  if (n == dist_trimodal) modes = 3;
  check.at(radius_line);
  // Mode m keeps its radii at positions 4/5, 9/10 or 14/15, matching the read layouts of
  // rdsizedist.
  const int first_radius[] = {4, 9, 14};
  for (int m = 0; m < modes; ++m) {
    const double rmin = dist(first_radius[m]), rmax = dist(first_radius[m] + 1);
    check.above(rmin, 0.0, "a minimum radius above 0 (um)");
    check.require(std::isfinite(rmax) && rmax > rmin,
                  "a maximum radius above the minimum, " + value_text(rmin) + " um", rmax);
  }
  check.at(parameter_line);
  // Every position from 6 to 18 is checked, including those the flag's layout does not read.
  for (int i = 6; i <= 18; ++i) check.finite(dist(i), "finite distribution parameters");
  if (n == dist_henyey_greenstein) {
    check_particle_optics(dist, n, "particle", check);
  } else if (n == dist_power_law_effective || n == dist_log_normal_effective) {
    check.above(dist(6), 0.0, "an effective variance above 0");
    check.above(dist(7), 0.0, "an effective radius above 0 (um)");
    if (n == dist_log_normal_effective) check.above(dist(8), 0.0, "a width factor above 0");
  }
  check.at(0);
}

}  // namespace

// Returns 0 when the group is read, or 1 after a message when the flag exceeds max_flag or the
// power law of flag 9 cannot be found.
int rdsizedist(fortio::TextReader& deck, SizeDist& dist, int max_flag, std::ostream& out) {
  fortio::read_list(deck, dist(1));
  const double flag = dist(1);
  const int n = dist.flag_class();
  ValueChecks check(deck, out, "rdsizedist");
  // A non-finite or negative flag fails here, before any layout is chosen.
  check.require(std::isfinite(flag) && n >= 0,
                "a size-distribution flag from 0 to " + std::to_string(max_flag), flag);
  // A group without particles still has three lines in the deck. They are skipped so that the next
  // read starts on the following group, and all parameters are cleared.
  if (n == dist_none) {
    for (int i = 2; i <= param::msizedist; ++i) dist(i) = 0.0;
    for (int line = 0; line < 3; ++line) deck.skip_record();
    return 0;
  }
  if (n > max_flag) {
    // An i3 field holds at most 999. A larger flag is printed as written so that the message does
    // not show a field overflow.
    if (n <= 999) {
      fortio::write(out,
                    "(' rdsizedist. Input size dist flag ',i3,               "
                    "' is greater than the maximum flag of ',i3,'.')",
                    n, max_flag);
    } else {  // the flag as written, where three columns cannot hold it
      fortio::write(out,
                    "(' rdsizedist. Input size dist flag ',a,' is greater than the ',"
                    "'maximum flag of ',i3,'.')",
                    value_text(flag), max_flag);
    }
    fortio::print(out, "rdsizedist. Will stop now.");
    return 1;
  }
  // This flag has no lines after it, so nothing is skipped.
  if (flag == dist_no_lines) return 0;
  // This flag keeps its three lines in the deck but reads none of them.
  if (flag == dist_nonspherical) {
    for (int line = 0; line < 3; ++line) deck.skip_record();
    return 0;
  }

  // The layouts of the three lines follow the real value of the flag. A flag that matches no
  // layout (a fraction between two types) reads nothing from its line but passes it, so that
  // the deck stays aligned.
  const bool single_mode =
      flag <= 3.0 || flag == dist_power_law_effective || flag == dist_log_normal_effective;

  // Refractive indices.
  if (single_mode) {
    fortio::read_list(deck, dist(2), dist(3));
  } else if (flag == dist_bimodal) {
    fortio::read_list(deck, dist(2), dist(3), dist(19), dist(20));
  } else if (flag == dist_trimodal) {
    fortio::read_list(deck, dist(2), dist(3), dist(19), dist(20), dist(21), dist(22));
  } else {
    deck.skip_record();
    // Henyey-Greenstein particles have no refractive index or radius range, so those positions are
    // zeroed rather than keeping values from an earlier deck.
    if (flag == dist_henyey_greenstein) dist(2) = dist(3) = 0.0;
  }

  // The line of each group is recorded as it is passed, so that the checks, which run only after
  // all three lines are read, can name the line that held the bad value.
  const int index_line = deck.line();
  // Radius ranges.
  if (single_mode) {
    fortio::read_list(deck, dist(4), dist(5));
  } else if (flag == dist_bimodal) {
    fortio::read_list(deck, dist(4), dist(5), dist(9), dist(10));
  } else if (flag == dist_trimodal) {
    fortio::read_list(deck, dist(4), dist(5), dist(9), dist(10), dist(14), dist(15));
  } else {
    deck.skip_record();
    if (flag == dist_henyey_greenstein) dist(4) = dist(5) = 0.0;
  }

  const int radius_line = deck.line();
  // Distribution parameters.
  if (flag <= 2.0 || flag == dist_henyey_greenstein || flag == dist_power_law_effective) {
    fortio::read_list(deck, dist(6), dist(7));
  } else if (flag == dist_modified_gamma) {
    fortio::read_list(deck, dist(6), dist(7), dist(8), dist(9));
  } else if (flag == dist_bimodal) {
    fortio::read_list(deck, dist(6), dist(7), dist(8), dist(11), dist(12), dist(13));
  } else if (flag == dist_trimodal) {
    fortio::read_list(deck, dist(6), dist(7), dist(8), dist(11), dist(12), dist(13), dist(16),
                      dist(17), dist(18));
  } else if (flag == dist_log_normal_effective) {
    fortio::read_list(deck, dist(6), dist(7), dist(8));
  } else {
    deck.skip_record();
  }

  const int parameter_line = deck.line();
  // The refractive indices are checked on their own line. For Henyey-Greenstein the class is
  // passed as none here, and its albedo and asymmetry are checked with the parameter line inside
  // check_size_distribution.
  check.at(index_line);
  check_particle_optics(dist, n == dist_henyey_greenstein ? dist_none : n, "particle", check);
  check_size_distribution(dist, check, radius_line, parameter_line);
  // The effective-parameter flags are converted only after their read values have passed the
  // checks.
  if (flag == dist_power_law_effective && !convert_power_law_effective(dist, out)) return 1;
  if (flag == dist_log_normal_effective) convert_log_normal_effective(dist, out);
  return 0;
}

void read_addswitchs(fortio::TextReader& in, RunParams& run) {
  // Each namelist key of the addswitchs group is bound to the RunParams field it sets.
  const fortio::NamelistEntry entries[] = {
      {"interpms", &run.linterpms},   {"useigeo", &run.luseigeo},   {"iangletype", &run.iangtyp},
      {"chkdz", &run.lchkdz},         {"aureole", &run.laureole},   {"thetapminp", &run.thetapmin},
      {"thetapmaxp", &run.thetapmax}, {"dthetapp", &run.dthetap},   {"thkcld", &run.lthkcld},
      {"evendx", &run.evendx},        {"waveloop", &run.lwaveloop}, {"momentwts", &run.lmomentwts},
      {"netcdf", &run.lnetcdf},
  };
  fortio::read_namelist(in, "addswitchs", entries);
}

namespace {

// The deck proper, each value checked as its line is read.
int read_deck(fortio::TextReader& deck, RunParams& run, std::ostream& out) {
  using fortio::print;
  using fortio::read_list;
  ValueChecks check(deck, out, "read51");

  // The first deck line holds the three optical depths, the two gas columns and the wavelength.
  read_list(deck, run.tauf, run.tauray, run.tauc, run.ozone_column, run.water_column,
            run.wavelength_um);
  check.at_least(run.tauf, 0.0, "an aerosol optical depth of at least 0");
  check.at_least(run.tauray, 0.0, "a Rayleigh optical depth of at least 0");
  check.at_least(run.tauc, 0.0, "a cloud optical depth of at least 0");
  check.at_least(run.ozone_column, 0.0, "an ozone column of at least 0 (atm-cm)");
  check.at_least(run.water_column, 0.0, "a water-vapour column of at least 0 (atm-cm)");
  check.above(run.wavelength_um, 0.0, "a wavelength above 0 (um)");
  // A refusal by rdsizedist ends the read with its status, leaving the rest of the deck unread.
  if (int err = rdsizedist(deck, run.aerosol, param::max_distribution_flag, out)) return err;
  read_list(deck, run.surface_pressure_mb, run.king_factor);
  check.above(run.surface_pressure_mb, 0.0, "a surface pressure above 0 (mb)");
  check.at_least(run.king_factor, 1.0, "a King factor of at least 1");
  read_list(deck, run.cloud_top_pressure_mb, run.cloud_bottom_pressure_mb);
  check.at_least(run.cloud_top_pressure_mb, 0.0, "a cloud-top pressure of at least 0 (mb)");
  check.at_least(run.cloud_bottom_pressure_mb, 0.0, "a cloud-bottom pressure of at least 0 (mb)");
  if (int err = rdsizedist(deck, run.cloud, param::max_distribution_flag, out)) return err;
  read_list(deck, run.ozone_coefficients[0], run.ozone_coefficients[1], run.ozone_coefficients[2]);
  check.at_least(run.ozone_coefficients[0], 0.0,
                 "an ozone absorption coefficient c0 of at least 0");
  check.finite(run.ozone_coefficients[1], "a finite ozone absorption coefficient c1");
  check.finite(run.ozone_coefficients[2], "a finite ozone absorption coefficient c2");
  ozone_per_atm_cm(run.ozone_coefficients, out);
  read_list(deck, run.water_coefficient);
  check.at_least(run.water_coefficient, 0.0, "a water-vapour absorption coefficient of at least 0");
  read_list(deck, run.profile_source, run.gravity);
  // The upper bound profile_source_defdat is the largest source, matching the message's range of 0
  // to 6.
  check.require(run.profile_source >= 0 && run.profile_source <= profile_source_defdat,
                "a profile source from 0 to 6", run.profile_source);

  read_list(deck, run.dtau, run.top_layer_bottom_km, run.pressure_scheme, run.ndl);
  check.above(run.dtau, 0.0, "an optical depth per layer above 0");
  check.at_least(run.top_layer_bottom_km, 0.0, "a top-layer bottom height of at least 0 (km)");
  // ndl is checked only for the pressure scheme. It returns the distinct status 4 after divide's
  // messages.
  if (run.pressure_scheme && !is_pressure_divisor(run.ndl)) {
    print(out, "divide. ndl must be 1,2,4,5,8,10 or 20.");
    print(out, "divide. will stop now (ndl=", run.ndl, ")");
    return 4;
  }

  read_list(deck, run.itmax, run.nstokes, run.ipseudo);
  // A count above 4 is only clamped with a message. A count below 1 is refused by the next check.
  if (run.nstokes > 4) {
    print(out, "read51. # of polarization parameters > 4");
    print(out, "read51. Will set # to 4");
    run.nstokes = 4;
  }
  check.require(run.nstokes >= 1, "a number of Stokes parameters from 1 to 4", run.nstokes);
  // Both ipseudo limits are clamped with messages rather than refused: above 1 becomes 1 and below
  // 0 becomes 0.
  if (run.ipseudo > 1) {
    print(out, "read51. Currently can only have pseudo-spherical atmo");
    print(out, "read51. ipseudo is set to ", run.ipseudo);
    print(out, "read51. Will set ipseudo=1 (pseudo-sph)");
    run.ipseudo = 1;
  } else if (run.ipseudo < 0) {
    print(out, "read51. ipseudo is set to ", run.ipseudo);
    print(out, "read51. Must be 0 or 1");
    print(out, "read51. Will set ipseudo=0 (flat)");
    run.ipseudo = 0;
  }

  read_list(deck, run.isfc, run.refl);
  check.finite(run.refl, "a finite surface reflectivity");
  Cocean& ocean = run.cocean;
  // An isfc above surface_mirror falls back to surface_lambert_two_part, so the ocean and mirror
  // branches below see only valid codes.
  if (run.isfc > surface_mirror) {
    print(out, "read51. Currently must have isfc<5");
    print(out, "read51. So will set isfc=0");
    run.isfc = surface_lambert_two_part;
  }
  auto check_index = [&] {
    check.above(ocean.index_real, 0.0, "a real part of the surface refractive index above 0");
    check.at_least(ocean.index_imag, 0.0,
                   "an imaginary part of the surface refractive index of at least 0");
  };
  if (run.isfc == surface_ocean) {
    // The ocean line holds more than isfc and refl, so it is read again with the wind and
    // refractive-index layout. The reflectivity is fixed at 1.0 for this surface.
    deck.unread_record();
    read_list(deck, run.isfc, ocean.wind_speed, ocean.wind_azimuth, ocean.index_real,
              ocean.index_imag);
    check.finite(ocean.wind_speed, "a finite wind speed (m/s)");
    check.finite(ocean.wind_azimuth, "a finite wind azimuth (radians)");
    check_index();
    // A wind speed below the single-precision 1.0E-4, including 0 or a negative value, is raised
    // to it.
    if (ocean.wind_speed < min_wind_speed) ocean.wind_speed = min_wind_speed;
    run.refl = 1.0;
  } else if (run.isfc == surface_mirror) {
    deck.unread_record();
    read_list(deck, run.isfc, ocean.index_real, ocean.index_imag);
    check_index();
    run.refl = 1.0;
  } else if (run.refl > 1.0) {
    print(out, "read51. reflectivity is greater than 1.0");
    print(out, "read51. will set refl=1.0");
    run.refl = 1.0;
  } else if (run.refl < 0.0) {
    print(out, "read51. reflectivity is less than 0.0");
    print(out, "read51. will set refl=0.0");
    run.refl = 0.0;
  }

  read_list(deck, run.nsun);
  // Too many angles are clamped to param::msun with a message, not refused.
  if (run.nsun > param::msun) {
    print(out, "read51. Must have # of solar zenith angles < 13");
    print(out, "read51. nsun=", run.nsun);
    print(out, "read51. Will set nsun=12");
    run.nsun = param::msun;
  }
  // A run without a sun would compute no result; with a negative iteration limit the solver is
  // skipped anyway and the run builds the model atmosphere alone.
  if (run.itmax >= 0)
    check.require(run.nsun >= 1, "a number of solar zenith angles from 1 to 12", run.nsun);
  // The angle line is read, and so passed, even when it holds no angle to read.
  if (run.nsun > 0)
    read_list(deck, std::span<double>(run.sun_angles.data() + 1, run.nsun));
  else
    deck.skip_record();
  // The sun line is recorded so that later checks of the solar angles can name it.
  run.sun_line = deck.line();
  // The direct beam reaches a flat atmosphere only from above its horizon.
  const double sun_limit = run.ipseudo == 0 ? 90.0 : 180.0;
  for (int k = 1; k <= run.nsun; ++k)
    check.require(run.sun_angles[k] >= 0.0 && run.sun_angles[k] < sun_limit,
                  run.ipseudo == 0 ? "solar zenith angles from 0 to below 90 degrees over a flat "
                                     "atmosphere"
                                   : "solar zenith angles from 0 to below 180 degrees",
                  run.sun_angles[k]);
  read_list(deck, run.solar_flux);
  check.above(run.solar_flux, 0.0, "a solar flux above 0");

  // Each view line is always read. Its angles and steps are checked only when the view is on.
  for (ViewSpec* view : {&run.top_view, &run.bottom_view}) {
    read_list(deck, view->on, view->theta0, view->theta1, view->dtheta, view->phi0, view->phi1,
              view->dphi);
    if (view->on)
      for (double v :
           {view->theta0, view->theta1, view->dtheta, view->phi0, view->phi1, view->dphi})
        check.finite(v, "finite view angles and steps");
  }
  read_list(deck, run.forward);
  read_list(deck, run.flux_file);
  // Both Gaussian-aerosol sources add a line with the layer centre and width. The ozone-removal
  // source adds one more line after it.
  if (run.profile_source == profile_source_gaussian_aerosol ||
      run.profile_source == profile_source_gaussian_ozone_removed) {
    read_list(deck, run.aerosol_layer_centre_km, run.aerosol_layer_width_km);
    check.finite(run.aerosol_layer_centre_km, "a finite aerosol-layer centre (km)");
    check.above(run.aerosol_layer_width_km, 0.0, "an aerosol-layer width above 0 (km)");
  }
  if (run.profile_source == profile_source_gaussian_ozone_removed) {
    read_list(deck, run.ozone_to_remove);
    check.at_least(run.ozone_to_remove, 0.0, "an ozone column to remove of at least 0 (atm-cm)");
  }
  return 0;
}

// What a failure of the deck says when an earlier line held too few values: free format then
// reads on into the next line, so the lines after it are read one value out of step and the
// failure shows lines later. The message names the short line first.
std::string continued_from(const fortio::TextReader& deck) {
  const int line = deck.first_continued_line();
  return "fewer: the read went on to line " + std::to_string(line + 1);
}

}  // namespace

// Returns read_deck's status, or 0 after also reading the switches. Input errors escape as
// fortio::InputError.
int read51(fortio::TextReader& deck, fortio::TextReader* switches, RunParams& run,
           std::ostream& out) {
  int err = 0;
  try {
    err = read_deck(deck, run, out);
  } catch (const fortio::InputError& e) {
    const int line = deck.first_continued_line();
    // The error is rethrown unchanged when no line was short, or when the short line is not before
    // the failure, because then the failure is not a consequence of it.
    if (line == 0 || line >= e.line()) throw;
    const std::string found = continued_from(deck) + " and failed at line " +
                              std::to_string(e.line()) + " (expected " + e.expected() + ", found " +
                              e.found() + ")";
    const fortio::InputError at_cause(deck.name(), line, "all the values of the line on it", found);
    fortio::print(out, "read51. ", at_cause.what());
    throw at_cause;
  }
  if (err != 0) {
    // A refused value may also come from values read out of step, so the short line is reported
    // before the status is returned.
    if (deck.first_continued_line() > 0)
      fortio::print(out, "read51. ",
                    fortio::InputError(deck.name(), deck.first_continued_line(),
                                       "all the values of the line on it", continued_from(deck))
                        .what());
    return err;
  }
  // The switches are read only after the whole deck has been read and accepted.
  if (switches != nullptr) read_addswitchs(*switches, run);
  return 0;
}

int read51(const std::filesystem::path& dir, RunParams& run, std::ostream& out) {
  auto deck = fortio::TextReader::open((dir / "flat.in").string());
  std::unique_ptr<fortio::TextReader> switches;
  const auto switches_path = dir / "addswitchs";
  // addswitchs is optional. Without it the switch fields keep the values they already hold in run.
  if (std::filesystem::exists(switches_path))
    switches = fortio::TextReader::open(switches_path.string());
  return read51(*deck, switches.get(), run, out);
}

}  // namespace kestralund
