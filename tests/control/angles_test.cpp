// The solver's angle sets and the view grids built from the deck.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/consts.hpp"
#include "control/settheta.hpp"
#include "control/viewgrid.hpp"

namespace kestralund {
namespace {

// Each listed type must return 0 and stay silent. It must fill n strictly increasing angles with
// the given end points, mirror them about 90 degrees and zero the unused slots up to mlos. Each
// inner zenith boundary must sit at the midpoint of its neighbours.
TEST(Settheta, EveryAngleSet) {
  struct Case {
    int type;
    int n;
    double first, last;
  } cases[] = {
      // arccos of the single-precision cosine 0.9962 is 4.99650 degrees.
      {0, 32, 4.9964968375476797, 180.0 - 4.9964968375476797},
      {1, 24, 5.0, 175.0},
      {3, 24, std::acos(double(0.975f)) / consts::dtr,
       180.0 - std::acos(double(0.975f)) / consts::dtr},
      {4, 26, 5.0, 175.0},
      {5, 28, 5.0, 175.0},
      {6, 20, 18.194874526177813, 180.0 - 18.194874526177813},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    AngleSet a;
    std::ostringstream out;
    ASSERT_EQ(settheta(c.type, a, out), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(a.n, c.n);
    EXPECT_NEAR(a.theta(1), c.first, 1e-12);
    EXPECT_NEAR(a.theta(c.n), c.last, 1e-12);
    for (int i = 1; i < c.n; ++i) EXPECT_LT(a.theta(i), a.theta(i + 1));
    // Every set is symmetric about 90 degrees, and so is its middle boundary.
    for (int i = 1; i <= c.n; ++i) EXPECT_NEAR(a.theta(i) + a.theta(c.n + 1 - i), 180.0, 1e-9);
    // With an even count, boundary n/2 lies between the two middle angles, and the symmetry puts
    // those on either side of 90.
    EXPECT_NEAR(a.boundaries(c.n / 2), 90.0, 1e-9);
    for (int i = c.n + 1; i <= param::mlos; ++i) EXPECT_EQ(a.theta(i), 0.0);
    EXPECT_EQ(a.boundaries(0), 0.0);
    EXPECT_EQ(a.boundaries(c.n), 180.0);
    // This is exact equality, so each inner boundary must come from this very midpoint expression
    // and not merely be close to it.
    for (int i = 1; i < c.n; ++i) EXPECT_EQ(a.boundaries(i), (a.theta(i) + a.theta(i + 1)) / 2.0);
    const double azimuths[8] = {0, 15, 45, 75, 105, 135, 165, 180};
    // The eight azimuth bin edges are the same for every angle type.
    for (int i = 0; i <= 7; ++i) EXPECT_EQ(a.azimuth_boundaries(i), azimuths[i]);
  }
  // The default set: the tabulated half set and its mirror, boundary 14 at 90 degrees.
  AngleSet a;
  std::ostringstream out;
  settheta(5, a, out);
  // 88.75 and 91.25 average to 90, which is the boundary checked next.
  EXPECT_EQ(a.theta(7), 62.5);
  EXPECT_EQ(a.theta(14), 88.75);
  EXPECT_EQ(a.theta(15), 91.25);
  EXPECT_EQ(a.boundaries(14), 90.0);
}

TEST(Settheta, RefusedSets) {
  AngleSet a;
  std::ostringstream out;
  // Type 2 asks for 90 angles, more than the mlos of 32 named in the message, so it is refused
  // with two lines of advice.
  EXPECT_EQ(settheta(2, a, out), 1);
  EXPECT_EQ(out.str(),
            "settheta. requested  90 angles but mlos is  32\n"
            "settheta. Must set mlos to  90 in param.inc\n");
  std::ostringstream out8;
  // 8 lies outside 0..7, so settheta returns 1 with a single message.
  EXPECT_EQ(settheta(8, a, out8), 1);
  EXPECT_EQ(out8.str(),
            " settheta. iangletype=           8 selects no angle set; it must be 0 to 7.\n");
}

TEST(ViewGrid, RowsFromTheDeck) {
  RunParams run;
  run.top_view = {true, 0.0, 80.0, 10.0, 0.0, 180.0, 30.0};
  // A step that does not divide the span: the count is rounded, the last row lies beyond.
  run.bottom_view = {true, 0.0, 25.0, 10.0, 0.0, 90.0, 45.0};
  ViewGrid g;
  std::ostringstream out;
  // Top rows are stored as 180 minus the requested angle, so 0..80 by 10 gives 9 rows from 180
  // down to 100, and 0..180 by 30 gives 7 azimuths. Bottom rows keep their angle, so 0..25 by 10
  // ends at 30.
  ASSERT_EQ(build_view_grids(run, g, out), 0);
  EXPECT_EQ(g.ntheta_top, 9);
  EXPECT_EQ(g.nphi_top, 7);
  EXPECT_EQ(g.theta(1, 1), 180.0);
  EXPECT_EQ(g.theta(9, 1), 100.0);
  EXPECT_EQ(g.phi(7, 1), 180.0);
  EXPECT_EQ(g.ntheta_bottom, 4);  // nearest integer of 2.5 is 3, plus one
  EXPECT_EQ(g.theta(4, 2), 30.0);
  EXPECT_EQ(g.nphi_bottom, 3);

  // Descending grids run the other way: 80 to 0 by -10, 180 to 0 by -30; a single row.
  run.top_view = {true, 80.0, 0.0, -10.0, 180.0, 0.0, -30.0};
  run.bottom_view = {true, 45.0, 45.0, 5.0, 90.0, 90.0, 30.0};
  ViewGrid down;
  // 80 down to 0 by -10 still gives 9 rows, now running from 100 to 180. The bottom grid's equal
  // end points make one row whatever the step.
  ASSERT_EQ(build_view_grids(run, down, out), 0);
  EXPECT_EQ(down.ntheta_top, 9);
  EXPECT_EQ(down.theta(1, 1), 100.0);
  EXPECT_EQ(down.theta(9, 1), 180.0);
  EXPECT_EQ(down.nphi_top, 7);
  EXPECT_EQ(down.phi(1, 1), 180.0);
  EXPECT_EQ(down.phi(7, 1), 0.0);
  EXPECT_EQ(down.ntheta_bottom, 1);
  EXPECT_EQ(down.theta(1, 2), 45.0);
  EXPECT_EQ(down.nphi_bottom, 1);
  // The largest grid: 46 zenith rows by 7 azimuths.
  run.top_view = {true, 0.0, 90.0, 2.0, 0.0, 180.0, 30.0};
  ViewGrid largest;
  // 0..90 by 2 is 45 steps plus one, exactly the 46-row limit.
  ASSERT_EQ(build_view_grids(run, largest, out), 0);
  EXPECT_EQ(largest.ntheta_top, 46);
  EXPECT_EQ(largest.nphi_top, 7);

  // Angle set 6 takes cosines.
  run.iangtyp = 6;
  run.top_view = {true, 0.5, 1.0, 0.5, 0.0, 0.0, 30.0};
  run.bottom_view.on = false;
  ViewGrid g6;
  // Cosines 0.5 and 1.0 are 60 and 0 degrees, stored as 180 minus the angle, which gives 120 and
  // 180.
  ASSERT_EQ(build_view_grids(run, g6, out), 0);
  EXPECT_NEAR(g6.theta(1, 1), 120.0, 1e-12);
  EXPECT_NEAR(g6.theta(2, 1), 180.0, 1e-12);
  EXPECT_EQ(g6.nphi_top, 1);
}

TEST(ViewGrid, GridsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    ViewSpec view;
    int iangletype;
    const char* message;
  } cases[] = {
      {"47 zenith angles",
       {true, 0, 92, 2, 0, 180, 30},
       5,
       " main. The top view grid has           47 zenith angles; the most is           46 and "
       "the fewest 1. Will stop now\n"},
      {"8 azimuths",
       {true, 0, 80, 10, 0, 210, 30},
       5,
       " main. The top view grid has            8 azimuth angles; the most is            7 and "
       "the fewest 1. Will stop now\n"},
      {"zero step",
       {true, 0, 80, 0, 0, 180, 30},
       5,
       " main. The top view grid has the zenith step    0.0000000000000000      which is "
       "not a non-zero number. Will stop now\n"},
      {"zero azimuth step",
       {true, 0, 80, 10, 180, 0, 0},
       5,
       " main. The top view grid has the azimuth step    0.0000000000000000      which is "
       "not a non-zero number. Will stop now\n"},
      {"no row",
       {true, 80, 0, 10, 0, 180, 30},
       5,
       " main. The top view grid has           -7 zenith angles; the most is           46 and "
       "the fewest 1. Will stop now\n"},
      {"cosine beyond 1",
       {true, 0.5, 1.5, 0.5, 0, 0, 30},
       6,
       " main. The top view grid has the cosine    1.5000000000000000      outside -1 to 1. "
       "Will stop now\n"},
  };
  // Traced refusals: 0..92 by 2 is 47 rows, 0..210 by 30 is 8 azimuths, and 80 to 0 by +10 is (0 -
  // 80)/10 + 1 = -7 rows. Each returns 1 and writes exactly the given message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams run;
    run.iangtyp = c.iangletype;
    run.top_view = c.view;
    ViewGrid g;
    std::ostringstream out;
    EXPECT_EQ(build_view_grids(run, g, out), 1);
    EXPECT_EQ(out.str(), c.message);
  }
  // A grid that is switched off is not looked at.
  RunParams run;
  run.top_view = {false, 0, 80, 0, 0, 180, 0};
  ViewGrid g;
  std::ostringstream out;
  // The grid that is off has zero steps, which would be refused if checked, so returning 0 shows
  // the off flag is tested first.
  EXPECT_EQ(build_view_grids(run, g, out), 0);
}

}  // namespace
}  // namespace kestralund
