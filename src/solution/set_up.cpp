#include "solution/set_up.hpp"

#include "reports/solution_report.hpp"

namespace kestralund {

void set_up(SolverState& st, const ModelAtmosphere& atm, const SolutionSettings& settings,
            std::ostream& report, std::ostream& out, const std::filesystem::path& phase_dir) {
  readin(st, atm.layers, settings, out);
  setup_summary(report, st.nmu, st.nlev, st.itmax, st.wavelength_um, atm.totals);
  for (const Particle which : {Particle::aerosol, Particle::cloud}) {
    const bool aerosol = which == Particle::aerosol;
    const bool present = (aerosol ? atm.catmdata.aerosol : atm.catmdata.cloud) == 1;
    particle_heading(report, which, present);
    load_particle(st, which, aerosol ? atm.caerphs : atm.ccldphs, present, phase_dir, report, out);
    particle_albedo(report, which, aerosol ? st.aerosol.omega : st.cloud.omega);
  }
  scattering_matrices(st, atm.catmdata, out);
  setup_tables(report, SetupTables{atm.totals, st.aniso, st.rho, st.nmu, st.theta_deg, st.ray_const,
                                   st.aer_const, st.cld_const, st.theta0_deg, st.ray_sun_const,
                                   st.aer_sun_const, st.cld_sun_const, atm.layers, st.dtau, st.nlev,
                                   st.fsun, st.nstokes, st.ipseudo});
}

}  // namespace kestralund
