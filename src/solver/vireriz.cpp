#include "solver/vireriz.hpp"

#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <span>
#include <sstream>

#include "fortio/output.hpp"
#include "particles/output_file.hpp"
#include "reports/result_tables.hpp"
#include "solver/acceleration.hpp"
#include "solver/fluxes.hpp"
#include "solver/readin.hpp"
#include "solver/single_scattering.hpp"
#include "solver/surface_source.hpp"
#include "solver/sweeps.hpp"
#include "surface/crsfc.hpp"

namespace kestralund {

namespace {

// A Lambert surface whose computed albedo differs from the deck's by more than this is
// reported.
constexpr double albedo_tolerance = 0.001;
// Azimuth step of the solver grid, degrees.
constexpr double azimuth_step_deg = 30.0;

constexpr const char* rule_layout = "(/,/,78('*'))";

// The energy balance of one iteration. Upward fluxes are negative.
struct Balance {
  double dflux = 0.0;   // diffuse downward flux at the surface
  double upflux = 0.0;  // diffuse upward flux at the top
  double upb = 0.0;     // diffuse upward flux at the surface (reflecting surfaces only)
  double eout = 0.0;    // energy leaving: DFLUX + SOLFLUX + UPB - UPFLUX
  double albedo = 0.0;  // surface albedo the field shows
};

// Values of one solution that the reports share.
struct Solution {
  int isurf = 0;
  double flux_in = 0.0;      // solar flux F at the top
  double ein = 0.0;          // incident energy mu0 F
  double ein_inverse = 0.0;  // 1/ein, 0 when ein is 0
  double solflux = 0.0;      // direct flux reaching the surface, mu0 F exp(-tausun(nlev))
  // Two-part Lambert solution (isurf < 1): the second part's flux ratios, and the factor
  // fluxfactor rho/(1 - rho SBAR) that turns its field or fluxes into the contribution of the
  // deck's albedo to the composed solution.
  double sbar = 0.0;       // downward flux returned to the surface over fu
  double tbar = 0.0;       // upward flux leaving the top over fu (negative)
  double composite = 0.0;  // 0 for the other surfaces
};

// The balance of the current field. The albedo is -UPB over `reaching` (the flux that reached
// the surface); a surface that nothing reached shows albedo 0 rather than a division by zero.
Balance balance(const SolverState& st, const Solution& sol, double dflux, double reaching_extra) {
  Balance b;
  b.dflux = dflux;
  b.upflux = flux(st, 1, Hemisphere::up);
  if (sol.isurf >= 1) {
    b.upb = flux(st, st.nlev, Hemisphere::up);
    b.eout = b.dflux + sol.solflux + b.upb - b.upflux;
    const double reaching = reaching_extra + sol.solflux;
    if (b.upb < 0.0 && reaching != 0.0) b.albedo = -b.upb / reaching;
  } else {
    b.eout = b.dflux + sol.solflux - b.upflux;
  }
  return b;
}

// The energy block: four lines to the report, the last three also to standard output.
void energy_block(std::ostream& report, std::ostream& out, int iteration, const Solution& sol,
                  const Balance& b) {
  std::ostringstream lines;
  fortio::write(lines,
                "(1x,' ENRG INP=',1Pe11.4,                                   "
                "' ENRG OUT=',1Pe11.4,' ENRG OUT/ENRG INP=',1Pe11.4)",
                sol.ein, b.eout, b.eout * sol.ein_inverse);
  fortio::write(lines,
                "(5x,'DFLUX=',1Pe11.4,' UPFLUX= ',1Pe11.4,                   "
                "' SOLFLUX=',1Pe11.4)",
                b.dflux, b.upflux, sol.solflux);
  fortio::write(lines, "(5x,'UPFLUX @ BOA=',1Pe11.4,' SFC ALBEDO= ',1Pe11.4)", b.upb, b.albedo);
  fortio::write(report, "(1x,'ITERATION NO ',i4)", iteration);
  report << lines.str();
  out << lines.str();
}

void iteration_header(std::ostream& out, int iteration, int itmax) {
  fortio::write(out, "(1x,'--------',16x,'ITERATION ',i4,' OUT OF ',i4,           17x,'--------')",
                iteration, itmax);
}

// What crsfc needs of the solver's grid; the incidence is set per call.
struct SurfaceGrid {
  std::array<double, param::mazim> phi_deg{};
  CrsfcInput input;

  SurfaceGrid(const SolverState& st, const AngleSet& angles, int isurf, double refl) {
    for (int k = 1; k <= param::mazim; ++k) phi_deg[k - 1] = (k - 1) * azimuth_step_deg;
    const auto nmu = static_cast<std::size_t>(st.nmu);
    input.nmu = st.nmu;
    input.nphi = param::mazim;
    input.ndown = st.ndown;
    input.nstokes = st.nstokes;
    input.isfc = isurf;
    input.theta = std::span<const double>(st.theta_deg.data(), nmu);
    input.wmu = std::span<const double>(st.wmu.data(), nmu);
    input.wflx = std::span<const double>(st.wflx.data(), nmu);
    input.phi = phi_deg;
    input.refl = refl;
    input.theta_bounds = std::span<const double>(&angles.boundaries(0), nmu + 1);
    input.phi_bounds = std::span<const double>(&angles.azimuth_boundaries(0), param::mazim + 1);
  }
};

// The surface type's lines of the report.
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
        fortio::write(out, two_parts);
        fortio::write(report, two_parts);
      }
      break;
  }
}

// The reflection matrices between solver directions: for every downward line c as incidence,
// crsfc's block for c gives the reflection into every upward line j, stored as
// rsfc(., ., k, c, j) (incoming c, outgoing j). Only the leading nstokes x nstokes block is
// used by the surface step; every other element is left 0. Returns crsfc's error flag.
int surface_matrices(SolverState& st, SurfaceGrid& grid, const Cocean& ocean, IceModel& ice,
                     FArray<double, 4>& block, std::ostream& out) {
  st.rsfc.fill(0.0);
  grid.input.incidence = Incidence::diffuse;
  grid.input.phi_in = 0.0;
  for (int c = 1; c <= st.ndown; ++c) {
    grid.input.theta_in = st.theta_deg(c);
    grid.input.idx = c;
    block.fill(0.0);
    if (crsfc(grid.input, ocean, ice, block, out) != 0) return 1;
    for (int j = st.ndown + 1; j <= st.nmu; ++j)
      for (int k = 1; k <= param::mazim; ++k)
        for (int t = 1; t <= st.nstokes; ++t)
          for (int s = 1; s <= st.nstokes; ++s) st.rsfc(s, t, k, c, j) = block(s, t, k, j);
  }
  return 0;
}

void one_part_summary(std::ostream& report, const Solution& sol, const Balance& b) {
  fortio::write(report,
                "(17x,'(CALCULATED SURFACE ALBEDEO =',f5.2,')'/,             "
                "3x,'SOLAR FLUX   SOLAR FLUX   DIFFUSE DOWN  DIFFUSE UP',          "
                "/,5x,'@ TOA',8x,'@ SFC',8x,'@ SFC',8x,'@ TOA',/,1P4E13.4)",
                b.albedo, sol.ein, sol.solflux, b.dflux, b.upflux);
}

// The summary of a two-part solution: the first part's fluxes over its black surface, the
// second part's TBAR and SBAR, the diffuse downward actinic flux at the surface and SBARP.
void two_part_summary(std::ostream& report, const Solution& sol, const Balance& b, double actdown,
                      double sbarp) {
  fortio::write(report,
                "(17x,'(CALCULATED SURFACE ALBEDEO =',f5.2,')'/,             "
                "2x,'SOLAR',5x,'SOLAR',3x,'DIFF DOWN',3x,'DIFF UP',5x,'TBAR',      "
                "6x,'SBAR',4x,'DIFF DOWN',3x,'SBARP',/,                            "
                "'FLUX @TOA FLUX @SFC FLUX @SFC  FLUX @TOA    @ TOA     ',         "
                "'@ SFC   ACT @SFC    @SFC',/,1PE9.3,1P2E10.3,1P2E11.3,1P3E10.3)",
                0.0, sol.ein, sol.solflux, b.dflux, b.upflux, sol.tbar, sol.sbar, actdown, sbarp);
}

// The second part of a two-part Lambert solution: the isotropic surface source, solved now
// (isurf = 0) or kept from the first sun of the run (isurf = -1), its T table, and the flux
// summary.
void second_part(SolverState& st, const VirerizInput& in, Solution& sol, const Balance& b,
                 std::ostream& report, std::ostream& out, std::ostream* efd, std::ostream* efu) {
  constexpr const char* heading = "(78('*'),//,5x,'NOW FOR ISOTROPIC UPWARD FLUX AT SURFACE',/)";
  fortio::write(report, heading);
  if (in.isurf == surface_lambert_two_part) {
    fortio::write(out, heading);
    sfcrho(st, in.records.catmdata, in.params.luseigeo, {report, out, efd, efu});
  }
  sol.sbar = st.fd / st.fu;
  sol.tbar = st.futop / st.fu;
  // Without iterations the first part has only its single scattering: the ratio is taken
  // with the direct flux alone.
  st.fluxfactor = (in.params.itmax == 0 ? sol.solflux : st.fdo) / st.fu;
  const double rho = in.params.refl;
  sol.composite = st.fluxfactor * rho / (1.0 - rho * sol.sbar);

  fortio::write(report,
                "(/,1x,'CALCULATIONS FOR ISOTROPIC UPWARD FLUX OF ',         "
                "1PE12.4,/,1x,'THE RATIO OF DOWNWARD + DIRECT SOLAR',              "
                "' FLUX TO UPWARD ISOTROPIC IS',1PE12.4,/,                         "
                "1x,'Theta',6x,'T(1)',8x,'T(2)',8x,'T(3)',8x,'T(4)',7x,'Sbar',     "
                "8x,'Tbar')",
                st.fu, st.fluxfactor);
  for (int j = 1; j <= st.nmu; ++j) {
    // Downward lines at the surface, upward lines at the top.
    const int l = j <= st.ndown ? st.nlev : 1;
    fortio::write(report, "(f7.2,1P6E12.4)", st.theta_deg(j), st.esi0r(1, j, l) * st.fluxfactor,
                  st.esi0r(2, j, l) * st.fluxfactor, st.esi0r(3, j, l) * st.fluxfactor,
                  st.esi0r(4, j, l) * st.fluxfactor, sol.sbar, sol.tbar);
  }

  fortio::write(report, rule_layout);
  fortio::write(report, "(1x,'SUMMARY OF FINAL FLUX RESULTS:')");
  const double sbarp = actfluxr(st, st.nlev, Hemisphere::down) / st.fu;
  const double actdown = actflux(st, st.nlev, Hemisphere::down);
  two_part_summary(report, sol, b, actdown, sbarp);
}

// The flux variation with altitude: direct and diffuse actinic fluxes and the fluxes through a
// horizontal surface at every level. In a two-part solution each diffuse quantity is composed
// for the deck's albedo: the second part's value times fluxfactor rho/(1 - rho SBAR) is added.
std::string flux_table(const SolverState& st, const LayerTable& layers, const Solution& sol,
                       const SunPath& tausun, double albedo) {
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
  for (int l = 1; l <= st.nlev; ++l) {
    const double attenuation = std::exp(-tausun(l));
    const double jdir = sol.flux_in * attenuation;
    const double direct_flux = sol.ein * attenuation;
    double jdd = actflux(st, l, Hemisphere::down);
    double jdu = actflux(st, l, Hemisphere::up);
    double fdd = flux(st, l, Hemisphere::down);
    double fdu = flux(st, l, Hemisphere::up);
    if (sol.isurf < 1) {
      jdd += actfluxr(st, l, Hemisphere::down) * sol.composite;
      jdu += actfluxr(st, l, Hemisphere::up) * sol.composite;
      fdd += fluxr(st, l, Hemisphere::down) * sol.composite;
      fdu += fluxr(st, l, Hemisphere::up) * sol.composite;
    }
    const double ftot = fdd + fdu + direct_flux;
    if (l == 1) {
      fortio::write(t, "('Atm Top' ,1P4E12.5,1PE13.5,1PE12.5)", jdir, jdd, jdu, fdd, fdu, ftot);
    } else {
      fortio::write(t, "(f7.3,1P4E12.5,1PE13.5,1PE12.5)", layers.zmod(l), jdir, jdd, jdu, fdd, fdu,
                    ftot);
    }
  }
  return t.str();
}

}  // namespace

int vireriz(SolverState& st, const VirerizInput& in, std::ostream& out,
            const std::filesystem::path& dir) {
  const RunParams& p = in.params;
  Records& rec = in.records;
  Solution sol;
  sol.isurf = in.isurf;
  sol.flux_in = p.solar_flux;

  // The files of an earlier solution with this name go first, so that a solution that stops
  // leaves none behind that could pass for its own.
  for (const char* extension : {".out", ".flx", ".efd", ".efu"}) {
    std::error_code ignored;
    std::filesystem::remove(dir / (in.base + extension), ignored);
  }

  // Until the set-up and the single scattering have succeeded the report is kept here; the
  // file is created only then.
  std::ostringstream head;
  std::ostream* report = &head;

  // Set-up of the state and its part of the report.
  prtinfo(*report);
  const std::string aphasefile = in.aphasefile, cphasefile = in.cphasefile;
  const SetupInput setup{.layers = in.layers,
                         .theta_deg = std::span<const double>(
                             &in.angles.theta(1), static_cast<std::size_t>(in.angles.n)),
                         .tauf = p.tauf,
                         .tauray = p.tauray,
                         .tauo3 = in.tauo3,
                         .tauh2o = in.tauh2o,
                         .tauc = p.tauc,
                         .wavelength_um = p.wavelength_um,
                         .theta0_deg = in.theta0_deg,
                         .fsun = solar_vector(p.solar_flux, p.nstokes),
                         .nstokes = p.nstokes,
                         .itmax = p.itmax,
                         .ipseudo = p.ipseudo,
                         .gamma = in.gamma,
                         .aphasefile = aphasefile,
                         .cphasefile = cphasefile,
                         .catmdata = rec.catmdata,
                         .caerphs = rec.caerphs,
                         .ccldphs = rec.ccldphs,
                         .phase_dir = dir};
  readin(st, setup, *report, out);

  // Incident energy.
  sol.ein = st.mu0 * p.solar_flux;
  sol.ein_inverse = sol.ein != 0.0 ? 1.0 / sol.ein : 0.0;

  // The surface, and its reflection of the direct beam.
  surface_parameters(*report, out, in.isurf, p.refl, rec.cocean);
  SurfaceGrid grid(st, in.angles, in.isurf, p.refl);
  // [row 1..4, column 1..4, azimuth 1..7, upward line]: the reflection of the direct beam
  SunReflection sun_reflection(param::mstokes, param::mstokes, param::mazim, param::mlos);
  const bool reflecting = in.isurf >= 1;
  if (reflecting) {
    fortio::write(*report, rule_layout);
    fortio::print(*report);
    grid.input.incidence = Incidence::beam;
    grid.input.theta_in = in.theta0_deg;
    grid.input.idx = 0;
    grid.input.phi_in = 0.0;
    if (crsfc(grid.input, rec.cocean, in.ice, sun_reflection, out) != 0) return 1;
  }

  // Single scattering: iteration 0.
  fortio::write(*report, "(7x,10('#'),1x,a40,1x,10('#'))",
                " INPUT SOLAR FLUX AT TOP OF ATMOSPHERE ");
  const int itmax = p.itmax;
  iteration_header(out, 0, itmax);
  fortio::print(out, "vireriz. COMPUTE SINGLE SCATTER INTENSITIES");
  SunPath tausun;
  cmpsng(st, in.layers, rec.cstdatm, in.isurf, reflecting ? &sun_reflection : nullptr, tausun, out);

  // The inputs have been read and accepted: the files of the solution can be created.
  const std::filesystem::path report_path = dir / (in.base + ".out");
  std::ofstream report_file = create_output(report_path, "vireriz", out);
  report_file << head.str();
  report = &report_file;
  std::ofstream efd, efu;
  if (st.lefd) efd = create_output(dir / (in.base + ".efd"), "vireriz", out);
  if (st.lefu) efu = create_output(dir / (in.base + ".efu"), "vireriz", out);

  // Energy balance of iteration 0.
  const int nlev = st.nlev;
  sol.solflux = sol.ein * std::exp(-tausun(nlev));
  Balance b = balance(st, sol, flux(st, nlev, Hemisphere::down), 0.0);
  energy_block(*report, out, 0, sol, b);

  // Reflection between solver directions.
  if (itmax >= 1 && reflecting) {
    FArray<double, 4> block(param::mstokes, param::mstokes, param::mazim, param::mlos);
    if (surface_matrices(st, grid, rec.cocean, in.ice, block, out) != 0) return 1;
  }

  // Iterations: until no tested intensity changes by more than convrg percent, or the
  // geometric series finishes them, or itmax.
  FluxHistory history;
  std::array<int, 3> ring{1, 2, 3};  // slots of the fields of iterations i-2, i-1, i
  std::unique_ptr<FieldRing> fields;
  for (int i = 1; i <= itmax; ++i) {
    iteration_header(out, i, itmax);
    int change = change_clear;
    fortio::print(out, "vireriz. COMPUTE DOWNWARD INTENSITIES");
    downit(st, change, out);
    const double dflux = flux(st, nlev, Hemisphere::down);
    fortio::print(out, "vireriz. COMPUTE UPWARD INTENSITIES");
    upit(st, in.isurf, change, out);
    b = balance(st, sol, dflux, dflux);
    energy_block(*report, out, i, sol, b);
    history.record(i, b.dflux, b.upflux);

    if (change == change_clear) {
      fortio::write(out, "(a42,1pe7.1,a48)", "vireriz. INTENSITIES CHANGED BY LESS THAN ",
                    st.convrg, "% --  SOLUTION CONVERGED ENDING ITERATION SCHEME");
      break;
    }
    if (p.luseigeo) {
      if (i >= st.mingeoit - 2) {
        if (!fields) fields = std::make_unique<FieldRing>();
        fields->store(igsunt(i), st);
      }
      rotindx(ring);
    }
    if (i >= st.mingeoit) {
      const bool geometric =
          chkfgeo(st.geoconvrg, history, out, st.lefd ? &efd : nullptr, st.lefu ? &efu : nullptr);
      bool finished = false;
      if (p.luseigeo) {
        if (geometric) {
          finished = chkigeo(st, *fields, ring, out);
        } else {
          fields->drop(ring[0]);
        }
      }
      if (finished) {
        fortio::print(out, "vireriz. Will use geometric series to finish the iterations");
        const double extrapolated = flux(st, nlev, Hemisphere::down);
        b = balance(st, sol, extrapolated, extrapolated);
        energy_block(*report, out, i + 1, sol, b);
        break;
      }
    }
  }

  // Intensity tables; the fields of the series are no longer needed.
  prt(*report, st.esi0, st.esing0,
      std::span<const double>(st.theta_deg.data(), static_cast<std::size_t>(st.nmu)), st.ndown,
      nlev, in.layers.zmod(1), in.layers.zmod(nlev), in.isurf);
  fields.reset();

  // Flux summary; for a two-part Lambert solution after its second part.
  st.fdo = b.dflux + sol.solflux;
  if (!reflecting) {
    second_part(st, in, sol, b, *report, out, st.lefd ? &efd : nullptr, st.lefu ? &efu : nullptr);
  } else {
    fortio::write(*report, rule_layout);
    fortio::write(*report, "(1x,'SUMMARY OF FINAL FLUX RESULTS:')");
    if (in.isurf == surface_lambert && std::abs(p.refl - b.albedo) > albedo_tolerance) {
      fortio::write(*report,
                    "(\" Computed Surface Albedo Differs From Input \",            "
                    "\"Surface Reflectance\")");
    }
    one_part_summary(*report, sol, b);
    fortio::write(*report, rule_layout);
  }

  // Not computed yet: the aureole, the top and bottom view tables and the forward direction.

  // The flux table, composed for the deck's albedo.
  for (int n = 0; n < 4; ++n) fortio::print(*report);
  if (p.flux_file) {
    const std::string table = flux_table(st, in.layers, sol, tausun, p.refl);
    *report << table;
    const std::filesystem::path flx_path = dir / (in.base + ".flx");
    std::ofstream flx = create_output(flx_path, "vireriz", out);
    flx << table;
    close_output(flx, flx_path, "vireriz", out);
  }
  close_output(report_file, report_path, "vireriz", out);
  if (st.lefd) close_output(efd, dir / (in.base + ".efd"), "vireriz", out);
  if (st.lefu) close_output(efu, dir / (in.base + ".efu"), "vireriz", out);
  return 0;
}

}  // namespace kestralund
