#include "control/waveloop.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Positions of the size-distribution record that a coes line replaces, by flag class.
std::vector<int> particle_positions(int flag_class) {
  switch (flag_class) {
    case dist_none:
    case dist_power_law:
    case dist_log_normal:
    case dist_modified_gamma:
    case dist_nonspherical:
      return {2, 3};
    case dist_bimodal:
      return {2, 3, 19, 20};
    case dist_trimodal:
      return {2, 3, 19, 20, 21, 22};
    case dist_henyey_greenstein:
      return {6, 7};
    default:
      // A type no table layout knows (flag 8, say) has no values on the line; the
      // construction refuses it when its optical depth is not 0.
      return {};
  }
}

bool is_blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

void r1linecoes(fortio::TextReader& coes, RunParams& run) {
  // Blank records before the next values belong to no line; the end of the file after them
  // ends the table.
  std::string record;
  for (;;) {
    if (!coes.next_record(record)) {
      run.wavelength_um = -1.0;
      return;
    }
    if (!is_blank(record)) break;
  }
  coes.unread_record();

  const int aerosol_class = run.aerosol.flag_class();
  const int cloud_class = run.cloud.flag_class();
  std::vector<int> aerosol = particle_positions(aerosol_class);
  const std::vector<int> cloud = particle_positions(cloud_class);
  // With both types bi-modal the aerosol part holds the indices of three modes.
  if (aerosol_class == 4 && cloud_class == 4) aerosol = particle_positions(5);

  std::vector<fortio::InTarget> items = {&run.wavelength_um,
                                         &run.tauray,
                                         &run.king_factor,
                                         &run.ozone_coefficients[0],
                                         &run.ozone_coefficients[1],
                                         &run.ozone_coefficients[2],
                                         &run.water_coefficient,
                                         &run.solar_flux,
                                         &run.tauf,
                                         &run.tauc};
  for (int p : aerosol) items.push_back(&run.aerosol(p));
  for (int p : cloud) items.push_back(&run.cloud(p));
  items.push_back(&run.refl);
  fortio::read_list(coes, std::span<const fortio::InTarget>(items));
}

double read_defdat_wavenumber(fortio::TextReader& defdat, RunParams& run) {
  double wavenumber = 0.0;
  double flux = run.solar_flux;
  try {
    fortio::read_formatted(defdat, "(5x,f11.3,6x,e13.7)", wavenumber, flux);
  } catch (const fortio::EndOfFile&) {
    wavenumber = -999.0;
    return 10000.0 / wavenumber;
  }
  if (wavenumber == 0.0) defdat.fail("a wavenumber (cm-1) that is not zero in columns 6-16", "0");
  run.solar_flux = flux;
  return 10000.0 / wavenumber;
}

}  // namespace kestralund
