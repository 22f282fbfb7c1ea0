// A small, valid input deck for tests, one string per line, that a test can edit line by line
// before handing it to the readers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kestralund::testing {

// Line numbers (0-based) of the deck's lines that tests edit.
enum DeckLine {
  // Each enumerator is an index into the vector that base_deck returns, so its value must match
  // the position of that line there.
  deck_depths = 0,
  deck_aerosol_flag = 1,
  deck_aerosol_index = 2,
  deck_aerosol_radii = 3,
  deck_aerosol_params = 4,
  // Indexes 5 and 6 (surface pressure with King factor, and cloud top with bottom) have no entry,
  // so the cloud lines start at 7.
  deck_cloud_flag = 7,
  deck_cloud_index = 8,
  deck_cloud_radii = 9,
  deck_cloud_params = 10,
  // Indexes 11 and 12 (ozone absorption and water coefficient) have no entry.
  deck_profile_source = 13,
  deck_layering = 14,
  deck_solver = 15,
  deck_surface = 16,
  deck_nsun = 17,
  deck_sun_angles = 18,
  deck_solar_flux = 19,
  deck_top_view = 20,
  deck_bottom_view = 21,
  deck_forward = 22,
  deck_flux_file = 23,
};

// Each string gives its values first and a free-text label after them; inserting or removing a
// line shifts every DeckLine index after it.
inline std::vector<std::string> base_deck() {
  return {
      "0.2 0.0973 0.0 0.343 0.0 0.55   depths, columns, wavelength",
      "2.0                             aerosol flag",
      "1.45 0.001                      index",
      "0.01 10.0                       radii",
      "2.0 0.1                         sigma, rmean",
      "1013.0 1.048                    surface pressure, King factor",
      "700.0 800.0                     cloud top, bottom",
      "0.0                             cloud flag",
      "0.0 0.0                         unused",
      "0.0 0.0                         unused",
      "0.0 0.0                         unused",
      "0.0889 0.0 0.0                  ozone absorption per atm-cm",
      "0.0                             water coefficient",
      "0 F                             profile source, gravity",
      "0.02 50.0 F 1                   dtau, top layer, pressure scheme, ndl",
      "30 4 0                          itmax, nstokes, ipseudo",
      "0 0.1                           isfc, refl",
      "1                               nsun",
      "30.0                            sun angles",
      "1.0                             solar flux",
      "T 0.0 80.0 10.0 0.0 180.0 30.0  top views",
      "T 0.0 80.0 10.0 0.0 180.0 30.0  bottom views",
      "F                               forward",
      "T                               flux file",
  };
}

// A newline follows every line, the last included, so a non-empty result ends in "\n"; an empty
// vector gives an empty string.
inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

}  // namespace kestralund::testing
