#include "views/view_source.hpp"

#include "common/consts.hpp"

namespace kestralund {

namespace {

// Components carried by the kernel for nstokes = 1..4 (three are computed as four: the fourth
// component of the field is 0 then).
constexpr int width_of(int nstokes) { return nstokes >= 3 ? 4 : nstokes; }

// sum_{j = 1..jlast} wmu(j) pi/6 sum_a m(., a, j) I(j, 30 (a - 1), level) for N components.
template <int N>
std::array<double, 4> field_source(const SolverState& st, const ViewMatrices& m, int level,
                                   int jlast) {
  double acc[N] = {};
  for (int j = 1; j <= jlast; ++j) {
    double line[N] = {};
    // The loop reads the 16 elements of azimuth a starting 16 (a - 1) places after element (1, 1,
    // j), so it walks the matrices by pointer.
    const double* mj = &m(1, 1, j);
    for (int a = 1; a <= view_azimuths; ++a) {
      // Azimuths beyond 180 degrees: the stored azimuth 360 - phi, U and V negated.
      const bool mirrored = a > param::mazim;
      // For a = mazim + k the field is read at stored index mazim - k, which is the azimuth
      // mirrored about 180 degrees.
      const double* f = &st.esi0(1, mirrored ? 2 * param::mazim - a : a, j, level);
      double v[N];
      for (int c = 0; c < N; ++c) v[c] = mirrored && c >= 2 ? -f[c] : f[c];
      const double* p = mj + 16 * (a - 1);
      for (int c = 0; c < N; ++c)
        for (int r = 0; r < N; ++r) line[r] += p[r + 4 * c] * v[c];
    }
    const double w = st.wmu(j) * consts::pisixth;
    for (int r = 0; r < N; ++r) acc[r] += w * line[r];
  }
  std::array<double, 4> s{};
  for (int r = 0; r < N; ++r) s[static_cast<std::size_t>(r)] = acc[r];
  return s;
}

std::array<double, 4> field_source(const SolverState& st, const ViewMatrices& m, int level,
                                   int jlast) {
  switch (width_of(st.nstokes)) {
    case 1:
      return field_source<1>(st, m, level, jlast);
    case 2:
      return field_source<2>(st, m, level, jlast);
    default: {
      std::array<double, 4> s = field_source<4>(st, m, level, jlast);
      // The four-wide kernel still fills row 4 from I, Q and U through elements (4, 1..3), so that
      // row is cleared here.
      if (st.nstokes == 3) s[3] = 0.0;  // V is not carried
      return s;
    }
  }
}

}  // namespace

LevelSources level_sources(const SolverState& st, const ViewSources& sources, int level) {
  LevelSources s;
  // An absent constituent keeps the zeros of LevelSources, so layer_source can weight it without a
  // check.
  if (sources.aer) s.aer = field_source(st, *sources.aer, level, st.nmu);
  if (sources.ray) s.ray = field_source(st, *sources.ray, level, st.nmu);
  if (sources.cld) s.cld = field_source(st, *sources.cld, level, st.nmu);
  return s;
}

std::array<double, 4> layer_source(const LevelSources& far, const LevelSources& near,
                                   const LayerWeights& weights, double a, double r,
                                   double c_share) {
  std::array<double, 4> j{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double at_far = a * far.aer[i] + r * far.ray[i] + c_share * far.cld[i];
    const double at_near = a * near.aer[i] + r * near.ray[i] + c_share * near.cld[i];
    j[i] = weights.c * at_far + weights.d * at_near;
  }
  return j;
}

std::array<double, 4> surface_source(const SolverState& st, const ViewMatrices& reflection,
                                     int ndown) {
  return field_source(st, reflection, st.nlev, ndown);
}

}  // namespace kestralund
