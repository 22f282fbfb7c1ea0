/*
 * Builds the solver state for one solution and writes the matching part of the report. readin
 * fills the state, then the run summary is printed. Each particle type, aerosol and then cloud,
 * gets its heading, the loading of its phase data and its albedo, in that order, so anything
 * load_particle reports falls between heading and albedo. The scattering matrices follow, then the
 * zenith line weights computed by mucomput feed the set-up tables.
 */
#include "solution/set_up.hpp"

#include "reports/solution_report.hpp"

namespace kestralund {

void set_up(SolverState& st, const ModelAtmosphere& atm, const SolutionSettings& settings,
            std::ostream& report, std::ostream& out, const std::filesystem::path& phase_dir) {
  readin(st, atm.layers, settings, out);
  setup_summary(report, st.nmu, st.nlev, st.itmax, st.wavelength_um, atm.totals);
  for (const Particle which : {Particle::aerosol, Particle::cloud}) {
    const bool aerosol = which == Particle::aerosol;
    // A type counts as present only when its catmdata flag equals 1.
    const bool present = (aerosol ? atm.catmdata.aerosol : atm.catmdata.cloud) == 1;
    particle_heading(report, which, present);
    // Aerosols use the caerphs phase list, clouds the ccldphs list; absent types are still passed
    // on with present false.
    load_particle(st, which, aerosol ? atm.caerphs : atm.ccldphs, present, phase_dir, report, out);
    // The albedo is read from the state after load_particle has run.
    particle_albedo(report, which, aerosol ? st.aerosol.omega : st.cloud.omega);
  }
  scattering_matrices(st, atm.catmdata, out);
  // The weights that replace the band weights are printed beside the band weights.
  const ZenithWeights* own = settings.weights;
  LineTable band, band_flux;
  // Both tables start zeroed before mucomput fills them.
  band.fill(0.0);
  band_flux.fill(0.0);
  mucomput(band, band_flux, st.ndown, st.theta, st.nmu);
  // Without own weights the table reports non-Gaussian weights of degree 0 down and up.
  const ZenithWeightsTable weights_table{own != nullptr && own->gauss,
                                         own != nullptr ? own->degree_down : 0,
                                         own != nullptr ? own->degree_up : 0,
                                         st.nmu,
                                         st.theta_deg,
                                         band,
                                         st.wmu,
                                         st.wflx};
  // The own-weights table is printed only when own weights are given and marked present; otherwise
  // a null pointer is passed.
  setup_tables(report, SetupTables{atm.totals, st.aniso, st.rho, st.nmu, st.theta_deg, st.ray_const,
                                   st.aer_const, st.cld_const, st.theta0_deg, st.ray_sun_const,
                                   st.aer_sun_const, st.cld_sun_const, atm.layers, st.dtau, st.nlev,
                                   st.fsun, st.nstokes, st.ipseudo,
                                   own != nullptr && own->present ? &weights_table : nullptr});
}

}  // namespace kestralund
