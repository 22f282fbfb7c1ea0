// The profile readers: the .prf pairs and the proname.dat list, their codes and messages.
#include "layering/profiles.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/run_dir.hpp"

namespace kestralund {
namespace {

// Builds n records of height and value, with heights 0, 0.5, 1.0, … strictly rising and values
// 1000, 999, … all positive, so the 140 and 141 cases can fail only on their count.
std::string pairs(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += std::to_string(0.5 * i) + "  " + std::to_string(1000.0 - i) + "\n";
  return text;
}

// One input text, the rule its values are read under, and the code and exact standard output rdin
// must give.
struct ReadCase {
  const char* name;
  std::string text;
  ProfileValues values;
  int code;
  int points;           // points read on success
  std::string message;  // the whole standard output ("" for none)
};

// Builds each file name in the expected messages through name_field, the same way the messages
// themselves do, so the expectations follow it instead of spelling the name out.
std::string field(const std::string& name) { return name_field(name); }

TEST(Rdin, CodesAndMessages) {
  // Every code-2 message opens with this line; a second line names the file, the line and what was
  // expected there.
  const std::string bad = " Error reading file " + field("pressure.prf") + "\n";
  const ReadCase cases[] = {
      {"140 pairs", pairs(140), ProfileValues::positive, 0, 140, ""},
      {"141 pairs", pairs(141), ProfileValues::any, 3, 0,
       " WHILE READING CONSTITUITE CONCENTRATION FILE \n " + field("pressure.prf") +
           "\n HAVE TRIED TO READ MORE DATA THAN HAVE ROOM IN ARRAYS.\n"
           " WILL NEED TO INCREASE THE DEFAULT DIMENSION SIZE OF INPUT STRUCTURE DATA.\n"
           " pressure.prf, line 141: expected at most 140 points, found more\n"},
      {"empty file", "", ProfileValues::any, 0, 0, ""},
      {"blank lines and commas", "\n0.0, 5.0\n\n 1.0 4.0 trailing text\n", ProfileValues::any, 0, 2,
       ""},
      {"unreadable record", "0 1\n1 x2\n", ProfileValues::any, 2, 0,
       bad + " pressure.prf, line 2: expected a real number, found \"x2\"\n"},
      {"duplicate heights", "0 3\n1 2\n1 1\n", ProfileValues::any, 2, 0,
       bad + " pressure.prf, line 3: expected a height above the one before (1 km), found 1\n"},
      {"descending heights", "0 3\n2 2\n1 1\n", ProfileValues::any, 2, 0,
       bad + " pressure.prf, line 3: expected a height above the one before (2 km), found 1\n"},
      {"non-positive pressure", "0 1013\n1 0\n", ProfileValues::positive, 2, 0,
       bad + " pressure.prf, line 2: expected a positive value, found 0\n"},
      {"zero allowed for other values", "0 1\n1 0\n", ProfileValues::any, 0, 2, ""},
      {"half a pair at the end", "0 1\n1\n", ProfileValues::any, 2, 0,
       bad + " pressure.prf, line 3: expected a real number, found the end of the file\n"},
      {"not a finite value", "0 1\n1 inf\n", ProfileValues::any, 2, 0,
       bad + " pressure.prf, line 2: expected a finite value, found inf\n"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream text(c.text);
    fortio::TextReader in(text, "pressure.prf");
    Profile p;
    std::ostringstream out;
    // Codes seen here: 0 when the read succeeds, even on an empty file with no points; 2 for an
    // unreadable, misordered, non-positive or non-finite entry; 3 for more than 140 points.
    EXPECT_EQ(rdin(in, p, out, c.values), c.code);
    EXPECT_EQ(out.str(), c.message);
    // The point count is checked only on success; after a failure p.n is not checked.
    if (c.code == 0) {
      EXPECT_EQ(p.n, c.points);
    }
  }
}

// The overload taking a directory and a file name opens the file itself, and returns 1 with an
// open-error message when the file is absent.
TEST(Rdin, KeepsTheValuesAndReportsAMissingFile) {
  testing::RunDirectory dir;
  dir.write("ozone.prf", "0.0 6.77e11\n1.0 6.5e11\n");
  Profile p;
  std::ostringstream out;
  ASSERT_EQ(rdin(dir.path(), "ozone.prf", p, out), 0);
  EXPECT_EQ(p.n, 2);
  EXPECT_EQ(p.z(2), 1.0);
  EXPECT_EQ(p.v(1), 6.77e11);

  // p still holds the previous read here; only the code and the message are checked.
  EXPECT_EQ(rdin(dir.path(), "water.prf", p, out), 1);
  EXPECT_EQ(out.str(), " Error openning file " + field("water.prf") +
                           " to read for input of constituite concentration.\n");
}

// Each record of proname.dat holds a height and four values, and each Profile it fills must equal,
// point for point and exactly, what rdin reads from the matching single file.
TEST(Rdproname, SplitsTheColumnsLikeTheSeparateFiles) {
  const auto data = testing::source_dir() / "tests/layering/data/us_standard";
  auto in = open_input(data, "proname.dat");
  ASSERT_TRUE(in);
  Profile pressure, temperature, ozone, aerosol;
  std::ostringstream out;
  ASSERT_EQ(rdproname(*in, pressure, temperature, ozone, aerosol, out), 0);
  EXPECT_EQ(out.str(), "");
  const std::pair<const Profile*, const char*> columns[] = {{&pressure, "pressure.prf"},
                                                            {&temperature, "temperature.prf"},
                                                            {&ozone, "ozone.prf"},
                                                            {&aerosol, "aerosol.prf"}};
  for (const auto& [p, file] : columns) {
    Profile single;
    ASSERT_EQ(rdin(data, file, single, out), 0);
    ASSERT_EQ(p->n, single.n) << file;
    for (int i = 1; i <= single.n; ++i) {
      EXPECT_EQ(p->z(i), single.z(i)) << file;
      EXPECT_EQ(p->v(i), single.v(i)) << file;
    }
  }
}

// Only the tail of the output is compared, because the lines before the final message are not
// fixed by these cases.
TEST(Rdproname, RefusesWhatItWouldLoseOrMisread) {
  std::string long_list;
  for (int i = 0; i < 141; ++i)
    long_list += std::to_string(0.5 * i) + " " + std::to_string(1000.0 - i) + " 1e11 250 0.01\n";
  struct Case {
    std::string text;
    int code;
    std::string last_line;
  };
  const Case cases[] = {
      {long_list, 3, " proname.dat, line 141: expected at most 140 points, found more\n"},
      {"0 1013 1e11 288 0.1\n1 -5 1e11 280 0.1\n", 2,
       " proname.dat, line 2: expected a positive pressure, found -5\n"},
      {"0 1013 1e11 288 0.1\n0 900 1e11 280 0.1\n", 2,
       " proname.dat, line 2: expected a height above the one before (0 km), found 0\n"},
  };
  // Each case gets fresh profiles and a fresh stream, so no output or points carry over between
  // cases.
  for (const Case& c : cases) {
    std::istringstream text(c.text);
    fortio::TextReader in(text, "proname.dat");
    Profile pressure, temperature, ozone, aerosol;
    std::ostringstream out;
    EXPECT_EQ(rdproname(in, pressure, temperature, ozone, aerosol, out), c.code);
    const std::string s = out.str();
    ASSERT_GE(s.size(), c.last_line.size());
    EXPECT_EQ(s.substr(s.size() - c.last_line.size()), c.last_line);
  }
}

}  // namespace
}  // namespace kestralund
