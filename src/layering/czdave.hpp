// The Dave pressure scheme: levels at the pressures p0 exp(-0.0034219 x (1 + 0.067056 x)) for
// x = 160, 160 - ndl, ..., 0, p0 being the pressure at the bottom of the standard grid.
#pragma once

#include <ostream>

#include "array.hpp"
#include "cstdatm.hpp"

namespace kestralund {

// The pressure ratio of scheme level j: x = n - (j - 1) ndl.
double davedps(int n, int ndl, int j);

// Appends below zmod(k) (the upper level zu) the heights of the scheme pressures that lie
// below zu and more than 1e-10 km above the lower boundary zl; k is advanced past them (the
// caller closes the list with zl). pgrid(1..s.nstd) are the pressures on the standard grid;
// above the grid the heights follow from the pressure scale height s.hpres. Returns 0, or 4
// with a message when the levels would leave no room in the layer table.
int czdave(const FArray1<double>& pgrid, const Cstdatm& s, double zu, double zl,
           FArray1<double>& zmod, int ndl, int& k, std::ostream& out);

}  // namespace kestralund
