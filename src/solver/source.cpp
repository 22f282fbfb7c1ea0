// The scattering source of one layer for one outgoing line and azimuth: the sum over every
// incoming line of sight (both hemispheres) and the twelve incoming azimuths of the full
// circle, 30 degrees apart, of the layer's scattering matrix times the linear combination
// C I_p + D I_q of the field at the layer's two levels. The matrices carry the single-
// scattering albedo and the normalisation of the quadrature, so the weights are only
// wmu(j') pi/6 per incoming direction. The work is done by the kernel in sweep_kernel.hpp;
// the sweeps call it directly and form the layer's matrices once per outgoing line.
#include "solver/sweep_kernel.hpp"
#include "solver/sweeps.hpp"

namespace kestralund {

namespace {

template <int N>
void evaluate(const SolverState& st, int p, int q, int j, int k, const SourceMatrices& m, double c,
              double d, std::array<double, 4>& s) {
  sweep_kernel::SourceWork work;
  sweep_kernel::prepare_matrix<N>(st, m, j, sweep_kernel::Lines{1, st.nmu}, work);
  sweep_kernel::prepare_field<N>(st, p, q, c, d, sweep_kernel::Lines{1, st.nmu}, work);
  double acc[N];
  sweep_kernel::source_of<N>(work, st.nmu, k, acc);
  s = {0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < st.nstokes; ++i) s[static_cast<std::size_t>(i)] = acc[i];
}

}  // namespace

void source(const SolverState& state, int p, int q, int j, int k, const SourceMatrices& m, double c,
            double d, std::array<double, 4>& s) {
  switch (sweep_kernel::width_of(state.nstokes)) {
    case 1:
      return evaluate<1>(state, p, q, j, k, m, c, d, s);
    case 2:
      return evaluate<2>(state, p, q, j, k, m, c, d, s);
    default:
      return evaluate<4>(state, p, q, j, k, m, c, d, s);
  }
}

}  // namespace kestralund
