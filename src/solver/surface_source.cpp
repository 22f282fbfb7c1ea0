// The isotropic-surface-source problem. The surface emits the same intensity in every upward
// direction and no azimuth is preferred, so the field keeps that symmetry through every order
// of scattering: the solar problem's source, summed over the twelve incoming azimuths, becomes
// one matrix product per incoming line with the matrices integrated over azimuth, and the
// odd components U and V never arise. The sweeps are those of the solar problem (linear source
// across a layer, only the scattered part carried through it, Gauss-Seidel order) without the
// azimuth loop.
#include "solver/surface_source.hpp"

#include <algorithm>
#include <cmath>

#include "common/consts.hpp"
#include "fortio/output.hpp"
#include "solver/iteration_loop.hpp"
#include "solver/sweeps.hpp"

namespace kestralund {

namespace {

// Components of the azimuth-free field: I1 alone, or I1 and I2.
int carried(int nstokes) { return nstokes == 1 ? 1 : 2; }

}  // namespace

void cmpsngr(SolverState& st, std::ostream& out) {
  const int nlev = st.nlev;
  const double i0 = st.nstokes == 1 ? st.fu / consts::pi : st.fu / (2.0 * consts::pi);
  const long used = SurfaceSourceField::stride(2) * nlev;
  std::fill(st.esi0r.data(), st.esi0r.data() + used, 0.0);
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    st.esi0r(1, j, nlev) = i0;
    if (st.nstokes > 1) st.esi0r(2, j, nlev) = i0;
  }
  // tau: optical depth between level l and the surface, summed from the surface up.
  double tau = 0.0;
  for (int l = nlev - 1; l >= 1; --l) {
    tau += st.dtau(l);
    for (int j = st.ndown + 1; j <= st.nmu; ++j) {
      const double i = i0 * std::exp(tau / st.mu(j));
      st.esi0r(1, j, l) = i;
      if (st.nstokes > 1) st.esi0r(2, j, l) = i;
    }
  }
  std::copy(st.esi0r.data(), st.esi0r.data() + used, st.esingr.data());
  fortio::print(out, " DONE WITH SINGLE SCATTERING CALCULATIONS");
}

Matrix4 pray0(double mu_in, double sin_in, double mu_out, double sin_out, bool aniso, double gamma,
              int nstokes) {
  // Chandrasekhar's azimuth-independent Rayleigh phase matrix (Radiative Transfer, 1950,
  // section 17), integrated over 2 pi of azimuth: the pi f terms from cos^2 of the scattering
  // angle, g from the isotropic part of anisotropic molecules.
  double f = 3.0 / (8.0 * consts::pi);
  double g = 0.0;
  if (aniso) {
    f = (1.0 - gamma) * f / (2.0 * gamma + 1.0);
    g = 0.75 * gamma / (2.0 * gamma + 1.0);
  }
  const double pf = consts::pi * f;
  Matrix4 p;
  p(1, 1) = pf * (2.0 * sin_in * sin_in * sin_out * sin_out + mu_in * mu_in * mu_out * mu_out);
  p(2, 1) = pf * mu_in * mu_in;
  p(1, 2) = pf * mu_out * mu_out;
  p(2, 2) = pf;
  p(4, 4) = 2.0 * consts::pi * f * mu_in * mu_out;
  p(1, 1) += g;
  p(1, 2) += g;
  p(2, 1) += g;
  p(2, 2) += g;
  if (nstokes == 1) {
    const double p11 = (p(1, 1) + p(1, 2) + p(2, 1) + p(2, 2)) / 2.0;
    p = Matrix4{};
    p(1, 1) = p11;
  }
  if (nstokes <= 3) p(4, 4) = 0.0;
  return p;
}

void avgrayphs(SolverState& st) {
  const int nmu = st.nmu;
  const int n = st.nstokes;
  const int summed = carried(n);
  for (int i = 1; i <= nmu; ++i) {
    for (int j = 1; j <= nmu; ++j) {
      const Matrix4 p =
          pray0(st.mu(i), st.sin_theta(i), st.mu(j), st.sin_theta(j), st.aniso, st.gamma, n);
      for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 4; ++r) st.pr0mat(r, c, i, j) = p(r, c);
    }
    // The light scattered from unpolarised light, (P11 + P12 + P21 + P22)/2 with two or more
    // components, integrated over the outgoing lines.
    double s = 0.0;
    for (int j = 1; j <= nmu; ++j)
      for (int k = 1; k <= summed; ++k)
        for (int l = 1; l <= summed; ++l) s += st.wmu(j) * st.pr0mat(k, l, i, j);
    const double norm = n >= 2 ? s / 2.0 : s;
    for (int j = 1; j <= nmu; ++j)
      for (int c = 1; c <= n; ++c)
        for (int r = 1; r <= n; ++r)
          st.pr0mat(r, c, i, j) = st.pr0mat(r, c, i, j) / norm / consts::pisixth;
  }
}

void avgphsphi(const ScatteringMatrices& m, AzimuthFreeMatrices& p0, int nmu) {
  for (int j = 1; j <= nmu; ++j) {
    for (int i = 1; i <= nmu; ++i) {
      for (int c = 1; c <= 4; ++c) {
        for (int r = 1; r <= 4; ++r) {
          const double inner = m(r, c, 2, i, j) + m(r, c, 3, i, j) + m(r, c, 4, i, j) +
                               m(r, c, 5, i, j) + m(r, c, 6, i, j);
          p0(r, c, i, j) = m(r, c, 1, i, j) + 2.0 * inner + m(r, c, 7, i, j);
        }
      }
    }
  }
}

void sourcer(const SolverState& st, int p, int q, int j, double c, double d, double a_f, double a_r,
             double a_c, std::array<double, 2>& s) {
  const int n = carried(st.nstokes);
  s = {0.0, 0.0};
  for (int i = 1; i <= st.nmu; ++i) {
    const double w = st.wmu(i) * consts::pisixth;
    double x[2];
    for (int col = 1; col <= n; ++col)
      x[col - 1] = c * st.esi0r(col, i, p) + d * st.esi0r(col, i, q);
    for (int row = 1; row <= n; ++row) {
      double t = 0.0;
      for (int col = 1; col <= n; ++col) {
        const double m = a_f * st.pf0mat(row, col, i, j) + a_r * st.pr0mat(row, col, i, j) +
                         a_c * st.pc0mat(row, col, i, j);
        t += m * x[col - 1];
      }
      s[static_cast<std::size_t>(row - 1)] += w * t;
    }
  }
}

namespace {

// Level p on line j from the near level q across the layer `layer`.
void layer_step(SolverState& st, int layer, int p, int q, int j, int& change) {
  const double t = st.trans(j, p);
  const LayerWeights lw = layer_weights(t, st.pal(j, p));
  std::array<double, 2> s;
  sourcer(st, p, q, j, lw.c, lw.d, st.aerfrac(layer), st.rayfrac(layer), st.cldfrac(layer), s);
  const int n = carried(st.nstokes);
  for (int i = 1; i <= n; ++i) {
    const double scattered = st.esi0r(i, j, q) - st.esingr(i, j, q);
    const double value = scattered * t + s[static_cast<std::size_t>(i - 1)] + st.esingr(i, j, p);
    if (value != 0.0 && change == change_clear) {
      change = chkconvrg(value, st.esi0r(i, j, p), st.convrg);
    }
    st.esi0r(i, j, p) = value;
  }
}

}  // namespace

void downitr(SolverState& st, Hemisphere direction, int& change) {
  if (direction == Hemisphere::down) {
    for (int u = 2; u <= st.nlev; ++u) {
      const int reps = layer_repetitions(st, u - 1);
      for (int rep = 1; rep <= reps; ++rep)
        for (int j = 1; j <= st.ndown; ++j) layer_step(st, u - 1, u, u - 1, j, change);
    }
  } else {
    for (int o = st.nlev - 1; o >= 1; --o) {
      const int reps = layer_repetitions(st, o);
      for (int rep = 1; rep <= reps; ++rep)
        for (int j = st.ndown + 1; j <= st.nmu; ++j) layer_step(st, o, o, o + 1, j, change);
    }
  }
}

double fluxr(const SolverState& st, int level, Hemisphere h) {
  const int first = h == Hemisphere::down ? 1 : st.ndown + 1;
  const int last = h == Hemisphere::down ? st.ndown : st.nmu;
  double sum = 0.0;
  for (int j = first; j <= last; ++j) {
    const double i =
        st.nstokes == 1 ? st.esi0r(1, j, level) : st.esi0r(1, j, level) + st.esi0r(2, j, level);
    sum += 2.0 * consts::pi * st.wflx(j) * i;
  }
  return sum;
}

namespace {

double downward_flux(const SolverState& st, std::ostream& out) {
  const double f = fluxr(st, st.nlev, Hemisphere::down);
  fortio::write(out, "(a40,1PE12.4)", "the downward flux at the surface is ", f);
  return f;
}

double upward_flux(const SolverState& st, std::ostream& out) {
  const double f = fluxr(st, 1, Hemisphere::up);
  fortio::write(out, "(a40,1PE12.4)", "the upward flux at the top of atmo. is ", f);
  return f;
}

// The matrices integrated over azimuth, for the constituents present.
void azimuth_free_matrices(SolverState& st, const Catmdata& atmosphere) {
  st.pr0mat.fill(0.0);
  st.pf0mat.fill(0.0);
  st.pc0mat.fill(0.0);
  if (atmosphere.rayleigh == 1) avgrayphs(st);
  if (atmosphere.aerosol == 1) avgphsphi(st.fmatrx, st.pf0mat, st.nmu);
  if (atmosphere.cloud == 1) avgphsphi(st.cmatrx, st.pc0mat, st.nmu);
}

// The azimuth-free field esi0r in the shared iteration protocol.
struct SurfaceSourceProblem {
  using Ring = SurfaceSourceRing;
  SolverState& st;
  std::ostream& out;

  void banner(int i) {
    fortio::write(out,
                  "(1x,'----------',16x,'ITERATION ',i4,' OUT OF ',i4,                  "
                  "17x,'----------')",
                  i, st.itmax);
  }
  IterationFluxes sweeps(int& change) {
    IterationFluxes f;
    fortio::print(out, " COMPUTE DOWNWARD INTENSITIES");
    downitr(st, Hemisphere::down, change);
    f.down = downward_flux(st, out);
    fortio::print(out, " COMPUTE UPWARD INTENSITIES");
    downitr(st, Hemisphere::up, change);
    f.up = upward_flux(st, out);
    return f;
  }
  void converged() {
    fortio::write(out, "(a34,1pe7.1,a48)", " INTENSITIES CHANGED BY LESS THAN ", st.convrg,
                  "% --  SOLUTION CONVERGED ENDING ITERATION SCHEME");
  }
  const SurfaceSourceField& field() const { return st.esi0r; }
  void store(Ring& ring, int slot) { ring.store(slot, st.esi0r, st.nlev); }
  IterationFluxes finished_by_series() {
    fortio::print(out, "sfcrho. Will use geometric series to finish the iterations");
    IterationFluxes f;
    f.down = downward_flux(st, out);
    f.up = upward_flux(st, out);
    return f;
  }
};

}  // namespace

IterationOutcome sfcrho(SolverState& st, const Catmdata& atmosphere, bool luseigeo,
                        SeriesDiagnostics diagnostics, std::ostream& out,
                        IterationObserver& observer) {
  SurfaceSourceProblem problem{st, out};
  // Iteration 0: the unscattered field.
  problem.banner(0);
  fortio::print(out, " COMPUTE SINGLE SCATTER INTENSITIES");
  cmpsngr(st, out);
  IterationFluxes start;
  start.down = downward_flux(st, out);
  start.up = upward_flux(st, out);
  azimuth_free_matrices(st, atmosphere);
  observer.iterated(0, start);

  const IterationOutcome outcome =
      iterate_problem(problem, st, luseigeo, start, diagnostics, out, observer);
  st.fd = outcome.fluxes.down;
  st.futop = outcome.fluxes.up;
  return outcome;
}

}  // namespace kestralund
