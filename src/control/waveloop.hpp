// The wavelength loop: one line of the table coes, or one wavenumber line of def.dat, per
// wavelength.
#pragma once

#include <ostream>
#include <vector>

#include "common/runparams.hpp"
#include "fortio/input.hpp"

namespace kestralund {

// Reads the next line of coes into the wavelength-dependent values of `run` and checks them
// (refused at the line of coes, with the message on `out`); ozone cross-sections per molecule
// are converted to per atm-cm with a message. At the end of the table sets the wavelength to
// -1. A record cut short by the end of the file is an input error.
void r1linecoes(fortio::TextReader& coes, RunParams& run, std::ostream& out);

// One wavelength of the table: the run parameters with its line applied, and the line.
struct CoesRecord {
  RunParams params;
  int line;
};

// Reads and checks the whole table coes (its three header lines already passed) before the
// first wavelength is computed: each record applied in turn to the values of the one before,
// starting from `deck`. The table ends at the end of the file, or at a record whose wavelength
// is negative when only blank lines follow it; a negative wavelength with records after it, a
// table without a record, and two wavelengths whose output names coincide are refused with
// their line.
std::vector<CoesRecord> read_coes(fortio::TextReader& coes, const RunParams& deck,
                                  std::ostream& out);

// Reads the next wavenumber line of def.dat, "(5x,f11.3,6x,e13.7)": the wavenumber (cm-1) and
// the solar flux, which replaces the deck's. Returns the wavelength 10000/wavenumber in um; at
// the end of the file the wavenumber is taken as -999, so the result is negative. A wavenumber
// or flux that is not above 0 is refused at its line, with the message on `out`.
double read_defdat_wavenumber(fortio::TextReader& defdat, RunParams& run, std::ostream& out);

}  // namespace kestralund
