// The layouts below are the program's fixed output, kept as users' scripts read them.
#include "reports/view_tables.hpp"

#include "fortio/output.hpp"

namespace kestralund {

namespace {
// Shared by both row kinds: four fixed-point fields (theta, phi, rho, solar zenith), then room for
// five scaled exponent fields; a one-part row supplies two of them, a two-part row all five.
constexpr const char* row_layout = "(F6.2,F6.1,F6.2,F7.2,1P5E11.4)";
}

void view_table_heading(std::ostream& table, bool top) {
  // The top table measures theta from the zenith, the bottom table from the nadir, matching the
  // angle its rows print.
  if (top) {
    fortio::write(table,
                  "(/,/,1x,'CALCULATIONS FOR TOP OF THE ATMOSPHERE',/,         "
                  "1x,'The theta angle is the angle between the radiation',          "
                  "' propagation',/,' vector and the zenith.',/,/)");
  } else {
    fortio::write(table,
                  "(/,/,1x,'CALCULATIONS FOR BOTTOM OF THE ATMOSPHERE',/,      "
                  "1x,'The theta angle is the angle between the radiation',          "
                  "' propagation',/,' vector and the nadir.',/,/)");
  }
}

void view_column_heading(std::ostream& table, bool two_part) {
  if (two_part) {
    fortio::write(table,
                  "(' THETA   PHI   RHO  SOLAR  I(RHO=0)    I(RHO)       T ',  "
                  "'       SBAR       Iss0',/,' (DEG)  (DEG)       ZENITH')");
  } else {
    fortio::write(table,
                  "(' THETA   PHI   RHO  SOLAR   I(RHO)     Iss(RHO)',         "
                  "/,' (DEG)  (DEG)       ZENITH')");
  }
}

void view_row(std::ostream& table, double theta_deg, double phi_deg, double rho, double theta0_deg,
              double intensity, double single) {
  fortio::write(table, row_layout, theta_deg, phi_deg, rho, theta0_deg, intensity, single);
}

void view_row_two_part(std::ostream& table, double theta_deg, double phi_deg, double rho,
                       double theta0_deg, double black, double intensity, double t, double sbar,
                       double single) {
  // The argument order must follow the two-part column heading; swapping black and intensity would
  // put I(RHO) under I(RHO=0).
  fortio::write(table, row_layout, theta_deg, phi_deg, rho, theta0_deg, black, intensity, t, sbar,
                single);
}

void forward_lines(std::ostream& report, double theta0_deg, const std::array<double, 4>& stokes,
                   double intensity, const std::array<double, 4>& single) {
  fortio::print(report, "Values for the Forward direction at the surface");
  // The azimuth is written as 0.0 because the forward direction lies in the solar plane. The four
  // Stokes components take two E11.4 and two E12.4 fields, then the intensity and the first two
  // single-scattering components.
  fortio::write(report, "(F6.2,F6.1,1P2E11.4,1P2E12.4,1P3E11.4)", theta0_deg, 0.0, stokes[0],
                stokes[1], stokes[2], stokes[3], intensity, single[0], single[1]);
}

void forward_two_part_line(std::ostream& report, double theta0_deg, const std::array<double, 4>& t,
                           double sbar, double tbar) {
  // The solar zenith, then the four scaled T components, SBAR and TBAR, as six E12.4 fields.
  fortio::write(report, "(f7.2,1P6E12.4)", theta0_deg, t[0], t[1], t[2], t[3], sbar, tbar);
}

}  // namespace kestralund
