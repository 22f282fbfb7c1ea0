// The wavelength loop: one line of the table coes, or one wavenumber line of def.dat, per
// wavelength.
#pragma once

#include <ostream>

#include "common/runparams.hpp"
#include "fortio/input.hpp"

namespace kestralund {

// Reads the next line of coes into the wavelength-dependent values of `run`; at the end of the
// table sets the wavelength to -1. A record cut short by the end of the file is an input error.
void r1linecoes(fortio::TextReader& coes, RunParams& run);

// Reads the next wavenumber line of def.dat, "(5x,f11.3,6x,e13.7)": the wavenumber (cm-1) and
// the solar flux, which replaces the deck's. Returns the wavelength 10000/wavenumber in um; at
// the end of the file the wavenumber is taken as -999, so the result is negative.
double read_defdat_wavenumber(fortio::TextReader& defdat, RunParams& run);

}  // namespace kestralund
