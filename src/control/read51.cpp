#include "control/read51.hpp"

#include <cmath>
#include <span>

#include "fortio/output.hpp"
#include "layering/czdave.hpp"
#include "particles/power_law.hpp"

namespace kestralund {

namespace {

// The smallest wind speed of the rough ocean, the single-precision value of 1.0E-4.
constexpr double min_wind_speed = double(1.0E-4f);

// Log-normal form of a distribution given by its effective variance v, effective radius r and
// the width factor k of its radius range (flag 10).
void convert_log_normal_effective(SizeDist& dist, std::ostream& out) {
  const double v = dist(6);
  const double r = dist(7);
  const double k = dist(8);
  const double sigma = std::sqrt(std::log(1.0 + v));
  fortio::print(out, "read51. veff,reff ", v, r);
  const double rg = r * std::exp(-2.5 * (sigma * sigma));
  fortio::print(out, "read51. 6 7 ", sigma, rg);
  dist(4) = std::exp(std::log(rg) - k * sigma);
  dist(5) = std::exp(std::log(rg) + k * sigma);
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
  if (!power_law(r, v, r1, r2)) {
    fortio::write(out,
                  "(' rdsizedist. No power law between 1.0E-5 um and reff-1.0E-5 um has the ',"
                  "'effective radius',1PE11.4,' um and the effective variance',1PE11.4,'.')",
                  r, v);
    fortio::print(out, "rdsizedist. Will stop now.");
    return false;
  }
  dist(4) = r1;
  dist(5) = r2;
  dist(6) = 2.0;  // ANU
  dist(7) = r1;   // flat below r1: the law starts at the smallest radius
  dist(1) = dist_power_law;
  return true;
}

}  // namespace

int rdsizedist(fortio::TextReader& deck, SizeDist& dist, int max_flag, std::ostream& out) {
  fortio::read_list(deck, dist(1));
  const double flag = dist(1);
  const int n = dist.flag_class();
  if (n == dist_none) {
    for (int i = 2; i <= param::msizedist; ++i) dist(i) = 0.0;
    for (int line = 0; line < 3; ++line) deck.skip_record();
    return 0;
  }
  if (n > max_flag) {
    fortio::write(out,
                  "(' rdsizedist. Input size dist flag ',i3,               "
                  "' is greater than the maximum flag of ',i3,'.')",
                  n, max_flag);
    fortio::print(out, "rdsizedist. Will stop now.");
    return 1;
  }
  if (flag == dist_no_lines) return 0;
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
    if (flag == dist_henyey_greenstein) dist(2) = dist(3) = 0.0;
  }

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

  if (flag == dist_power_law_effective && !convert_power_law_effective(dist, out)) return 1;
  if (flag == dist_log_normal_effective) convert_log_normal_effective(dist, out);
  return 0;
}

void read_addswitchs(fortio::TextReader& in, RunParams& run) {
  const fortio::NamelistEntry entries[] = {
      {"interpms", &run.linterpms},   {"useigeo", &run.luseigeo},   {"iangletype", &run.iangtyp},
      {"chkdz", &run.lchkdz},         {"aureole", &run.laureole},   {"thetapminp", &run.thetapmin},
      {"thetapmaxp", &run.thetapmax}, {"dthetapp", &run.dthetap},   {"thkcld", &run.lthkcld},
      {"evendx", &run.evendx},        {"waveloop", &run.lwaveloop}, {"momentwts", &run.lmomentwts},
  };
  fortio::read_namelist(in, "addswitchs", entries);
}

int read51(fortio::TextReader& deck, fortio::TextReader* switches, RunParams& run,
           std::ostream& out) {
  using fortio::print;
  using fortio::read_list;

  read_list(deck, run.tauf, run.tauray, run.tauc, run.ozone_column, run.water_column,
            run.wavelength_um);
  if (int err = rdsizedist(deck, run.aerosol, param::max_distribution_flag, out)) return err;
  read_list(deck, run.surface_pressure_mb, run.king_factor);
  read_list(deck, run.cloud_top_pressure_mb, run.cloud_bottom_pressure_mb);
  if (int err = rdsizedist(deck, run.cloud, param::max_distribution_flag, out)) return err;
  read_list(deck, run.ozone_coefficients[0], run.ozone_coefficients[1], run.ozone_coefficients[2]);
  read_list(deck, run.water_coefficient);
  read_list(deck, run.profile_source, run.gravity);

  read_list(deck, run.dtau, run.top_layer_bottom_km, run.pressure_scheme, run.ndl);
  if (run.pressure_scheme && !is_pressure_divisor(run.ndl)) {
    print(out, "divide. ndl must be 1,2,4,5,8,10 or 20.");
    print(out, "divide. will stop now (ndl=", run.ndl, ")");
    return 4;
  }

  read_list(deck, run.itmax, run.nstokes, run.ipseudo);
  if (run.nstokes > 4) {
    print(out, "read51. # of polarization parameters > 4");
    print(out, "read51. Will set # to 4");
    run.nstokes = 4;
  }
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
  Cocean& ocean = run.cocean;
  if (run.isfc > surface_mirror) {
    print(out, "read51. Currently must have isfc<5");
    print(out, "read51. So will set isfc=0");
    run.isfc = surface_lambert_two_part;
  }
  if (run.isfc == surface_ocean) {
    deck.unread_record();
    read_list(deck, run.isfc, ocean.wind_speed, ocean.wind_azimuth, ocean.index_real,
              ocean.index_imag);
    if (ocean.wind_speed < min_wind_speed) ocean.wind_speed = min_wind_speed;
    run.refl = 1.0;
  } else if (run.isfc == surface_mirror) {
    deck.unread_record();
    read_list(deck, run.isfc, ocean.index_real, ocean.index_imag);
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
  if (run.nsun > param::msun) {
    print(out, "read51. Must have # of solar zenith angles < 13");
    print(out, "read51. nsun=", run.nsun);
    print(out, "read51. Will set nsun=12");
    run.nsun = param::msun;
  }
  // The angle line is read, and so passed, even when it holds no angle to read.
  if (run.nsun > 0)
    read_list(deck, std::span<double>(run.sun_angles.data() + 1, run.nsun));
  else
    deck.skip_record();
  read_list(deck, run.solar_flux);

  for (ViewSpec* view : {&run.top_view, &run.bottom_view})
    read_list(deck, view->on, view->theta0, view->theta1, view->dtheta, view->phi0, view->phi1,
              view->dphi);
  read_list(deck, run.forward);
  read_list(deck, run.flux_file);
  if (run.profile_source == profile_source_gaussian_aerosol ||
      run.profile_source == profile_source_gaussian_ozone_removed)
    read_list(deck, run.aerosol_layer_centre_km, run.aerosol_layer_width_km);
  if (run.profile_source == profile_source_gaussian_ozone_removed)
    read_list(deck, run.ozone_to_remove);

  if (switches != nullptr) read_addswitchs(*switches, run);
  return 0;
}

int read51(const std::filesystem::path& dir, RunParams& run, std::ostream& out) {
  auto deck = fortio::TextReader::open((dir / "flat.in").string());
  std::unique_ptr<fortio::TextReader> switches;
  const auto switches_path = dir / "addswitchs";
  if (std::filesystem::exists(switches_path))
    switches = fortio::TextReader::open(switches_path.string());
  return read51(*deck, switches.get(), run, out);
}

}  // namespace kestralund
