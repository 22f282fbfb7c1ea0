// The Gauss-Seidel sweeps. Along a line of sight, a layer of optical path tau transmits the
// intensity entering it by T = exp(-tau) and adds the scattering source integrated across it;
// for a source that varies linearly in optical depth between the layer's two levels that
// integral is C S(far level) + D S(near level) with C = 1 - (1 - T)/tau, D = (1 - T)/tau - T.
// Only the multiple-scattering part of the field (esi0 - esing0) is carried through a layer;
// the exact single-scattering part esing0 is added back. Every value is stored as soon as it
// is computed, so the rest of the sweep uses it at once.
#include "solver/sweeps.hpp"

#include <cmath>
#include <cstring>

#include "common/threads.hpp"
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

// The lines of one sweep's direction, and those of the other hemisphere, whose field the
// sweep reads but does not change.
struct SweepLines {
  sweep_kernel::Lines own, other;
};

SweepLines lines_of(const SolverState& st, Sweep sweep) {
  const sweep_kernel::Lines down{1, st.ndown}, up{st.ndown + 1, st.nmu};
  return sweep == Sweep::down ? SweepLines{down, up} : SweepLines{up, down};
}

SourceMatrices matrices_of(const SolverState& st, int layer) {
  return {st.aerfrac(layer), st.rayfrac(layer), st.cldfrac(layer), st.fmatrx, st.rmatrx, st.cmatrx};
}

// The part of the source of every outgoing line of the sweep across `layer` (levels p and q)
// that comes from the other hemisphere's incoming lines. Their field at both levels stays
// fixed through the sweep, so this part is the same for every repetition of the layer and
// can be computed before the sweep reaches it, on another thread.
template <int N>
void other_hemisphere(SolverState& st, SweepLines lines, int layer, int p, int q,
                      sweep_kernel::SourceWork& w) {
  const SourceMatrices m = matrices_of(st, layer);
  for (int j = lines.own.first; j <= lines.own.last; ++j) {
    const LayerWeights lw = layer_weights(st.trans(j, p), st.pal(j, p));
    sweep_kernel::prepare_matrix<N>(st, m, j, lines.other, w);
    sweep_kernel::prepare_field<N>(st, p, q, lw.c, lw.d, lines.other, w);
    for (int k = 1; k <= param::mazim; ++k) {
      double s[N] = {};
      sweep_kernel::add_source<N>(w, lines.other, k, s);
      for (int i = 1; i <= N; ++i) st.other_sources(i, k, j, layer) = s[i - 1];
    }
  }
}

// One layer step of a sweep for line j: level p (being computed) from the near level q, whose
// multiple-scattering part enters unless q is the top of the atmosphere in a downward sweep.
// The source starts from the other hemisphere's part and adds the sweep's own lines, whose
// matrices `w` holds. Every azimuth is stored at once, so the next one's source already sees
// it (Gauss-Seidel).
template <int N>
void layer_step(SolverState& st, Sweep sweep, SweepLines lines, int layer, int p, int q, int j,
                bool near_is_top, sweep_kernel::SourceWork& w, int& change, std::ostream& out) {
  const double t = st.trans(j, p);
  const LayerWeights lw = layer_weights(t, st.pal(j, p));
  sweep_kernel::prepare_field<N>(st, p, q, lw.c, lw.d, lines.own, w);
  for (int k = 1; k <= param::mazim; ++k) {
    double s[N];
    for (int i = 1; i <= N; ++i) s[i - 1] = st.other_sources(i, k, j, layer);
    sweep_kernel::add_source<N>(w, lines.own, k, s);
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

// A whole sweep: the layers from the top down (levels u - 1 to u) or from the bottom up
// (levels o + 1 to o), each swept layer_repetitions times over the sweep's lines in their
// order. The other hemisphere's part of each layer's source is prepared ahead of it.
template <int N>
void sweep_layers(SolverState& st, Sweep sweep, int& change, std::ostream& out) {
  const SweepLines lines = lines_of(st, sweep);
  const int layers = st.nlev - 1;
  // The i-th layer of the sweep, i = 0 .. layers - 1, its level computed and its near level.
  auto layer_at = [&](int i) { return sweep == Sweep::down ? i + 1 : layers - i; };
  auto far_level = [&](int layer) { return sweep == Sweep::down ? layer + 1 : layer; };
  auto near_level = [&](int layer) { return sweep == Sweep::down ? layer : layer + 1; };

  sweep_kernel::SourceWork ahead, own;
  prepare_ahead(
      layers, st.threads,
      [&](int i) {
        const int layer = layer_at(i);
        other_hemisphere<N>(st, lines, layer, far_level(layer), near_level(layer), ahead);
      },
      [&](int i) {
        const int layer = layer_at(i);
        const int p = far_level(layer), q = near_level(layer);
        const bool near_is_top = sweep == Sweep::down && q == 1;
        const SourceMatrices m = matrices_of(st, layer);
        const int reps = layer_repetitions(st, layer);
        // The part of the work storage the own lines' matrices fill; a repeated layer keeps
        // them from its first pass for the later ones.
        double* own_matrices = own.matrix.data() + N * N * param::mazim * (lines.own.first - 1);
        const std::size_t own_bytes =
            sizeof(double) * N * N * param::mazim * (lines.own.last - lines.own.first + 1);
        for (int rep = 1; rep <= reps; ++rep) {
          for (int n = 0; n <= lines.own.last - lines.own.first; ++n) {
            // Downward lines in increasing order, upward lines in decreasing order.
            const int j = sweep == Sweep::down ? lines.own.first + n : lines.own.last - n;
            double* kept = &st.repeated_layer_matrices(1, n + 1);
            if (rep == 1) {
              sweep_kernel::prepare_matrix<N>(st, m, j, lines.own, own);
              if (reps > 1) std::memcpy(kept, own_matrices, own_bytes);
            } else {
              std::memcpy(own_matrices, kept, own_bytes);
            }
            layer_step<N>(st, sweep, lines, layer, p, q, j, near_is_top, own, change, out);
          }
        }
      });
}

// The reflected field at the surface: the surface matrix in every slot with coefficients
// (0, 1, 0) and weights C = 0, D = 1, so the source is rsfc applied to the surface field.
template <int N>
void surface(SolverState& st) {
  const SourceMatrices m{0.0, 1.0, 0.0, st.rsfc, st.rsfc, st.rsfc};
  const int l = st.nlev;
  sweep_kernel::SourceWork w;
  for (int j = st.ndown + 1; j <= st.nmu; ++j) {
    sweep_kernel::prepare_matrix<N>(st, m, j, sweep_kernel::Lines{1, st.nmu}, w);
    sweep_kernel::prepare_field<N>(st, l, l, 0.0, 1.0, sweep_kernel::Lines{1, st.nmu}, w);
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
      return sweep_layers<1>(st, Sweep::down, change, out);
    case 2:
      return sweep_layers<2>(st, Sweep::down, change, out);
    default:
      return sweep_layers<4>(st, Sweep::down, change, out);
  }
}

void upit(SolverState& st, int isurf, int& change, std::ostream& out) {
  if (isurf > 0) cigdif(st);
  switch (sweep_kernel::width_of(st.nstokes)) {
    case 1:
      return sweep_layers<1>(st, Sweep::up, change, out);
    case 2:
      return sweep_layers<2>(st, Sweep::up, change, out);
    default:
      return sweep_layers<4>(st, Sweep::up, change, out);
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
