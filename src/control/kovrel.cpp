#include "control/kovrel.hpp"

#include <fstream>

#include "fortio/output.hpp"
#include "fortio/output_file.hpp"
#include "layering/divide.hpp"
#include "particles/cfnp.hpp"

namespace kestralund {

namespace {

// An exact zero switches a constituent off; anything else (also a value that is not a
// number) leaves it on.
int present(double requested) { return requested == 0.0 ? 0 : 1; }

// The optical properties of one particle type: the deck's Henyey-Greenstein values for flag
// 6, otherwise those of its phase-matrix file (computed when it does not exist yet).
int particle_optics(const char* name, const RunParams& run, const SizeDist& dist,
                    const std::string& phase_file, bool& evendx, ParticleWork& work,
                    Cparticle& published, std::ostream& report, std::ostream& out,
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
  // The extinction cross-section is not needed: the layering works with optical depths.
  double albedo = 0.0, cext = 0.0, g = 0.0;
  if (cfnp(run.wavelength_um, dist, phase_file, evendx, work, report, out, dir, albedo, cext, g) !=
      0) {
    fortio::print(out, "kovrel. Error encountered in cfnp.");
    return 1;
  }
  published.albedo = albedo;
  published.asymmetry = g;
  return 0;
}

}  // namespace

std::optional<ModelAtmosphere> kovrel(const RunParams& run, const PhaseFiles& files, bool& evendx,
                                      ParticleWork& work, std::ostream& out,
                                      const std::filesystem::path& dir) {
  ModelAtmosphere atm;
  atm.wavelength_um = run.wavelength_um;
  Catmdata& present_now = atm.catmdata;
  present_now.rayleigh = present(run.tauray);
  present_now.aerosol = present(run.tauf);
  present_now.cloud = present(run.tauc);
  present_now.ozone = present(run.ozone_column);
  present_now.water = present(run.water_column);
  atm.caerphs.phase_file = files.aerosol;
  atm.ccldphs.phase_file = files.cloud;

  const auto report_path = dir / "kovrel.out";
  std::ofstream report = create_output(report_path, "kovrel", out);
  fortio::print(report, " RESULTS FROM PROGRAM KOVREL ");

  if (present_now.aerosol != 0 && particle_optics("aerosol", run, run.aerosol, files.aerosol,
                                                  evendx, work, atm.caerphs, report, out, dir) != 0)
    return std::nullopt;
  if (present_now.cloud != 0 && particle_optics("cloud", run, run.cloud, files.cloud, evendx, work,
                                                atm.ccldphs, report, out, dir) != 0)
    return std::nullopt;

  const int err = divide(run, atm, report, out, dir);
  if (err != 0) fortio::print(out, "kovrel. Error encountered in divide.");
  close_output(report, report_path, "kovrel", out);
  if (err != 0) return std::nullopt;

  LayerTable& t = atm.layers;
  for (int l = 1; l <= t.nz - 1; ++l) t.dtaugas(l) = t.dtauo3(l) + t.dtauh2o(l);
  return atm;
}

}  // namespace kestralund
