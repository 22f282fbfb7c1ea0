#include "control/kovrel.hpp"

#include "fortio/output.hpp"
#include "fortio/output_file.hpp"
#include "layering/divide.hpp"
#include "layering/external_profiles.hpp"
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

// Refuses a table that carries a constituent the deck has no optics or switch for: the solver
// would leave its scattering out.
bool table_fits_deck(const char* file, const char* constituent, double tau, int switched_on,
                     const char* deck_value, std::ostream& out) {
  if (!(tau > 0.0) || switched_on != 0) return true;
  fortio::print(out, "kovrel. ", file, " carries ", constituent, " optical depth ", tau,
                ", but the deck's ", deck_value, " is 0: the run has no ", constituent,
                " for it. Will stop now");
  return false;
}

// The external table of profile sources 4 and 6, read and matched against the deck.
std::optional<ExternalTables> external_tables(const RunParams& run, const Catmdata& present_now,
                                              fortio::TextReader* defdat, std::ostream& out,
                                              const std::filesystem::path& dir) {
  ExternalTables tables;
  if (run.profile_source == profile_source_disort) {
    // A missing or unreadable file is an input error naming it and the system's reason.
    const auto in = fortio::TextReader::open((dir / "disort.prf").string());
    const DisortTable& t = tables.disort.emplace(read_disort_prf(*in));
    ColumnTotals sum;
    for (int k = 1; k <= DisortTable::n; ++k) {
      const DisortSplit s = split_disort_layer(t, k, present_now.cloud != 0);
      sum.tauray += s.rayleigh;
      sum.tauf += s.aerosol;
    }
    if (!table_fits_deck("disort.prf", "aerosol", sum.tauf, present_now.aerosol,
                         "aerosol optical depth", out) ||
        !table_fits_deck("disort.prf", "Rayleigh", sum.tauray, present_now.rayleigh,
                         "Rayleigh optical depth", out))
      return std::nullopt;
  } else if (run.profile_source == profile_source_defdat) {
    if (!defdat) throw fortio::InputError("def.dat", 0, "an open def.dat", "none");
    const DefdatAtmosphere& a = tables.defdat.emplace(read_defdat_atmosphere(*defdat));
    double aerosol = 0.0, cloud = 0.0;
    for (int j = 1; j <= DefdatAtmosphere::layers; ++j) {
      aerosol += a.aerosol(j);
      cloud += a.cloud(j);
    }
    if (!table_fits_deck("def.dat", "aerosol", aerosol, present_now.aerosol,
                         "aerosol optical depth", out) ||
        !table_fits_deck("def.dat", "cloud", cloud, present_now.cloud, "cloud optical depth", out))
      return std::nullopt;
    if (cloud > 0.0 && run.lthkcld) {
      fortio::print(out, "kovrel. The cloud of def.dat cannot be layered as a thick cloud ",
                    "(thkcld): it has no top and bottom pressures. Will stop now");
      return std::nullopt;
    }
  }
  return tables;
}

}  // namespace

std::optional<ModelAtmosphere> kovrel(const RunParams& run, const PhaseFiles& files, bool& evendx,
                                      ParticleWork& work, std::ostream& out,
                                      const std::filesystem::path& dir, fortio::TextReader* defdat,
                                      std::ostream* err) {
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
  const std::optional<ExternalTables> external =
      external_tables(run, present_now, defdat, out, dir);
  if (!external) return std::nullopt;

  const auto report_path = dir / "kovrel.out";
  // Committed only when the construction succeeds: a failed one leaves no partial report.
  OutputFile report_file(report_path, "kovrel", out);
  std::ostream& report = report_file.stream();
  fortio::print(report, " RESULTS FROM PROGRAM KOVREL ");

  if (present_now.aerosol != 0 && particle_optics("aerosol", run, run.aerosol, files.aerosol,
                                                  evendx, work, atm.caerphs, report, out, dir) != 0)
    return std::nullopt;
  if (present_now.cloud != 0 && particle_optics("cloud", run, run.cloud, files.cloud, evendx, work,
                                                atm.ccldphs, report, out, dir) != 0)
    return std::nullopt;

  const int status = divide(run, atm, report, out, dir, *external, err);
  if (status != 0) {
    fortio::print(out, "kovrel. Error encountered in divide.");
    return std::nullopt;
  }
  report_file.commit();

  LayerTable& t = atm.layers;
  for (int l = 1; l <= t.nz - 1; ++l) t.dtaugas(l) = t.dtauo3(l) + t.dtauh2o(l);
  return atm;
}

}  // namespace kestralund
