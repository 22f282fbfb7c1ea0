// View radiances: the Stokes intensity travelling in an arbitrary direction (theta_v, phi_v) at
// every level of the atmosphere, after the solver has converged. Instead of reading the answer
// off the solver's direction grid, `view` integrates the transfer equation along the view
// direction itself, layer by layer, with a source evaluated for that direction: exact single
// scattering of the direct beam, multiple scattering of the converged diffuse field through
// matrices computed into the view direction, and, for upward views, the light the surface
// reflects. With the keyword interpms the multiple-scattered part is instead interpolated from
// the solver's own intensities. `viewr` does the same for the field of the isotropic surface
// source (the second part of a two-part Lambert solution).
//
// Conventions (those of the solver, state.hpp): Stokes components (I1, I2, I3, I4), I1 and I2
// polarised parallel and perpendicular to the meridian plane; theta_v is the zenith angle of
// propagation from the downward vertical (below 90 degrees the light travels down, seen from
// below; from 90 degrees up it travels up); phi_v is measured from the solar principal plane,
// 0 being the direction of the solar beam. Level 1 is the top of the atmosphere, state.nlev
// the surface.
#pragma once

#include <array>
#include <ostream>

#include "common/angles.hpp"
#include "common/fixedarray.hpp"
#include "common/model_atmosphere.hpp"
#include "common/param.hpp"
#include "solver/single_scattering.hpp"
#include "solver/state.hpp"
#include "solver/surface_reflection.hpp"
#include "views/view_matrices.hpp"

namespace kestralund {

// What every view of one solution reads.
struct ViewInputs {
  // The converged esi0, esing0 and esi0r; shares, dtau, geometry, wmu, wflx, fsun, nstokes, the
  // phase tables and particle records, the normalisation constants, aniso and gamma, fu.
  const SolverState& state;
  const SunPath& tausun;        // slant optical depth of the direct beam to every level
  const AngleSet& angles;       // band boundaries (0..nmu) and azimuth boundaries (0..7)
  const SurfaceModel& surface;  // isurf (>= 1 reflects inside the iteration), refl, cocean, ice
  const Catmdata& catmdata;     // constituents present
  bool interpms;                // interpolate the multiple-scattered part (keyword interpms)
};

// [stokes 1..4, level 1..725]
using ViewField = FixedArray<double, param::mstokes, param::mlev>;
// [level 1..725]
using ViewPath = FixedArray<double, param::mlev>;
// [element 1..16 (4 x 4, column-major), solver line 1..32]
using AzimuthSummedMatrices = FixedArray<double, 16, param::mlos>;

// Scratch of the views, built once per run and reused by every call; nothing is allocated per
// call. Results of the last `view`: vout and vss; the rest is work storage that `viewr` reads
// after the `view` of the same direction.
struct ViewWork {
  ViewField vout;  // total intensity in the view direction at every level
  ViewField vss;   // its single scattering of the direct beam (and the beam the surface reflects)

  // The view path: for every level the optical path along the view of the layer crossed just
  // before reaching it (going down: the layer above; going up: the layer below) and its
  // transmission; 0 and 1 at the starting level.
  ViewPath path, transmission;

  ViewGeometry geometry;
  BinSamples samples;
  // Multiple-scattering matrices from every solver line and azimuth into the view direction,
  // normalised and (particles) times the albedo: Rayleigh, aerosol, cloud.
  ViewMatrices ray, aer, cld;
  // Surface reflection into the view direction: of the direct beam, and of the diffuse light
  // from every downward line j and azimuth bin a (surface(., a, j)).
  Matrix4 surface_beam;
  ViewMatrices surface;
  // viewr's azimuth-summed matrices times wmu(j) pi/6: Rayleigh, aerosol, cloud.
  AzimuthSummedMatrices ray_sum, aer_sum, cld_sum;
  // Scattering of the solar vector into the view direction per unit scattering optical depth.
  std::array<double, 4> sun_ray{}, sun_aer{}, sun_cld{};
  // crsfc's block in its single-direction form.
  FArray<double, 4> reflection{param::mstokes, param::mstokes, 1, 1};
};

// Modes of `view`.
inline constexpr int view_single_scattering = 0;  // vout is vss
inline constexpr int view_full = 1;
inline constexpr int view_reuse_matrices = -1;  // the view matrices of the previous call

// Fills work.vout and work.vss (levels 1..state.nlev, components 1..nstokes; the rest 0) for
// the direction (theta_v_deg, phi_v_deg). `level` is the output level, where the interpolated
// multiple scattering is written when in.interpms is on (vout is then 0 at the other levels).
// Otherwise, in modes view_full and view_reuse_matrices, the whole column is integrated and a
// free-format line "vout(1)" per layer goes to `out`. The run stops (after the messages on
// `out`) on a degenerate solid-angle bin of the solver's grid.
void view(const ViewInputs& in, ViewWork& work, int level, double theta_v_deg, double phi_v_deg,
          int mode, std::ostream& out);

// The field of the isotropic surface source (state.esi0r) travelling in the zenith direction
// theta_v_deg at `level`: interpolated from the solver's lines with interpms on; otherwise
// integrated along the view path with the view matrices summed over azimuth. Call right after
// `view` for the same direction (in mode view_full or view_reuse_matrices when interpms is off):
// it reads that call's path and matrices.
std::array<double, 4> viewr(const ViewInputs& in, ViewWork& work, int level, double theta_v_deg);

// The intensity I1 + I2 of a Stokes vector (I1 alone when one component is carried), of a
// vector or of a view field at `level`.
inline double intensity_of(const std::array<double, 4>& v, int nstokes) {
  return nstokes == 1 ? v[0] : v[0] + v[1];
}
inline double intensity_at(const ViewField& f, int level, int nstokes) {
  return nstokes == 1 ? f(1, level) : f(1, level) + f(2, level);
}

}  // namespace kestralund
