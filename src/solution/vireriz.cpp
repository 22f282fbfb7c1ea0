#include "solution/vireriz.hpp"

#include <cmath>
#include <span>
#include <tuple>
#include <vector>

#include "reports/netcdf_output.hpp"
#include "reports/result_tables.hpp"
#include "reports/solution_report.hpp"
#include "solution/aureole_tables.hpp"
#include "solution/set_up.hpp"
#include "solution/solution_files.hpp"
#include "solution/view_tables.hpp"
#include "solver/fluxes.hpp"
#include "solver/iteration.hpp"
#include "solver/surface_reflection.hpp"
#include "solver/surface_source.hpp"

namespace kestralund {

namespace {

SolutionSettings settings_of(const SolutionInput& in) {
  const RunParams& p = in.params;
  return SolutionSettings{
      .theta_deg = std::span<const double>(&in.angles.theta(1), std::size_t(in.angles.n)),
      .theta0_deg = in.theta0_deg,
      .wavelength_um = in.atmosphere.wavelength_um,
      .solar_flux = p.solar_flux,
      .nstokes = p.nstokes,
      .itmax = p.itmax,
      .ipseudo = p.ipseudo,
      .gamma = in.gamma,
      .weights = &in.angles.weights};
}

// Reports the energy balance of every iteration of the solar problem and keeps the last.
class SolarEnergy final : public IterationObserver {
 public:
  SolarEnergy(const SolverState& st, int isurf, double solar_flux, double solflux,
              std::ostream& report, std::ostream& out)
      : st_(st),
        isurf_(isurf),
        solar_flux_(solar_flux),
        solflux_(solflux),
        report_(report),
        out_(out) {}
  void iterated(int iteration, const IterationFluxes& f) override {
    // Single scattering has sent no diffuse light to the surface yet.
    const double reaching = iteration == 0 ? 0.0 : f.down;
    last = energy_balance(st_, isurf_, solar_flux_, solflux_, f.down, f.up, reaching);
    energy_block(report_, out_, iteration, last);
  }
  EnergyBalance last;

 private:
  const SolverState& st_;
  int isurf_;
  double solar_flux_, solflux_;
  std::ostream& report_;
  std::ostream& out_;
};

// Reports the energy balance of every iteration of the isotropic-surface-source problem.
class SurfaceSourceEnergy final : public IterationObserver {
 public:
  SurfaceSourceEnergy(const SolverState& st, std::ostream& report, std::ostream& out)
      : st_(st), report_(report), out_(out) {}
  void iterated(int iteration, const IterationFluxes& f) override {
    surface_source_energy(report_, out_, iteration, surface_source_balance(st_, f.down, f.up));
  }

 private:
  const SolverState& st_;
  std::ostream& report_;
  std::ostream& out_;
};

// Says so when the iterations ended at the limit itmax without converging: the field of the
// last iteration is kept and reported, the run goes on. Nothing is said when itmax = 0 asks
// for single scattering alone.
void report_limit(const IterationOutcome& outcome, const char* routine, const SolverState& st,
                  const SolutionInput& in, std::ostream& report) {
  if (outcome.end != IterationEnd::limit || outcome.iterations == 0) return;
  not_converged(report, *in.err, routine, in.params.itmax, outcome.change, outcome.remaining,
                st.convrg);
}

// The second part of a two-part Lambert solution: the isotropic surface source, solved now
// (isurf = 0) or kept from the first sun of the run (isurf = -1), its T table and the flux
// summary. Returns its ratios for composing the deck's albedo, with the summary's values.
TwoPartSummary second_part(SolverState& st, const SolutionInput& in, const EnergyBalance& b,
                           SolutionFiles& files, std::ostream& out) {
  std::ostream& report = files.report();
  const bool solve_now = in.isurf == surface_lambert_two_part;
  second_part_heading(report, solve_now ? &out : nullptr);
  if (solve_now) {
    SurfaceSourceEnergy energy(st, report, out);
    const IterationOutcome outcome =
        sfcrho(st, in.atmosphere.catmdata, in.params.luseigeo, files.series(), out, energy);
    report_limit(outcome, "sfcrho.", st, in, report);
    section_gap(report);
  }
  TwoPartSummary summary;
  summary.ratios = two_part_ratios(st, in.params.itmax, b.solflux, in.params.refl);
  summary.actdown = actflux(st, st.nlev, Hemisphere::down);
  summary.sbarp = actfluxr(st, st.nlev, Hemisphere::down) / st.fu;
  two_part_tables(report, st.fu, summary, st.nmu, st.ndown, st.nlev, st.theta_deg, st.esi0r, b);
  return summary;
}

// The flux variation with altitude, composed for the deck's albedo.
std::vector<FluxProfileRow> flux_profile(const SolverState& st, const SolutionInput& in,
                                         const SunPath& tausun, bool two_part,
                                         const TwoPartRatios& ratios) {
  std::vector<FluxProfileRow> rows;
  for (int l = 1; l <= st.nlev; ++l)
    rows.push_back(flux_profile_row(st, tausun, l, in.params.solar_flux, two_part, ratios));
  return rows;
}

// The flux table into the report and .flx.
void flux_tables(const SolutionInput& in, const std::vector<FluxProfileRow>& rows,
                 SolutionFiles& files) {
  const std::string table = flux_table(in.params.refl, in.atmosphere.layers, rows);
  files.report() << table;
  files.write_table(".flx", table);
}

// The particle types present, as the solver read them, for the netCDF file.
std::vector<ParticleValues> particle_values(const SolverState& st, const Catmdata& catmdata) {
  std::vector<ParticleValues> particles;
  for (const auto& [name, present, particle, table] :
       {std::tuple{"aerosol", catmdata.aerosol, &st.aerosol, &st.tfine},
        std::tuple{"cloud", catmdata.cloud, &st.cloud, &st.tfinec}}) {
    if (!present) continue;
    const bool spheres = particle->type >= dist_power_law && particle->type <= dist_trimodal;
    const bool tabulated = spheres || particle->type == dist_nonspherical;
    particles.push_back(ParticleValues{.name = name,
                                       .type = particle->type,
                                       .csca = tabulated ? particle->csca : 0.0,
                                       .albedo = particle->omega,
                                       .norm = particle->norm,
                                       .table = spheres ? table : nullptr});
  }
  return particles;
}

}  // namespace

int vireriz(SolutionWork& work, const SolutionInput& in, std::ostream& out,
            const std::filesystem::path& dir) {
  SolverState& st = *work.state;
  const RunParams& p = in.params;
  const ModelAtmosphere& atm = in.atmosphere;
  SolutionFiles files(dir, in.base, out);

  prtinfo(files.report());
  set_up(st, atm, settings_of(in), files.report(), out, dir);

  // The surface, and its reflection of the direct beam.
  surface_parameters(files.report(), out, in.isurf, p.refl, p.cocean);
  const SurfaceModel surface{in.isurf, p.refl, p.cocean, work.ice};
  const bool reflecting = in.isurf >= 1;
  // [row 1..4, column 1..4, azimuth 1..7, upward line]: the reflection of the direct beam
  SunReflection sun(param::mstokes, param::mstokes, param::mazim, param::mlos);
  if (reflecting) {
    surface_reflection_heading(files.report());
    if (sun_reflection(st, in.angles, surface, sun, out) != 0) return 1;
  }

  // Single scattering: iteration 0.
  solar_input_heading(files.report());
  SunPath tausun;
  const IterationFluxes start = single_scattering(st, atm.layers, atm.cstdatm, in.isurf,
                                                  reflecting ? &sun : nullptr, tausun, out);

  // The inputs have been read and accepted: the files of the solution can be created.
  files.open(st.lefd, st.lefu);
  const double solflux = st.mu0 * p.solar_flux * std::exp(-tausun(st.nlev));
  SolarEnergy energy(st, in.isurf, p.solar_flux, solflux, files.report(), out);
  energy.iterated(0, start);

  // Iterations, with the reflection between solver directions when the surface reflects.
  if (p.itmax >= 1 && reflecting && surface_matrices(st, in.angles, surface, out) != 0) return 1;
  const IterationOutcome outcome =
      iterate(st, in.isurf, p.luseigeo, start, files.series(), out, energy);
  report_limit(outcome, "vireriz.", st, in, files.report());
  const EnergyBalance& b = energy.last;

  prt(files.report(), st.esi0, st.esing0,
      std::span<const double>(st.theta_deg.data(), std::size_t(st.nmu)), st.ndown, st.nlev,
      atm.layers.zmod(1), atm.layers.zmod(st.nlev), in.isurf);

  // Flux summary; for a two-part Lambert solution after its second part.
  st.fdo = b.dflux + b.solflux;
  TwoPartSummary two_part;
  if (reflecting) {
    one_part_summary(files.report(), in.isurf, p.refl, b);
  } else {
    two_part = second_part(st, in, b, files, out);
  }

  // The aureole, the view tables and the forward direction.
  const ViewInputs views{st, tausun, in.angles, surface, atm.catmdata, p.linterpms};
  const ViewTableContext context{in, b, two_part};
  AureoleValues aureole;
  if (p.laureole) aureole = aureole_tables(views, *work.views, context, files, out);
  const std::array<ViewTableValues, 2> tables =
      view_tables(views, *work.views, work.helper_views, work.two_part_views, context, files, out);
  ForwardValues forward;
  if (p.forward) forward = forward_direction(views, *work.views, context, files.report(), out);

  section_gap(files.report());
  const std::vector<FluxProfileRow> fluxes =
      flux_profile(st, in, tausun, !reflecting, two_part.ratios);
  if (p.flux_file) flux_tables(in, fluxes, files);
  if (p.lnetcdf) {
    const IterationEnd end = outcome.end;
    const std::vector<ParticleValues> particles = particle_values(st, atm.catmdata);
    const NetcdfSolution nc{
        .params = p,
        .atmosphere = atm,
        .isurf = in.isurf,
        .theta0_deg = in.theta0_deg,
        .theta_deg = std::span<const double>(st.theta_deg.data(), std::size_t(st.nmu)),
        .ndown = st.ndown,
        .nlev = st.nlev,
        .esi0 = st.esi0,
        .esing0 = st.esing0,
        .dtau = st.dtau,
        .fluxes = fluxes,
        .balance = b,
        .two_part = reflecting ? nullptr : &two_part,
        .iterations = outcome.iterations,
        .converged = end != IterationEnd::limit,
        .ending = outcome.iterations == 0          ? "single scattering only"
                  : end == IterationEnd::converged ? "converged"
                  : end == IterationEnd::series    ? "converged (geometric series accepted)"
                                                   : "iteration limit reached without converging",
        .last_change = outcome.change,
        .remaining_change = outcome.remaining,
        .top_view = p.top_view.on ? &tables[0] : nullptr,
        .bottom_view = p.bottom_view.on ? &tables[1] : nullptr,
        .aureole = p.laureole ? &aureole : nullptr,
        .forward = p.forward ? &forward : nullptr,
        .particles = particles,
        .esi0r = reflecting ? nullptr : &st.esi0r,
        .fluxfactor = two_part.ratios.fluxfactor};
    write_netcdf(files.path(".nc"), nc, "vireriz", out);
  }
  files.close();
  return 0;
}

}  // namespace kestralund
