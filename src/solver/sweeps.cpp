// The Gauss-Seidel sweeps. Along a line of sight, a layer of optical path tau transmits the
// intensity entering it by T = exp(-tau) and adds the scattering source integrated across it;
// for a source that varies linearly in optical depth between the layer's two levels that
// integral is C S(far level) + D S(near level) with C = 1 - (1 - T)/tau, D = (1 - T)/tau - T.
// Only the multiple-scattering part of the field (esi0 - esing0) is carried through a layer;
// the exact single-scattering part esing0 is added back. Every value is stored as soon as it
// is computed, so the rest of the sweep uses it at once.
#include "solver/sweeps.hpp"

#include <cmath>

#include "fortio/output.hpp"
#include "solver/sweep_kernel.hpp"

namespace kestralund {

namespace {

enum class Sweep { down, up };

// Writes the lines that report the first tested change above convrg in an iteration.
void report_change(std::ostream& out, Sweep sweep, double convrg, int level, int j, int k, int s) {
  if (sweep == Sweep::down) {
    fortio::write(out, "(a29,1pe7.1,a34,i4)", "downit. PERCENT DIFFERENCE >", convrg,
                  "% FOR DOWNWARD RADIATION AT LEVEL ", level);
    if (s == 1) {
      fortio::write(out, "(8x,a22,3(i5))", "ILOS, JLOS, and M ARE", j, k, 1);
    } else {
      fortio::write(out, "(a22,3(i5))", "ILOS, JLOS, and M ARE", j, k, 2);
    }
  } else if (s == 1) {
    // The 25-column field drops the final '>' of the text.
    fortio::write(out, "(a25,1pe7.1,a32,i5)", "upit. PERCENT DIFFERENCE >", convrg,
                  "% FOR UPWARD RADIATION AT LEVEL ", level);
    fortio::write(out, "(6x,a21,3I5)", "ILOS, JLOS and M ARE", j, k, 1);
  } else {
    fortio::write(out, "(a26,1pe7.1,a34,i5)", "upit. PERCENT DIFFERENCE >", convrg,
                  "% FOR UPWARD RADIATION AT LEVEL ", level);
    fortio::write(out, "(a21,3I5)", "ILOS, JLOS and M ARE", j, k, 2);
  }
}

// One layer step of a sweep for line j, whose combined matrices `w` holds: level p (being
// computed) from the near level q, whose multiple-scattering part enters unless q is the top
// of the atmosphere in a downward sweep. Every azimuth is stored at once, so the next one's
// source already sees it (Gauss-Seidel).
template <int N>
void layer_step(SolverState& st, Sweep sweep, int p, int q, int j, bool near_is_top,
                sweep_kernel::SourceWork& w, int& change, std::ostream& out) {
  const double t = st.trans(j, p);
  const LayerWeights lw = layer_weights(t, st.pal(j, p));
  sweep_kernel::prepare_field<N>(st, p, q, lw.c, lw.d, w);
  for (int k = 1; k <= param::mazim; ++k) {
    double s[N];
    sweep_kernel::source_of<N>(w, st.nmu, k, s);
    for (int i = 1; i <= st.nstokes; ++i) {
      const double ims = near_is_top ? 0.0 : st.esi0(i, k, j, q) - st.esing0(i, k, j, q);
      const double value = ims * t + s[i - 1] + st.esing0(i, k, j, p);
      if (i <= 2 && value != 0.0 && change == change_clear) {
        change = chkconvrg(value, st.esi0(i, k, j, p), st.convrg);
        if (change == change_raised) report_change(out, sweep, st.convrg, p, j, k, i);
      }
      st.esi0(i, k, j, p) = value;
    }
    sweep_kernel::prepare_field_element<N>(st, p, q, lw.c, lw.d, k, j, w);
  }
}

template <int N>
void downward(SolverState& st, int& change, std::ostream& out) {
  sweep_kernel::SourceWork w;
  for (int u = 2; u <= st.nlev; ++u) {
    const SourceMatrices m{st.aerfrac(u - 1), st.rayfrac(u - 1), st.cldfrac(u - 1),
                           st.fmatrx,         st.rmatrx,         st.cmatrx};
    const int reps = layer_repetitions(st, u - 1);
    for (int rep = 1; rep <= reps; ++rep) {
      for (int j = 1; j <= st.ndown; ++j) {
        sweep_kernel::prepare_matrix<N>(st, m, j, w);
        layer_step<N>(st, Sweep::down, u, u - 1, j, u - 1 == 1, w, change, out);
      }
    }
  }
}

template <int N>
void upward(SolverState& st, int& change, std::ostream& out) {
  sweep_kernel::SourceWork w;
  for (int o = st.nlev - 1; o >= 1; --o) {
    const SourceMatrices m{st.aerfrac(o), st.rayfrac(o), st.cldfrac(o),
                           st.fmatrx,     st.rmatrx,     st.cmatrx};
    const int reps = layer_repetitions(st, o);
    for (int rep = 1; rep <= reps; ++rep) {
      for (int j = st.nmu; j >= st.ndown + 1; --j) {
        sweep_kernel::prepare_matrix<N>(st, m, j, w);
        layer_step<N>(st, Sweep::up, o, o + 1, j, false, w, change, out);
      }
    }
  }
}

// The reflected field at the surface: the surface matrix in every slot with coefficients
// (0, 1, 0) and weights C = 0, D = 1, so the source is rsfc applied to the surface field.
template <int N>
void surface(SolverState& st) {
  const SourceMatrices m{0.0, 1.0, 0.0, st.rsfc, st.rsfc, st.rsfc};
  const int l = st.nlev;
  sweep_kernel::SourceWork w;
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    sweep_kernel::prepare_matrix<N>(st, m, j, w);
    sweep_kernel::prepare_field<N>(st, l, l, 0.0, 1.0, w);
    for (int k = 1; k <= param::mazim; ++k) {
      double s[N];
      sweep_kernel::source_of<N>(w, st.nmu, k, s);
      for (int i = 1; i <= st.nstokes; ++i) st.esi0(i, k, j, l) = s[i - 1] + st.esing0(i, k, j, l);
      sweep_kernel::prepare_field_element<N>(st, l, l, 0.0, 1.0, k, j, w);
    }
  }
}

}  // namespace

void downit(SolverState& st, int& change, std::ostream& out) {
  switch (sweep_kernel::width_of(st.nstokes)) {
    case 1:
      return downward<1>(st, change, out);
    case 2:
      return downward<2>(st, change, out);
    default:
      return downward<4>(st, change, out);
  }
}

void upit(SolverState& st, int isurf, int& change, std::ostream& out) {
  if (isurf > 0) cigdif(st);
  switch (sweep_kernel::width_of(st.nstokes)) {
    case 1:
      return upward<1>(st, change, out);
    case 2:
      return upward<2>(st, change, out);
    default:
      return upward<4>(st, change, out);
  }
}

void cigdif(SolverState& st) {
  switch (sweep_kernel::width_of(st.nstokes)) {
    case 1:
      return surface<1>(st);
    case 2:
      return surface<2>(st);
    default:
      return surface<4>(st);
  }
}

}  // namespace kestralund
