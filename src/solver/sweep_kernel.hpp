// The inner loop of the scattering source, shared by `source` and the sweeps.
//
// For one outgoing line j the source needs, for every incoming line j' and azimuth difference
// m, the layer's combined matrix P_m(j', j) = a_F M_F + a_R M_R + a_C M_C, and, for every
// incoming line and stored azimuth, the combined field C I_p + D I_q of the two levels. Both
// are formed into a SourceWork once per outgoing line of a layer pass, not per azimuth: the
// matrix with the quadrature weight wmu(j') pi/6 folded in, the field in full and then
// refreshed element by element as the sweep overwrites the level it computes. The kernel then
// only walks two small contiguous buffers. Everything is specialised on the number of Stokes
// components carried: 1, 2, or 4 (three components are computed as four with the fourth row, column
// and field component zero).
//
// The twelve incoming azimuths of the full circle are reduced to the seven stored ones with
// the mirror symmetry about the principal plane: the field at -phi is Delta I(phi) and the
// matrix at a negative azimuth difference is Delta P Delta, Delta = diag(1, 1, -1, -1). With
// P = [A B; C D] in 2 x 2 blocks, the two members of a pair of incoming azimuths phi_k - d
// (field u, matrix P(d)) and phi_k + d (field v, matrix Delta P(d) Delta) give together
//   rows 1-2: A (u12 + v12) + B (u34 - v34),   rows 3-4: C (u12 - v12) + D (u34 + v34),
// one matrix-vector product per pair. At the outgoing azimuths 0 and 180 degrees the pairs are
// mirror images of one stored azimuth: components 3 and 4 cancel and 1 and 2 double.
#pragma once

#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/consts.hpp"
#include "common/param.hpp"
#include "solver/state.hpp"
#include "solver/sweeps.hpp"

namespace kestralund::sweep_kernel {

// Components stored per Stokes vector for nstokes = 1..4.
constexpr int width_of(int nstokes) { return nstokes >= 3 ? 4 : nstokes; }

// A range of incoming lines, first..last (1-based), summed in increasing order.
struct Lines {
  int first, last;
};

// Work storage for one outgoing line: about 36 KB, a fixed size, never allocated.
struct SourceWork {
  // [element 1..N*N (column-major), azimuth difference 1..7, incoming line 1..nmu], packed
  // with N = width_of(nstokes); times wmu(j') pi/6.
  std::array<double, 16 * param::mazim * param::mlos> matrix;
  // [component 1..N, azimuth 1..7, incoming line 1..nmu], packed: C I_p + D I_q.
  std::array<double, 4 * param::mazim * param::mlos> field;
};

namespace detail {

// w * (a_f f + a_r r + a_c c) for element e, the slots whose flag is off left out.
template <bool F, bool R, bool C>
inline double combined(double w, const SourceMatrices& m, const double* f, const double* r,
                       const double* c, long e) {
  double sum = 0.0;
  if constexpr (F) sum = m.a_f * f[e];
  if constexpr (R) sum = F ? sum + m.a_r * r[e] : m.a_r * r[e];
  if constexpr (C) sum = F || R ? sum + m.a_c * c[e] : m.a_c * c[e];
  return w * sum;
}

template <int N, bool F, bool R, bool C>
void prepare_matrix(const SolverState& st, const SourceMatrices& m, int j, Lines in, double* out) {
  // The matrices of outgoing line j: [element 1..16, azimuth difference 1..7, incoming line],
  // contiguous (see the layout note on ScatteringMatrices).
  constexpr long per_line = 16 * param::mazim;
  const double* f = &m.m_f(1, 1, 1, 1, j);
  const double* r = &m.m_r(1, 1, 1, 1, j);
  const double* c = &m.m_c(1, 1, 1, 1, j);
  out += N * N * param::mazim * (in.first - 1);
  for (int jin = in.first; jin <= in.last; ++jin) {
    const double w = st.wmu(jin) * consts::pisixth;
    const long base = per_line * (jin - 1);
    if constexpr (N == 4) {
      for (long e = 0; e < per_line; ++e) out[e] = combined<F, R, C>(w, m, f, r, c, base + e);
      if (st.nstokes == 3) {
        // Row and column 4 are not carried.
        for (int az = 0; az < param::mazim; ++az) {
          double* b = out + 16 * az;
          b[3] = b[7] = b[11] = b[12] = b[13] = b[14] = b[15] = 0.0;
        }
      }
    } else {
      for (int az = 0; az < param::mazim; ++az) {
        for (int col = 0; col < N; ++col) {
          for (int row = 0; row < N; ++row) {
            out[N * N * az + row + N * col] =
                combined<F, R, C>(w, m, f, r, c, base + 16 * az + row + 4 * col);
          }
        }
      }
    }
    out += N * N * param::mazim;
  }
}

}  // namespace detail

// Forms the combined matrices of outgoing line j for the incoming lines `in`. A slot whose
// coefficient is 0 is left out: it would add exact zeros.
template <int N>
void prepare_matrix(const SolverState& st, const SourceMatrices& m, int j, Lines in,
                    SourceWork& w) {
  double* out = w.matrix.data();
  const int slots = (m.a_f != 0.0 ? 4 : 0) + (m.a_r != 0.0 ? 2 : 0) + (m.a_c != 0.0 ? 1 : 0);
  switch (slots) {
    case 0:
      return detail::prepare_matrix<N, false, false, false>(st, m, j, in, out);
    case 1:
      return detail::prepare_matrix<N, false, false, true>(st, m, j, in, out);
    case 2:
      return detail::prepare_matrix<N, false, true, false>(st, m, j, in, out);
    case 3:
      return detail::prepare_matrix<N, false, true, true>(st, m, j, in, out);
    case 4:
      return detail::prepare_matrix<N, true, false, false>(st, m, j, in, out);
    case 5:
      return detail::prepare_matrix<N, true, false, true>(st, m, j, in, out);
    case 6:
      return detail::prepare_matrix<N, true, true, false>(st, m, j, in, out);
    default:
      return detail::prepare_matrix<N, true, true, true>(st, m, j, in, out);
  }
}

// The combined field of one stored azimuth k of incoming line jin.
template <int N>
inline void prepare_field_element(const SolverState& st, int p, int q, double c, double d, int k,
                                  int jin, SourceWork& w) {
  double* out = w.field.data() + N * ((k - 1) + param::mazim * (jin - 1));
  for (int s = 1; s <= N; ++s) {
    out[s - 1] = s <= st.nstokes ? c * st.esi0(s, k, jin, p) + d * st.esi0(s, k, jin, q) : 0.0;
  }
}

// The combined field of every azimuth of the incoming lines `in`.
template <int N>
void prepare_field(const SolverState& st, int p, int q, double c, double d, Lines in,
                   SourceWork& w) {
  for (int jin = in.first; jin <= in.last; ++jin) {
    for (int k = 1; k <= param::mazim; ++k) prepare_field_element<N>(st, p, q, c, d, k, jin, w);
  }
}

// acc += P x for an N x N block.
template <int N>
inline void add_product(const double* p, const double* x, double* acc) {
  for (int r = 0; r < N; ++r) {
    double t = p[r] * x[0];
    for (int c = 1; c < N; ++c) t += p[r + N * c] * x[c];
    acc[r] += t;
  }
}

// The pair of incoming azimuths at difference d (1..5: 30 to 150 degrees) from outgoing
// azimuth index K: phi_k - d and phi_k + d, as stored azimuth indices, read at their mirror
// image when they lie outside 0..180 degrees, where the field's components 3-4 change sign.
struct AzimuthPair {
  int minus, plus;               // stored azimuth indices
  double minus_sign, plus_sign;  // factors of components 3-4
};

constexpr AzimuthPair azimuth_pair(int k, int d) {
  const int minus = k - d, plus = k + d;
  return {minus >= 1 ? minus : 2 - minus, plus <= 7 ? plus : 14 - plus, minus >= 1 ? 1.0 : -1.0,
          plus <= 7 ? 1.0 : -1.0};
}

// Calls f(std::integral_constant<int, d>{}) for d = 1 .. 5 in order, unrolled.
template <class F>
inline void for_each_difference(F&& f) {
  [&]<int... D>(std::integer_sequence<int, D...>) {
    (f(std::integral_constant<int, D + 1>{}), ...);
  }
  (std::make_integer_sequence<int, 5>{});
}

// Two rows of a Stokes vector or of a matrix column side by side, in one register: each lane
// does one row's arithmetic of the loop above, in the same order, so the results are the same
// numbers as one row at a time.
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// A Stokes vector as rows 1-2 and rows 3-4.
struct Rows4 {
  Pair lo, hi;
};

// acc(rows 0..R-1) += P y for a column-major 4 x 4 block P, with y = xa for rows 1-2 and
// y = xb for rows 3-4 (xa = xb for an ordinary product).
template <int R = 4>
inline void add_product4(const double* p, const double (&xa)[4], const double (&xb)[4],
                         Rows4& acc) {
  Pair col, t;
  std::memcpy(&col, p, sizeof col);
  t = col * xa[0];
  for (int c = 1; c < 4; ++c) {
    std::memcpy(&col, p + 4 * c, sizeof col);
    t += col * xa[c];
  }
  acc.lo += t;
  if constexpr (R == 4) {
    std::memcpy(&col, p + 2, sizeof col);
    t = col * xb[0];
    for (int c = 1; c < 4; ++c) {
      std::memcpy(&col, p + 4 * c + 2, sizeof col);
      t += col * xb[c];
    }
    acc.hi += t;
  } else {
    static_assert(R == 2);
  }
}

// Adds to sum the source for outgoing azimuth index K from the incoming lines `in` of the
// prepared work, one line after the other, for N = 4 (two rows at a time).
template <int K>
void add_lines4(const SourceWork& w, Lines in, Rows4& sum) {
  constexpr int block = 16;
  Rows4 acc = sum;
  for (int jin = in.first - 1; jin < in.last; ++jin) {
    const double* p = w.matrix.data() + param::mazim * block * jin;
    const double* f = w.field.data() + param::mazim * 4 * jin;
    auto mat = [p](int m) { return p + block * (m - 1); };  // azimuth difference index m
    auto fld = [f](int a) { return f + 4 * (a - 1); };      // stored azimuth index a
    // The field at stored azimuth a, components 3-4 times `sign`.
    auto signed_field = [&](int a, double sign, double(&x)[4]) {
      const double* v = fld(a);
      x[0] = v[0];
      x[1] = v[1];
      x[2] = sign * v[2];
      x[3] = sign * v[3];
    };
    double x[4];

    // The incoming azimuth equal to the outgoing one.
    signed_field(K, 1.0, x);
    add_product4(mat(1), x, x, acc);
    if constexpr (K == 1 || K == 7) {
      // The opposite azimuth, then the five mirror pairs with doubled weight, rows 1-2 only; at
      // 0 degrees the incoming azimuth a lies at a negative difference: the sign rule flips
      // the rows 1-2 x columns 3-4 block.
      signed_field(8 - K, 1.0, x);
      add_product4(mat(7), x, x, acc);
      for (int a = 2; a <= 6; ++a) {
        const double* v = fld(a);
        const double sign = K == 1 ? -1.0 : 1.0;
        const double twice[4] = {2.0 * v[0], 2.0 * v[1], sign * (2.0 * v[2]), sign * (2.0 * v[3])};
        add_product4<2>(mat(K == 1 ? a : 8 - a), twice, twice, acc);
      }
    } else {
      // Pairs at differences d = 30 .. 150 degrees: the member phi_k - d at +d, the member
      // phi_k + d at -d; azimuths outside 0..180 are read at their mirror image.
      for_each_difference([&](auto difference) {
        constexpr int d = decltype(difference)::value;
        constexpr AzimuthPair pair = azimuth_pair(K, d);
        double u[4], v[4];
        signed_field(pair.minus, pair.minus_sign, u);
        signed_field(pair.plus, pair.plus_sign, v);
        const double xa[4] = {u[0] + v[0], u[1] + v[1], u[2] - v[2], u[3] - v[3]};
        const double xb[4] = {u[0] - v[0], u[1] - v[1], u[2] + v[2], u[3] + v[3]};
        add_product4(mat(d + 1), xa, xb, acc);
      });
      // The azimuth at 180 degrees from the outgoing one, beyond 180: its mirror image.
      signed_field(8 - K, -1.0, x);
      add_product4(mat(7), x, x, acc);
    }
  }
  sum = acc;
}

// Adds to acc[0..N-1] the source for outgoing azimuth index K from the incoming lines `in` of
// the prepared work, one line after the other (N = 1, 2: no component changes sign under the
// mirror symmetry).
template <int N, int K>
requires(N <= 2) void add_lines_at(const SourceWork& w, Lines in, double* acc) {
  constexpr int block = N * N;
  for (int jin = in.first - 1; jin < in.last; ++jin) {
    const double* p = w.matrix.data() + param::mazim * block * jin;
    const double* f = w.field.data() + param::mazim * N * jin;
    auto mat = [p](int m) { return p + block * (m - 1); };  // azimuth difference index m
    auto fld = [f](int a) { return f + N * (a - 1); };      // stored azimuth index a

    // The incoming azimuth equal to the outgoing one.
    add_product<N>(mat(1), fld(K), acc);
    if constexpr (K == 1 || K == 7) {
      // The opposite azimuth, then the five mirror pairs with doubled weight.
      add_product<N>(mat(7), fld(8 - K), acc);
      for (int a = 2; a <= 6; ++a) {
        const double* v = fld(a);
        double x[N];
        for (int c = 0; c < N; ++c) x[c] = 2.0 * v[c];
        add_product<N>(mat(K == 1 ? a : 8 - a), x, acc);
      }
    } else {
      // Pairs at differences d = 30 .. 150 degrees: the member phi_k - d at +d, the member
      // phi_k + d at -d; azimuths outside 0..180 are read at their mirror image.
      for_each_difference([&](auto difference) {
        constexpr int d = decltype(difference)::value;
        constexpr AzimuthPair pair = azimuth_pair(K, d);
        const double* u = fld(pair.minus);
        const double* v = fld(pair.plus);
        double x[N];
        for (int c = 0; c < N; ++c) x[c] = u[c] + v[c];
        add_product<N>(mat(d + 1), x, acc);
      });
      // The azimuth at 180 degrees from the outgoing one, beyond 180: its mirror image.
      add_product<N>(mat(7), fld(8 - K), acc);
    }
  }
}

// Adds to sum[0..N-1] the source for outgoing azimuth index K from the incoming lines `in`.
template <int N, int K>
void add_source_at(const SourceWork& w, Lines in, double* sum) {
  if constexpr (N == 4) {
    Rows4 acc;
    std::memcpy(&acc, sum, sizeof acc);
    add_lines4<K>(w, in, acc);
    std::memcpy(sum, &acc, sizeof acc);
  } else {
    add_lines_at<N, K>(w, in, sum);
  }
}

// Dispatches on the outgoing azimuth index k = 1..7.
template <int N>
void add_source(const SourceWork& w, Lines in, int k, double* acc) {
  switch (k) {
    case 1:
      return add_source_at<N, 1>(w, in, acc);
    case 2:
      return add_source_at<N, 2>(w, in, acc);
    case 3:
      return add_source_at<N, 3>(w, in, acc);
    case 4:
      return add_source_at<N, 4>(w, in, acc);
    case 5:
      return add_source_at<N, 5>(w, in, acc);
    case 6:
      return add_source_at<N, 6>(w, in, acc);
    default:
      return add_source_at<N, 7>(w, in, acc);
  }
}

// The source for outgoing azimuth index k from every incoming line; acc[0..N-1] receives it.
template <int N>
void source_of(const SourceWork& w, int nmu, int k, double* acc) {
  for (int r = 0; r < N; ++r) acc[r] = 0.0;
  add_source<N>(w, Lines{1, nmu}, k, acc);
}

}  // namespace kestralund::sweep_kernel
