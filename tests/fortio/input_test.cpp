// Free-format input, the reader and the keyword group. Where gfortran 12 behaves in a way
// that is easy to get wrong, the case says what gfortran does; those results were checked
// against gfortran with small read programs.
#include "fortio/input.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fortio/input_support.hpp"

namespace kestralund::fortio {
namespace {

using testing::error_of;
using testing::Source;

// ---------------------------------------------------------------------------------------------
// Reader

TEST(TextReader, RecordsLineNumbersAndPutBack) {
  Source s("first\r\n\nthird", "t.dat");
  std::string r;
  EXPECT_EQ(s.in.line(), 0);
  ASSERT_TRUE(s.in.next_record(r));
  EXPECT_EQ(r, "first");  // the '\r' of a DOS line end is dropped
  s.in.unread_record();
  EXPECT_EQ(s.in.line(), 0);
  ASSERT_TRUE(s.in.next_record(r));
  EXPECT_EQ(r, "first");
  EXPECT_EQ(s.in.line(), 1);
  s.in.skip_record();
  ASSERT_TRUE(s.in.next_record(r));
  EXPECT_EQ(r, "third");  // a last line without a line end is a record
  EXPECT_EQ(s.in.line(), 3);
  EXPECT_FALSE(s.in.next_record(r));
  EXPECT_EQ(error_of([&] { s.in.skip_record(); }),
            "t.dat, line 4: expected another line, found the end of the file");
  EXPECT_THROW(s.in.skip_record(), EndOfFile);
  // Only a record that was read can be put back, and only once.
  EXPECT_THROW(s.in.unread_record(), std::logic_error);
  Source t("one\n");
  EXPECT_THROW(t.in.unread_record(), std::logic_error);
  t.in.skip_record();
  t.in.unread_record();
  EXPECT_THROW(t.in.unread_record(), std::logic_error);
}

TEST(TextReader, OpenFailsCleanly) {
  const auto dir = std::filesystem::temp_directory_path() / "kl_input_test_dir";
  std::filesystem::create_directories(dir);
  const std::string missing = (dir / "no-such-file.in").string();
  EXPECT_EQ(error_of([&] { TextReader::open(missing); }),
            "cannot open \"" + missing + "\": No such file or directory");
  // A directory opens on Linux as a stream that cannot be read; it is refused at once.
  EXPECT_EQ(error_of([&] { TextReader::open(dir.string()); }),
            "cannot open \"" + dir.string() + "\": it is a directory");
  try {
    TextReader::open(missing);
  } catch (const InputError& e) {
    EXPECT_EQ(e.line(), 0);
    EXPECT_EQ(e.file(), missing);
  }

  const std::string path = (dir / "deck.in").string();
  std::ofstream(path) << "  2  0.5  count and depth\n";
  auto in = TextReader::open(path);
  int n = 0;
  double d = 0;
  read_list(*in, n, d);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(d, 0.5);
  EXPECT_EQ(in->name(), path);
  std::filesystem::remove_all(dir);
}

TEST(QuoteToken, CutsLongTextAndShowsControlCharacters) {
  EXPECT_EQ(quote_token("1.0x"), "\"1.0x\"");
  EXPECT_EQ(quote_token("a\tb"), "\"a\\x09b\"");
  EXPECT_EQ(quote_token(std::string(50, 'y')), "\"" + std::string(40, 'y') + "...\"");
}

// ---------------------------------------------------------------------------------------------
// Free-format input: three reals, prefilled with -1 so that untouched items show.

TEST(ReadList, SeparatorsNullsRepeatsSlashAndRecords) {
  struct Case {
    const char* text;
    double a, b, c;
    const char* next;  // the record the following read starts on
  };
  const Case cases[] = {
      {"1 2 3\nnext\n", 1, 2, 3, "next"},
      {"1,2,3\nnext\n", 1, 2, 3, "next"},
      {"1 , 2 ,3\nnext\n", 1, 2, 3, "next"},
      {"1\t2\t3\nnext\n", 1, 2, 3, "next"},
      {"1,,3\nnext\n", 1, -1, 3, "next"},
      {",2\n3\nnext\n", -1, 2, 3, "next"},  // a leading comma is a null value
      {",,,\nnext\n", -1, -1, -1, "next"},
      // A comma at the end of a record separates; one at the start of the next is a null.
      {"1,\n,3\nnext\n", 1, -1, 3, "next"},
      // The end of a record is a blank, so a comma after it only separates.
      {"1 2\n,3\nnext\n", 1, 2, 3, "next"},
      {"1\n\n2\n3\nnext\n", 1, 2, 3, "next"},
      {"1 2\n3 4 5\nnext\n", 1, 2, 3, "next"},
      {"2*7 8\nnext\n", 7, 7, 8, "next"},
      {"2* 8\nnext\n", -1, -1, 8, "next"},  // "2*" is two null values
      {"2*,8\nnext\n", -1, -1, 8, "next"},
      {"1 2*\n3\nnext\n", 1, -1, -1, "3"},
      {"3*\nnext\n", -1, -1, -1, "next"},
      {"4*1\nnext\n", 1, 1, 1, "next"},  // a repeat count beyond the list is not an error
      {"1 /\nnext\n", 1, -1, -1, "next"},
      {"1/2 3\nnext\n", 1, -1, -1, "next"},
      {"1,2,/\nnext\n", 1, 2, -1, "next"},
      {"1 2 3/\nnext\n", 1, 2, 3, "next"},
      {"1 2 3\n/\nnext\n", 1, 2, 3, "/"},  // the statement ended before the slash
      // After the last item the rest of the record is not read.
      {"1 2 3 aerosol depth\nnext\n", 1, 2, 3, "next"},
      {"1 2 3 4 ! comment\nnext\n", 1, 2, 3, "next"},
      {"1 2 3,\nnext\n", 1, 2, 3, "next"},
      {"1 2 3\r\nnext\r\n", 1, 2, 3, "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(c.text);
    double a = -1, b = -1, d = -1;
    read_list(s.in, a, b, d);
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(d, c.c);
    EXPECT_EQ(s.next_line(), c.next);
  }
}

TEST(ReadList, DeckLinesOneStatementEach) {
  // Deck-style lines: values, then a description; a span takes as many values as its size;
  // the surface line is read a second time with more values after putting it back.
  Source s(
      "0.25 0.1 0.0 .3 2.1 .55   aerosol, Rayleigh, cloud optical depths...\n"
      "1 T                       profile selector, gravity switch\n"
      "3  10.0  0.0  1.33  0.0   isfc, refl\n"
      "3                         nsun\n"
      "0. 30.\n"
      "60.                       solar zenith angles\n"
      "T,0.,90.,5.,0.,180.,30.   top view\n"
      "'ozone.dat'  name\n"
      "spectrum.dat\n");
  double depth[6] = {};
  read_list(s.in, std::span<double>(depth));
  EXPECT_EQ(depth[0], 0.25);
  EXPECT_EQ(depth[5], 0.55);

  int selector = 0;
  bool gravity = false;
  read_list(s.in, selector, gravity);
  EXPECT_EQ(selector, 1);
  EXPECT_TRUE(gravity);

  int isfc = 0;
  double refl = 0;
  read_list(s.in, isfc, refl);
  EXPECT_EQ(isfc, 3);
  EXPECT_EQ(refl, 10.0);
  s.in.unread_record();
  double ocean[4] = {};
  read_list(s.in, isfc, std::span<double>(ocean));
  EXPECT_EQ(ocean[2], 1.33);
  EXPECT_EQ(s.in.line(), 3);

  int nsun = 0;
  read_list(s.in, nsun);
  std::vector<double> sza(nsun);
  read_list(s.in, std::span<double>(sza));  // continues on the next record
  EXPECT_EQ(sza, (std::vector<double>{0, 30, 60}));
  EXPECT_EQ(s.in.line(), 6);

  bool top = false;
  double view[6] = {};
  read_list(s.in, top, std::span<double>(view));
  EXPECT_TRUE(top);
  EXPECT_EQ(view[4], 180.0);

  std::string name, plain;
  read_list(s.in, name);
  read_list(s.in, plain);
  EXPECT_EQ(name, "ozone.dat");
  EXPECT_EQ(plain, "spectrum.dat");
}

TEST(ReadList, IntegerTokens) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"1", true, 1},
      {"-2", true, -2},
      {"+3", true, 3},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      // gfortran: "Bad integer for item 1 in list input" for each of these.
      {"1.5", false, 0},
      {"1.", false, 0},
      {"1e3", false, 0},
      {"12a", false, 0},
      {"1+2", false, 0},
      {"--1", false, 0},
      {"+", false, 0},
      {"2147483648", false, 0},  // gfortran: "Integer overflow while reading item 1"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(std::string(c.text) + "\n");
    int v = -7;
    if (c.ok) {
      read_list(s.in, v);
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(error_of([&] { read_list(s.in, v); }),
                std::string("flat.in, line 1: expected an integer, found \"") + c.text + "\"");
      EXPECT_EQ(v, -7);
    }
  }
}

TEST(ReadList, RealTokens) {
  struct Case {
    const char* text;
    bool ok;
    std::uint64_t bits;
  };
  const auto b = [](double d) { return std::bit_cast<std::uint64_t>(d); };
  const Case cases[] = {
      {"1", true, b(1.0)},
      {"1.", true, b(1.0)},
      {".5", true, b(0.5)},
      {"+.5e+2", true, b(50.0)},
      {"1e3", true, b(1000.0)},
      {"1d3", true, b(1000.0)},
      {"1D-3", true, b(1e-3)},
      {"0.1", true, b(0.1)},
      {"-0.0", true, b(-0.0)},
      {"1.5+3", true, b(1500.0)},  // gfortran takes a signed exponent without its letter
      {"1.5-3", true, b(1.5e-3)},
      {"1.5q3", true, b(1500.0)},  // and the letter Q
      {"2.2250738585072014e-308", true, b(2.2250738585072014e-308)},
      {"4.9406564584124654E-324", true, b(4.9406564584124654e-324)},
      {"1e-400", true, b(0.0)},  // gfortran: below the smallest subnormal reads as zero
      {"-1e-400", true, b(-0.0)},
      {"Inf", true, b(INFINITY)},
      {"-Infinity", true, b(-INFINITY)},
      {"nan", true, 0x7FF8000000000000},
      {"NaN(123)", true, 0x7FF8000000000000},  // gfortran drops the payload
      {"-nan", true, 0xFFF8000000000000},
      {"1.0x", false, 0},
      {"e3", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"1.0E", false, 0},
      {"1e+", false, 0},
      {"1E3.5", false, 0},
      {"0x1p3", false, 0},
      {"Infin", false, 0},
      // gfortran reads this as infinity; no input of this program means that.
      {"1e400", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(std::string(c.text) + "\n");
    double v = -7;
    if (c.ok) {
      read_list(s.in, v);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(v), c.bits);
    } else {
      EXPECT_EQ(error_of([&] { read_list(s.in, v); }),
                std::string("flat.in, line 1: expected a real number, found \"") + c.text + "\"");
      EXPECT_EQ(v, -7);
    }
  }
}

TEST(ReadList, LogicalTokens) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  const Case cases[] = {
      {"T", true, true},
      {"F", true, false},
      {".T.", true, true},
      {".f.", true, false},
      {".true.", true, true},
      {".FALSE.", true, false},
      {"true", true, true},
      {".t", true, true},
      // gfortran ignores everything after the first letter.
      {"Tru", true, true},
      {".TRUEX", true, true},
      {"Fa1se", true, false},
      {"0", false, false},
      {"1", false, false},
      {".", false, false},
      {"x", false, false},
      {"'T'", false, false},
      {"yes", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(std::string(c.text) + "\n");
    bool v = !c.value;
    if (c.ok) {
      read_list(s.in, v);
      EXPECT_EQ(v, c.value);
    } else {
      EXPECT_EQ(
          error_of([&] { read_list(s.in, v); }),
          std::string("flat.in, line 1: expected a logical (T or F), found \"") + c.text + "\"");
    }
  }
}

TEST(ReadList, TextValues) {
  struct Case {
    const char* text;
    const char* value;
  };
  const Case cases[] = {
      {"abc def", "abc"}, {"'a b' c", "a b"}, {"\"q\"\"x\"", "q\"x"}, {"'it''s'", "it's"},
      {"ab,cd", "ab"},    {"ab/cd", "ab"},    {"a'b", "a'b"},         {"2*xy", "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(std::string(c.text) + "\n");
    std::string v;
    read_list(s.in, v);
    EXPECT_EQ(v, c.value);
  }
  Source s("'open\n");
  std::string v;
  EXPECT_EQ(error_of([&] { read_list(s.in, v); }),
            "flat.in, line 1: expected a text value with its closing quote, found \"'open\"");
}

TEST(ReadList, ErrorsNameTheLineAndTheToken) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      // A description word where a value is still needed.
      {"1\n0.5  aerosol depth\n", "flat.in, line 2: expected a real number, found \"aerosol\""},
      {"1 2\n", "flat.in, line 2: expected a real number, found the end of the file"},
      {"", "flat.in, line 1: expected an integer, found the end of the file"},
      {"1\n\n\n", "flat.in, line 4: expected a real number, found the end of the file"},
      {"1 0*5 2\n", "flat.in, line 1: expected a repeat count of at least 1, found \"0*5\""},
      {"1 2*x 3\n", "flat.in, line 1: expected a real number, found \"2*x\""},
      // gfortran treats ';' as a separator even with a decimal point; not here.
      {"1;2 3 4\n", "flat.in, line 1: expected an integer, found \"1;2\""},
      {"1 2 123456789012345678901234567890123456789012345x\n",
       "flat.in, line 1: expected a real number, found "
       "\"1234567890123456789012345678901234567890...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(c.text);
    int n = 0;
    double a = 0, b = 0;
    EXPECT_EQ(error_of([&] { read_list(s.in, n, a, b); }), c.message);
  }
  Source s("1 2\n");
  int n = 0;
  double a = 0, b = 0;
  EXPECT_THROW(read_list(s.in, n, a, b), EndOfFile);
}

TEST(ReadList, NoItemsPassesOneRecord) {
  Source s("skipped line\nkept\n");
  read_list(s.in);
  EXPECT_EQ(s.next_line(), "kept");
  EXPECT_THROW(read_list(s.in), EndOfFile);
}

TEST(ReadList, IntSpansAndEmptySpans) {
  Source s("4 5\n6 7 8\n");
  int head = 0;
  std::vector<int> none;
  int rest[3] = {};
  read_list(s.in, std::span<int>(none), head, std::span<int>(none), std::span<int>(rest));
  EXPECT_EQ(head, 4);
  EXPECT_EQ(rest[0], 5);
  EXPECT_EQ(rest[2], 7);
}

// ---------------------------------------------------------------------------------------------
// Keyword group

struct Switches {
  bool interpms = true, useigeo = true, aureole = false;
  int iangletype = 5;
  double thetapminp = 0.25;
  std::vector<NamelistEntry> entries() {
    return {{"interpms", &interpms},
            {"useigeo", &useigeo},
            {"aureole", &aureole},
            {"iangletype", &iangletype},
            {"thetapminp", &thetapminp}};
  }
};

TEST(ReadNamelist, KeysInAnyCaseAndOrder) {
  struct Case {
    const char* text;
    bool interpms, useigeo, aureole;
    int iangletype;
    double thetapminp;
    const char* next;
  };
  const Case cases[] = {
      {"&addswitchs interpms=F, iangletype=3 /\nnext\n", false, true, false, 3, 0.25, "next"},
      {"&ADDSWITCHS Interpms=.false. ThetaPminP=1.5\n useigeo=F\n/\nnext\n", false, false, false, 5,
       1.5, "next"},
      // Records before the group and other groups are passed over.
      {"junk line\n&other x=1\n y=2 /\n&addswitchsX aureole=T /\n  &addswitchs iangletype=2 / "
       "trailing\nnext\n",
       true, true, false, 2, 0.25, "next"},
      {"&addswitchs\n iangletype=2\n&end\nnext\n", true, true, false, 2, 0.25, "next"},
      {"$addswitchs aureole=t $end\nnext\n", true, true, true, 5, 0.25, "next"},
      {"&addswitchs iangletype=2 ! comment\n interpms=F /\nnext\n", false, true, false, 2, 0.25,
       "next"},
      {"&addswitchs interpms = .T. , useigeo = F , /\nnext\n", true, false, false, 5, 0.25, "next"},
      {"&addswitchs, thetapminp=1e-2 iangletype=+4/\nnext\n", true, true, false, 4, 0.01, "next"},
      {"&addswitchs thetapminp=,iangletype=9 /\nnext\n", true, true, false, 9, 0.25, "next"},
      {"&addswitchs thetapminp=3 aureole=Tru /\nnext\n", true, true, true, 5, 3.0, "next"},
      {"&addswitchs thetapminp=1.5+1/\nnext\n", true, true, false, 5, 15.0, "next"},
      {"&addswitchs interpms=F aureole=T interpms=T/\nnext\n", true, true, true, 5, 0.25, "next"},
      {"&addswitchs /\nnext\n", true, true, false, 5, 0.25, "next"},
      {"&addswitchs aureole=T\r\n /\r\nnext\r\n", true, true, true, 5, 0.25, "next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(c.text, "addswitchs");
    Switches sw;
    const auto e = sw.entries();
    read_namelist(s.in, "addswitchs", e);
    EXPECT_EQ(sw.interpms, c.interpms);
    EXPECT_EQ(sw.useigeo, c.useigeo);
    EXPECT_EQ(sw.aureole, c.aureole);
    EXPECT_EQ(sw.iangletype, c.iangletype);
    EXPECT_EQ(sw.thetapminp, c.thetapminp);
    EXPECT_EQ(s.next_line(), c.next);
  }
}

TEST(ReadNamelist, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"&addswitchs iangletype=2,\n bogus=2 /\n",
       "addswitchs, line 2: expected a key of the keyword group &addswitchs, found \"bogus\""},
      {"", "addswitchs, line 1: expected the keyword group &addswitchs, found the end of the file"},
      {"&other x=1 /\nx &addswitchs aureole=T /\n",
       "addswitchs, line 3: expected the keyword group &addswitchs, found the end of the file"},
      {"&addswitchs iangletype=3 interpms=F\n",
       "addswitchs, line 2: expected a key of the keyword group &addswitchs or the '/' that "
       "ends it, found the end of the file"},
      {"&addswitchs iangletype=2.5 /\n",
       "addswitchs, line 1: expected an integer for the key iangletype, found \"2.5\""},
      {"&addswitchs interpms=1 /\n",
       "addswitchs, line 1: expected a logical (T or F) for the key interpms, found \"1\""},
      {"&addswitchs thetapminp=fast /\n",
       "addswitchs, line 1: expected a real number for the key thetapminp, found \"fast\""},
      // gfortran drops the second assignment here and reads interpms as false.
      {"&addswitchs interpms=.false.useigeo=F /\n",
       "addswitchs, line 1: expected a logical (T or F) for the key interpms, found "
       "\".false.useigeo=F\""},
      // gfortran passes over a key without a value.
      {"&addswitchs iangletype=3 interpms /\n",
       "addswitchs, line 1: expected '=' after the key interpms, found \"/\""},
      {"&addswitchs iangletype=3 4 /\n",
       "addswitchs, line 1: expected a key of the keyword group &addswitchs, found \"4\""},
      {"&addswitchs =3 /\n",
       "addswitchs, line 1: expected a key of the keyword group &addswitchs, found \"=3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(c.text, "addswitchs");
    Switches sw;
    const auto e = sw.entries();
    EXPECT_EQ(error_of([&] { read_namelist(s.in, "addswitchs", e); }), c.message);
  }
}

}  // namespace
}  // namespace kestralund::fortio
