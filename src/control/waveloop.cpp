#include "control/waveloop.hpp"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "control/checks.hpp"
#include "fortio/output.hpp"
#include "layering/ozone.hpp"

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

namespace {

// Passes blank records; false at the end of the file (nothing but blank records left), else
// the next record with values is put back to be read.
bool next_values(fortio::TextReader& in) {
  std::string record;
  for (;;) {
    if (!in.next_record(record)) return false;
    if (!is_blank(record)) break;
  }
  in.unread_record();
  return true;
}

// The first value of the next record, when it reads as a negative number.
bool starts_negative(fortio::TextReader& in, double& value) {
  std::string record;
  in.next_record(record);
  in.unread_record();
  std::istringstream text(record);
  fortio::TextReader first(text, in.name());
  value = 0.0;
  try {
    fortio::read_list(first, value);
  } catch (const fortio::InputError&) {
    return false;
  }
  return value < 0.0;
}

}  // namespace

void r1linecoes(fortio::TextReader& coes, RunParams& run, std::ostream& out) {
  // Blank records before the next values belong to no line; the end of the file after them
  // ends the table.
  if (!next_values(coes)) {
    run.wavelength_um = -1.0;
    return;
  }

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
  check_wavelength_values(run, ValueChecks(coes, out, "r1linecoes"));
  ozone_per_atm_cm(run.ozone_coefficients, out);
}

std::vector<CoesRecord> read_coes(fortio::TextReader& coes, const RunParams& deck,
                                  std::ostream& out) {
  std::vector<CoesRecord> table;
  std::vector<NamedWavelength> names;
  RunParams run = deck;
  while (next_values(coes)) {
    double first = 0.0;
    if (starts_negative(coes, first)) {
      // A negative wavelength marks the end of the table only as its last record.
      coes.skip_record();
      const int line = coes.line();
      if (next_values(coes)) {
        coes.skip_record();
        refuse_value(out, "r1linecoes", coes.name(), line,
                     "a wavelength above 0 (um), or a negative one as the last record of the "
                     "table; line " +
                         std::to_string(coes.line()) + " follows it",
                     value_text(first));
      }
      break;
    }
    r1linecoes(coes, run, out);
    table.push_back({run, coes.line()});
    names.push_back({run.wavelength_um, coes.line()});
  }
  if (table.empty())
    refuse_value(out, "main", coes.name(), coes.line() + 1,
                 "a line of values per wavelength after the three header lines",
                 "the end of the file");
  check_wavelength_names(names, coes.name(), out);
  return table;
}

double read_defdat_wavenumber(fortio::TextReader& defdat, RunParams& run, std::ostream& out) {
  double wavenumber = 0.0;
  double flux = run.solar_flux;
  try {
    fortio::read_formatted(defdat, "(5x,f11.3,6x,e13.7)", wavenumber, flux);
  } catch (const fortio::EndOfFile&) {
    wavenumber = -999.0;
    return 10000.0 / wavenumber;
  }
  const ValueChecks check(defdat, out, "main");
  check.above(wavenumber, 0.0, "a wavenumber above 0 (cm-1) in columns 6-16");
  check.above(flux, 0.0, "a solar flux above 0 in columns 23-35");
  run.solar_flux = flux;
  return 10000.0 / wavenumber;
}

}  // namespace kestralund
