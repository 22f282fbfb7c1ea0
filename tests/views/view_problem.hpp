// A solved atmosphere for the view tests: equal layers of given optical depths between 10 km
// and the ground, the lines of sight of a downward half mirrored into the upward half, the
// solver's set-up, single scattering and iterations (and, on request, the isotropic surface
// source), through the solver's own API; and the inputs and work storage of the views.
#pragma once

#include <memory>
#include <sstream>
#include <vector>

#include "solution/set_up.hpp"
#include "solver/iteration.hpp"
#include "solver/surface_reflection.hpp"
#include "solver/surface_source.hpp"
#include "support/solver_fixture.hpp"
#include "views/view.hpp"

namespace kestralund::testing {

class QuietObserver final : public IterationObserver {
 public:
  void iterated(int, const IterationFluxes&) override {}
};

struct ViewProblem {
  std::vector<double> lines;
  AngleSet angles;
  ModelAtmosphere atm;
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();
  SunPath tausun;
  Cocean cocean;
  IceModel ice;
  int isurf = 0;
  double refl = 0.0;
  RunDirectory dir;  // phase files
  std::ostringstream log;
  std::unique_ptr<ViewWork> work = std::make_unique<ViewWork>();
  SolutionSettings settings;

  ViewProblem(const std::vector<double>& half, int nlayers, const Columns& totals, double theta0,
              int nstokes, double gamma = 0.0, double solar_flux = 1.0)
      : lines(both_halves(half)),
        angles(angle_set(half)),
        atm(model_atmosphere(equal_layers(nlayers, 10.0,
                                          {.rayleigh = totals.rayleigh / nlayers,
                                           .aerosol = totals.aerosol / nlayers,
                                           .absorption = totals.absorption / nlayers,
                                           .cloud = totals.cloud / nlayers},
                                          scale_height_pressure),
                             totals)) {
    settings = SolutionSettings{.theta_deg = lines,
                                .theta0_deg = theta0,
                                .wavelength_um = 0.55,
                                .solar_flux = solar_flux,
                                .nstokes = nstokes,
                                .itmax = 200,
                                .ipseudo = 0,
                                .gamma = gamma};
  }
  ViewProblem(const ViewProblem&) = delete;

  SurfaceModel surface() { return SurfaceModel{isurf, refl, cocean, ice}; }

  // Set-up, single scattering and, when itmax >= 1, iterations until no intensity changes by
  // more than `convrg` percent (the geometric series allowed when `series`).
  void solve(double convrg = 0.1, bool series = true) {
    std::ostringstream report;
    set_up(*state, atm, settings, report, log, dir.path());
    state->convrg = convrg;
    const SurfaceModel s = surface();
    SunReflection sun(param::mstokes, param::mstokes, param::mazim, param::mlos);
    if (isurf >= 1) sun_reflection(*state, angles, s, sun, log);
    const IterationFluxes start = single_scattering(*state, atm.layers, atm.cstdatm, isurf,
                                                    isurf >= 1 ? &sun : nullptr, tausun, log);
    if (settings.itmax < 1) return;
    if (isurf >= 1) surface_matrices(*state, angles, s, log);
    QuietObserver quiet;
    iterate(*state, isurf, series, start, {}, log, quiet);
  }

  // The isotropic-surface-source field (after solve()).
  void solve_surface_source(bool series = true) {
    QuietObserver quiet;
    sfcrho(*state, atm.catmdata, series, {}, log, quiet);
  }

  // `view` with the inputs of this problem; returns its work storage.
  ViewWork& view(int level, double theta_v, double phi_v, int mode, bool interpms,
                 std::ostream& out = discard()) {
    const SurfaceModel s = surface();
    const ViewInputs in{*state, tausun, angles, s, atm.catmdata, interpms};
    kestralund::view(in, *work, level, theta_v, phi_v, mode, out);
    return *work;
  }
  std::array<double, 4> viewr(int level, double theta_v, bool interpms) {
    const SurfaceModel s = surface();
    const ViewInputs in{*state, tausun, angles, s, atm.catmdata, interpms};
    return kestralund::viewr(in, *work, level, theta_v);
  }
};

}  // namespace kestralund::testing
