#include "control/driver.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "control/aureole_check.hpp"
#include "control/checks.hpp"
#include "control/kovrel.hpp"
#include "control/names.hpp"
#include "control/read51.hpp"
#include "control/settheta.hpp"
#include "control/viewgrid.hpp"
#include "control/waveloop.hpp"
#include "fortio/input.hpp"
#include "fortio/output.hpp"
#include "fortio/output_file.hpp"
#include "solution/vireriz.hpp"
#include "solver/state.hpp"
#include "surface/ice.hpp"

namespace kestralund {

namespace {

// Everything the driver holds for the whole run.
struct Run {
  RunParams params;
  AngleSet angles;
  ViewGrid views;
  PhaseFiles phase_files;  // persistent over the run; renamed per wavelength in a loop
  // What one wavelength hands to the next: the Mie grid's even-spacing switch. It starts as the
  // deck's evendx; a size distribution whose size-parameter range is too narrow or too wide for
  // the variable grid switches it on (or back off) for every later distribution of the run.
  bool evendx = false;
  std::unique_ptr<ParticleWork> particle_work = std::make_unique<ParticleWork>();
  // What solutions keep from one to the next: the solver's fields and matrices, the views'
  // scratch, the ice surface's normalisation table.
  SolutionWork solution;
  std::filesystem::path dir;  // where the run reads and writes; empty: the current directory
};

// Stops the run with the driver's one-line message.
[[noreturn]] void stop_in(std::ostream& out, const std::string& stage) {
  fortio::print(out, "main. error in ", stage, ". Will stop now");
  throw Stop("error in " + stage);
}

// The wavelength table of a looping run: coes, or def.dat for profile source 6.
std::unique_ptr<fortio::TextReader> open_wavelength_table(const std::filesystem::path& dir,
                                                          RunParams& p, std::ostream& out) {
  if (p.profile_source == profile_source_defdat) {
    p.lwaveloop = true;
    return fortio::TextReader::open((dir / "def.dat").string());
  }
  if (!p.lwaveloop) return nullptr;
  std::unique_ptr<fortio::TextReader> coes;
  try {
    coes = fortio::TextReader::open((dir / "coes").string());
  } catch (const fortio::InputError&) {
    fortio::print(out, "main. error opening coes file for looping of ",
                  "wavelengths.  Will stop now.");
    throw Stop("cannot open coes");
  }
  for (int line = 0; line < 3; ++line) coes->skip_record();
  return coes;
}

// `defdat`: the open def.dat of profile source 6, positioned at the atmosphere section of the
// wavelength.
void run_wavelength(Run& run, fortio::TextReader* defdat, std::ostream& out, std::ostream& err) {
  const RunParams& p = run.params;
  if (p.lwaveloop) {
    if (p.tauf > 0.0) run.phase_files.aerosol = phase_file_name("aerosol", p.wavelength_um);
    if (p.tauc > 0.0) run.phase_files.cloud = phase_file_name("cloud", p.wavelength_um);
  }
  fortio::write(out,
                "(1x,'main. Will now construct the model atmosphere and ', "
                "'calculate the necessary',/,7x,'phase function files for ',       "
                "'wavelength=',f8.4,' (u).')",
                p.wavelength_um);
  const double f = p.king_factor;
  const double gamma = 3.0 * (f - 1.0) / (4.0 * f + 6.0);

  const std::optional<ModelAtmosphere> atm =
      kovrel(p, run.phase_files, run.evendx, *run.particle_work, out, run.dir, defdat, &err);
  if (!atm) stop_in(out, "kovrel");

  if (p.itmax < 0) {
    fortio::write(out,
                  "(1x,'main. Will NOT run the radiative transfer code ',    "
                  "'since the # of iterations < 0')");
    return;
  }
  for (int k = 1; k <= p.nsun; ++k) {
    double sun = p.sun_angles[k];
    if (p.isfc == surface_mirror) chksunmirror(sun, run.angles, out);
    fortio::write(out,
                  "(1x,'main. Will now run the radiative transfer code ',    "
                  "'for solar zenith angle ',f6.2)",
                  sun);
    // A two-part Lambert solution (type 0) computes its surface part for the first sun only;
    // -1 tells the solver to reuse it. A deck's negative type is a two-part solution too, so
    // the first sun must compute the part that the later ones reuse.
    int isurf = (k == 1 || p.isfc != surface_lambert_two_part) ? p.isfc : surface_lambert_reuse;
    if (k == 1 && isurf < 0) isurf = 0;
    const SolutionInput solution{.atmosphere = *atm,
                                 .params = p,
                                 .angles = run.angles,
                                 .views = run.views,
                                 .isurf = isurf,
                                 .gamma = gamma,
                                 .theta0_deg = sun,
                                 .base = mbasename(p.lwaveloop, p.wavelength_um, sun),
                                 .err = &err};
    if (vireriz(run.solution, solution, out, run.dir) != 0) stop_in(out, "flatpsv");
  }
}

// The solar zenith angles as the solver gets them: a mirror surface moves each to its nearest
// solver direction (with its messages, written later as each sun is run).
std::vector<double> suns_as_solved(const RunParams& p, const AngleSet& angles) {
  std::vector<double> suns;
  std::ostringstream quiet;
  for (int k = 1; k <= p.nsun; ++k) {
    double sun = p.sun_angles[k];
    if (p.isfc == surface_mirror) chksunmirror(sun, angles, quiet);
    suns.push_back(sun);
  }
  return suns;
}

int run(const std::filesystem::path& dir, std::ostream& out, std::ostream& err, int threads) {
  Run run;
  run.dir = dir;
  RunParams& p = run.params;
  if (read51(dir, p, out) != 0) stop_in(out, "read51");
  p.threads = threads;
  run.solution.state->threads = threads;
  run.particle_work->threads = threads;
  run.evendx = p.evendx;
  if (settheta(p.iangtyp, run.angles, out, p.lmomentwts, &err) != 0) stop_in(out, "settheta");
  if (build_view_grids(p, run.views, out) != 0) throw Stop("bad view grid");
  if (check_aureole_grid(p, out) != 0) throw Stop("bad aureole grid");
  check_sun_names(p, suns_as_solved(p, run.angles), out);

  std::unique_ptr<fortio::TextReader> table = open_wavelength_table(dir, p, out);
  fortio::TextReader* defdat = p.profile_source == profile_source_defdat ? table.get() : nullptr;
  // The table coes is read and checked whole before the first wavelength; def.dat, whose
  // wavenumber lines alternate with the atmospheres that the layering reads, one line a pass.
  std::vector<CoesRecord> coes;
  if (table && !defdat) coes = read_coes(*table, p, out);
  std::vector<NamedWavelength> done;
  for (std::size_t pass = 0;; ++pass) {
    if (defdat) {
      p.wavelength_um = read_defdat_wavenumber(*defdat, p, out);
      if (p.wavelength_um < 0.0) {
        if (done.empty())
          refuse_value(out, "main", defdat->name(), defdat->line() + 1,
                       "a wavenumber line and the atmosphere of its wavelength",
                       "the end of the file");
        break;
      }
      done.push_back({p.wavelength_um, defdat->line()});
      check_wavelength_names(done, defdat->name(), out);
    } else if (table) {
      if (pass == coes.size()) break;
      p = coes[pass].params;
    }
    // The record's corrections: an optical depth without a size distribution is dropped.
    chkodndist(p.aerosol, p.tauf, out);
    chkodndist(p.cloud, p.tauc, out);
    run_wavelength(run, defdat, out, err);
    if (!table) break;
  }
  return exit_normal;
}

}  // namespace

int run_program(const std::filesystem::path& dir, std::ostream& out, std::ostream& err,
                int threads) {
  try {
    return run(dir, out, err, std::max(1, threads));
  } catch (const fortio::InputError& e) {
    out.flush();
    err << "kestralund: " << e.what() << '\n';
    return exit_stopped;
  } catch (const OutputError& e) {
    out.flush();
    err << "kestralund: " << e.what() << '\n';
    return exit_stopped;
  } catch (const Stop&) {
    out.flush();
    return exit_stopped;
  }
}

}  // namespace kestralund
