// The layouts below are the program's fixed output, kept as users' scripts read them.
#include "reports/aureole_report.hpp"

#include "fortio/output.hpp"

namespace kestralund {

// The ring values run from the principal-plane point at theta0 + psi to the one at theta0 - psi,
// so theta0 is passed twice, once for each f6.2 field of the text. f6.2 prints it with two
// decimals, e.g. 30.00.
void aureole_heading(std::ostream& table, double theta0_deg) {
  fortio::write(table,
                "(1x,                                                        "
                "'The intensity values for the aureole are: (Values are at a ',    "
                "'constant aureole',/,                                             "
                "' angle from the sun with the first value in the',                "
                "' solar plane at an',/,' angle of',f6.2,' + the aureole angle',   "
                "' and the last value is also in',/,' the solar plane at an angle',"
                "' of',f6.2,' - the aureole angle.)')",
                theta0_deg, theta0_deg);
}

// The sun's own direction is printed as a ring of aureole angle 0.00 with a single value per line.
// 1Pe9.3 writes one digit before the point, e.g. 1.234E-02 in nine characters.
void aureole_sun_lines(std::ostream& table, double total, double single) {
  fortio::write(table,
                "(1x,'aureole angle=',f6.2,'(deg)',/,'Itotal =',             "
                "(1x,1Pe9.3),/,'Isingle=',(1x,1Pe9.3))",
                0.0, total, single);
}

// The seven-fold groups put a whole ring on one line: the totals on the Itotal line, and the
// single-scattered values after the slash on the Isingle line.
void aureole_ring_lines(std::ostream& table, double psi_deg, std::span<const double> total,
                        std::span<const double> single) {
  fortio::write(table,
                "(1x,'aureole angle=',f6.2,'(deg)',/,'Itotal =',             "
                "7(1x,1Pe9.3),/,'Isingle=',7(1x,1Pe9.3))",
                psi_deg, total, single);
}

void cap_flux_lines(std::ostream& table, double direct_flux, double first_cap_flux) {
  table << '\n';
  fortio::write(table, "(a25,1Pe9.3)", "the direct flux value is ", direct_flux);
  fortio::write(table,
                "(1x,'The integrated diffuse flux in the forward',           "
                "' direction is ',1Pe9.3,'.')",
                first_cap_flux);
}

void cap_table_heading(std::ostream& table) {
  fortio::print(table, "the integrated diffuse Flux over the peak:");
  fortio::write(table,
                "(1x,'solid angle with',/,'  vertex angle of',5x,            "
                "'Integrated',12x,'Diffuse/Direct*100',/,3x,'theta (deg)',         8x,"
                "'Diffuse Flux')");
}

// The vertex angle fits f5.2 up to 99.99 degrees. e10.4 without a scale factor prints the mantissa
// below 1, e.g. 0.1234E-01.
void cap_table_row(std::ostream& table, double vertex_deg, double diffuse_flux, double percent) {
  fortio::write(table, "(3x,f5.2,2(15x,e10.4))", vertex_deg, diffuse_flux, percent);
}

void single_scattered_lines(std::ostream& table) {
  fortio::print(table, "  ");
  fortio::print(table, "now for the single scattered values");
  fortio::print(table, "  ");
}

void ring_mean_heading(std::ostream& table) {
  fortio::print(table, "Average Intensity for a constant scattering angle of Cap Theta");
  fortio::print(table, " Cap Theta    Mean Intensity    Single/Total");
}

// Both values are written with 1P, one digit before the point, e.g. 1.2345E-02, unlike the cap
// rows.
void ring_mean_row(std::ostream& table, double psi_deg, double mean, double single_over_total) {
  fortio::write(table, "(4x,f5.2,7x,1Pe10.4,7x,1PE10.4)", psi_deg, mean, single_over_total);
}

}  // namespace kestralund
