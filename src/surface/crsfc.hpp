// The surface reflection matrix: for light arriving from one incident direction (the direct
// solar beam or one downward solver direction), the 4x4 Stokes reflection matrix into every
// upward solver direction and every azimuth of the solver's grid.
//
// Conventions:
// - Stokes vectors are (I_l, I_r, U, V), I_l and I_r polarized parallel and perpendicular to
//   the meridian plane; unpolarized light of intensity I is (I/2, I/2, 0, 0).
// - Zenith angles in degrees over the whole sphere, measured from the downward vertical:
//   directions beyond 90 degrees travel upward, and their reflected zenith angle from the
//   upward vertical is 180 - theta. Azimuths in degrees from the solar beam.
// - Every direction j owns a mu-bin with width wmu(j) = integral of d mu (positive) and first
//   moment wflx(j) = integral of mu d mu (negative for upward bins).
#pragma once

#include <ostream>
#include <span>

#include "common/array.hpp"
#include "common/runparams.hpp"
#include "surface/ice.hpp"

namespace kestralund {

enum class Incidence : int {
  diffuse = 0,  // light arriving in the solver direction idx
  beam = 1,     // the direct solar beam at theta_in
};

// What crsfc reads besides the surface records. The arrays are indexed from 1 in the text
// below; element 0 of each span holds index 1.
struct CrsfcInput {
  int nmu = 0;      // number of directions
  int nphi = 0;     // number of azimuths: 7 from the solver, 1 in the single-direction form
  int ndown = 0;    // number of downward directions; the upward ones are ndown+1..nmu
  int nstokes = 1;  // Stokes components carried, 1..4
  int isfc = 0;     // surface type: 1 Lambert, 2 ice, 3 rough ocean, 4 mirror
  std::span<const double> theta;         // [direction 1..nmu] zenith angles, degrees
  std::span<const double> wmu;           // [direction] mu-bin widths
  std::span<const double> wflx;          // [direction] mu-bin first moments
  std::span<const double> phi;           // [azimuth 1..nphi] azimuths, degrees
  double theta_in = 0.0;                 // zenith angle of the incident direction, degrees
  int idx = 0;                           // incident solver direction (diffuse incidence only)
  double phi_in = 0.0;                   // azimuth of the incident direction, degrees
  double refl = 0.0;                     // surface albedo (Lambert and ice)
  std::span<const double> theta_bounds;  // [boundary 1..nmu+1] zenith bin boundaries, degrees
  std::span<const double> phi_bounds;    // [boundary 1..nphi+1] azimuth bin boundaries, degrees
  Incidence incidence = Incidence::beam;
};

// Fills r(k, l, i, j) (Stokes row k, column l, azimuth i = 1..nphi, direction j) for every
// upward direction j = ndown+1..nmu. r must have extents of at least (4, 4, nphi, nmu); the
// solver uses (4, 4, 7, 32), the single-direction form (4, 4, 1, 1) or larger. Of each 4x4
// matrix the leading nstokes x nstokes block is written by the Lambert and ice models, all
// 16 elements by the ocean and mirror models.
//
// The single-direction form (nmu = 1 and nphi = 1, ndown = 0) gives the reflection into one
// viewing direction (theta(1), phi(1)); for the ice model the bins theta_bounds(1..2),
// phi_bounds(1..2) then describe the incident direction instead of the reflected one.
//
// The ocean and mirror models write the line " crsfc. sum= " with the reflected fraction of
// an unpolarized incident flux and theta_in to `out`. A surface type outside 1..4 writes
// " crsfc. wrong surface type. must have isfc=0-4", leaves r untouched and returns 1;
// otherwise the result is 0.
int crsfc(const CrsfcInput& in, const Cocean& cocean, IceModel& ice, FArray<double, 4>& r,
          std::ostream& out);

}  // namespace kestralund
