// The multiple-scattering source in the view direction (vsource): the converged diffuse field of
// every solver line and of the twelve azimuths of the full circle, scattered into the view
// direction by the view matrices,
//   J(level) = sum_j wmu(j) pi/6 sum_a P(j, a) I(j, 30 (a - 1), level),
// the field at azimuths beyond 180 degrees being the mirror image of the stored one (U and V
// negated). It is formed per constituent at each level once, and combined with a layer's shares
// for the layers on either side of the level.
#pragma once

#include <array>

#include "common/model_atmosphere.hpp"
#include "solver/state.hpp"
#include "solver/sweeps.hpp"
#include "views/view_matrices.hpp"

namespace kestralund {

// The view matrices of the constituents present; null for an absent one.
struct ViewSources {
  const ViewMatrices* aer = nullptr;
  const ViewMatrices* ray = nullptr;
  const ViewMatrices* cld = nullptr;
};

inline ViewSources view_sources(const Catmdata& catmdata, const ViewMatrices& ray,
                                const ViewMatrices& aer, const ViewMatrices& cld) {
  return ViewSources{catmdata.aerosol == 1 ? &aer : nullptr,
                     catmdata.rayleigh == 1 ? &ray : nullptr, catmdata.cloud == 1 ? &cld : nullptr};
}

// The source of each constituent at one level (components 1..nstokes, 0 for an absent one).
struct LevelSources {
  std::array<double, 4> aer{}, ray{}, cld{};
};

LevelSources level_sources(const SolverState& state, const ViewSources& sources, int level);

// The layer's contribution with the linear-source weights: c at the far level (being computed),
// d at the near one; a, r, c_share the layer's aerosol, Rayleigh and cloud shares.
std::array<double, 4> layer_source(const LevelSources& far, const LevelSources& near,
                                   const LayerWeights& weights, double a, double r, double c_share);

// The field at the surface level of the downward lines 1..ndown reflected into the view
// direction by `reflection` (incident line j, azimuth bin a).
std::array<double, 4> surface_source(const SolverState& state, const ViewMatrices& reflection,
                                     int ndown);

}  // namespace kestralund
