// `viewr`: the view radiance of the isotropic-surface-source field. That field has no azimuth
// dependence, so the view matrices of `view` enter summed over the twelve azimuths; the
// unscattered light from the surface is part of the field and of the boundary value, so no
// single-scattering term is added.
#include <algorithm>
#include <cmath>
#include <ostream>

#include "common/consts.hpp"
#include "solver/sweeps.hpp"
#include "views/interpms.hpp"
#include "views/view.hpp"

namespace kestralund {

namespace {

// Q(j) = wmu(j) pi/6 sum_a m(., a, j) for every line.
void azimuth_sums(const SolverState& st, const ViewMatrices& m, AzimuthSummedMatrices& q) {
  for (int j = 1; j <= st.nmu; ++j) {
    const double w = st.wmu(j) * consts::pisixth;
    for (int e = 1; e <= 16; ++e) {
      double sum = 0.0;
      for (int a = 1; a <= view_azimuths; ++a) sum += m(e, a, j);
      q(e, j) = sum * w;
    }
  }
}

// The source of the layer's combined matrix a Q_A + r Q_R + c Q_C applied to esi0r at `level`,
// components 1..nstokes.
std::array<double, 4> level_source(const SolverState& st, const ViewWork& w,
                                   const Catmdata& catmdata, int level, double a, double r,
                                   double c) {
  std::array<double, 4> s{};
  for (int j = 1; j <= st.nmu; ++j) {
    for (int row = 1; row <= st.nstokes; ++row) {
      double sum = 0.0;
      // The field carries components 1 and 2 only.
      for (int col = 1; col <= std::min(st.nstokes, 2); ++col) {
        const int e = row + 4 * (col - 1);
        double p = 0.0;
        if (catmdata.aerosol == 1) p += a * w.aer_sum(e, j);
        if (catmdata.rayleigh == 1) p += r * w.ray_sum(e, j);
        if (catmdata.cloud == 1) p += c * w.cld_sum(e, j);
        sum += p * st.esi0r(col, j, level);
      }
      s[static_cast<std::size_t>(row - 1)] += sum;
    }
  }
  return s;
}

}  // namespace

std::array<double, 4> viewr(const ViewInputs& in, ViewWork& w, int level, double theta_v_deg) {
  const SolverState& st = in.state;
  if (in.interpms) {
    // The spline writes only when given more nodes than it holds, never for one hemisphere.
    // (A stream of this call's own: the view tables run on several threads.)
    std::ostream none(nullptr);
    return interpmsr(st, level, theta_v_deg, none);
  }

  if (in.catmdata.rayleigh == 1) azimuth_sums(st, w.ray, w.ray_sum);
  if (in.catmdata.aerosol == 1) azimuth_sums(st, w.aer, w.aer_sum);
  if (in.catmdata.cloud == 1) azimuth_sums(st, w.cld, w.cld_sum);

  std::array<double, 4> vr{};
  const bool upward = !(theta_v_deg < 90.0);
  if (!upward) {
    // No light enters at the top; down through levels 2 .. level.
    for (int l = 2; l <= level; ++l) {
      const int m = l - 1;
      const LayerWeights lw = layer_weights(w.transmission(l), w.path(l));
      const auto far =
          level_source(st, w, in.catmdata, l, st.aerfrac(m), st.rayfrac(m), st.cldfrac(m));
      const auto near =
          level_source(st, w, in.catmdata, l - 1, st.aerfrac(m), st.rayfrac(m), st.cldfrac(m));
      for (std::size_t s = 0; s < 4; ++s) {
        vr[s] = vr[s] * w.transmission(l) + lw.c * far[s] + lw.d * near[s];
      }
    }
    return vr;
  }
  // The isotropic intensity leaving the surface, unpolarised.
  if (st.nstokes == 1) {
    vr[0] = st.fu / consts::pi;
  } else {
    vr[0] = vr[1] = st.fu / (2 * consts::pi);
  }
  for (int l = st.nlev - 1; l >= level; --l) {
    const int m = l;
    const LayerWeights lw = layer_weights(w.transmission(l), w.path(l));
    const auto far =
        level_source(st, w, in.catmdata, l, st.aerfrac(m), st.rayfrac(m), st.cldfrac(m));
    const auto near =
        level_source(st, w, in.catmdata, l + 1, st.aerfrac(m), st.rayfrac(m), st.cldfrac(m));
    for (std::size_t s = 0; s < 4; ++s) {
      vr[s] = vr[s] * w.transmission(l) + lw.c * far[s] + lw.d * near[s];
    }
  }
  return vr;
}

}  // namespace kestralund
