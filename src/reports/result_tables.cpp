#include "reports/result_tables.hpp"

#include <cmath>

#include "fortio/output.hpp"

namespace kestralund {

namespace {

constexpr const char* banner_rule = "(11x,56('*'))";

// One row: angle, azimuth, the four Stokes components, their intensity I1 + I2, the
// single-scattering I1 and I2, and the degree of polarisation in percent.
constexpr const char* row_layout = "(F6.2,F6.1,1P2E11.4,1P2E12.4,1P3E11.4,0Pf6.1)";

void heading(std::ostream& report) {
  fortio::write(
      report,
      "(1x,'LOS  AZIMUTH     I1         I2',"
      "                       '         I3         I4        I1+I2     I1_ss       I2_ss')");
  fortio::write(report, "(1x,'ANGLE  ANGLE ')");
}

// The seven azimuth rows of direction j at level n, then an empty line.
void direction_block(std::ostream& report, const StokesField& esi0, const StokesField& esing0,
                     double theta_deg, int j, int n) {
  for (int i = 1; i <= param::mazim; ++i) {
    // The azimuth label is computed in single precision and truncated, as the report always
    // showed it: 0.0, 30.0, ..., 180.0 whatever the solver's azimuth grid.
    const float azimuth = static_cast<float>(i - 1) * 180.0f / 6.0f;
    const double label = static_cast<double>(static_cast<int>(azimuth));
    const double i1 = esi0(1, i, j, n), i2 = esi0(2, i, j, n);
    const double i3 = esi0(3, i, j, n), i4 = esi0(4, i, j, n);
    const double total = i1 + i2;
    const double polarisation =
        total > 0.0 ? 100.0 * std::sqrt((i1 - i2) * (i1 - i2) + i3 * i3 + i4 * i4) / total : 0.0;
    fortio::write(report, row_layout, theta_deg, label, i1, i2, i3, i4, total, esing0(1, i, j, n),
                  esing0(2, i, j, n), polarisation);
  }
  fortio::print(report);
}

void height_line(std::ostream& report, double z_km) {
  fortio::write(report, "(18x,10('-'),1x,'(height = ',f7.3,' km)',1x,10('-'))", z_km);
}

}  // namespace

void prtinfo(std::ostream& report) {
  fortio::print(report);
  fortio::write(report, banner_rule);
  fortio::print(report, "          ---------- RESULTS FROM KESTRALUND ----------");
  fortio::print(report, "          ----------        POLARIZED GAUSS-SEIDEL      ----------");
  fortio::print(report, "          ----------   RADIATIVE TRANSFER CALCULATIONS  ----------");
  fortio::print(report, "          ----------        IN A FLAT ATMOSPHERE        ----------");
  fortio::write(report, banner_rule);
  fortio::print(report);
  fortio::print(report);
  fortio::print(report, " FORWARD DIFFERENCING IS USED INSTEAD OF CENTERAL DIFFERENCING");
  fortio::print(report);
  fortio::print(report);
  fortio::print(report, " NOTATIONAL INFORMATION:");
  fortio::print(report, "      ALL INTENSITIES GIVEN ARE FOR THE ZENITH.");
  fortio::print(report);
  fortio::print(report, "      THE ZENITH IS DEFINED BY THE SOLAR ANGLE AND IS A RADIAL LINE");
  fortio::print(report, "      IN THE ATMOSPHERE.");
  fortio::print(report, "      LINE OF SIGHT (LOS) AND SOLAR ZENITH ANGLE ARE MEASURED RELATIVE");
  fortio::print(report, "      TO THE ZENITH WITH ANGLES > 90 DEGREES INDICATING UPWARD RADIATION");
  fortio::print(report);
  fortio::print(report, "      PHI IS MEASURED RELATIVE TO THE SOLAR AZIMUTH.  POSITIVE PHI IS");
  fortio::print(report, "      MEASURED COUNTER-CLOCKWISE OF THE SOLAR PLANE WHEN AT THE SURFACE");
  fortio::print(report, "      LOOKING UP TOWARD THE ",
                "SKY OR CLOCKWISE WHEN LOOKING DOWN TOWARD THE");
  fortio::print(report, "      SURFACE.  ZERO DEGREES AZIMUTH INDICATES RADIATION IN THE SAME");
  fortio::print(report, "      DIRECTION AS THE SOLAR BEAM.");
  fortio::print(report);
  fortio::print(report, "      DOWNWARD FLUXES ARE POSITIVE");
  fortio::print(report, "      UPWARD FLUXES ARE NEGATIVE");
  fortio::print(report, "      NEGATIVE SOLAR FLUX INDICATES SUB-HORIZON SUN");
  fortio::print(report);
  fortio::print(report);
  fortio::print(report, "     ---------- PARAMETERIZED VALUES USED IN CALCULATIONS ----------");
}

void prt(std::ostream& report, const StokesField& esi0, const StokesField& esing0,
         std::span<const double> theta_deg, int ndown, int nlev, double ztop_km, double zsfc_km,
         int isurf) {
  const int nmu = static_cast<int>(theta_deg.size());
  auto theta = [&](int j) { return theta_deg[static_cast<std::size_t>(j - 1)]; };

  fortio::print(report, " INTENSITY CALCULATION RESULTS FOR THE ZENITH");
  for (int n = 0; n < 4; ++n) fortio::print(report);

  // At the surface: the downward directions.
  fortio::print(report, "                    ---------- SURFACE RESULTS ----------");
  height_line(report, zsfc_km);
  fortio::print(report);
  fortio::print(report, " #####    VALUES GIVEN FOR ANGLES LESS THAN 90 DEGREES ONLY    #####");
  fortio::print(report, " ##### INTENSITIES FOR ANGLES GREATER THAN 90 DEGREES ARE ZERO #####");
  fortio::print(report);
  heading(report);
  for (int j = 1; j <= ndown; ++j) direction_block(report, esi0, esing0, theta(j), j, nlev);
  fortio::print(report);

  // The light leaving the surface. Over the black surface of a two-part Lambert solution it is
  // the isotropic intensity of the last direction; otherwise the reflected field. With a single
  // item the layout stops at its first number: the title and an empty record.
  constexpr const char* reflected_layout =
      "(7x,10('#'),1x,a40,1x,10('#'),/,28x,e11.5,', ',e11.5,       /,7x,62('#'))";
  if (isurf < 1) {
    fortio::write(report, reflected_layout, "ISOTROPIC REFLECTED INTENSITY AT SURFACE",
                  esi0(1, 1, nmu, nlev), esi0(2, 1, nmu, nlev));
  } else {
    fortio::write(report, reflected_layout, "REFLECTED INTENSITY AT SURFACE");
    fortio::print(report);
    for (int j = ndown + 1; j <= nmu; ++j) direction_block(report, esi0, esing0, theta(j), j, nlev);
  }

  // At the top: the upward directions.
  fortio::print(report);
  fortio::print(report);
  fortio::print(report, "                 ---------- TOP OF THE ATMOSPHERE ----------");
  height_line(report, ztop_km);
  fortio::print(report);
  fortio::print(report, " ##### VALUES GIVEN FOR ANGLES GREATER THAN 90 DEGREES ONLY  #####");
  fortio::print(report, " ##### INTENSITIES FOR ANGLES LESS THAN 90 DEGREES ARE ZERO #####");
  fortio::print(report);
  fortio::print(report);
  heading(report);
  for (int j = ndown + 1; j <= nmu; ++j) direction_block(report, esi0, esing0, theta(j), j, 1);
}

}  // namespace kestralund
