// The Gauss-Seidel sweeps of one iteration: the scattering source of a layer for one outgoing
// line and azimuth, the downward and upward sweeps that update the field in place, and the
// surface step that reflects the current field at the bottom.
#pragma once

#include <array>
#include <cmath>
#include <ostream>

#include "solver/state.hpp"

namespace kestralund {

// The change flag of an iteration: raised (100) when some tested intensity moved by more than
// state.convrg percent; cleared (0) by the driver before each downward sweep.
inline constexpr int change_clear = 0;
inline constexpr int change_raised = 100;

// change_raised when `value` differs from the previous value `old` by more than convrg
// percent, otherwise change_clear (the test of a field value that is not 0).
inline int chkconvrg(double value, double old, double convrg) {
  const double percent = std::fabs(1.0 - old / value) * 100.0;
  return percent > convrg ? change_raised : change_clear;
}

// How often a sweep repeats a layer before moving on: layers that are mostly cloud are swept
// state.itlmax times, so that the many scatterings inside them converge locally.
inline int layer_repetitions(const SolverState& state, int layer) {
  return state.cldfrac(layer) > 0.5 ? state.itlmax : 1;
}

// The three matrix slots of a source evaluation and their coefficients: in the sweeps
// (aerfrac, fmatrx), (rayfrac, rmatrx), (cldfrac, cmatrx) of the layer; for the surface
// (0, rsfc), (1, rsfc), (0, rsfc).
struct SourceMatrices {
  double a_f, a_r, a_c;
  const ScatteringMatrices& m_f;
  const ScatteringMatrices& m_r;
  const ScatteringMatrices& m_c;
};

// Weights of the linear-source layer step for a layer of transmission t = exp(-tau), which
// integrate a source varying linearly in optical depth across the layer exactly: c for the
// source at the far level (the one being computed), d for the near level. An empty layer
// (tau = 0, or so thin that its transmission rounds to 1) scatters nothing; the formulas would
// give 0/0 there, or c = 1, d = -1.
struct LayerWeights {
  double c, d;
};

inline LayerWeights layer_weights(double t, double tau) {
  if (t == 1.0 || tau == 0.0) return {0.0, 0.0};
  const double escape = (1.0 - t) / tau;
  return {1.0 - escape, escape - t};
}

// The scattering source for outgoing line j and azimuth index k between level p (the level
// being computed, weight c) and its neighbour q (weight d), summed over every incoming line
// and the twelve incoming azimuths of the full circle. Components 1..nstokes of `s` are set.
void source(const SolverState& state, int p, int q, int j, int k, const SourceMatrices& m, double c,
            double d, std::array<double, 4>& s);

// The downward sweep: levels 2..nlev, lines 1..ndown, azimuths 1..7.
void downit(SolverState& state, int& change, std::ostream& out);

// The upward sweep: the surface step first when isurf > 0, then levels nlev-1..1, lines
// nmu..ndown+1.
void upit(SolverState& state, int isurf, int& change, std::ostream& out);

// The surface step: the upward lines at the surface level from state.rsfc and the current field.
void cigdif(SolverState& state);

}  // namespace kestralund
