// The isotropic surface source: the second part of a Lambert solution. The first part is the
// solar problem over a black surface; this one is the atmosphere lit only from below, by an
// isotropic upward intensity of total flux state.fu leaving the black surface. Its downward
// flux back at the surface (fd) and upward flux at the top (futop) give SBAR = fd/fu and
// TBAR = futop/fu, and its field esi0r gives the T columns, so that any albedo rho can be
// applied afterwards: I = I0 + rho T/(1 - rho SBAR).
//
// That field has no azimuth dependence and no U or V, so it is solved with the scattering
// matrices integrated over azimuth, for the first two Stokes components only (the first alone
// when one is carried); components 3 and 4 of esi0r and esingr stay 0. The routines mirror the
// solar problem's: cmpsngr for cmpsng, downitr for downit and upit, sourcer for source,
// fluxr for flux. Upward fluxes come out negative, as there.
#pragma once

#include <array>
#include <ostream>

#include "common/model_atmosphere.hpp"
#include "solver/fluxes.hpp"
#include "solver/iteration.hpp"
#include "solver/scattering.hpp"
#include "solver/state.hpp"

namespace kestralund {

// The unscattered field: 0 on every downward line; on every upward line fu/pi (one
// component) or fu/(2 pi) in each of components 1 and 2 at the surface, attenuated by
// exp(tau/mu) at the levels above (tau the optical depth down to the surface, mu < 0). Sets
// esi0r and esingr to it and writes its completion line to `out`.
void cmpsngr(SolverState& state, std::ostream& out);

// The Rayleigh matrix integrated over the full circle of azimuth differences, from incoming
// direction (mu_in, sin_in) into outgoing direction (mu_out, sin_out), with the
// depolarisation of anisotropic molecules when `aniso` is on (gamma the depolarisation
// input). With one Stokes component only (1,1) is set, holding the intensity scattered from
// unpolarised light; with fewer than four, (4,4) is 0.
Matrix4 pray0(double mu_in, double sin_in, double mu_out, double sin_out, bool aniso, double gamma,
              int nstokes);

// state.pr0mat from pray0 for every pair of lines, each incoming line's matrices normalised
// so that the light scattered from unpolarised light integrates to 1 over the solid-angle
// quadrature, and divided by the azimuth step pi/6 that the source multiplies back.
void avgrayphs(SolverState& state);

// The sum of a solver matrix set over the twelve azimuth differences of the full circle,
// M(1) + 2 (M(2) + ... + M(6)) + M(7), for every element and pair of lines 1..nmu.
void avgphsphi(const ScatteringMatrices& m, AzimuthFreeMatrices& p0, int nmu);

// The scattering source of the azimuth-free field for outgoing line j, between level p (the
// level being computed, weight c) and its neighbour q (weight d), with the layer's aerosol,
// Rayleigh and cloud shares a_f, a_r, a_c. Components 1 and 2 of `s` are set (1 alone, and
// s[1] = 0, when one Stokes component is carried).
void sourcer(const SolverState& state, int p, int q, int j, double c, double d, double a_f,
             double a_r, double a_c, std::array<double, 2>& s);

// One sweep of the azimuth-free field, in place (Gauss-Seidel): downward over levels
// 2..nlev and lines 1..ndown, or upward over levels nlev-1..1 and lines ndown+1..nmu. The
// surface level keeps the imposed intensity. Raises `change` (to 100) when a tested value
// moves by more than state.convrg percent while it is clear; writes nothing.
void downitr(SolverState& state, Hemisphere direction, int& change);

// The flux of esi0r through a horizontal surface at `level`: the sum over the hemisphere's
// lines of 2 pi wflx(j) (I1 + I2) (I1 alone for one component); negative upward.
double fluxr(const SolverState& state, int level, Hemisphere h);

// Solves the isotropic-surface-source problem for the atmosphere set up in `state` (its
// layers, paths, transmissions and matrices): iteration 0 is the unscattered field (cmpsngr),
// then the sweeps run until no tested intensity changes by more than state.convrg percent, or
// the geometric series finishes the iterations (when `luseigeo`), or state.itmax iterations.
// The matrices integrated over azimuth are formed for the constituents `atmosphere` switches
// on. The observer is told the fluxes of every iteration, 0 included. Sets state.fd (the
// downward flux returned to the surface) and state.futop (the upward flux at the top,
// negative) and leaves the field in state.esi0r.
IterationOutcome sfcrho(SolverState& state, const Catmdata& atmosphere, bool luseigeo,
                        SeriesDiagnostics diagnostics, std::ostream& out,
                        IterationObserver& observer);

}  // namespace kestralund
