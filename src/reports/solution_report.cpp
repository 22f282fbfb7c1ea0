// The report text below is the program's fixed output: layouts, labels and their spelling
// (ALBEDEO, horizonatal) are kept as users' scripts read them.
#include "reports/solution_report.hpp"

#include <cmath>
#include <sstream>
#include <vector>

#include "fortio/output.hpp"

namespace kestralund {

namespace {

// Below this total ozone and water-vapour optical depth the report calls the atmosphere free
// of gaseous absorption (1e-5 as a single-precision literal).
constexpr double gas_free_limit = double(1.0e-5f);

constexpr const char* summary_count_layout = "(17x,a29,1x,'--',1x,i3)";
constexpr const char* summary_value_layout = "(12x,a31,1x,'= ',1PE9.3)";

}  // namespace

// The five count rows come first, then the rule and the value rows. The layer count is derived as
// nlev - 1 because layers lie between consecutive levels: nlev = 31 gives 30 layers. The azimuth
// increment is the constant 30 and is not taken from any argument.
void setup_summary(std::ostream& report, int nmu, int nlev, int itmax, double wavelength_um,
                   const ColumnTotals& totals) {
  fortio::write(report, summary_count_layout, "NUMBER OF ANGLES", nmu);
  fortio::write(report, summary_count_layout, "NUMBER OF LEVELS", nlev);
  fortio::write(report, summary_count_layout, "NUMBER OF LAYERS", nlev - 1);
  fortio::write(report, summary_count_layout, "MAX NUMBER OF ITERATIONS", itmax);
  fortio::write(report, summary_count_layout, "DELTA PHI INCREMENT (degrees)", 30);
  fortio::write(report, rule_layout);
  fortio::print(report, " OUTPUT FROM FLAT ATMOSPHERE SIMULATION");
  fortio::print(report, " SUMMARY OF ATMOSPHERIC PARAMETERS:");
  fortio::print(report);
  // The wavelength alone uses fixed-point f9.5, so 0.55 prints as 0.55000, while every optical
  // depth below it goes through summary_value_layout in scientific form.
  fortio::write(report, "(12x,a31,1x,'= ',f9.5)", "WAVELENGTH (um)", wavelength_um);
  fortio::write(report, summary_value_layout, "TOTAL OPTICAL DEPTH", totals.sum());
  fortio::write(report, summary_value_layout, "TOTAL AEROSOL OPTICAL DEPTH", totals.tauf);
  fortio::write(report, summary_value_layout, "TOTAL RAYLEIGH OPTICAL DEPTH", totals.tauray);
  fortio::write(report, summary_value_layout, "TOTAL OZONE OPTICAL DEPTH", totals.tauo3);
  fortio::write(report, summary_value_layout, "TOTAL WATER VAPOR OPTICAL DEPTH", totals.tauh2o);
  fortio::write(report, summary_value_layout, "TOTAL CLOUD OPTICAL DEPTH", totals.tauc);
  fortio::print(report);
}

// When present is true the heading names the model used, whichever type it is. Otherwise the
// aerosol and cloud types each get their own "free of" line. The two "model used" banners have
// different leading indentation, and the report keeps both as they are.
void particle_heading(std::ostream& report, Particle which, bool present) {
  const bool aerosol = which == Particle::aerosol;
  if (present) {
    fortio::print(report, aerosol
                              ? "          ***              AEROSOL MODEL USED             ***"
                              : "             ***               CLOUD MODEL USED              ***");
  } else if (aerosol) {
    fortio::print(report, "             ***  ATMOSPHERE ASSUMED TO BE FREE OF AEROSOLS  ***");
  } else {
    fortio::print(report, "             ***  ATMOSPHERE ASSUMED TO", " BE FREE OF CLOUDS  ***");
  }
}

// Writes the single-scattering albedo under OMEGA0 for aerosol and OMEGA0c for cloud, using the
// shared value layout, then one empty line.
void particle_albedo(std::ostream& report, Particle which, double omega) {
  fortio::write(report, summary_value_layout, which == Particle::aerosol ? "OMEGA0" : "OMEGA0c",
                omega);
  fortio::print(report);
}

// The gauss flag selects the heading, then the exactness degrees are printed with i2, one per
// hemisphere. The lines are flattened into one item list, five per direction j from 1 to nmu, in
// exactly the order the repeat group consumes them: i3 index, f8.4 angle, and three f13.7 values
// for band weight, weight and flux weight.
void zenith_weights_table(std::ostream& report, const ZenithWeightsTable& z) {
  fortio::print(report, z.gauss ? "      ---------- ZENITH INTEGRATION WEIGHTS: GAUSS ---------"
                                : "      ------- ZENITH INTEGRATION WEIGHTS: MOMENT-EXACT ------");
  fortio::write(report, "(7x,'---------- EXACT TO DEGREE ',i2,' DOWN AND ',i2,' UP ----------')",
                z.degree_down, z.degree_up);
  std::vector<fortio::Item> items;
  // Reserving space for the 5 * nmu items avoids regrowth. For nmu = 16 that is 80 items.
  items.reserve(static_cast<std::size_t>(5 * z.nmu));
  for (int j = 1; j <= z.nmu; ++j) {
    items.emplace_back(j);
    items.emplace_back(z.theta_deg(j));
    items.emplace_back(z.band(j));
    items.emplace_back(z.wmu(j));
    items.emplace_back(z.wflx(j));
  }
  fortio::write(report,
                "(/,6x,'INDEX #',3x,'L.O.S. ANGLE',2x,'BAND WEIGHT',6x,'WEIGHT',"
                "2x,'FLUX WEIGHT',//,"
                "100(8x,i3,7x,f8.4,3f13.7,/))",
                items);
}

void setup_tables(std::ostream& report, const SetupTables& t) {
  // The two gas depths are summed before the comparison, so each can be small on its own while the
  // sum still reaches the limit. When the sum stays below it, the note is printed.
  if (t.totals.tauo3 + t.totals.tauh2o < gas_free_limit) {
    fortio::print(report, "      *** ATMOSPHERE ASSUMED TO BE FREE OF GASEOUS ABSORPTION ***");
  }
  fortio::print(report);
  fortio::print(report);

  if (t.aniso) {
    // King factor from the depolarisation factor. The integer literals promote to double. For
    // example, rho = 0.0279 gives (6 + 0.0837) / (6 - 0.1953) = 6.0837 / 5.8047 ≈ 1.0481, printed
    // with F7.4 as 1.0481.
    const double king = (6 + 3 * t.rho) / (6 - 7 * t.rho);
    fortio::write(report, "(2x,a27,a31,1PE10.4)", "USING MOLECULAR ANISOTROPIC",
                  " DEPOLARIZATION FACTOR (rho) = ", t.rho);
    fortio::write(report, "(2x,a33,F7.4)", "OR KING CORRECTION FACTOR (Fk) = ", king);
    fortio::print(report);
    fortio::print(report);
  }

  fortio::print(report, "      ------- NORMALIZATION CONSTANTS FOR RAYLEIGH, AEROSOL ------");
  fortio::print(report, "      ---------- AND CLOUD PHASE FUNCTION CALCULATIONS  ----------");
  // This item vector is reused by the later tables. It is cleared before each refill, so no values
  // from the previous table leak into the next.
  std::vector<fortio::Item> items;
  items.reserve(static_cast<std::size_t>(5 * t.nmu));
  for (int j = 1; j <= t.nmu; ++j) {
    items.emplace_back(j);
    items.emplace_back(t.theta_deg(j));
    items.emplace_back(t.ray_const(j));
    items.emplace_back(t.aer_const(j));
    items.emplace_back(t.cld_const(j));
  }
  fortio::write(report,
                "(/,6x,'INDEX #',3x,'L.O.S. ANGLE',3x,'RAYLEIGH',"
                "5x,'AEROSOL',7x,'CLOUD',//,"
                "100(8x,i3,7x,f8.4,3f13.7,/))",
                items);
  // The sun's row has the same three constant columns as the per-line rows but no index column.
  // The trailing slash leaves an empty line after it.
  fortio::write(report, "(4x,'For Sun at',4x,f8.4,3f13.7,/)", t.theta0_deg, t.ray_sun_const,
                t.aer_sun_const, t.cld_sun_const);
  // The zenith-weights table is optional: a null pointer skips it entirely and the layer table
  // follows at once.
  if (t.zenith_weights != nullptr) zenith_weights_table(report, *t.zenith_weights);

  fortio::print(report, "         ----------   HEIGHT LEVELS AND LAYER OPTICAL DEPTHS  ----------");
  const LayerTable& lt = t.layers;
  items.clear();
  // Eight items per layer, matching i5, f8.3, f8.2 and five E11.4 fields. The total depth comes
  // from t.dtau and the four partial depths from the layer table. If nlev is 1 the loop is empty
  // and only the headings print.
  items.reserve(static_cast<std::size_t>(8 * (t.nlev - 1)));
  for (int m = 1; m <= t.nlev - 1; ++m) {
    items.emplace_back(m);
    // The "LAYER BOTTOM" height of layer m is level m + 1, while its pressure is read at index m.
    items.emplace_back(lt.zmod(m + 1));
    items.emplace_back(lt.pmod(m));
    items.emplace_back(t.dtau(m));
    items.emplace_back(lt.dtauf(m));
    items.emplace_back(lt.dtauray(m));
    items.emplace_back(lt.dtaugas(m));
    items.emplace_back(lt.dtauc(m));
  }
  fortio::write(report,
                "(/,1x,'LAYER  LAYER BOTTOM',8x,'L A Y E R    ',"
                "'O P T I C A L    D E P T H S',/,3x,'#',4x,'(km)',3x,'(mb)',"
                "5x,'TOTAL',5x,'AEROSOL',4x,'RAYLEIGH',2x,'ABSORPTION',3x,"
                "'CLOUD',/,78('*'),/,100(i5,f8.3,f8.2,5(E11.4),/))",
                items);
  fortio::write(report, rule_layout);

  fortio::print(report, " SOLAR PARAMETERS");
  fortio::print(report);
  fortio::write(report, "(6x,a39,1x,'=',1x,f11.4)", "SOLAR ZENITH ANGLE (degrees)", t.theta0_deg);
  // The label comes first, followed by nstokes flux components. The layout has room for four
  // comma-separated f6.4 values after the label.
  items.clear();
  items.emplace_back("INPUT SOLAR FLUX");
  for (int s = 1; s <= t.nstokes; ++s) items.emplace_back(t.fsun(s));
  fortio::write(report, "(6x,a39,1x,'=',3x,3(f6.4,','),f6.4)", items);
  fortio::print(report);
  // ipseudo 0 and 1 each get their own sentence, and any other value prints neither. The
  // flat-atmosphere pathlength line after them always prints.
  if (t.ipseudo == 0) {
    fortio::print(report, "Solar beam attenuated to the zenith as in a flat atmosphere.");
  } else if (t.ipseudo == 1) {
    fortio::print(report, "Solar beam attenuated to the zenith as in a ", "spherical atmosphere.");
  }
  fortio::print(report, "All subsequent pathlengths are for a flat atmosphere.");
  fortio::write(report, rule_layout);
}

// Each named surface type prints its own lines. The default branch catches every other isurf, but
// only isurf < 1 prints anything there: the two-part notice. Any other unmatched value leaves only
// the section heading.
void surface_parameters(std::ostream& report, std::ostream& out, int isurf, double refl,
                        const Cocean& ocean) {
  fortio::print(report);
  fortio::print(report, " REFLECTING SURFACE PARAMETERS");
  fortio::print(report);
  constexpr const char* albedo_layout = "(a31,f6.3)";
  switch (isurf) {
    case surface_lambert:
      fortio::write(report, "(a29)", " LAMBERT REFLECTING SURFACE");
      fortio::write(report, albedo_layout, " SURFACE HEMISPHERIC ALBEDO = ", refl);
      break;
    case surface_ice:
      fortio::write(report, "(a18)", " AVHRR ICE MODEL");
      fortio::write(report, albedo_layout, " SURFACE HEMISPHERIC ALBEDO = ", refl);
      break;
    case surface_ocean:
      fortio::write(report, "(a20)", " ROUGH OCEAN MODEL");
      fortio::write(report, "(a23,f6.2,a6)", " SURFACE WIND SPEED = ", ocean.wind_speed, " (m/s)");
      fortio::write(report, "(a29,f5.3,a3,f5.3)", " OCEAN INDEX OF REFRACTION = ", ocean.index_real,
                    " +i", ocean.index_imag);
      break;
    case surface_mirror:
      fortio::write(report, "(a20)", " MIRROR MODEL");
      fortio::write(report, "(a30,f5.3,a3,f5.3)",
                    " MIRROR INDEX OF REFRACTION = ", ocean.index_real, " +i", ocean.index_imag);
      break;
    default:
      if (isurf < 1) {
        constexpr const char* two_parts =
            "(1x,'*****',/,' ***** Have selected Lambertian reflecting', ' surface.',/,"
            "' ***** So will present solution in two parts.',/,  "
            "' ***** First is for solar flux input at top of atmosphere.',/,   "
            "' ***** Second is for input flux at bottom of atmosphere with ',  'isotropic ',/,"
            "                                                   "
            "' ***** upward intensity at bottom of atmosphere.',/,' *****')";
        // The same two-part notice goes to standard output first and then to the report.
        fortio::write(out, two_parts);
        fortio::write(report, two_parts);
      }
      break;
  }
}

void surface_reflection_heading(std::ostream& report) {
  fortio::write(report, rule_layout);
  fortio::print(report);
}

void solar_input_heading(std::ostream& report) {
  fortio::write(report, "(7x,10('#'),1x,a40,1x,10('#'))",
                " INPUT SOLAR FLUX AT TOP OF ATMOSPHERE ");
}

// The three flux lines are formatted once into a buffer so identical text reaches both streams.
// Only the report receives the iteration number, which is written before the buffered lines.
void energy_block(std::ostream& report, std::ostream& out, int iteration, const EnergyBalance& b) {
  std::ostringstream lines;
  fortio::write(lines,
                "(1x,' ENRG INP=',1Pe11.4,                                   "
                "' ENRG OUT=',1Pe11.4,' ENRG OUT/ENRG INP=',1Pe11.4)",
                b.ein, b.eout, b.ratio);
  fortio::write(lines,
                "(5x,'DFLUX=',1Pe11.4,' UPFLUX= ',1Pe11.4,                   "
                "' SOLFLUX=',1Pe11.4)",
                b.dflux, b.upflux, b.solflux);
  fortio::write(lines, "(5x,'UPFLUX @ BOA=',1Pe11.4,' SFC ALBEDO= ',1Pe11.4)", b.upb, b.albedo);
  fortio::write(report, "(1x,'ITERATION NO ',i4)", iteration);
  report << lines.str();
  out << lines.str();
}

// The ratio line goes to standard output only. The report gets the iteration number and the energy
// lines, with fu printed as the input energy and no solar-flux column.
void surface_source_energy(std::ostream& report, std::ostream& out, int iteration,
                           const SurfaceSourceBalance& b) {
  fortio::write(out, "(a50,1PE12.4)", "the ratio of flux out to flux into the atmo. is ", b.ratio);
  fortio::write(report,
                "(1x,'ITERATION NO ',i4,/,1x,' ENRG INP=',1Pe11.4,           "
                "' ENRG OUT=',1Pe11.4,' ENRG OUT/ENRG INP=',1Pe11.4)",
                iteration, b.fu, b.eout, b.ratio);
  fortio::write(report, "(5x,'DFLUX=',1Pe11.4,' UPFLUX= ',1Pe11.4)", b.dflux, b.upflux);
}

// Only a Lambert surface is checked. For example, an input refl of 0.30 against a computed albedo
// of 0.302 differs by 0.002, which exceeds 0.001 and prints the warning. The table always follows,
// with the albedo in f5.2.
void one_part_summary_table(std::ostream& report, int isurf, double refl, const EnergyBalance& b) {
  // A Lambert surface whose computed albedo differs from the deck's by more than this is
  // reported.
  constexpr double albedo_tolerance = 0.001;
  if (isurf == surface_lambert && std::abs(refl - b.albedo) > albedo_tolerance) {
    fortio::write(report,
                  "(\" Computed Surface Albedo Differs From Input \",            "
                  "\"Surface Reflectance\")");
  }
  fortio::write(report,
                "(17x,'(CALCULATED SURFACE ALBEDEO =',f5.2,')'/,             "
                "3x,'SOLAR FLUX   SOLAR FLUX   DIFFUSE DOWN  DIFFUSE UP',          "
                "/,5x,'@ TOA',8x,'@ SFC',8x,'@ SFC',8x,'@ TOA',/,1P4E13.4)",
                b.albedo, b.ein, b.solflux, b.dflux, b.upflux);
}

// The literal 0.0 fills the f5.2 calculated-albedo slot, matching the first part's black surface.
// The remaining nine values then map in order onto the nine E fields: ein under solar flux at TOA
// through sbarp last.
void two_part_summary_table(std::ostream& report, const EnergyBalance& b,
                            const TwoPartSummary& two_part) {
  // The first part's fluxes over its black surface, the second part's TBAR and SBAR, the
  // diffuse downward actinic flux at the surface and SBARP.
  fortio::write(report,
                "(17x,'(CALCULATED SURFACE ALBEDEO =',f5.2,')'/,             "
                "2x,'SOLAR',5x,'SOLAR',3x,'DIFF DOWN',3x,'DIFF UP',5x,'TBAR',      "
                "6x,'SBAR',4x,'DIFF DOWN',3x,'SBARP',/,                            "
                "'FLUX @TOA FLUX @SFC FLUX @SFC  FLUX @TOA    @ TOA     ',         "
                "'@ SFC   ACT @SFC    @SFC',/,1PE9.3,1P2E10.3,1P2E11.3,1P3E10.3)",
                0.0, b.ein, b.solflux, b.dflux, b.upflux, two_part.ratios.tbar,
                two_part.ratios.sbar, two_part.actdown, two_part.sbarp);
}

// The one-part table sits between two rules, with the heading line written after the first rule.
void one_part_summary(std::ostream& report, int isurf, double refl, const EnergyBalance& b) {
  fortio::write(report, rule_layout);
  fortio::write(report, "(1x,'SUMMARY OF FINAL FLUX RESULTS:')");
  one_part_summary_table(report, isurf, refl, b);
  fortio::write(report, rule_layout);
}

// The heading always goes to the report. A null out means standard output gets nothing.
void second_part_heading(std::ostream& report, std::ostream* out) {
  constexpr const char* heading = "(78('*'),//,5x,'NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE',/)";
  fortio::write(report, heading);
  if (out != nullptr) fortio::write(*out, heading);
}

void section_gap(std::ostream& report) {
  for (int n = 0; n < 4; ++n) fortio::print(report);
}

// Both pieces are formatted as separate records and then joined into one line. An infinite
// remaining change replaces the estimate with UNBOUNDED. Standard error is flushed so the message
// appears at once.
void not_converged(std::ostream& report, std::ostream& err, const char* routine, int itmax,
                   double change, double remaining, double convrg) {
  std::ostringstream head, tail;
  fortio::write(head,
                "(a,' NOT CONVERGED: ITERATION LIMIT ITMAX =',i5,' REACHED, LAST CHANGE',"
                "1pe8.1,'%, ESTIMATED REMAINING CHANGE')",
                routine, itmax, change);
  if (std::isinf(remaining)) {
    fortio::write(tail, "(' UNBOUNDED (THRESHOLD',1pe8.1,'%)')", convrg);
  } else {
    fortio::write(tail, "(1pe8.1,'% (THRESHOLD',1pe8.1,'%)')", remaining, convrg);
  }
  std::string text = head.str();
  text.pop_back();  // the two records make one line
  text += tail.str();
  report << text;
  err << text << std::flush;
}

// Every direction's four components are multiplied by fluxfactor before printing. SBAR and TBAR
// are the same on every row.
void two_part_tables(std::ostream& report, double fu, const TwoPartSummary& two_part, int nmu,
                     int ndown, int nlev, const LineTable& theta_deg,
                     const SurfaceSourceField& esi0r, const EnergyBalance& b) {
  const TwoPartRatios& ratios = two_part.ratios;
  const double factor = ratios.fluxfactor;
  fortio::write(report,
                "(/,1x,'CALCULATIONS FOR ISOTROPIC UPWARD FLUX OF ',         "
                "1PE12.4,/,1x,'THE RATIO OF DOWNWARD + DIRECT SOLAR',              "
                "' FLUX TO UPWARD ISOTROPIC IS',1PE12.4,/,                         "
                "1x,'Theta',6x,'T(1)',8x,'T(2)',8x,'T(3)',8x,'T(4)',7x,'Sbar',     "
                "8x,'Tbar')",
                fu, factor);
  // Each direction gets exactly one row, taken from the surface level for downward lines and from
  // the top level for upward lines.
  for (int j = 1; j <= nmu; ++j) {
    // Downward lines at the surface, upward lines at the top.
    const int l = j <= ndown ? nlev : 1;
    fortio::write(report, "(f7.2,1P6E12.4)", theta_deg(j), esi0r(1, j, l) * factor,
                  esi0r(2, j, l) * factor, esi0r(3, j, l) * factor, esi0r(4, j, l) * factor,
                  ratios.sbar, ratios.tbar);
  }

  fortio::write(report, rule_layout);
  fortio::write(report, "(1x,'SUMMARY OF FINAL FLUX RESULTS:')");
  two_part_summary_table(report, b, two_part);
}

// Builds the table in a string and returns it, leaving the destination to the caller. rows[i] is
// level i + 1. An empty span yields only the albedo line and the headings.
std::string flux_table(double albedo, const LayerTable& layers,
                       std::span<const FluxProfileRow> rows) {
  std::ostringstream t;
  fortio::write(t, "(11x,56('*'))");
  fortio::print(t);
  fortio::print(t);
  fortio::write(t, "(7x,10('#'),1x,a31,1x,f5.2,4x,10('#'))",
                " SURFACE HEMISPHERIC ALBEDO = ", albedo);
  fortio::write(t,
                "(//,19x,'FLUX VARIATION WITH ALTITUDE',///,                 "
                "'  Jdir = Direct Actinic Flux (solar flux through surface ',      "
                "'perpendicular to',/                                              "
                "'         solar beam',/                                           "
                "'  Jdd  = Diffuse Downward Actinic Flux',/                        "
                "'  Jdu  = Diffuse Upward Actinic Flux',/                          "
                "'  Fdd  = Diffuse Downward Flux (flux through horizonatal ',      "
                "'surface)',/                                                      "
                "'  Fdu  = Diffuse Upward Flux (flux through horizonatal ',        "
                "'surface)',/                                                      "
                "'  Ftot = Net Flux through horizontal surface (Fdd+Fdu+Jdir*',    "
                "'cos(solar_zenith)',/,/,/                                         "
                "'Alt (km)  Jdir         Jdd         Jdu         Fdd',             "
                "'          Fdu         Ftot',/,78('*'))");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FluxProfileRow& r = rows[i];
    const int l = static_cast<int>(i) + 1;
    // The first row is the top of the atmosphere and is labelled "Atm Top" instead of a height.
    // Every later row prints zmod(l) in f7.3.
    if (l == 1) {
      fortio::write(t, "('Atm Top' ,1P4E12.5,1PE13.5,1PE12.5)", r.jdir, r.jdd, r.jdu, r.fdd, r.fdu,
                    r.ftot);
    } else {
      fortio::write(t, "(f7.3,1P4E12.5,1PE13.5,1PE12.5)", layers.zmod(l), r.jdir, r.jdd, r.jdu,
                    r.fdd, r.fdu, r.ftot);
    }
  }
  return t.str();
}

}  // namespace kestralund
