// The radiance tables of the views (".top" and ".bot", each also copied into the solution
// report) and the forward-direction lines. A table row holds a view direction: its zenith
// angle as printed (from the zenith for the top table, from the nadir for the bottom table),
// its azimuth from the solar beam, the deck's albedo rho, the solar zenith angle, and the
// intensities I = I1 + I2 (I1 alone when one Stokes component is carried).
#pragma once

#include <array>
#include <ostream>

#include "common/solution_results.hpp"

namespace kestralund {

// The table's heading, for the top (`top`) or the bottom of the atmosphere.
void view_table_heading(std::ostream& table, bool top);

// The column heading of a one-part table (I, Iss) or of a two-part table (I0, I, T, SBAR, Iss).
void view_column_heading(std::ostream& table, bool two_part);

// A row of a one-part table: I and its single-scattering part Iss.
void view_row(std::ostream& table, double theta_deg, double phi_deg, double rho, double theta0_deg,
              double intensity, double single);

// A row of a two-part table: I0 over the black surface, I = I0 + rho T/(1 - rho SBAR) for the
// deck's albedo, T (the isotropic-source intensity times fluxfactor), SBAR and Iss0.
void view_row_two_part(std::ostream& table, double theta_deg, double phi_deg, double rho,
                       double theta0_deg, double black, double intensity, double t, double sbar,
                       double single);

// The forward direction at the surface: the Stokes vector, its intensity and the first two
// components of its single-scattering part.
void forward_lines(std::ostream& report, double theta0_deg, const std::array<double, 4>& stokes,
                   double intensity, const std::array<double, 4>& single);

// The forward direction's isotropic-source vector of a two-part solution, times fluxfactor,
// with SBAR and TBAR.
void forward_two_part_line(std::ostream& report, double theta0_deg, const std::array<double, 4>& t,
                           double sbar, double tbar);

}  // namespace kestralund
