/*
 * Averages the polarized phase matrix over the cell of solid angle around each solver line of
 * sight by midpoint sampling. cell_grid must run first: it sets each line's zenith cell, the
 * sample angles and cosine widths inside it, and the azimuth samples laid out lane by lane.
 * interleave packs the four phase-table columns row by row. sum_regular_cells then interpolates
 * the table at every sample's scattering angle, builds the 4x4 matrix and sums it, weighted by
 * solid angle, into one total per lane.
 */
#include "solver/cell_average.hpp"

#include <cmath>

#include "common/consts.hpp"
#include "solver/fine_angle.hpp"
#include "solver/scattering.hpp"

namespace kestralund {

void cell_grid(CellGrid& grid, const SlabGeometry& geometry, double dphi_deg) {
  using consts::dtr;
  constexpr int n = CellGrid::samples;
  const int nmu = geometry.nmu;
  grid.nmu = nmu;
  grid.dphi_deg = dphi_deg;
  for (int j = 1; j <= nmu; ++j) {
    CellGrid::Line& line = grid.lines[static_cast<std::size_t>(j - 1)];
    const double theta = geometry.theta_deg(j);
    // The cell reaches halfway to each neighbouring line, while the first cell starts at zenith 0
    // and the last ends at 180: lines at 5 and 15 degrees give the first cell 0..10 degrees.
    line.lower = j == 1 ? geometry.theta_deg(1) : (theta - geometry.theta_deg(j - 1)) / 2;
    line.upper = j == nmu ? 180.0 - theta : (geometry.theta_deg(j + 1) - theta) / 2;
    // The same expressions as aerohump's, so that the samples are the same numbers.
    line.solid_angle =
        (std::cos((theta - line.lower) * dtr) - std::cos((theta + line.upper) * dtr)) *
        (dphi_deg * dtr);
    // Written as a negation so that a NaN solid angle also marks the line degenerate.
    line.degenerate = !(line.solid_angle > 0);
    // Each of the n zenith samples covers h degrees, and its dmu is the cosine difference across
    // that sub-cell, so a line's dmu values add up to the cell's cosine span.
    const double h = (line.lower + line.upper) / n;
    const double cell_top = theta - line.lower;
    for (std::size_t t = 0; t < static_cast<std::size_t>(n); ++t) {
      const double a = cell_top + (static_cast<double>(t) + 0.5) * h;
      line.angle[t] = a;
      line.dmu[t] = std::cos((a - h / 2) * dtr) - std::cos((a + h / 2) * dtr);
      line.mu[t] = std::cos(a * dtr);
      line.s[t] = std::sin(a * dtr);
      // A negative sub-cell width, from angles beyond 180 degrees, also marks the line degenerate.
      if (line.dmu[t] < 0) line.degenerate = true;
    }
  }
  const double step = dphi_deg / n;
  const double half = dphi_deg / 2;
  grid.weight = step * dtr;
  for (int lane = 0; lane < CellGrid::lanes; ++lane) {
    // Lane k - 1 holds azimuth k; any lane past param::mazim repeats azimuth mazim.
    const int k = lane < param::mazim ? lane + 1 : param::mazim;
    const double phi_deg = (k - 1) * dphi_deg;
    for (int i = 1; i <= n; ++i) {
      // Sample i is the midpoint of the i-th of n equal steps across a cell dphi_deg wide, centred
      // on the lane's azimuth.
      const double r = (phi_deg - half + (i - 0.5) * step) * dtr;
      // Sample-major layout: the lanes of one azimuth sample sit next to each other, which
      // sum_regular_cells reads as base + k.
      const std::size_t at = static_cast<std::size_t>((i - 1) * CellGrid::lanes + lane);
      grid.cos_phi[at] = std::cos(r);
      grid.sin_phi[at] = std::sin(r);
    }
  }
}

void interleave(const FArray2<double>& table, InterleavedTable& out) {
  // Each row holds columns 1..4 for one angle of the table, so one sample's interpolation reads
  // two adjacent rows.
  for (int l = 1; l <= param::mphase_angle; ++l) {
    out.rows[static_cast<std::size_t>(l - 1)] =
        InterleavedTable::Row{table(l, 1), table(l, 2), table(l, 3), table(l, 4)};
  }
}

// Built for the processor's widest vectors where GCC can choose at run time: only additions,
// multiplications, divisions, square roots and conversions, without fused multiply-add (the
// build forbids contraction), so every variant computes the same numbers.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
bool sum_regular_cells(const InterleavedTable& table, const CellGrid& grid, int j, double mu_in,
                       double sin_in, double (&totals)[16][CellGrid::lanes]) {
  constexpr int lanes = CellGrid::lanes;
  constexpr int count = CellGrid::samples * lanes;  // one zenith row of every cell
  const CellGrid::Line& line = grid.lines[static_cast<std::size_t>(j - 1)];
  alignas(64) double w2[count];
  alignas(64) InterleavedTable::Row interpolated[count];  // T1..T4 of every sample
  alignas(64) int first[count];
  alignas(64) double sums[16][lanes] = {};
  for (std::size_t t = 0; t < static_cast<std::size_t>(CellGrid::samples); ++t) {
    const double mu = line.mu[t], s = line.s[t];
    const double a0 = mu_in * mu, b0 = sin_in * s;
    // Row pairs and weights (tfineindx): row first + 1 and first + 2 (1-based), weights
    // 1 - w2 and w2; the exact backward direction takes the last row.
    for (int i = 0; i < count; ++i) {
      // Cosine of the scattering angle between the incoming direction and this sample's direction.
      const double cos_scat = a0 + b0 * grid.cos_phi[static_cast<std::size_t>(i)];
      const double tenths = fine_tenths(cos_scat);
      const bool backward = cos_scat <= -1.0;
      // Every choice below is made between doubles on a comparison of doubles, so that the
      // loop vectorises; -1 marks a sample beyond the table (or not a number).
      const double checked = backward ? 0.0 : tenths;
      // Requires row + 1 to lie inside the table. For example, tenths 12.3 gives 0-based rows 12
      // and 13 with weights 0.7 and 0.3. A NaN fails this comparison and marks the sample -1.
      const bool in_table = checked < param::mphase_angle - 1;
      const double safe = in_table ? checked : 0.0;
      const double whole = static_cast<double>(static_cast<int>(safe));
      const double fraction = safe - whole;
      // In the backward case, rows mphase_angle - 2 and mphase_angle - 1 are used with weight 1 on
      // the second, which is exactly the last row.
      const double row = backward ? param::mphase_angle - 2 : whole;
      first[i] = static_cast<int>(in_table ? row : -1.0);
      w2[i] = backward ? 1.0 : fraction;
    }
    int outside = 0;  // samples without a row pair
    for (int i = 0; i < count; ++i) outside |= first[i] < 0 ? 1 : 0;
    // A single sample beyond the table abandons the whole line: totals stays unwritten and the
    // caller gets false.
    if (outside != 0) return false;
    for (int i = 0; i < count; ++i) {
      const auto r = static_cast<std::size_t>(first[i]);
      const double b = w2[i], a = 1 - b;
      interpolated[i] = a * table.rows[r] + b * table.rows[r + 1];
    }
    // grid.weight is the azimuth step in radians, so w is the solid angle of one sample.
    const double w = grid.weight * line.dmu[t];
    const double mu_mu_in = mu * mu_in;
    const double mu_in2 = mu_in * mu_in, mu2 = mu * mu;
    for (int az = 0; az < CellGrid::samples; ++az) {
      const int base = az * lanes;
      for (int k = 0; k < lanes; ++k) {
        const int i = base + k;
        // The point matrix of paero, element by element in the same arithmetic.
        const double c = grid.cos_phi[static_cast<std::size_t>(i)];
        const double n = grid.sin_phi[static_cast<std::size_t>(i)];
        const InterleavedTable::Row& T = interpolated[i];
        const double T1 = T[0], T2 = T[1], T3 = T[2], T4 = T[3];
        const double l_dot_l = mu * mu_in * c + s * sin_in;
        const double c2 = c * c, n2 = n * n, l_dot_l2 = l_dot_l * l_dot_l;
        const double p11 = c2 * T1 + l_dot_l2 * T2 + 2 * l_dot_l * c * T3;
        const double p22 = l_dot_l2 * T1 + c2 * T2 + 2 * l_dot_l * c * T3;
        const double p12 = (mu_in2 * T1 + mu2 * T2 + 2 * mu_mu_in * T3) * n2;
        const double p21 = (mu_in2 * T2 + mu2 * T1 + 2 * mu_mu_in * T3) * n2;
        const double p33 =
            (l_dot_l * c - mu_mu_in * n2) * (T1 + T2) + (c2 + l_dot_l2 - (mu_in2 + mu2) * n2) * T3;
        const double p44 =
            (l_dot_l * c + mu_mu_in * n2) * (T1 + T2) + (c2 + l_dot_l2 + (mu_in2 + mu2) * n2) * T3;
        const double p34 = (c2 - l_dot_l2 - (mu2 - mu_in2) * n2) * T4;
        const double p43 = (l_dot_l2 - c2 - (mu2 - mu_in2) * n2) * T4;
        const double p13 =
            (mu_in * c * T1 + mu * l_dot_l * T2 + (mu_in * l_dot_l + mu * c) * T3) * n;
        const double p23 =
            -(mu_in * c * T2 + mu * l_dot_l * T1 + (mu_in * l_dot_l + mu * c) * T3) * n;
        const double p31 =
            -2 * n * (mu * c * T1 + mu_in * l_dot_l * T2 + (mu_in * c + mu * l_dot_l) * T3);
        const double p32 =
            2 * n * (mu * c * T2 + mu_in * l_dot_l * T1 + (mu_in * c + mu * l_dot_l) * T3);
        const double p14 = (mu * c - mu_in * l_dot_l) * n * T4;
        const double p24 = -p14;
        const double p41 = 2 * n * T4 * (mu_in * c - mu * l_dot_l);
        const double p42 = -p41;
        // Column-major: element (row, column) at (column - 1) * 4 + row - 1.
        sums[0][k] += p11 * w;
        sums[1][k] += p21 * w;
        sums[2][k] += p31 * w;
        sums[3][k] += p41 * w;
        sums[4][k] += p12 * w;
        sums[5][k] += p22 * w;
        sums[6][k] += p32 * w;
        sums[7][k] += p42 * w;
        sums[8][k] += p13 * w;
        sums[9][k] += p23 * w;
        sums[10][k] += p33 * w;
        sums[11][k] += p43 * w;
        sums[12][k] += p14 * w;
        sums[13][k] += p24 * w;
        sums[14][k] += p34 * w;
        sums[15][k] += p44 * w;
      }
    }
  }
  // totals is written only after every zenith row has found all its row pairs.
  for (int e = 0; e < 16; ++e) {
    for (int k = 0; k < lanes; ++k) totals[e][k] = sums[e][k];
  }
  return true;
}

}  // namespace kestralund
