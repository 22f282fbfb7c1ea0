// The Dave pressure scheme: levels at fixed fractions of the pressure p0 at the bottom of the
// standard grid,
//
//   p / p0 = exp(-a x (1 + b x)),   a = 0.0034219, b = 0.067056,
//
// for x = 160, 160 - ndl, ..., ndl, 0. x counts the scheme's units from the ground up: x = 0 is
// p0 itself and x = 160 about 1.6e-3 p0 (some 45 km up). As ln(p/p0) is quadratic in x, the
// step in ln p grows with x: one unit is a 0.36 % pressure step at the ground (about 30 m) and
// a 7.7 % step at the top (about half a km), so the layers are thin in the lower troposphere,
// where the aerosol and the water vapour are and most of the scattering happens, and coarser
// aloft. ndl is the number of units per layer: 160/ndl layers, the last ending on x = 0.
#pragma once

#include <optional>
#include <ostream>

#include "common/array.hpp"
#include "common/cstdatm.hpp"

namespace kestralund {

// x of the highest scheme level.
inline constexpr int dave_scheme_top = 160;

// The layer sizes the scheme accepts: 1, 2, 4, 5, 8, 10 or 20 units.
bool is_pressure_divisor(int ndl);

// The pressure ratio p/p0 of scheme level j (j = 1 the highest): x = n - (j - 1) ndl.
double davedps(int n, int ndl, int j);

// The inverse: x at the pressure ratio r, -c1 + sqrt(c2 - c3 ln r) with c1 = 7.4564538,
// c2 = 55.598701 and c3 = 4358.08 in single precision (about 1/(2b), 1/(4b^2) and 1/(ab));
// empty when the root is not real (r far above 1). The scheme levels below a cloud are counted
// with it.
std::optional<double> dave_x(double ratio);

// Appends below zmod(k) (the upper level zu) the heights of the scheme pressures that lie
// below zu and more than 1e-10 km above the lower boundary zl; k is advanced past them (the
// caller closes the list with zl). pgrid(1..s.nstd) are the pressures on the standard grid; a
// scheme pressure below the lowest of them (a level above the top of the grid) gets the height
// of an exponential atmosphere above the grid, z = ztop + H ln(p(ztop) / p) with the pressure
// scale height H = s.hpres of the grid's top. Returns 0, or 4 with a message when the levels
// would leave no room in the layer table (`err`, when given, gets which limit was exceeded).
int czdave(const FArray1<double>& pgrid, const Cstdatm& s, double zu, double zl,
           FArray1<double>& zmod, int ndl, int& k, std::ostream& out, std::ostream* err = nullptr);

}  // namespace kestralund
