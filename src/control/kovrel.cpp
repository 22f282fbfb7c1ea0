#include "kovrel.hpp"

#include <fstream>

#include "fortio/output.hpp"
#include "layering/divide.hpp"
#include "particles/cfnp.hpp"
#include "particles/output_file.hpp"

namespace kestralund {

namespace {

// An exact zero switches a constituent off; anything else (also a value that is not a
// number) leaves it on.
int present(double requested) { return requested == 0.0 ? 0 : 1; }

// The optical properties of one particle type: the deck's Henyey-Greenstein values for flag
// 6, otherwise those of its phase-matrix file (computed when it does not exist yet).
int particle_optics(const char* name, const RunParams& run, const SizeDist& dist,
                    const std::string& phase_file, Records& records, ParticleWork& work,
                    Cparticle& published, double& cext, std::ostream& report, std::ostream& out,
                    const std::filesystem::path& dir) {
  fortio::print(out, "kovrel. Will compute the ", name, " size dist and",
                " scattering phase matrix");
  fortio::print(report, "kovrel. Will compute the ", name, " size dist and",
                " scattering phase matrix");
  published.flag = static_cast<int>(dist.flag());
  if (dist.flag() == dist_henyey_greenstein) {
    published.albedo = dist(6);
    published.asymmetry = dist(7);
    return 0;
  }
  double albedo = 0.0, g = 0.0;
  if (cfnp(run.wavelength_um, dist, phase_file, records.othrswch, work, report, out, dir, albedo,
           cext, g) != 0) {
    fortio::print(out, "kovrel. Error encountered in cfnp.");
    return 1;
  }
  published.albedo = albedo;
  published.asymmetry = g;
  return 0;
}

}  // namespace

int kovrel(RunParams& run, const PhaseFiles& files, Records& records, ParticleWork& work,
           LayerTable& layers, ModelTotals& totals, std::ostream& out,
           const std::filesystem::path& dir) {
  Catmdata& atm = records.catmdata;
  atm.rayleigh = present(run.tauray);
  atm.aerosol = present(run.tauf);
  atm.cloud = present(run.tauc);
  atm.ozone = present(run.ozone_column);
  atm.water = present(run.water_column);

  const auto report_path = dir / "kovrel.out";
  std::ofstream report = create_output(report_path, "kovrel", out);
  fortio::print(report, " RESULTS FROM PROGRAM KOVREL ");

  // The extinction cross-sections are kept for completeness; the layering does not use them.
  double aerosol_cext = 0.0, cloud_cext = 0.0;
  records.caerphs = Cparticle{};
  if (atm.aerosol != 0 &&
      particle_optics("aerosol", run, run.aerosol, files.aerosol, records, work, records.caerphs,
                      aerosol_cext, report, out, dir) != 0)
    return 1;
  records.ccldphs = Cparticle{};
  if (atm.cloud != 0 && particle_optics("cloud", run, run.cloud, files.cloud, records, work,
                                        records.ccldphs, cloud_cext, report, out, dir) != 0)
    return 1;

  LayeringTotals taus;
  taus.tauf = run.tauf;
  taus.tauray = run.tauray;
  taus.tauc = run.tauc;
  const int err = divide(run, records.caerphs.albedo, records.ccldphs.albedo, taus,
                         run.top_layer_bottom_km, records, layers, records.cstdatm, report, out,
                         dir);
  run.tauf = taus.tauf;
  run.tauray = taus.tauray;
  run.tauc = taus.tauc;
  totals.tauo3 = taus.tauo3;
  totals.tauh2o = taus.tauh2o;
  if (err != 0) fortio::print(out, "kovrel. Error encountered in divide.");
  close_output(report, report_path, "kovrel", out);
  return err;
}

}  // namespace kestralund
