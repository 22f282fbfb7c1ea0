// The geometric-series acceleration: the limit of three values, the flux test, the ring of the
// last three fields and the element-by-element test and extrapolation.
#include "solver/acceleration.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

namespace kestralund {
namespace {

TEST(Geoseries, LimitOfThreeValues) {
  // x_n = L + A r^n converges to L; without two distinct differences there is no series.
  const double l = 2.0, a = 0.3, r = 0.6;
  EXPECT_NEAR(geoseries(l + a, l + a * r, l + a * r * r), l, 1e-15);
  EXPECT_EQ(geoseries(1.5, 1.5, 1.5), 1.5);
  EXPECT_EQ(geoseries(1.0, 1.0, 2.0), 2.0);  // d1 = 0
  EXPECT_EQ(geoseries(1.0, 2.0, 3.0), 3.0);  // d1 = d2
}

TEST(RemainingChange, SumOfTheChangesStillToCome) {
  // Changes shrinking by r per iteration: after a change c the series c (r + r^2 + ...) is
  // still to come.
  struct Case {
    double previous, change, remaining;
  };
  const Case cases[] = {
      {0.2, 0.1, 0.1},                        // r = 1/2: as much again
      {0.1, 0.09, 0.81},                      // r = 0.9: nine times the last change
      {100.0, 0.05, 0.05 * 0.0005 / 0.9995},  // the first iteration, after the field grew from 0
      {0.1, 0.0, 0.0},                        // nothing changed
      {0.1, 0.1, INFINITY},                   // r = 1: no series
      {0.1, 0.2, INFINITY},                   // growing changes
  };
  for (const Case& c : cases) {
    const double remaining = remaining_change(c.previous, c.change);
    if (std::isinf(c.remaining)) {
      EXPECT_EQ(remaining, c.remaining) << c.change;
    } else {
      EXPECT_NEAR(remaining, c.remaining, 1e-15) << c.change;
    }
  }
  EXPECT_TRUE(std::isnan(remaining_change(0.2, NAN)));
  EXPECT_TRUE(std::isnan(remaining_change(NAN, 0.1)));
}

TEST(LargestChange, OfTheTestedComponentsOfTheFieldInUse) {
  // Two fields that differ in one element at a time: what counts is |1 - before/after| in
  // percent for the tested components (1, and 2 with more than one Stokes component) of the
  // levels and lines in use, where the new value is not 0. The kept field is the last one
  // updated.
  auto st = std::make_unique<SolverState>();
  st->nlev = 3;
  st->nmu = 4;
  st->nstokes = 4;
  auto before = std::make_unique<StokesField>();
  auto after = std::make_unique<StokesField>();
  struct Case {
    int s, k, j, l;
    double was, now;
    double percent;
  };
  const Case cases[] = {
      {1, 7, 4, 3, 1.0, 1.25, 20.0},  // the last azimuth, line and level in use
      {2, 1, 1, 1, 1.0, 0.8, 25.0},  {3, 1, 1, 1, 1.0, 2.0, 0.0},  // U is not tested
      {1, 1, 5, 1, 1.0, 2.0, 0.0},                                 // a line beyond nmu
      {1, 1, 1, 4, 1.0, 2.0, 0.0},                                 // a level beyond nlev
      {1, 2, 2, 2, 1.0, 0.0, 0.0},                                 // a new value of 0 is not tested
      {1, 2, 2, 2, 0.0, 0.5, 100.0},                               // a value that was 0
      {1, 2, 2, 2, 1.0, NAN, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " " << c.k << " " << c.j << " " << c.l);
    before->fill(1.0);
    after->fill(1.0);
    (*before)(c.s, c.k, c.j, c.l) = c.was;
    (*after)(c.s, c.k, c.j, c.l) = c.now;
    const double percent = largest_change(*st, *before, *after);
    if (std::isnan(c.percent)) {
      EXPECT_TRUE(std::isnan(percent));
    } else {
      EXPECT_DOUBLE_EQ(percent, c.percent);
    }
  }
  st->nstokes = 1;
  before->fill(1.0);
  after->fill(1.0);
  (*after)(2, 1, 1, 1) = 2.0;
  EXPECT_EQ(largest_change(*st, *before, *after), 0.0);  // one component: I2 is not tested

  st->nstokes = 2;
  auto change = std::make_unique<FieldChangeOf<StokesField>>();
  change->remember(*st, *before);
  EXPECT_DOUBLE_EQ(change->update(*st, *after), 50.0);
  EXPECT_EQ(change->update(*st, *after), 0.0);

  // The azimuth-free field of the isotropic surface source.
  auto r0 = std::make_unique<SurfaceSourceField>();
  auto r1 = std::make_unique<SurfaceSourceField>();
  r0->fill(1.0);
  r1->fill(1.0);
  (*r1)(2, 4, 3) = 0.5;
  EXPECT_DOUBLE_EQ(largest_change(*st, *r0, *r1), 100.0);
}

TEST(FluxHistory, KeepsTheLastThreeIterations) {
  FluxHistory h;
  for (int i = 1; i <= 5; ++i) h.record(i, 10.0 * i, -1.0 * i);
  EXPECT_EQ(h.down, (std::array<double, 3>{30, 40, 50}));
  EXPECT_EQ(h.up, (std::array<double, 3>{-3, -4, -5}));
  FluxHistory g;
  g.record(1, 1, -1);
  g.record(2, 2, -2);
  EXPECT_EQ(g.down, (std::array<double, 3>{1, 2, 0}));
}

TEST(Chkfgeo, AcceptsOnlyAConvergingSeriesWithinOnePercent) {
  struct Case {
    std::array<double, 3> down, up;
    bool accepted;
  };
  const std::array<double, 3> good{1.96, 1.98, 1.99};  // ratio 1/2, limit 2: 0.50 percent
  const Case cases[] = {
      {good, {-1.96, -1.98, -1.99}, true},
      {good, {2.04, 1.98, 2.01}, true},       // oscillating, ratio -1/2: -0.50 percent
      {good, {0.5, 0.0, 0.0}, true},          // x3 = 0 and a limit of 0
      {good, {1.9, 1.95, 1.975}, false},      // ratio 1/2 but 1.27 percent
      {{1.0, 1.0, 1.0}, good, false},         // equal values: ratio 1
      {good, {1.0, 1.0001, 1.00021}, false},  // growing (ratio 1.1) though within 1 percent
      {good, {0.3, 0.1, 0.0}, false},         // x3 = 0, limit -0.1: 100 percent
  };
  for (const Case& c : cases) {
    FluxHistory h;
    h.down = c.down;
    h.up = c.up;
    std::ostringstream out;
    EXPECT_EQ(chkfgeo(1.0, h, out, nullptr, nullptr), c.accepted) << c.up[0] << " " << c.up[2];
  }

  FluxHistory h;
  h.down = good;
  h.up = {0.3, 0.1, 0.0};
  std::ostringstream out, efd, efu;
  chkfgeo(1.0, h, out, &efd, &efu);
  EXPECT_EQ(out.str(),
            " chkfgeo. estimated dnflux=  2.0000;current dnflux=  1.9900;delta flux=    0.50%\n"
            " chkfgeo. estimated upflux= -0.1000;current upflux=  0.0000;delta flux=  100.00%\n");
  EXPECT_EQ(efd.str(), "  1.9900E+00  1.0000E-02  2.0000E+00  5.0000E-01\n");
  EXPECT_EQ(efu.str(), "  0.0000E+00 -1.0000E-01 -1.0000E-01  5.0000E-01\n");
}

// A small solution whose last three iterations approach 1 + (element number)/100 by the ratio
// 1/2, each element changing by 0.5 percent in the last one; stored through the ring as the
// driver does it (iterations 5, 6, 7 go to slots 2, 3, 1; the ring then lists them oldest
// first).
struct Series {
  std::unique_ptr<SolverState> state = std::make_unique<SolverState>();
  std::unique_ptr<FieldRing> fields = std::make_unique<FieldRing>();
  std::array<int, 3> ring{1, 2, 3};

  explicit Series(int nstokes) {
    SolverState& st = *state;
    st.nstokes = nstokes;
    st.nlev = 2;
    st.nmu = 3;
  }
  static double limit(int s, int k, int j, int l) {
    return 1.0 + 0.01 * (s + 4 * (k + 7 * (j + 3 * l)));
  }
  // Value n = 0, 1, 2 of every element, with the elements `odd` on their own series.
  void store_iterations(std::initializer_list<std::array<int, 4>> odd,
                        const std::array<double, 3>& odd_values) {
    SolverState& st = *state;
    for (int i = 1; i <= 7; ++i) {
      if (i >= 5) {
        const int n = i - 5;
        for (int l = 1; l <= 2; ++l) {
          for (int j = 1; j <= 3; ++j) {
            for (int k = 1; k <= 7; ++k) {
              for (int s = 1; s <= 4; ++s) {
                const double lim = limit(s, k, j, l);
                st.esi0(s, k, j, l) = lim * (1.0 - 0.02 * std::pow(0.5, n));
                for (const auto& e : odd) {
                  if (std::array<int, 4>{s, k, j, l} == e) st.esi0(s, k, j, l) = odd_values[n];
                }
              }
            }
          }
        }
        fields->store(igsunt(i), st);
      }
      rotindx(ring);
    }
  }
};

TEST(Chkigeo, ExtrapolatesWhenEveryTestedElementQualifies) {
  // Components 1 and 2 are tested (1 alone when one is carried); every carried component is
  // extrapolated except where the newest value is 0.
  struct Case {
    int nstokes;
    std::array<int, 4> odd;  // s, k, j, l of an element on a series that would fail the test
    std::array<double, 3> odd_values;
    bool finished;
  };
  const std::array<double, 3> growing{1.0, 1.1, 1.3};
  const std::array<double, 3> vanishing{1.0, 1.1, 0.0};
  const Case cases[] = {
      {4, {0, 0, 0, 0}, growing, true},  // no odd element
      {1, {2, 4, 2, 1}, growing, true},  // component 2 not carried
      {3, {3, 4, 2, 1}, growing, true},  // component 3 carried but not tested
      {4, {1, 4, 2, 1}, vanishing, true}, {2, {2, 4, 2, 1}, growing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "nstokes " << c.nstokes << " odd " << c.odd[0]);
    Series series(c.nstokes);
    series.store_iterations({c.odd}, c.odd_values);
    EXPECT_EQ(series.ring, (std::array<int, 3>{2, 3, 1}));
    std::ostringstream out;
    SolverState& st = *series.state;
    EXPECT_EQ(chkigeo(st, *series.fields, series.ring, out), c.finished);
    if (!c.finished) continue;
    EXPECT_EQ(out.str(), "");
    for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(series.fields->holds(slot));
    for (int l = 1; l <= 2; ++l) {
      for (int j = 1; j <= 3; ++j) {
        for (int k = 1; k <= 7; ++k) {
          for (int s = 1; s <= 4; ++s) {
            const bool odd = std::array<int, 4>{s, k, j, l} == c.odd;
            double expected = Series::limit(s, k, j, l);
            if (s > c.nstokes) expected *= 1.0 - 0.02 * 0.25;  // not carried: the newest value
            if (odd && s <= c.nstokes) expected = geoseries(1.0, 1.1, c.odd_values[2]);
            if (odd && c.odd_values[2] == 0.0) expected = 0.0;
            if (odd && s > c.nstokes) expected = c.odd_values[2];
            EXPECT_NEAR(st.esi0(s, k, j, l), expected, 1e-14) << s << k << j << l;
          }
        }
      }
    }
  }
}

TEST(Chkigeo, OneFailingElementBlocksTheWholeField) {
  // Two elements on a growing series; the first in the order level, line, azimuth, component
  // is reported, the oldest field is dropped, and the field stays as it was.
  Series series(4);
  series.store_iterations({{2, 4, 3, 1}, {1, 1, 1, 2}}, {1.0, 1.1, 1.3});
  SolverState& st = *series.state;
  std::ostringstream out;
  EXPECT_FALSE(chkigeo(st, *series.fields, series.ring, out));
  EXPECT_EQ(out.str(), " chkigeo. series adds  30.7692 % to   2  4  3   1\n");
  EXPECT_FALSE(series.fields->holds(2));  // the oldest: iteration 5
  EXPECT_TRUE(series.fields->holds(3));
  EXPECT_TRUE(series.fields->holds(1));
  EXPECT_EQ(st.esi0(2, 4, 3, 1), 1.3);
  EXPECT_EQ(st.esi0(1, 1, 1, 1), Series::limit(1, 1, 1, 1) * (1.0 - 0.02 * 0.25));
  EXPECT_EQ(st.esi0(1, 1, 1, 2), 1.3);
}

TEST(Chkigeo, AzimuthFreeFieldOfTheSurfaceSource) {
  // The same test and extrapolation on esi0r, whose one azimuth is reported as 1. Iterations
  // 4, 5, 6 approach 1 + (element number)/100 by the ratio 1/2; in the failing case one element
  // grows instead (1, 1.2, 1.6: limit 0.8, 50 percent from the newest).
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing);
    auto state = std::make_unique<SolverState>();
    SolverState& st = *state;
    st.nstokes = 2;
    st.nlev = 2;
    st.nmu = 3;
    auto limit = [](int s, int j, int l) { return 1.0 + 0.01 * (s + 4 * (j + 3 * l)); };
    SurfaceSourceRing fields;
    std::array<int, 3> ring{1, 2, 3};
    for (int i = 1; i <= 6; ++i) {
      if (i >= 4) {
        for (int l = 1; l <= 2; ++l)
          for (int j = 1; j <= 3; ++j)
            for (int s = 1; s <= 2; ++s)
              st.esi0r(s, j, l) = limit(s, j, l) * (1.0 - 0.02 * std::pow(0.5, i - 4));
        if (failing) st.esi0r(2, 3, 2) = 1.0 + 0.1 * (i - 4) * (i - 3);
        fields.store(igsunt(i), st.esi0r, st.nlev);
      }
      rotindx(ring);
    }
    std::ostringstream out;
    EXPECT_EQ(chkigeo(st, fields, ring, out), !failing);
    if (failing) {
      EXPECT_EQ(out.str(), " chkigeo. series adds  50.0000 % to   2  1  3   2\n");
      EXPECT_FALSE(fields.holds(ring[0]));
      EXPECT_TRUE(fields.holds(ring[2]));
      continue;
    }
    for (int l = 1; l <= 2; ++l)
      for (int j = 1; j <= 3; ++j)
        for (int s = 1; s <= 2; ++s) EXPECT_NEAR(st.esi0r(s, j, l), limit(s, j, l), 1e-14);
  }
}

}  // namespace
}  // namespace kestralund
