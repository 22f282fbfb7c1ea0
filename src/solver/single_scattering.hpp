// Single scattering of the direct solar beam: the slant optical depth of the beam down to every
// level (flat, or pseudo-spherical through the standard-atmosphere record with Chapman columns
// above it), the layer transmissions and paths along every line of sight, and the exact
// once-scattered field at every level, line and azimuth.
#pragma once

#include <ostream>

#include "common/array.hpp"
#include "common/cstdatm.hpp"
#include "common/layertable.hpp"
#include "common/param.hpp"
#include "solver/state.hpp"

namespace kestralund {

// A beam whose slant optical depth reaches this value does not reach the level.
inline constexpr double blocked_beam = 300.0;

// [level 1..725] slant optical depth of the direct beam from the top to the level.
using SunPath = FixedArray<double, param::mlev>;

// [standard layer 1..231] extinction of the standard grid, 1/km
using StandardExtinction = FixedArray<double, param::mstd - 1>;

// [row 1..4, column 1..4, azimuth 1..7, line 1..32]: the surface reflection of the direct beam
// into every upward line and azimuth (crsfc's block for the beam).
using SunReflection = FArray<double, 4>;

// The slant optical depth of the direct beam, `tausun`(1..nlev), from state.dtau, state.mu0,
// state.sin0 and, for the pseudo-spherical path (state.ipseudo = 1), the level heights and the
// standard-atmosphere record, from whose cumulative columns it forms the extinction of every
// standard layer (extstd). A flat atmosphere with the sun at or below the horizon stops the
// run after its message.
void cmppa(const SolverState& state, const LayerTable& layers, const Cstdatm& cstdatm,
           SunPath& tausun, std::ostream& out);

// Fills state.trans and state.pal for every line, computes `tausun` (cmppa) and sets
// state.esing0 and state.esi0 to the single-scattering field. `rsfsun` is the reflection of the
// direct beam when the surface reflects inside the iteration (isurf >= 1), nullptr otherwise.
// Writes its completion message to `out`.
void cmpsng(SolverState& state, const LayerTable& layers, const Cstdatm& cstdatm, int isurf,
            const SunReflection* rsfsun, SunPath& tausun, std::ostream& out);

// The Chapman family, exposed for tests: the column above a sphere of radius r (km) of a
// constituent of scale height h (km) along the ray of impact parameter w (km), in units of its
// vertical column times h; Ch(X, mu); erf of the single-precision incomplete gamma function.
double topchap(double w, double r, double h, std::ostream& out);
double chap(double xh, double h, double mu, std::ostream& out);
float erf_single(float x, std::ostream& out);

}  // namespace kestralund
