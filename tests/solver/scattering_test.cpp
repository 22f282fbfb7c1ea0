// Scattering matrices between two directions: closed forms, agreement of the three ways of
// evaluating a tabulated matrix, mirror symmetry, and the cell averages.
#include "solver/scattering.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "common/runparams.hpp"
#include "common/stop.hpp"
#include "solver/cell_average.hpp"
#include "solver/fine_angle.hpp"
#include "solver/synthetic_phase.hpp"
#include "support/count_allocations.hpp"

namespace kestralund {
namespace {

constexpr double f_rayleigh = 3.0 / (8.0 * consts::pi);
constexpr int odd[8][2] = {{1, 3}, {2, 3}, {3, 1}, {3, 2}, {1, 4}, {2, 4}, {4, 1}, {4, 2}};

bool is_odd(int i, int j) {
  for (const auto& e : odd) {
    if (e[0] == i && e[1] == j) return true;
  }
  return false;
}

double rad(double deg) { return deg * consts::dtr; }

// A direction pair: incident and scattered zenith angles and the azimuth difference, degrees.
struct Geometry {
  double theta_in, theta, dphi;
};

// rayphase for one direction pair, through a one-line, one-azimuth slab.
Matrix4 rayleigh(const Geometry& g, double gamma, int nstokes = 4) {
  LineTable mu, s, th;
  AzimuthTable c, n;
  mu(1) = std::cos(rad(g.theta));
  s(1) = std::sin(rad(g.theta));
  th(1) = g.theta;
  c(1) = std::cos(rad(g.dphi));
  n(1) = std::sin(rad(g.dphi));
  MatrixSlabStorage storage;
  const MatrixSlab slab = slab_of(storage);
  rayphase(std::cos(rad(g.theta_in)), std::sin(rad(g.theta_in)), SlabGeometry{mu, s, th, c, n, 1},
           slab, true, gamma, nstokes);
  Matrix4 p;
  std::copy(slab.matrix(1, 1), slab.matrix(1, 1) + 16, p.e.begin());
  return p;
}

Matrix4 four_element(const FArray2<double>& table, const Geometry& g, bool pair = false) {
  const double mi = std::cos(rad(g.theta_in)), si = std::sin(rad(g.theta_in));
  const double mu = std::cos(rad(g.theta)), s = std::sin(rad(g.theta));
  const double c = std::cos(rad(g.dphi)), n = std::sin(rad(g.dphi));
  Matrix4 p;
  std::ostringstream out;
  paero(table, mi * mu + si * s * c, mi, si, mu, s, c, n, pair, p, out);
  return p;
}

Matrix4 six_element(const FArray2<double>& table, const Geometry& g) {
  const double mi = std::cos(rad(g.theta_in)), si = std::sin(rad(g.theta_in));
  const double mu = std::cos(rad(g.theta)), s = std::sin(rad(g.theta));
  Matrix4 p;
  std::ostringstream out;
  paero2(table, mi * mu + si * s * std::cos(rad(g.dphi)), mi, mu, rad(g.dphi), p, out);
  return p;
}

// Fine tables filled from functions of mu = cos(scattering angle).
template <class Columns>
FArray2<double> table_of(Columns columns) {
  FArray2<double> t(param::mphase_angle, 7);
  for (int l = 1; l <= param::mphase_angle; ++l) {
    const double angle = (l - 1) / 10.0;
    const auto v = columns(std::cos(rad(angle)));
    t(l, 1) = angle;
    for (int col = 2; col <= 7; ++col) t(l, col) = v[static_cast<std::size_t>(col - 2)];
  }
  return t;
}

// Four-element table: T1..T4 in columns 1..4.
FArray2<double> four_element_table(double t1, double t2, double t3, double t4) {
  FArray2<double> t(param::mphase_angle, 7);
  for (int l = 1; l <= param::mphase_angle; ++l) {
    t(l, 1) = t1;
    t(l, 2) = t2;
    t(l, 3) = t3;
    t(l, 4) = t4;
  }
  return t;
}

FArray2<double> synthetic_four_element_table() {
  const testing::SyntheticParticle particle;
  FArray2<double> t(param::mphase_angle, 7);
  for (int l = 1; l <= param::mphase_angle; ++l) {
    for (int col = 1; col <= 5; ++col) {
      t(l, col) =
          particle.rows[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(col - 1)] * 1e9;
    }
  }
  return t;
}

// The scattering-plane elements a1, a2, a3, a4, b1, b2 of Rayleigh scattering divided by
// 3/(8 pi): |S2|^2 = mu^2 (parallel), |S1|^2 = 1 (Bohren & Huffman 1983, chapter 5).
FArray2<double> rayleigh_six_element_table() {
  return table_of([](double mu) {
    return std::array<double, 6>{
        (1 + mu * mu) / 2, (1 + mu * mu) / 2, mu, mu, (mu * mu - 1) / 2, 0.0};
  });
}

// A polarising, circularly active six-element matrix.
FArray2<double> general_six_element_table() {
  return table_of([](double mu) {
    return std::array<double, 6>{1 + mu * mu, 0.8 * (1 + mu * mu), mu,
                                 0.9 * mu,    0.3 * (mu * mu - 1), 0.2 * (1 - mu * mu)};
  });
}

const Geometry geometries[] = {
    {30, 50, 40},   {30, 50, -40}, {10, 120, 100}, {10, 120, -100}, {75, 75, 170},
    {75, 75, -170}, {140, 20, 15}, {140, 20, -15}, {100, 160, 60},  {100, 160, -135},
};

TEST(Rayphase, ForwardElementIsThreeOverEightPi) {
  // gamma = 0: the pure Rayleigh matrix; in the forward direction P11 = P22 = 3/(8 pi).
  for (double theta : {5.0, 45.0, 89.0, 91.0, 135.0, 175.0}) {
    const Matrix4 p = rayleigh({theta, theta, 0.0}, 0.0);
    EXPECT_NEAR(p(1, 1), f_rayleigh, 1e-15) << theta;
    EXPECT_NEAR(p(2, 2), f_rayleigh, 1e-15) << theta;
    EXPECT_NEAR(rayleigh({theta, theta, 0.0}, 0.0, 1)(1, 1), f_rayleigh, 1e-15) << theta;
  }
}

TEST(PointMatrices, TabulatedRayleighAgreesWithTheClosedForm) {
  // Rayleigh scattering has D1 = 0, D2 = 1 (S1 = 1, S2 = cos), i.e. the four sums
  // (T1, T2, T3, T4) = (0, 1, 0, 0); as a six-element table it is the scattering-plane
  // matrix above. Both must reproduce the closed form in the meridian frames, for negative
  // azimuth differences too. The six-element table is interpolated linearly in 0.1-degree
  // steps, hence its tolerance.
  const FArray2<double> four = four_element_table(0.0, 1.0, 0.0, 0.0);
  const FArray2<double> six = rayleigh_six_element_table();
  for (const Geometry& g : geometries) {
    SCOPED_TRACE(::testing::Message() << g.theta_in << " " << g.theta << " " << g.dphi);
    const Matrix4 r = rayleigh(g, 0.0);
    const Matrix4 p4 = four_element(four, g);
    const Matrix4 p6 = six_element(six, g);
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR(p4(i, j), r(i, j) / f_rayleigh, 1e-14) << i << "," << j;
        EXPECT_NEAR(p6(i, j), r(i, j) / f_rayleigh, 2e-6) << i << "," << j;
      }
    }
  }
  // Both directions within 0.26 degrees of the vertical, travelling down or (scattered almost
  // straight back) up: the rotations follow the azimuths alone, and the result joins the
  // general case (to the size of the off-vertical terms).
  for (const Geometry& near_vertical : {Geometry{0.1, 0.12, 40.0}, Geometry{0.1, 179.88, 40.0}}) {
    SCOPED_TRACE(near_vertical.theta);
    const Matrix4 r = rayleigh(near_vertical, 0.0);
    const Matrix4 p6 = six_element(six, near_vertical);
    for (int i = 1; i <= 4; ++i) {
      for (int j = 1; j <= 4; ++j)
        EXPECT_NEAR(p6(i, j), r(i, j) / f_rayleigh, 1e-4) << i << "," << j;
    }
  }
}

TEST(PointMatrices, FourElementMatrixOfOneSphereFromItsAmplitudes) {
  // One sphere with amplitude combinations D1, D2 has the sums T1 = |D1|^2, T2 = |D2|^2,
  // T3 = Re(D1 D2*), T4 = -Im(D1 D2*). Its matrix must be that of the amplitude matrix
  // D2 E + D1 (cos(Theta) E - k (k'.E)) (S1 = D2 + cos(Theta) D1, S2 = D1 + cos(Theta) D2)
  // taken between the meridian frames, here built from the frame vectors themselves, with
  // I1 = |E_l|^2, I2 = |E_r|^2, I3 = 2 Re(E_l E_r*), I4 = 2 Im(E_l E_r*).
  using Vec = std::array<double, 3>;
  using C = std::complex<double>;
  const auto dot = [](const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  struct Frame {
    Vec k, l, r;  // propagation, parallel and perpendicular to the meridian plane
  };
  const auto frame = [](double theta_deg, double phi_deg) {
    const double t = rad(theta_deg), p = rad(phi_deg);
    return Frame{{std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)},
                 {std::cos(t) * std::cos(p), std::cos(t) * std::sin(p), -std::sin(t)},
                 {-std::sin(p), std::cos(p), 0.0}};
  };
  const std::pair<C, C> spheres[] = {{{0.3, -1.2}, {1.1, 0.4}}, {{-0.7, 0.2}, {0.5, -0.9}}};
  for (const auto& [d1, d2] : spheres) {
    const C d1_d2 = d1 * std::conj(d2);
    const FArray2<double> table =
        four_element_table(std::norm(d1), std::norm(d2), d1_d2.real(), -d1_d2.imag());
    for (const Geometry& g : geometries) {
      SCOPED_TRACE(::testing::Message()
                   << d1 << " " << g.theta_in << " " << g.theta << " " << g.dphi);
      const Frame in = frame(g.theta_in, 0.0), sc = frame(g.theta, g.dphi);
      const double cos_scat = dot(in.k, sc.k);
      // Amplitude from incident component `from` into scattered component `to`.
      const auto amplitude = [&](const Vec& to, const Vec& from) {
        return d2 * dot(to, from) +
               d1 * (cos_scat * dot(to, from) - dot(to, in.k) * dot(sc.k, from));
      };
      const C ll = amplitude(sc.l, in.l), lr = amplitude(sc.l, in.r);
      const C rl = amplitude(sc.r, in.l), rr = amplitude(sc.r, in.r);
      const double expected[4][4] = {
          {std::norm(ll), std::norm(lr), (ll * std::conj(lr)).real(), -(ll * std::conj(lr)).imag()},
          {std::norm(rl), std::norm(rr), (rl * std::conj(rr)).real(), -(rl * std::conj(rr)).imag()},
          {2 * (ll * std::conj(rl)).real(), 2 * (lr * std::conj(rr)).real(),
           (ll * std::conj(rr) + lr * std::conj(rl)).real(),
           (lr * std::conj(rl) - ll * std::conj(rr)).imag()},
          {2 * (ll * std::conj(rl)).imag(), 2 * (lr * std::conj(rr)).imag(),
           (ll * std::conj(rr) + lr * std::conj(rl)).imag(),
           (ll * std::conj(rr) - lr * std::conj(rl)).real()},
      };
      const Matrix4 p = four_element(table, g);
      for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j)
          EXPECT_NEAR(p(i, j), expected[i - 1][j - 1], 1e-13) << i << "," << j;
      }
    }
  }
}

TEST(PointMatrices, MirrorImageForNegativeAzimuth) {
  // P(-dphi) = D P(dphi) D, D = diag(1, 1, -1, -1): the odd blocks change sign.
  const FArray2<double> four = synthetic_four_element_table();
  const FArray2<double> six = general_six_element_table();
  for (const Geometry& g : geometries) {
    if (g.dphi < 0) continue;
    const Geometry mirror{g.theta_in, g.theta, -g.dphi};
    SCOPED_TRACE(::testing::Message() << g.theta_in << " " << g.theta << " " << g.dphi);
    const std::pair<Matrix4, Matrix4> pairs[] = {
        {rayleigh(g, 0.03), rayleigh(mirror, 0.03)},
        {four_element(four, g), four_element(four, mirror)},
        {six_element(six, g), six_element(six, mirror)},
    };
    for (const auto& [p, m] : pairs) {
      double scale = 0.0;
      for (double e : p.e) scale = std::max(scale, std::abs(e));
      for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
          const double sign = is_odd(i, j) ? -1.0 : 1.0;
          EXPECT_NEAR(m(i, j), sign * p(i, j), 1e-13 * scale) << i << "," << j;
        }
      }
    }
  }
}

TEST(Tfineindx, RowsAndWeights) {
  std::ostringstream out;
  const struct {
    double cos_scat;
    int row1;
    double w1;
  } cases[] = {
      {1.0, 1, 1.0},
      {1.0 + 1e-15, 1, 1.0},
      {-1.0, 1800, 0.0},
      {std::cos(rad(45.05)), 451, 0.5},
  };
  for (const auto& c : cases) {
    const FineIndex fi = tfineindx(c.cos_scat, out);
    EXPECT_EQ(fi.row1, c.row1);
    EXPECT_EQ(fi.row2, c.row1 + 1);
    EXPECT_NEAR(fi.w1, c.w1, 1e-9);
    EXPECT_NEAR(fi.w1 + fi.w2, 1.0, 1e-15);
  }
}

TEST(FineAngle, TenthsAgreeWithTheArcCosine) {
  // The straight-line arc cosine against the C library's over the whole range, closing in on
  // both ends (where acos has its square-root behaviour) and across the switch at |x| = 0.5.
  // Bound: a few units in the last place of a value up to 1800 (ulp 2.3e-13).
  std::vector<double> xs = {0.0,
                            0.5,
                            -0.5,
                            std::nextafter(0.5, 0.0),
                            std::nextafter(-0.5, 0.0),
                            std::nextafter(1.0, 0.0),
                            std::nextafter(-1.0, 0.0)};
  std::mt19937_64 random(18);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int i = 0; i < 200000; ++i) xs.push_back(uniform(random));
  for (int e = 1; e <= 52; ++e) {
    xs.push_back(1.0 - std::ldexp(1.0, -e));
    xs.push_back(-1.0 + std::ldexp(1.0, -e));
  }
  double worst = 0.0;
  for (double x : xs) {
    const double expected = 10.0 * std::acos(x) * 180.0 / consts::pi;
    worst = std::max(worst, std::abs(fine_tenths(x) - expected));
  }
  EXPECT_LE(worst, 1e-12);
  EXPECT_EQ(fine_tenths(1.0), 0.0);
  EXPECT_EQ(fine_tenths(1.0 + 1e-15), 0.0);
  EXPECT_TRUE(std::isnan(fine_tenths(std::nan(""))));
}

// Lines at the given zenith angles (degrees) and the seven azimuths 0, 30, ..., 180.
struct TestLines {
  LineTable mu, s, th;
  AzimuthTable c, n;
  int count = 0;
  TestLines(std::initializer_list<double> angles) {
    for (const double angle : angles) {
      th(++count) = angle;
      mu(count) = std::cos(rad(angle));
      s(count) = std::sin(rad(angle));
    }
    for (int k = 1; k <= 7; ++k) {
      c(k) = std::cos(rad(30.0 * (k - 1)));
      n(k) = std::sin(rad(30.0 * (k - 1)));
    }
  }
  SlabGeometry geometry() const { return SlabGeometry{mu, s, th, c, n, count}; }
};

// Eight lines symmetric about the horizon, so that an incident line has a forward cell and a
// backward one among the outgoing cells.
struct EightLines : TestLines {
  EightLines() : TestLines{10, 30, 50, 70, 110, 130, 150, 170} {}
};

TEST(Aerophase, EveryCellEqualsItsSingleCellAverage) {
  // aerophase averages the regular cells of a line side by side; each must be exactly the
  // number aerohump gives for that cell alone (times w), the forward and backward cells
  // included, for an incident line and for the sun between lines.
  const FArray2<double> four = synthetic_four_element_table();
  const EightLines lines;
  const SlabGeometry geometry = lines.geometry();
  auto grid = std::make_unique<CellGrid>();
  cell_grid(*grid, geometry, 30);
  const ParticlePhase phase{four, 1.7, 0.0, dist_log_normal};
  for (const double theta_in : {30.0, 60.0, 150.0}) {
    const double mu_in = std::cos(rad(theta_in)), sin_in = std::sin(rad(theta_in));
    MatrixSlabStorage storage;
    std::ostringstream out;
    aerophase(mu_in, sin_in, theta_in, geometry, *grid, slab_of(storage), phase, 30, true, 4, out);
    for (int j = 1; j <= 8; ++j) {
      const double lower = j == 1 ? lines.th(1) : (lines.th(j) - lines.th(j - 1)) / 2;
      const double upper = j == 8 ? 180.0 - lines.th(j) : (lines.th(j + 1) - lines.th(j)) / 2;
      for (int k = 1; k <= 7; ++k) {
        const bool forward = k == 1 && std::abs(mu_in - lines.mu(j)) < 1e-6;
        const bool backward = k == 7 && std::abs(mu_in + lines.mu(j)) < 1e-6;
        Matrix4 cell;
        aerohump(phase, cell, theta_in, lines.th(j), 30.0 * (k - 1), 30, lower, upper, forward,
                 backward, forward || backward, out);
        for (int e = 0; e < 16; ++e) {
          ASSERT_EQ(slab_of(storage).matrix(k, j)[e], cell.e[static_cast<std::size_t>(e)] * 1.7)
              << "theta_in " << theta_in << " line " << j << " azimuth " << k << " element " << e;
        }
      }
    }
  }
}

TEST(Aerophase, AScatteringAngleWithoutARowStopsTheRun) {
  // A broken incident direction (not a number) gives no row pair: the run stops with the
  // message of the first cell, as the single-cell average gives it.
  const FArray2<double> four = synthetic_four_element_table();
  const EightLines lines;
  MatrixSlabStorage storage;
  std::ostringstream out;
  const double nan = std::nan("");
  EXPECT_THROW(aerophase(nan, nan, nan, lines.geometry(), slab_of(storage),
                         ParticlePhase{four, 1.0, 0.0, dist_log_normal}, 30, true, 4, out),
               Stop);
  EXPECT_EQ(out.str().rfind(" Tfineindx. cos_captheta=", 0), 0u) << out.str();
}

ParticlePhase hg_phase(const FArray2<double>& table, double g) {
  return ParticlePhase{table, 1.0, g, dist_henyey_greenstein};
}

TEST(Aerohump, CellAverageOfAConstantIsTheConstant) {
  // g = 0: the Henyey-Greenstein function is 1/(4 pi) everywhere. A six-element matrix with
  // a1 = a2 = 1, the rest 0, scatters unpolarised light with intensity 1 into every
  // direction whatever the rotations. The average over any cell, sampled whole or by halves,
  // is that constant.
  const FArray2<double> zero(param::mphase_angle, 7);
  const FArray2<double> flat =
      table_of([](double) { return std::array<double, 6>{1, 1, 0, 0, 0, 0}; });
  for (double c : {1.0, 0.3, -0.999}) EXPECT_DOUBLE_EQ(phg(c, 0.0), 1 / (4 * consts::pi));
  const struct {
    double theta_in, theta, phi, lower, upper;
    bool forward, backward;
  } cells[] = {
      {30, 50, 60, 10, 10, false, false},   {30, 5, 0, 5, 5, false, false},
      {30, 175, 180, 5, 5, false, false},   {50, 50, 0, 10, 7.5, true, false},
      {50, 130, 180, 7.5, 10, false, true}, {0.5, 89.9, 90, 0.2, 0.1, false, false},
  };
  std::ostringstream out;
  for (const auto& c : cells) {
    SCOPED_TRACE(::testing::Message() << c.theta << " " << c.phi);
    Matrix4 p;
    aerohump(hg_phase(zero, 0.0), p, c.theta_in, c.theta, c.phi, 30, c.lower, c.upper, c.forward,
             c.backward, c.forward || c.backward, out);
    // The sub-cells' d(mu) add up to the cell's solid angle up to the rounding of the
    // cosine differences (relative 1e-12 for the narrowest cell).
    EXPECT_NEAR(p(1, 1), 1 / (4 * consts::pi), 2e-12 / (4 * consts::pi));
    aerohump(ParticlePhase{flat, 1.0, 0.0, dist_nonspherical}, p, c.theta_in, c.theta, c.phi, 30,
             c.lower, c.upper, c.forward, c.backward, c.forward || c.backward, out);
    EXPECT_NEAR((p(1, 1) + p(1, 2) + p(2, 1) + p(2, 2)) / 2, 1.0, 2e-12);
  }
}

TEST(Aerohump, ForwardAndBackwardCellsSampleOneHalf) {
  // With the forward (backward) flag only the half cell on one side of the exact forward
  // (backward) direction is sampled, with double weight; by the mirror symmetry this equals
  // the whole-cell average for the even elements, and the odd elements -- which average to 0
  // over the whole cell -- are set to 0.
  const FArray2<double> four = synthetic_four_element_table();
  const FArray2<double> six = general_six_element_table();
  const ParticlePhase phases[] = {{four, 1.0, 0.0, dist_log_normal},
                                  {six, 1.0, 0.0, dist_nonspherical}};
  struct Cell {
    double theta, phi;
    bool forward;
  };
  const Cell cells[] = {{40.0, 0.0, true}, {140.0, 180.0, false}};
  std::ostringstream out;
  for (const ParticlePhase& phase : phases) {
    for (const Cell& c : cells) {
      SCOPED_TRACE(::testing::Message() << phase.type << " " << c.theta);
      Matrix4 whole, half;
      aerohump(phase, whole, 40.0, c.theta, c.phi, 30, 10, 10, false, false, false, out);
      aerohump(phase, half, 40.0, c.theta, c.phi, 30, 10, 10, c.forward, !c.forward, true, out);
      double scale = 0.0;
      for (double e : whole.e) scale = std::max(scale, std::abs(e));
      for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
          if (is_odd(i, j)) {
            EXPECT_EQ(half(i, j), 0.0) << i << "," << j;
            EXPECT_NEAR(whole(i, j), 0.0, 1e-13 * scale) << i << "," << j;
          } else {
            EXPECT_NEAR(half(i, j), whole(i, j), 1e-13 * scale) << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(Aerophase, StoresHenyeyGreensteinWithoutTheTableConstant) {
  // Henyey-Greenstein with one Stokes component: (1,1) is the plain cell average, whatever w is;
  // with more components half of it goes to each of the four linear elements.
  const FArray2<double> zero(param::mphase_angle, 7);
  const TestLines lines{20, 60, 120, 160};
  const ParticlePhase phase{zero, 2.0, 0.6, dist_henyey_greenstein};
  MatrixSlabStorage one, four;
  std::ostringstream out;
  const SlabGeometry geometry = lines.geometry();
  aerophase(lines.mu(2), lines.s(2), 60.0, geometry, slab_of(one), phase, 30, true, 1, out);
  aerophase(lines.mu(2), lines.s(2), 60.0, geometry, slab_of(four), phase, 30, true, 4, out);
  Matrix4 average;
  // Line 3 at 90 degrees of azimuth: cell [90, 140] x [75, 105].
  aerohump(phase, average, 60.0, 120.0, 90.0, 30, 30, 20, false, false, false, out);
  EXPECT_DOUBLE_EQ(slab_of(one)(1, 1, 4, 3), average(1, 1));
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      const double expected = (i <= 2 && j <= 2) ? average(1, 1) / 2 : 0.0;
      EXPECT_DOUBLE_EQ(slab_of(four)(i, j, 4, 3), expected) << i << "," << j;
      if (i + j > 2) {
        EXPECT_EQ(slab_of(one)(i, j, 4, 3), 0.0);
      }
    }
  }
}

TEST(Aerophase, SamplingMakesNoAllocation) {
  const FArray2<double> four = synthetic_four_element_table();
  const FArray2<double> six = general_six_element_table();
  const TestLines lines{10, 30, 50, 70, 90, 110, 130, 150};
  const SlabGeometry geometry = lines.geometry();
  MatrixSlabStorage slab;
  std::ostringstream out;
  const ParticlePhase phases[] = {{four, 1.0, 0.0, dist_log_normal},
                                  {six, 1.0, 0.0, dist_nonspherical},
                                  {four, 1.0, 0.7, dist_henyey_greenstein}};
  for (const ParticlePhase& phase : phases) {
    const long before = testing::allocations;
    aerophase(lines.mu(3), lines.s(3), lines.th(3), geometry, slab_of(slab), phase, 30, true, 4,
              out);
    EXPECT_EQ(testing::allocations - before, 0) << phase.type;
  }
}

TEST(Aerohump, DegenerateCellsStopTheRun) {
  const FArray2<double> zero(param::mphase_angle, 7);
  const struct {
    double theta, lower, upper;
    const char* message;
  } cases[] = {
      // A cell of negative width has no solid angle.
      {90.0, -10.0, 0.0, " hey what is the deal?\n delomega (solid angle) is zero.\n"},
      // A cell reaching beyond the zenith has sub-cells of negative d(mu).
      {5.0, 10.0, 5.0, " hey what is the deal?\n domega (solid angle) is zero.\n dmu="},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    Matrix4 p;
    EXPECT_THROW(aerohump(hg_phase(zero, 0.5), p, 30.0, c.theta, 0.0, 30, c.lower, c.upper, false,
                          false, false, out),
                 Stop);
    EXPECT_EQ(out.str().rfind(c.message, 0), 0u) << out.str();
  }
}

}  // namespace
}  // namespace kestralund
