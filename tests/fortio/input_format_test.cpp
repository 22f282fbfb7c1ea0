// Formatted input. The expected values follow what gfortran 12 reads for the same layout and
// record (checked with small read programs); the surprising ones say so.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fortio/input.hpp"
#include "fortio/input_support.hpp"
#include "fortio/layout.hpp"

namespace kestralund::fortio {
namespace {

using testing::error_of;

// The records of these tests come from a table file.
struct Table : testing::Source {
  explicit Table(std::string text) : Source(std::move(text), "table.dat") {}
};

std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

TEST(ReadFormatted, RealFields) {
  struct Case {
    const char* layout;
    const char* record;
    double value;
  };
  const Case cases[] = {
      {"(f7.2)", "  12345", 123.45},  // no decimal point: the last d digits are decimals
      {"(f7.2)", " 1.5   ", 1.5},     // an explicit point wins
      {"(f7.2)", "123    ", 1.23},    // trailing blanks are ignored, not zeros
      {"(f7.2)", "1 2 3  ", 1.23},
      {"(f7.2)", "       ", 0.0},  // a blank field is zero
      {"(f7.2)", "", 0.0},         // a short record reads as blanks
      {"(f7.2)", "12345E2", 12345.0},
      {"(f7.2)", "123+2", 123.0},  // gfortran: implied decimals, then a sign-only exponent
      {"(f7.2)", "1.5 E 3", 1500.0},
      {"(f7.2)", "- 1.5", -1.5},
      {"(f7.2)", " -0", -0.0},
      {"(f3.0)", "123456", 123.0},  // only w columns belong to the field
      {"(e12.6)", "1.234567E-01", 0.1234567},
      {"(e12.6)", "1.234567-01", 0.1234567},
      {"(e12.6)", "1.234567D-01", 0.1234567},
      {"(e12.6)", "  1234567-01", 0.1234567},
      {"(e13.7)", " .1367000E+04", 1367.0},
      {"(e10.3e2)", "1.5q3", 1500.0},
      {"(d10.3)", "1.5D3", 1500.0},
      // A comma ends a field early; the next field starts after it.
      {"(f7.2)", "1,5", 0.01},
      // kP on input divides a value without an exponent by 10^k.
      {"(1p,f7.2)", "1.5", 0.15},
      {"(1pf7.2)", "1.5e0", 1.5},
      {"(-1p,f7.2)", "1.5", 15.0},
      {"(f7.2)", "1e-400", 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    Table s(std::string(c.record) + "\n");
    double v = -7;
    read_formatted(s.in, c.layout, v);
    EXPECT_EQ(bits(v), bits(c.value));
  }
  Table s("  Inf -inf  NaN\n");
  double a = 0, b = 0, c = 0;
  read_formatted(s.in, "(3f5.0)", a, b, c);
  EXPECT_EQ(a, INFINITY);
  EXPECT_EQ(b, -INFINITY);
  EXPECT_TRUE(std::isnan(c));
}

TEST(ReadFormatted, IntegerAndHexFields) {
  struct Case {
    const char* layout;
    const char* record;
    int value;
  };
  const Case cases[] = {
      {"(i3)", " 12", 12},          {"(i3)", "1 2", 12},
      {"(i3)", "   ", 0},           {"(i3)", "-12", -12},
      {"(i3)", "- 1", -1},          {"(i3)", "12,", 12},
      {"(5x,i4)", "  n =  42", 42}, {"(z8)", "7FFFFFFF", 2147483647},
      {"(z8)", "FFFFFFFF", -1},  // the 32-bit pattern
      {"(z8)", "       a", 10},     {"(z16)", "00000000FFFFFFFF", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    Table s(std::string(c.record) + "\n");
    int v = -7;
    read_formatted(s.in, c.layout, v);
    EXPECT_EQ(v, c.value);
  }
}

TEST(ReadFormatted, BadFieldsNameColumnsAndText) {
  struct Case {
    const char* layout;
    const char* record;
    const char* message;
  };
  const Case cases[] = {
      {"(5x,f11.3,6x,e13.7)", "     1.0x",
       "table.dat, line 1: expected a real number in columns 6-16 (F11.3), found \"1.0x\""},
      {"(5x,f11.3,6x,e13.7)", "       25000.125      0.1367000F-02",
       "table.dat, line 1: expected a real number in columns 23-35 (E13.7), found "
       "\"0.1367000F-02\""},
      {"(f7.2)", "1.5e",
       "table.dat, line 1: expected a real number in columns 1-7 (F7.2), "
       "found \"1.5e\""},
      {"(f7.2)", "1.5.2",
       "table.dat, line 1: expected a real number in columns 1-7 (F7.2), "
       "found \"1.5.2\""},
      {"(f5.1)", "\t1.5",
       "table.dat, line 1: expected a real number in columns 1-5 (F5.1), "
       "found \"\\x091.5\""},
      // gfortran reads these as 0; a field that is not blank needs a digit here.
      {"(f7.2)", "  -",
       "table.dat, line 1: expected a real number in columns 1-7 (F7.2), "
       "found \"  -\""},
      {"(f7.2)", "++1",
       "table.dat, line 1: expected a real number in columns 1-7 (F7.2), "
       "found \"++1\""},
      {"(f7.2)", "1.5e400",
       "table.dat, line 1: expected a real number in columns 1-7 (F7.2), "
       "found \"1.5e400\""},
      {"(i3)", "1.5", "table.dat, line 1: expected an integer in columns 1-3 (I3), found \"1.5\""},
      {"(i3)", "  +", "table.dat, line 1: expected an integer in columns 1-3 (I3), found \"  +\""},
      {"(i12)", "99999999999",
       "table.dat, line 1: expected an integer in columns 1-12 (I12), "
       "found \"99999999999\""},
      {"(z16)", "3FF00000000000G0",
       "table.dat, line 1: expected hexadecimal digits in columns "
       "1-16 (Z16), found \"3FF00000000000G0\""},
      // gfortran negates the pattern after a sign.
      {"(z16)", "-3FF000000000000",
       "table.dat, line 1: expected hexadecimal digits in columns "
       "1-16 (Z16), found \"-3FF000000000000\""},
      {"(z17)", "13FF0000000000000",
       "table.dat, line 1: expected hexadecimal digits in columns "
       "1-17 (Z17), found \"13FF0000000000000\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " [" + c.record + "]");
    Table s(std::string(c.record) + "\n");
    double a = -7, b = -7;
    int n = -7;
    std::string msg;
    if (c.layout[1] == 'i') {
      msg = error_of([&] { read_formatted(s.in, c.layout, n); });
      EXPECT_EQ(n, -7);
    } else {
      msg = error_of([&] { read_formatted(s.in, c.layout, a, b); });
    }
    EXPECT_EQ(msg, c.message);
  }
  Table s("0000000100000000\n");
  int n = 0;
  EXPECT_EQ(error_of([&] { read_formatted(s.in, "(z16)", n); }),
            "table.dat, line 1: expected hexadecimal digits in columns 1-16 (Z16), found "
            "\"0000000100000000\"");
}

TEST(ReadFormatted, RecordsSlashesAndTheEnd) {
  {
    // The flag line and the line after it.
    Table s("IFLAG =   2\n ANU = 3.0\n(6x,f6.4)\n");
    int flag = 0;
    read_formatted(s.in, "(8x,i3,/)", flag);
    EXPECT_EQ(flag, 2);
    EXPECT_EQ(s.next_line(), "(6x,f6.4)");
  }
  {
    // '/' needs its record: gfortran reports the end of the file here.
    Table s("IFLAG =   2\n");
    int flag = 0;
    EXPECT_EQ(error_of([&] { read_formatted(s.in, "(8x,i3,/)", flag); }),
              "table.dat, line 2: expected a line for the layout (8x,i3,/), found the end of the "
              "file");
  }
  {
    // Three slashes: the first record and three more.
    Table s("a\nb\nc\nd\ne\n");
    read_formatted(s.in, "(/,/,/)");
    EXPECT_EQ(s.next_line(), "e");
    Table t("a\nb\nc\n");
    EXPECT_THROW(read_formatted(t.in, "(/,/,/)"), EndOfFile);
  }
  {
    // After the last item, slashes before the next field are still done.
    Table s("  1\n  2\n  3\n");
    int a = 0;
    read_formatted(s.in, "(i3,/,i3)", a);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(s.next_line(), "  3");
  }
  {
    // A short record reads as blanks; the rest of a record is not read.
    Table s(" 1\n 3\n");
    int a = -7, b = -7;
    read_formatted(s.in, "(i2,5x,i3)", a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(s.next_line(), " 3");
  }
  {
    // The end of a table, as read by a loop over wavenumbers.
    Table s("");
    double w = 0, f = 0;
    EXPECT_THROW(read_formatted(s.in, "(5x,f11.3,6x,e13.7)", w, f), EndOfFile);
  }
}

TEST(ReadFormatted, GroupsAndReversion) {
  struct Case {
    const char* layout;
    const char* text;
    std::vector<int> values;
    const char* next;
  };
  const Case cases[] = {
      // Items left at the end: a new record, from the last outer group with its count.
      {"(i2,2(i3))", " 1  2  3\n 4  5  6\n 7  8  9\nnext\n", {1, 2, 3, 4, 5, 7, 8}, "next"},
      {"(i2,(i3))", " 1  2\n  3\n  4\nnext\n", {1, 2, 3, 4}, "next"},
      {"(i2,2(i1,i1),i2)", "111213141\n5161718\nnext\n", {11, 1, 2, 1, 3, 14, 5, 1, 6}, "next"},
      {"(i2)", " 1\n 2\n 3\nnext\n", {1, 2, 3}, "next"},
      {"(2(i2,1x),/,i2)", " 1  2  3\n 4\nnext\n", {1, 2, 4}, "next"},
      {"(//,2(i2,i2,/),(i2,i2))", "h1\nh2\n 1 2\n 3 4\n 5 6\nnext\n", {1, 2, 3, 4, 5, 6}, "next"},
      {"( 2I3 , I2 I2 )", "  1  2 3 4\nnext\n", {1, 2, 3, 4}, "next"},
      {"(i2,:,i2,/)", " 1 2\nnext\nx\n", {1}, "next"},
      {"(i2,/,:)", " 1 2\nnext\nx\n", {1}, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Table s(c.text);
    std::vector<int> got(c.values.size(), -7);
    read_formatted(s.in, c.layout, std::span<int>(got));
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(s.next_line(), c.next);
  }
}

TEST(ReadFormatted, LayoutsOfTheProgram) {
  Table s(
      "       25000.125      0.1367000E-02\n"
      "     0.123456E+01       0.250000E-01      0.990000E+00        0.700000E+00\n"
      " SIGMA1= 0.2000E+00 Rmean1 =  0.1000E-01\n"
      " SIGMA2= 0.3000E+00 Rmean2 =  0.1000E+01\n");
  double w = 0, f = 0;
  read_formatted(s.in, "(5x,f11.3,6x,e13.7)", w, f);
  EXPECT_EQ(w, 25000.125);
  EXPECT_EQ(f, 1.367e-3);
  double q[4] = {};
  read_formatted(s.in, "(5x,e12.6,7x,e12.6,6x,e12.6,8x,e12.6)", std::span<double>(q));
  EXPECT_EQ(q[0], 1.23456);
  EXPECT_EQ(q[1], 0.025);
  EXPECT_EQ(q[2], 0.99);
  EXPECT_EQ(q[3], 0.7);
  double m[4] = {};
  read_formatted(s.in, "((8x,E11.4,11x,E11.4,/),(8x,E11.4,11x,E11.4))", std::span<double>(m));
  EXPECT_EQ(m[0], 0.2);
  EXPECT_EQ(m[1], 0.01);
  EXPECT_EQ(m[2], 0.3);
  EXPECT_EQ(m[3], 1.0);
}

// Rows of a phase-matrix file: an angle and five values as exact 64-bit patterns. The two
// rows in the text were written by gfortran with the same layout (note its blanks in place of
// leading zeros).
TEST(ReadFormatted, HexPatternsOfDoubles) {
  Table s(
      "  12.5 3FB999999999999A 8000000000000000  1A56E1FC2F8F359                1 "
      "7FEFFFFFFFFFFFFF\n"
      " 180.0 3FF0000000000000 4000000000000000 C00C000000000000                0 "
      "54B249AD2594C37D\n");
  const char* layout = "(1x,f5.1,5(1x,z16))";
  double angle = 0;
  double v[5] = {};
  read_formatted(s.in, layout, angle, std::span<double>(v));
  EXPECT_EQ(angle, 12.5);
  EXPECT_EQ(bits(v[0]), bits(0.1));
  EXPECT_EQ(bits(v[1]), bits(-0.0));
  EXPECT_EQ(v[2], 1e-300);
  EXPECT_EQ(v[3], std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(v[4], std::numeric_limits<double>::max());
  read_formatted(s.in, layout, angle, std::span<double>(v));
  EXPECT_EQ(angle, 180.0);
  EXPECT_EQ(v[2], -3.5);
  EXPECT_EQ(v[4], 1e100);

  // Every pattern comes back bit for bit, NaN payloads and signalling NaNs included.
  const std::uint64_t patterns[] = {
      bits(0.1),          bits(-0.0),
      bits(1e-300),       bits(std::numeric_limits<double>::denorm_min()),
      0x7FF8000000000000, 0xFFF4000000000001,
      0x7FF0000000000000, 0x000FFFFFFFFFFFFF,
      0xFFFFFFFFFFFFFFFF, 0,
  };
  std::string text;
  for (std::size_t i = 0; i < std::size(patterns); i += 5) {
    char line[128];
    std::snprintf(line, sizeof line, " %5.1f", 0.5 * static_cast<double>(i));
    text += line;
    for (std::size_t k = i; k < i + 5; ++k) {
      std::snprintf(line, sizeof line, " %016" PRIX64, patterns[k]);
      text += line;
    }
    text += "\n";
  }
  Table t(text);
  std::vector<double> got(std::size(patterns));
  for (std::size_t i = 0; i < got.size(); i += 5) {
    read_formatted(t.in, layout, angle, std::span<double>(got.data() + i, 5));
  }
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(bits(got[i]), patterns[i]) << i;
}

TEST(ReadFormatted, ManyRowsWithOneLayout) {
  std::string text;
  for (int i = 0; i < 1801; ++i) {
    char line[128];
    const double a = 0.1 * i;
    std::snprintf(line, sizeof line, " %5.1f %016" PRIX64 " %16" PRIX64 "\n", a, bits(a),
                  static_cast<std::uint64_t>(i));
    text += line;
  }
  Table s(text);
  const std::size_t parses = layout_parse_count();
  for (int i = 0; i < 1801; ++i) {
    double angle = 0, v = 0;
    int n = 0;
    read_formatted(s.in, "(1x,f5.1,5(1x,z16))", angle, v, n);
    ASSERT_EQ(v, 0.1 * i);
    ASSERT_EQ(n, i);
  }
  EXPECT_EQ(s.in.line(), 1801);
  EXPECT_LE(layout_parse_count(), parses + 1);  // parsed once at most, not once per row
}

TEST(ReadFormatted, LayoutMistakesAreProgrammingErrors) {
  // Tn, TLn and TRn are not read: no layout of the program uses them.
  const char* bad[] = {
      "i3",   "(i3",   "(i3))", "(f7)",   "(i0)", "(0(i3))",    "(i2,'ab',i2)", "(a5)",
      "(l2)", "(-i3)", "(q3)",  "(f0.3)", "(z0)", "(i3,2x,x3)", "(t3,i2)",      "(i2,l1)",
  };
  for (const char* layout : bad) {
    SCOPED_TRACE(layout);
    Table s("  1  2\n");
    int n = 0;
    EXPECT_THROW(read_formatted(s.in, layout, n), LayoutError);
  }
  Table s("  1  2\n  3  4\n  5  6\n  7  8\n");
  int n = 0;
  double d = 0;
  EXPECT_THROW(read_formatted(s.in, "(f3.0)", n), LayoutError);
  EXPECT_THROW(read_formatted(s.in, "(i3)", d), LayoutError);
  EXPECT_THROW(read_formatted(s.in, "(i3,(/))", n, n), LayoutError);
  // Found before any record is read (the text has no record left for it).
  EXPECT_THROW(read_formatted(s.in, "(/,/)", n), LayoutError);
}

}  // namespace
}  // namespace kestralund::fortio
