// Hemispheric integrals of an intensity field at one level. The azimuth rule is the trapezoid
// rule over the stored half circle 0..180 degrees, doubled for the mirror half: weights
// 1, 2, 2, 2, 2, 2, 1 times pi/6, 2 pi in total.
#include "solver/fluxes.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "solver/surface_source.hpp"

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

EnergyBalance energy_balance(const SolverState& st, int isurf, double solar_flux, double solflux,
                             double dflux, double upflux, double reaching_diffuse) {
  EnergyBalance b;
  b.ein = st.mu0 * solar_flux;
  b.solflux = solflux;
  b.dflux = dflux;
  b.upflux = upflux;
  if (isurf >= 1) {
    b.upb = flux(st, st.nlev, Hemisphere::up);
    b.eout = b.dflux + b.solflux + b.upb - b.upflux;
    const double reaching = reaching_diffuse + b.solflux;
    if (b.upb < 0.0 && reaching != 0.0) b.albedo = -b.upb / reaching;
  } else {
    b.eout = b.dflux + b.solflux - b.upflux;
  }
  const double ein_inverse = b.ein != 0.0 ? 1.0 / b.ein : 0.0;
  b.ratio = b.eout * ein_inverse;
  return b;
}

SurfaceSourceBalance surface_source_balance(const SolverState& st, double dflux, double upflux) {
  SurfaceSourceBalance b;
  b.fu = st.fu;
  b.dflux = dflux;
  b.upflux = upflux;
  b.eout = std::fabs(dflux) + std::fabs(upflux);
  b.ratio = b.eout / st.fu;
  return b;
}

TwoPartRatios two_part_ratios(SolverState& st, int itmax, double solflux, double refl) {
  TwoPartRatios r;
  r.sbar = st.fd / st.fu;
  r.tbar = st.futop / st.fu;
  // Without iterations the first part has only its single scattering: the ratio is taken
  // with the direct flux alone.
  st.fluxfactor = (itmax == 0 ? solflux : st.fdo) / st.fu;
  r.fluxfactor = st.fluxfactor;
  r.composite = st.fluxfactor * refl / (1.0 - refl * r.sbar);
  return r;
}

FluxProfileRow flux_profile_row(const SolverState& st, const SunPath& tausun, int l,
                                double solar_flux, bool two_part, const TwoPartRatios& ratios) {
  FluxProfileRow row;
  const double attenuation = std::exp(-tausun(l));
  row.jdir = solar_flux * attenuation;
  const double direct_flux = st.mu0 * solar_flux * attenuation;
  row.jdd = actflux(st, l, Hemisphere::down);
  row.jdu = actflux(st, l, Hemisphere::up);
  row.fdd = flux(st, l, Hemisphere::down);
  row.fdu = flux(st, l, Hemisphere::up);
  if (two_part) {
    row.jdd += actfluxr(st, l, Hemisphere::down) * ratios.composite;
    row.jdu += actfluxr(st, l, Hemisphere::up) * ratios.composite;
    row.fdd += fluxr(st, l, Hemisphere::down) * ratios.composite;
    row.fdu += fluxr(st, l, Hemisphere::up) * ratios.composite;
  }
  row.ftot = row.fdd + row.fdu + direct_flux;
  return row;
}

}  // namespace kestralund
