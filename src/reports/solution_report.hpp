// The blocks of the solution report (and their copies on standard output) besides the banner
// and the intensity tables (result_tables.hpp): the set-up summary and tables, the surface
// parameters, the energy balance of every iteration, the flux summaries of one- and two-part
// solutions, the T table of the second part, and the flux table. They only format: every value
// comes from the solver or the model atmosphere.
#pragma once

#include <ostream>
#include <span>
#include <string>

#include "common/fields.hpp"
#include "common/layertable.hpp"
#include "common/model_atmosphere.hpp"
#include "common/runparams.hpp"
#include "common/solution_results.hpp"

namespace kestralund {

// "(/,/,78('*'))": the rule between the report's blocks.
inline constexpr const char* rule_layout = "(/,/,78('*'))";

// The set-up's summary of the run: counts, wavelength and total optical depths.
void setup_summary(std::ostream& report, int nmu, int nlev, int itmax, double wavelength_um,
                   const ColumnTotals& totals);

// The lines around one particle type's phase description: the heading (model used, or the
// atmosphere free of it) and, after the description, its single-scattering albedo.
void particle_heading(std::ostream& report, Particle which, bool present);
void particle_albedo(std::ostream& report, Particle which, double omega);

// The zenith weights that replace the band weights (Gauss or moment-exact), for the set-up
// tables: their exactness degree per hemisphere, and per line the band weight they replace, the
// weight and the flux weight.
struct ZenithWeightsTable {
  bool gauss;
  int degree_down, degree_up;
  int nmu;
  const LineTable& theta_deg;
  const LineTable& band;
  const LineTable& wmu;
  const LineTable& wflx;
};

// What the set-up tables print.
struct SetupTables {
  const ColumnTotals& totals;
  bool aniso;  // molecular depolarisation in the Rayleigh matrices
  double rho;  // its depolarisation factor
  int nmu;
  const LineTable& theta_deg;
  // Normalisation constants per incoming line and for the sun.
  const LineTable& ray_const;
  const LineTable& aer_const;
  const LineTable& cld_const;
  double theta0_deg;
  double ray_sun_const, aer_sun_const, cld_sun_const;
  const LayerTable& layers;
  const LayerValues& dtau;  // total optical depth of every layer
  int nlev;
  const StokesVector& fsun;
  int nstokes;
  int ipseudo;
  const ZenithWeightsTable* zenith_weights = nullptr;  // none: the band weights are used
};

// The gas-absorption note, the depolarisation, the normalisation constants, the zenith weights
// when the band weights are replaced, the layer table and the solar parameters.
void setup_tables(std::ostream& report, const SetupTables& t);

// The surface type's lines of the report; a two-part Lambert solution (isurf < 1) announces
// itself on standard output as well.
void surface_parameters(std::ostream& report, std::ostream& out, int isurf, double refl,
                        const Cocean& ocean);

// The rule before the reflection of the direct beam by a surface that reflects inside the
// iteration.
void surface_reflection_heading(std::ostream& report);

// The heading of the single-scattering iteration ("INPUT SOLAR FLUX AT TOP OF ATMOSPHERE").
void solar_input_heading(std::ostream& report);

// The energy block of the solar problem: four lines to the report, the last three also to
// standard output.
void energy_block(std::ostream& report, std::ostream& out, int iteration, const EnergyBalance& b);

// The energy lines of the isotropic-surface-source problem: the ratio on standard output, the
// energy and flux lines in the report.
void surface_source_energy(std::ostream& report, std::ostream& out, int iteration,
                           const SurfaceSourceBalance& b);

// The summary of a one-part solution between rules: its summary table, with the albedo warning
// of a Lambert surface whose computed albedo differs from the deck's.
void one_part_summary(std::ostream& report, int isurf, double refl, const EnergyBalance& b);
void one_part_summary_table(std::ostream& report, int isurf, double refl, const EnergyBalance& b);

// The summary table of a two-part solution.
void two_part_summary_table(std::ostream& report, const EnergyBalance& b,
                            const TwoPartSummary& two_part);

// The heading of the second part of a two-part solution (also on standard output when the
// second part is solved now).
void second_part_heading(std::ostream& report, std::ostream* out);

// The four blank lines that close a part of the report: the second part's iteration log, the
// flux summary.
void section_gap(std::ostream& report);

// The line that says a problem's iterations ended at the limit itmax without converging, with
// the largest change of the last iteration and the change still to come (percent, infinite
// when the changes do not shrink), to the report and to standard error. `routine` names the
// problem: "vireriz." for the solar field, "sfcrho." for the isotropic surface source.
void not_converged(std::ostream& report, std::ostream& err, const char* routine, int itmax,
                   double change, double remaining, double convrg);

// The T table of the second part: for every line, its field at the surface (downward lines)
// or the top (upward lines) times fluxfactor, with SBAR and TBAR; then the two-part summary.
void two_part_tables(std::ostream& report, double fu, const TwoPartSummary& two_part, int nmu,
                     int ndown, int nlev, const LineTable& theta_deg,
                     const SurfaceSourceField& esi0r, const EnergyBalance& b);

// The flux variation with altitude for the deck's albedo: one row per level, the first
// labelled as the top of the atmosphere, the others with their height.
std::string flux_table(double albedo, const LayerTable& layers,
                       std::span<const FluxProfileRow> rows);

}  // namespace kestralund
