// The scattering source and the Gauss-Seidel sweeps: agreement with the plain double sum over
// the twelve incoming azimuths, mirror symmetry, the sweep order with its cloud repetitions,
// the surface step, empty layers, the change test and its messages, and no allocation.
#include "solver/sweeps.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/consts.hpp"
#include "solution/set_up.hpp"
#include "solver/readin.hpp"
#include "support/solver_fixture.hpp"

// Every malloc of the test program is counted, to show that a sweep allocates nothing. Another
// test of this program already replaces operator new; it, like the library's, allocates
// through malloc. AddressSanitizer supplies its own malloc, so the count is not taken there.
#if defined(__SANITIZE_ADDRESS__)
#define KESTRALUND_COUNT_MALLOC 0
#else
#define KESTRALUND_COUNT_MALLOC 1
namespace {
std::atomic<long> mallocs{0};
}  // namespace
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* malloc(std::size_t size) {
  mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
#endif

namespace kestralund {
namespace {

// A Rayleigh, Henyey-Greenstein aerosol and Henyey-Greenstein cloud atmosphere of equal
// layers on eight lines of sight, its matrices from the set-up, the layer paths along every
// line, and an arbitrary field (fixed pseudo-random numbers, components 3 and 4 included).
struct Atmosphere {
  // The optical depths of every layer, given to the set-up as its totals too.
  static constexpr testing::Columns depths{
      .rayleigh = 0.1, .aerosol = 0.2, .absorption = 0.01, .cloud = 0.3};
  ModelAtmosphere atm;
  LayerTable& layers = atm.layers;
  std::vector<double> angles{10, 35, 60, 85, 95, 120, 145, 170};
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();
  std::ostringstream report, out;

  // Layers 10 km thick.
  Atmosphere(int nstokes, int nlev, unsigned seed = 1)
      : atm(testing::model_atmosphere(
            testing::equal_layers(nlev - 1, 10.0 * (nlev - 1), depths,
                                  [](int l, double) { return 100.0 * l; }),
            depths)) {
    set_up(*state, atm, testing::solution_settings(angles, nstokes), report, out, {});
    out.str("");
    SolverState& st = *state;
    testing::set_layer_paths(st);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int l = 1; l <= nlev; ++l) {
      for (int j = 1; j <= st.nmu; ++j) {
        for (int k = 1; k <= param::mazim; ++k) {
          for (int s = 1; s <= nstokes; ++s) {
            st.esing0(s, k, j, l) = 0.5 + 0.25 * uniform(random);
            st.esi0(s, k, j, l) = st.esing0(s, k, j, l) + 0.5 + 0.25 * uniform(random);
          }
        }
      }
    }
  }
};

SourceMatrices layer_matrices(const SolverState& st, int layer) {
  return {st.aerfrac(layer), st.rayfrac(layer), st.cldfrac(layer), st.fmatrx, st.rmatrx, st.cmatrx};
}

// The source as the plain double sum: the seven stored azimuths expanded to the twelve of the
// full circle with I(-phi) = Delta I(phi), the seven stored matrices to the twelve azimuth
// differences (reduced to -180 < dphi <= 180) with P(-dphi) = Delta P(dphi) Delta,
// Delta = diag(1, 1, -1, -1). `scale` receives the sum of the magnitudes of the terms.
std::array<double, 4> double_sum(const SolverState& st, int p, int q, int j, int k,
                                 const SourceMatrices& m, double c, double d,
                                 std::array<double, 4>* scale = nullptr) {
  const int ns = st.nstokes;
  std::array<double, 4> s{}, magnitude{};
  for (int jin = 1; jin <= st.nmu; ++jin) {
    const double w = st.wmu(jin) * consts::pisixth;
    for (int n = 0; n < 12; ++n) {
      const int a = n <= 6 ? n + 1 : 13 - n;
      double v[5];
      for (int col = 1; col <= ns; ++col) {
        v[col] = c * st.esi0(col, a, jin, p) + d * st.esi0(col, a, jin, q);
        if (n > 6 && col >= 3) v[col] = -v[col];
      }
      int e = (k - 1) - n;
      if (e <= -6) e += 12;
      const int diff = std::abs(e) + 1;
      for (int r = 1; r <= ns; ++r) {
        for (int col = 1; col <= ns; ++col) {
          double pm = m.a_f * m.m_f(r, col, diff, jin, j) + m.a_r * m.m_r(r, col, diff, jin, j) +
                      m.a_c * m.m_c(r, col, diff, jin, j);
          if (e < 0 && (r >= 3) != (col >= 3)) pm = -pm;
          s[r - 1] += w * pm * v[col];
          magnitude[r - 1] += std::fabs(w * pm * v[col]);
        }
      }
    }
  }
  if (scale) *scale = magnitude;
  return s;
}

TEST(Source, AgreesWithTheDoubleSumOverTwelveAzimuths) {
  // Every Stokes count, every outgoing azimuth, lines of both hemispheres, two different
  // levels with unequal weights, an arbitrary field (odd components nonzero at 0 and 180
  // degrees too). The kernel pairs mirror azimuths and forms the combined matrix first, so
  // it differs from the plain sum by rounding only. Both sum some 1500 terms in different
  // orders, so they may differ by a few dozen units of roundoff (2.2e-16) of the sum of the
  // terms' magnitudes; the worst seen is about 2e-15.
  for (int nstokes = 1; nstokes <= 4; ++nstokes) {
    Atmosphere a(nstokes, 3);
    const SolverState& st = *a.state;
    for (int j : {1, 3, 5, 8}) {
      for (int k = 1; k <= param::mazim; ++k) {
        std::array<double, 4> s{9, 9, 9, 9}, scale;
        source(st, 3, 2, j, k, layer_matrices(st, 2), 0.3, 0.6, s);
        const std::array<double, 4> ref =
            double_sum(st, 3, 2, j, k, layer_matrices(st, 2), 0.3, 0.6, &scale);
        for (int i = 0; i < 4; ++i) {
          if (i >= nstokes) {
            EXPECT_EQ(s[i], 0.0);
            continue;
          }
          const double error = std::fabs(s[i] - ref[i]) / scale[i];
          EXPECT_LT(error, 1e-14) << "nstokes " << nstokes << " j " << j << " k " << k;
        }
      }
    }
  }
}

TEST(Source, SymmetricFieldHasNoOddSourceAtZeroAndPi) {
  // A field symmetric about the principal plane (components 3 and 4 odd, so 0 at 0 and 180
  // degrees) scatters into components 3 and 4 only away from the plane.
  for (int nstokes : {3, 4}) {
    Atmosphere a(nstokes, 3);
    SolverState& st = *a.state;
    for (int l = 1; l <= st.nlev; ++l) {
      for (int j = 1; j <= st.nmu; ++j) {
        for (int s = 3; s <= nstokes; ++s) st.esi0(s, 1, j, l) = st.esi0(s, 7, j, l) = 0.0;
      }
    }
    for (int j = 1; j <= st.nmu; ++j) {
      for (int k : {1, 7}) {
        std::array<double, 4> s;
        source(st, 2, 1, j, k, layer_matrices(st, 1), 0.4, 0.5, s);
        EXPECT_EQ(s[2], 0.0) << j << " " << k;
        EXPECT_EQ(s[3], 0.0) << j << " " << k;
      }
      std::array<double, 4> s;
      source(st, 2, 1, j, 3, layer_matrices(st, 1), 0.4, 0.5, s);
      EXPECT_NE(s[2], 0.0);
    }
  }
}

// The sweeps written out plainly with the double sum: downward levels 2..nlev over lines
// 1..ndown, upward levels nlev-1..1 over lines nmu..ndown+1 (after the surface step when the
// surface reflects), cloud layers (share above 0.5) repeated itlmax times.
void plain_iteration(SolverState& st, int isurf) {
  auto step = [&](int p, int q, int j, const SourceMatrices& m, bool near_is_top) {
    const double t = st.trans(j, p), tau = st.pal(j, p);
    const double c = 1.0 - (1.0 - t) / tau, d = (1.0 - t) / tau - t;
    for (int k = 1; k <= param::mazim; ++k) {
      const std::array<double, 4> s = double_sum(st, p, q, j, k, m, c, d);
      for (int i = 1; i <= st.nstokes; ++i) {
        const double ims = near_is_top ? 0.0 : st.esi0(i, k, j, q) - st.esing0(i, k, j, q);
        st.esi0(i, k, j, p) = ims * t + s[i - 1] + st.esing0(i, k, j, p);
      }
    }
  };
  auto reps = [&](int layer) { return st.cldfrac(layer) > 0.5 ? st.itlmax : 1; };
  for (int u = 2; u <= st.nlev; ++u) {
    for (int r = 0; r < reps(u - 1); ++r) {
      for (int j = 1; j <= st.ndown; ++j) step(u, u - 1, j, layer_matrices(st, u - 1), u == 2);
    }
  }
  if (isurf > 0) {
    const SourceMatrices m{0.0, 1.0, 0.0, st.rsfc, st.rsfc, st.rsfc};
    for (int j = st.ndown + 1; j <= st.nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k) {
        const std::array<double, 4> s = double_sum(st, st.nlev, st.nlev, j, k, m, 0.0, 1.0);
        for (int i = 1; i <= st.nstokes; ++i) {
          st.esi0(i, k, j, st.nlev) = s[i - 1] + st.esing0(i, k, j, st.nlev);
        }
      }
    }
  }
  for (int o = st.nlev - 1; o >= 1; --o) {
    for (int r = 0; r < reps(o); ++r) {
      for (int j = st.nmu; j > st.ndown; --j) step(o, o + 1, j, layer_matrices(st, o), false);
    }
  }
}

TEST(Sweeps, FollowThePlainGaussSeidelOrder) {
  // One layer (nlev = 2: the downward sweep computes level 2 only, the upward level 1 only),
  // and three layers whose cloud shares are exactly 0.5 (computed once) and above 0.5
  // (repeated). Every element of the field is compared, so elements a sweep must not touch
  // are checked too. A reflecting surface enters through the surface step.
  struct Case {
    int nstokes, nlev;
    double cldfrac1, cldfrac2;
    int isurf;
  };
  const Case cases[] = {{4, 2, 0.2, 0.0, 0},
                        {1, 3, 0.5, 0.6, 0},
                        {4, 3, 0.5, 0.6, 1},
                        {2, 3, 0.6, 0.5, 1},
                        {3, 3, 0.1, 0.2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nstokes " << c.nstokes << " nlev " << c.nlev);
    Atmosphere fast(c.nstokes, c.nlev), plain(c.nstokes, c.nlev);
    for (Atmosphere* a : {&fast, &plain}) {
      SolverState& st = *a->state;
      st.itlmax = 3;
      st.cldfrac(1) = c.cldfrac1;
      if (c.nlev > 2) st.cldfrac(2) = c.cldfrac2;
      // A surface that reflects only light arriving from above.
      for (int jout = st.ndown + 1; jout <= st.nmu; ++jout) {
        for (int jin = 1; jin <= st.ndown; ++jin) {
          for (int m = 1; m <= param::mazim; ++m) {
            for (int r = 1; r <= 4; ++r) {
              for (int col = 1; col <= 4; ++col) {
                st.rsfc(r, col, m, jin, jout) = 0.01 * (r == col ? 2 : 0.5) * m / jin;
              }
            }
          }
        }
      }
    }
    int change = change_clear;
    downit(*fast.state, change, fast.out);
    upit(*fast.state, c.isurf, change, fast.out);
    plain_iteration(*plain.state, c.isurf);
    const SolverState &f = *fast.state, &p = *plain.state;
    for (int l = 1; l <= c.nlev; ++l) {
      for (int j = 1; j <= f.nmu; ++j) {
        for (int k = 1; k <= param::mazim; ++k) {
          for (int s = 1; s <= 4; ++s) {
            ASSERT_NEAR(f.esi0(s, k, j, l), p.esi0(s, k, j, l), 1e-14)
                << "s " << s << " k " << k << " j " << j << " l " << l;
          }
        }
      }
    }
  }
}

TEST(Sweeps, EmptyLayerPassesTheFieldThrough) {
  // A layer without optical depth (path 0, transmission 1) scatters nothing; the layer-step
  // weights, 0/0 there, must not turn the field into NaN.
  Atmosphere a(4, 3);
  a.layers.dtauray(1) = a.layers.dtauf(1) = a.layers.dtaugas(1) = a.layers.dtauc(1) = 0.0;
  SolverState& st = *a.state;
  st.dtau(1) = st.aerfrac(1) = st.rayfrac(1) = st.cldfrac(1) = 0.0;
  testing::set_layer_paths(st);
  int change = change_clear;
  downit(st, change, a.out);
  upit(st, 0, change, a.out);
  for (int j = 1; j <= st.nmu; ++j) {
    for (int k = 1; k <= param::mazim; ++k) {
      for (int s = 1; s <= 4; ++s) {
        if (j <= st.ndown) {
          // Nothing diffuse enters at the top.
          EXPECT_EQ(st.esi0(s, k, j, 2), st.esing0(s, k, j, 2));
        } else {
          const double ims = st.esi0(s, k, j, 2) - st.esing0(s, k, j, 2);
          EXPECT_EQ(st.esi0(s, k, j, 1), ims + st.esing0(s, k, j, 1));
        }
      }
    }
  }
}

TEST(Sweeps, SurfaceStepReflectsTheDownwardField) {
  // A surface that reflects component 1 of light from above into component 1 with a matrix
  // element `r` at every azimuth difference: the reflected intensity is esing0 plus
  // r * sum over the downward lines of wmu * (pi/6) * 12 * I. Upward incoming lines have zero
  // matrices: their (huge) values must not enter.
  for (int nstokes : {1, 4}) {
    Atmosphere a(nstokes, 2);
    SolverState& st = *a.state;
    const double r = 0.05;
    double expected = 0.0;
    for (int j = 1; j <= st.nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k) {
        for (int s = 1; s <= nstokes; ++s) st.esi0(s, k, j, 2) = j <= st.ndown ? s : 1e30;
      }
      if (j <= st.ndown) expected += st.wmu(j) * consts::pisixth * 12 * r;
      for (int jout = 1; jout <= st.nmu; ++jout) {
        for (int m = 1; m <= param::mazim; ++m) {
          st.rsfc(1, 1, m, j, jout) = j <= st.ndown ? r : 0.0;
        }
      }
    }
    cigdif(st);
    for (int j = st.ndown + 1; j <= st.nmu; ++j) {
      for (int k = 1; k <= param::mazim; ++k) {
        EXPECT_NEAR(st.esi0(1, k, j, 2), expected + st.esing0(1, k, j, 2), 1e-15);
        for (int s = 2; s <= nstokes; ++s) EXPECT_EQ(st.esi0(s, k, j, 2), st.esing0(s, k, j, 2));
      }
    }
  }
}

TEST(Sweeps, FirstChangeOfAnIterationIsTheOnlyMessage) {
  // The first tested element of each sweep moves by far more than convrg. For component 2
  // the element's component 1 is made exactly 0, which is never tested.
  struct Case {
    bool down;
    int component;
    const char* text;
  };
  const Case cases[] = {
      {true, 1,
       " downit. PERCENT DIFFERENCE >1.0E-01% FOR DOWNWARD RADIATION AT LEVEL    2\n"
       "         ILOS, JLOS, and M ARE    1    1    1\n"},
      {true, 2,
       " downit. PERCENT DIFFERENCE >1.0E-01% FOR DOWNWARD RADIATION AT LEVEL    2\n"
       " ILOS, JLOS, and M ARE    1    1    2\n"},
      {false, 1,
       "upit. PERCENT DIFFERENCE 1.0E-01% FOR UPWARD RADIATION AT LEVEL     2\n"
       "       ILOS, JLOS and M ARE    8    1    1\n"},
      {false, 2,
       "upit. PERCENT DIFFERENCE >1.0E-01  % FOR UPWARD RADIATION AT LEVEL     2\n"
       " ILOS, JLOS and M ARE    8    1    2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Atmosphere a(2, 3);
    SolverState& st = *a.state;
    // The first element: level 2, line 1, azimuth 1 going down (nothing diffuse enters at the
    // top); level 2, line nmu, azimuth 1 going up, from level 3.
    const int j = c.down ? 1 : st.nmu, q = c.down ? 1 : 3;
    const double t = st.trans(j, 2), tau = st.pal(j, 2);
    std::array<double, 4> s;
    source(st, 2, q, j, 1, layer_matrices(st, c.down ? 1 : 2), 1.0 - (1.0 - t) / tau,
           (1.0 - t) / tau - t, s);
    const double transmitted = c.down ? 0.0 : (st.esi0(1, 1, j, 3) - st.esing0(1, 1, j, 3)) * t;
    if (c.component == 2) st.esing0(1, 1, j, 2) = -(transmitted + s[0]);

    int change = change_clear;
    if (c.down) {
      downit(st, change, a.out);
      EXPECT_EQ(change, change_raised);
    }
    upit(st, 0, change, a.out);  // after downit: raised already, nothing more is printed
    EXPECT_EQ(change, change_raised);
    EXPECT_EQ(a.out.str(), c.text);
    if (c.component == 2) {
      EXPECT_EQ(st.esi0(1, 1, j, 2), 0.0);
    }
  }
}

TEST(Sweeps, ZeroFieldIsNeverTested) {
  // A field of zeros stays zero; no value of 0 is divided by, so nothing is raised.
  Atmosphere a(4, 3);
  SolverState& st = *a.state;
  st.esi0.fill(0.0);
  st.esing0.fill(0.0);
  int change = change_clear;
  downit(st, change, a.out);
  upit(st, 1, change, a.out);
  EXPECT_EQ(change, change_clear);
  EXPECT_EQ(a.out.str(), "");
  for (long i = 0; i < StokesField::count; ++i) ASSERT_EQ(st.esi0.data()[i], 0.0) << i;
}

TEST(Sweeps, OneIterationAllocatesNothing) {
#if KESTRALUND_COUNT_MALLOC
  {
    // The count sees an allocation.
    const long before = mallocs.load();
    std::ostringstream probe;
    probe << std::string(1000, 'x');
    ASSERT_GT(mallocs.load(), before);
  }
  for (int nstokes : {1, 2, 4}) {
    Atmosphere a(nstokes, 4);
    SolverState& st = *a.state;
    st.cldfrac(2) = 0.9;  // a repeated layer
    std::ostream quiet(nullptr);
    // Raised beforehand: the one message of an iteration formats its text on the heap.
    int change = change_raised;
    const long before = mallocs.load();
    downit(st, change, quiet);
    upit(st, 1, change, quiet);
    EXPECT_EQ(mallocs.load() - before, 0) << nstokes;
  }
#else
  GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
#endif
}

}  // namespace
}  // namespace kestralund
