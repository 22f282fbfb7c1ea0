// The sample points of the cell averages of the particle matrices, and the averages of the
// four-element (sphere) tables over every regular cell of one outgoing line at once.
//
// A solver direction (line j, azimuth k) stands for the cell [theta_j - lower, theta_j + upper]
// x [phi_k - dphi/2, phi_k + dphi/2]; its average is sampled on 30 x 30 sub-cell midpoints
// (aerohump). The sample points depend only on the lines of sight and the azimuth width, so
// CellGrid holds them once per angle set for every constituent and incoming direction. Only
// the incident direction and the phase table change from one average to the next.
#pragma once

#include <array>

#include "common/array.hpp"
#include "common/param.hpp"

namespace kestralund {

struct SlabGeometry;

struct CellGrid {
  static constexpr int samples = 30;  // zenith and azimuth sub-intervals of a cell
  static constexpr int lanes = 8;     // azimuth cells 1..7 side by side, and one spare

  // One outgoing line's cell in zenith.
  struct Line {
    double lower = 0.0, upper = 0.0;  // half-widths towards the previous and next line, deg
    double solid_angle = 0.0;         // of a whole cell (width dphi in azimuth)
    bool degenerate = false;          // no solid angle, or a sub-cell of negative d(mu)
    // [sample 0..29]: midpoint angle (deg), its cosine and sine, and the sub-cell's d(mu)
    std::array<double, samples> angle{}, mu{}, s{}, dmu{};
  };

  int nmu = 0;
  double dphi_deg = 0.0;
  double weight = 0.0;                  // azimuth width of a sample, radians
  std::array<Line, param::mlos> lines;  // [line 1..nmu] at index line - 1
  // [azimuth sample 0..29][cell 1..8 at lane 0..7]: cosine and sine of the sample's azimuth;
  // the spare lane repeats cell 7.
  alignas(64) std::array<double, samples * lanes> cos_phi{}, sin_phi{};
};

// The sample points of every cell of the lines and azimuths of `geometry`, cells dphi_deg wide
// in azimuth.
void cell_grid(CellGrid& grid, const SlabGeometry& geometry, double dphi_deg);

// The four columns T1..T4 of a sphere table side by side, one row after the other: the two
// rows a sample interpolates between are then 64 contiguous bytes, read as two vectors.
struct InterleavedTable {
  typedef double Row __attribute__((vector_size(4 * sizeof(double))));
  std::array<Row, param::mphase_angle> rows;
};

// Copies the columns 1..4 of a sphere table [row 1..1801, column 1..7].
void interleave(const FArray2<double>& table, InterleavedTable& out);

// The sums over the regular cells (the whole cell sampled) of outgoing line j of a sphere
// table from the incident direction (mu_in, sin_in): totals[e][lane] += point matrix element e
// (column-major) times the sample's solid angle, summed in the order aerohump sums a single
// cell, so that each lane equals aerohump's sum for its cell before the division by the cell's
// solid angle. Returns false, with the totals unusable, when a scattering angle has no row
// pair in the table (the caller then stops the run through aerohump's own messages).
bool sum_regular_cells(const InterleavedTable& table, const CellGrid& grid, int j, double mu_in,
                       double sin_in, double (&totals)[16][CellGrid::lanes]);

}  // namespace kestralund
