// Hemispheric integrals of an intensity field at one level. The azimuth rule is the trapezoid
// rule over the stored half circle 0..180 degrees, doubled for the mirror half: weights
// 1, 2, 2, 2, 2, 2, 1 times pi/6, 2 pi in total.
#include "solver/fluxes.hpp"

#include "consts.hpp"

namespace kestralund {

namespace {

// The lines of a hemisphere: 1..ndown downward, ndown+1..nmu upward.
struct LineRange {
  int first, last;
};

LineRange lines_of(const SolverState& st, Hemisphere h) {
  return h == Hemisphere::down ? LineRange{1, st.ndown} : LineRange{st.ndown + 1, st.nmu};
}

// Intensity of a stored Stokes vector: I1, or I1 + I2.
double intensity(const StokesField& f, int nstokes, int k, int j, int level) {
  return nstokes == 1 ? f(1, k, j, level) : f(1, k, j, level) + f(2, k, j, level);
}

// I(1) + 2 (I(2) + ... + I(6)) + I(7) of line j.
double azimuth_sum(const StokesField& f, int nstokes, int j, int level) {
  double inner = 0.0;
  for (int k = 2; k <= 6; ++k) inner += intensity(f, nstokes, k, j, level);
  return intensity(f, nstokes, 1, j, level) + 2.0 * inner + intensity(f, nstokes, 7, j, level);
}

// Sum over the lines of the hemisphere of weight(j) * (pi/6) * azimuth sum.
double integrate(const SolverState& st, const LineTable& weight, int level, Hemisphere h) {
  const LineRange r = lines_of(st, h);
  double sum = 0.0;
  for (int j = r.first; j <= r.last; ++j) {
    sum += weight(j) * consts::pisixth * azimuth_sum(st.esi0, st.nstokes, j, level);
  }
  return sum;
}

}  // namespace

double flux(const SolverState& state, int level, Hemisphere h) {
  return integrate(state, state.wflx, level, h);
}

double actflux(const SolverState& state, int level, Hemisphere h) {
  return integrate(state, state.wmu, level, h);
}

double actfluxr(const SolverState& state, int level, Hemisphere h) {
  const LineRange r = lines_of(state, h);
  double sum = 0.0;
  for (int j = r.first; j <= r.last; ++j) {
    const double i = state.nstokes == 1 ? state.esi0r(1, j, level)
                                        : state.esi0r(1, j, level) + state.esi0r(2, j, level);
    sum += state.wmu(j) * (2.0 * consts::pi) * i;
  }
  return sum;
}

}  // namespace kestralund
