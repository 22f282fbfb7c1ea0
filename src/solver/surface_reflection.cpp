/*
 * Fills the solver's surface reflection from crsfc, which reads the solver's grid through views
 * built by SurfaceGrid. sun_reflection makes one beam-incidence call at the solar zenith angle,
 * and surface_matrices makes one diffuse call per downward line, copying each result into
 * state.rsfc.
 */
#include "solver/surface_reflection.hpp"

#include <array>
#include <span>

#include "common/consts.hpp"
#include "surface/crsfc.hpp"

namespace kestralund {

namespace {

// What crsfc needs of the solver's grid; the incidence is set per call.
struct SurfaceGrid {
  std::array<double, param::mazim> phi_deg{};
  CrsfcInput input;

  SurfaceGrid(const SolverState& st, const AngleSet& angles, const SurfaceModel& surface) {
    // Azimuths start at 0 and rise by one fixed step: phi_deg[k-1] = (k-1) times the step.
    for (int k = 1; k <= param::mazim; ++k) phi_deg[k - 1] = (k - 1) * consts::azimuth_step_deg;
    const auto nmu = static_cast<std::size_t>(st.nmu);
    input.nmu = st.nmu;
    input.nphi = param::mazim;
    input.ndown = st.ndown;
    input.nstokes = st.nstokes;
    input.isfc = surface.isurf;
    input.theta = std::span<const double>(st.theta_deg.data(), nmu);
    input.wmu = std::span<const double>(st.wmu.data(), nmu);
    input.wflx = std::span<const double>(st.wflx.data(), nmu);
    input.phi = phi_deg;
    input.refl = surface.refl;
    // These spans only view the state's and angle set's arrays, so the grid must not outlive them.
    // The nmu+1 bounds enclose the nmu lines.
    input.theta_bounds = std::span<const double>(&angles.boundaries(0), nmu + 1);
    input.phi_bounds = std::span<const double>(&angles.azimuth_boundaries(0), param::mazim + 1);
  }
};

}  // namespace

int sun_reflection(const SolverState& st, const AngleSet& angles, const SurfaceModel& surface,
                   SunReflection& reflection, std::ostream& out) {
  SurfaceGrid grid(st, angles, surface);
  grid.input.incidence = Incidence::beam;
  grid.input.theta_in = st.theta0_deg;
  // Index 0 marks the beam, and diffuse calls pass the downward line c instead.
  grid.input.idx = 0;
  grid.input.phi_in = 0.0;
  return crsfc(grid.input, surface.cocean, surface.ice, reflection, out);
}

int surface_matrices(SolverState& st, const AngleSet& angles, const SurfaceModel& surface,
                     std::ostream& out) {
  SurfaceGrid grid(st, angles, surface);
  // [row 1..4, column 1..4, azimuth 1..7, upward line]: crsfc's block for one incidence
  FArray<double, 4> block(param::mstokes, param::mstokes, param::mazim, param::mlos);
  // Entries no call writes, such as upward incidences, stay 0.
  st.rsfc.fill(0.0);
  grid.input.incidence = Incidence::diffuse;
  grid.input.phi_in = 0.0;
  for (int c = 1; c <= st.ndown; ++c) {
    grid.input.theta_in = st.theta_deg(c);
    grid.input.idx = c;
    // Cleared for each incidence so entries crsfc leaves unset never carry the previous line's
    // values.
    block.fill(0.0);
    // On the first failure the lines after c keep their zeros.
    if (crsfc(grid.input, surface.cocean, surface.ice, block, out) != 0) return 1;
    for (int j = st.ndown + 1; j <= st.nmu; ++j)
      for (int k = 1; k <= param::mazim; ++k)
        for (int t = 1; t <= st.nstokes; ++t)
          for (int s = 1; s <= st.nstokes; ++s) st.rsfc(s, t, k, c, j) = block(s, t, k, j);
  }
  return 0;
}

}  // namespace kestralund
