// The start-up check of the aureole grid: what is accepted, and what is refused with which
// message.
#include "control/aureole_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace kestralund {
namespace {

// 0.25..7 by 0.25 is 28 angles. 0.25..27.5 is (27.5 - 0.25)/0.25 + 1 = 110, the most allowed,
// while 27.75 gives 111 and is refused. With the aureole off, any values are accepted.
TEST(AureoleGridCheck, GridsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    bool on;
    double first, last, step;
    const char* message;  // empty: accepted
  } cases[] = {
      {"the defaults", true, 0.25, 7.0, 0.25, ""},
      {"110 angles", true, 0.25, 27.5, 0.25, ""},
      {"one angle", true, 3.0, 3.0, 0.5, ""},
      {"near the horizon", true, 170.0, 179.5, 0.5, ""},
      {"aureole off: the grid is not used", false, -1.0, 500.0, 0.0, ""},
      {"111 angles", true, 0.25, 27.75, 0.25,
       " main. The aureole grid from thetapminp=  0.25000000000000000      to thetapmaxp=   "
       "27.750000000000000      by dthetapp=  0.25000000000000000      has more than         "
       "110 angles. Will stop now\n"},
      {"a million angles", true, 0.25, 7.0, 1e-9,
       "1.0000000000000001E-009 has more than         110 angles."},
      {"zero step", true, 0.25, 7.0, 0.0,
       " main. The aureole angle step dthetapp=   0.0000000000000000      is not positive. Will "
       "stop now\n"},
      {"negative step", true, 7.0, 0.25, -0.25,
       "dthetapp= -0.25000000000000000      is not positive"},
      {"step not a number", true, 0.25, 7.0, std::nan(""),
       "dthetapp=                       NaN is not positive"},
      {"first angle at the sun", true, 0.0, 7.0, 0.25,
       " main. The aureole angle thetapminp=   0.0000000000000000      is not between 0 and 180 "
       "degrees. Will stop now\n"},
      {"first angle negative", true, -0.25, 7.0, 0.25,
       "thetapminp= -0.25000000000000000      is not between"},
      {"last angle at 180", true, 0.25, 180.0, 0.25,
       "thetapmaxp=   180.00000000000000      is not between"},
      {"last angle not a number", true, 0.25, std::nan(""), 0.25,
       "thetapmaxp=                       NaN is not between"},
      {"first above last", true, 7.0, 0.25, 0.25,
       " main. The first aureole angle thetapminp=   7.0000000000000000      is above the last, "
       "thetapmaxp=  0.25000000000000000      Will stop now\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunParams run;
    run.laureole = c.on;
    // Both ends must lie strictly between 0 and 180, so 0 and 180 themselves are refused, and so
    // is a NaN end.
    run.thetapmin = c.first;
    run.thetapmax = c.last;
    // A step of 1e-9 is positive, so it is refused by the angle count and not by its sign.
    run.dthetap = c.step;
    std::ostringstream out;
    const int result = check_aureole_grid(run, out);
    // An accepted grid must return 0 and write nothing. A refused one returns 1, and its output
    // need only contain the expected text, so the short fragments pin just the offending value and
    // its formatting, NaN included.
    if (*c.message == '\0') {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out.str(), "");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_NE(out.str().find(c.message), std::string::npos) << out.str();
    }
  }
}

}  // namespace
}  // namespace kestralund
