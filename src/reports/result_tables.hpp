// The fixed blocks of the solution report: the banner with the notational information at its
// head (prtinfo), and the Stokes intensities of every solver direction at the surface and at the
// top of the atmosphere (prt). Both only format: the fields come from the solver.
//
// Conventions of the tables: a direction is the zenith angle of propagation from the downward
// vertical (below 90 degrees downward), azimuth 0 is the direction of the solar beam, the seven
// rows of a direction are the azimuths 0, 30, ..., 180 degrees, and the Stokes components are
// (I1, I2, I3, I4) with I1 + I2 the intensity.
#pragma once

#include <ostream>
#include <span>

#include "common/fields.hpp"

namespace kestralund {

// The banner and the notational block, written once after the report is opened.
void prtinfo(std::ostream& report);

// The intensity tables: at the surface (level nlev) the downward directions 1..ndown, then the
// reflected intensity (for a two-part Lambert solution, isurf < 1, the two components of the
// last direction; otherwise the table of the upward directions ndown+1..nmu), and at the top
// (level 1) the upward directions. `theta_deg` holds the zenith angles of directions 1..nmu
// (nmu = its size); `esing0` is the single-scattering part of `esi0`, of which components 1
// and 2 are printed. All four Stokes components are printed whatever the solver carried.
void prt(std::ostream& report, const StokesField& esi0, const StokesField& esing0,
         std::span<const double> theta_deg, int ndown, int nlev, double ztop_km, double zsfc_km,
         int isurf);

}  // namespace kestralund
