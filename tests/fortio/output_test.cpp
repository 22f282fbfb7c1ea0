// Record output against gfortran 12: output_cases.inc holds, for each case, a layout, its items
// (reals as exact bit patterns) and the text gfortran printed for them; gen/ regenerates it.
#include "fortio/output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fortio/layout.hpp"

namespace kestralund::fortio {
namespace {

// One item of a case, owning what a span item refers to.
struct Arg {
  // Selects which member holds the value and which Item constructor item() calls: i for i4, i8 and
  // logical, bits for r8 and r4, text, reals or ints for the rest.
  enum class Kind { i4, i8, r8, r4, logical, text, r8s, i4s } kind = Kind::i4;
  long long i = 0;
  // Only the low 32 bits are used for r4.
  std::uint64_t bits = 0;
  std::string text;
  // reals and ints own the storage that span items point into.
  std::vector<double> reals;
  std::vector<int> ints;

  // Builds the Item that the kind names. i4 narrows i to int, and r4 reinterprets the low 32 bits
  // as a float, so 0x3F800000 gives 1.0f. Text and span items refer to this Arg's members, so the
  // Item is usable only while the Arg lives.
  Item item() const {
    switch (kind) {
      case Kind::i4:
        return Item(static_cast<int>(i));
      case Kind::i8:
        return Item(i);
      case Kind::r8:
        return Item(std::bit_cast<double>(bits));
      case Kind::r4:
        return Item(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
      case Kind::logical:
        return Item(i != 0);
      case Kind::text:
        return Item(std::string_view(text));
      case Kind::r8s:
        return Item(std::span<const double>(reals));
      case Kind::i4s:
        return Item(std::span<const int>(ints));
    }
    // Reached only for a kind outside the enumerators, because the switch covers each one.
    return Item(0);
  }

  // Gives the readable form used by trace(). Reals show as their bit patterns, so
  // R8(0x3FF0000000000000) prints as 0x3FF0000000000000. Spans show only their length.
  std::string show() const {
    std::ostringstream s;
    switch (kind) {
      case Kind::i4:
      case Kind::i8:
        s << i;
        break;
      case Kind::r8:
      case Kind::r4:
        s << std::hex << std::uppercase << "0x" << bits;
        break;
      case Kind::logical:
        s << (i != 0 ? ".true." : ".false.");
        break;
      case Kind::text:
        s << '\'' << text << '\'';
        break;
      case Kind::r8s:
        s << "[" << reals.size() << " reals]";
        break;
      case Kind::i4s:
        s << "[" << ints.size() << " integers]";
        break;
    }
    return s.str();
  }
};

// Returns an Arg with only its kind set; each helper below fills in the one member that kind
// reads.
Arg make(Arg::Kind kind) {
  Arg a;
  a.kind = kind;
  return a;
}
Arg I4(long long v) {
  Arg a = make(Arg::Kind::i4);
  a.i = v;
  return a;
}
Arg I8(long long v) {
  Arg a = make(Arg::Kind::i8);
  a.i = v;
  return a;
}
Arg R8(std::uint64_t bits) {
  Arg a = make(Arg::Kind::r8);
  a.bits = bits;
  return a;
}
Arg R4(std::uint32_t bits) {
  Arg a = make(Arg::Kind::r4);
  a.bits = bits;
  return a;
}
Arg L(bool v) {
  Arg a = make(Arg::Kind::logical);
  a.i = v ? 1 : 0;
  return a;
}
Arg T(const char* s) {
  Arg a = make(Arg::Kind::text);
  a.text = s;
  return a;
}
// Each 64-bit pattern becomes the double with exactly those bits, so the expected text matches the
// value given to gfortran bit for bit.
Arg R8S(std::vector<std::uint64_t> bits) {
  Arg a = make(Arg::Kind::r8s);
  for (std::uint64_t b : bits) a.reals.push_back(std::bit_cast<double>(b));
  return a;
}
Arg I4S(std::vector<int> v) {
  Arg a = make(Arg::Kind::i4s);
  a.ints = std::move(v);
  return a;
}

// A layout of "*" selects the free-format record; expected holds the text without its line end.
struct Case {
  const char* group;
  const char* layout;  // "*": one free-format record
  std::vector<Arg> args;
  const char* expected;
};

// The table is built on the first call from the included cases and is kept for every later test.
const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
#include "fortio/output_cases.inc"
  };
  return table;
}

// Produces a trace such as "group: (i3) with 5 0x3FF0000000000000" so that a failing case can be
// found in the table.
std::string trace(const Case& c) {
  std::string s = std::string(c.group).append(": ").append(c.layout).append(" with");
  for (const Arg& a : c.args) s.append(" ").append(a.show());
  return s;
}

// The Items point into c.args; this is safe here because the table is static and outlives them.
std::vector<Item> items_of(const Case& c) {
  std::vector<Item> items;
  for (const Arg& a : c.args) items.push_back(a.item());
  return items;
}

// The texts are compared between brackets so that leading and trailing blanks show.
std::string bracket(const std::string& s) { return "[" + s + "]"; }

// Each layout case is checked twice: format() returns the record text, and write() must give the
// same text followed by "\n". The count check stops the test from passing when the table holds few
// layout cases.
TEST(FortioOutput, FormattedWriteMatchesGfortran) {
  int checked = 0;
  for (const Case& c : cases()) {
    if (std::string_view(c.layout) == "*") continue;
    SCOPED_TRACE(trace(c));
    const std::vector<Item> items = items_of(c);
    EXPECT_EQ(bracket(format(c.layout, items)), bracket(c.expected));
    std::ostringstream out;  // write() ends every record, the last one included
    write(out, c.layout, items);
    EXPECT_EQ(bracket(out.str()), bracket(std::string(c.expected) + "\n"));
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// This test is the free-format counterpart of the one above: list_format() gives the text and
// print() must add the line end.
TEST(FortioOutput, FreeFormatRecordMatchesGfortran) {
  int checked = 0;
  for (const Case& c : cases()) {
    if (std::string_view(c.layout) != "*") continue;
    SCOPED_TRACE(trace(c));
    const std::vector<Item> items = items_of(c);
    EXPECT_EQ(bracket(list_format(items)), bracket(c.expected));
    std::ostringstream out;
    print(out, items);
    EXPECT_EQ(bracket(out.str()), bracket(std::string(c.expected) + "\n"));
    ++checked;
  }
  EXPECT_GT(checked, 20);
}

TEST(FortioOutput, VariadicFormsTakeEveryItemType) {
  const std::vector<double> reals = {0.5, 2.0};
  const std::vector<int> ints = {7, 8};
  const std::string name = "s";
  EXPECT_EQ(format("(i2,i3,i4,f5.1,e10.3,l2,a2,a,a,2f4.1,2i2)", 1, 2L, 3LL, 2.5, 1.5f, true, "ab",
                   std::string_view("cd"), name, reals, ints),
            " 1  2   3  2.5 0.150E+01 Tabcds 0.5 2.0 7 8");
  EXPECT_EQ(format("('none')"), "none");
  EXPECT_EQ(list_format(std::vector<Item>{Item(1), Item("x")}), "           1 x");
  std::ostringstream out;
  print(out, "divide. ttr =", 0.5);
  // print() starts the record with a blank and ends it with "\n", as the expected text shows.
  EXPECT_EQ(out.str(), " divide. ttr =  0.50000000000000000     \n");
}

// Each layout must throw LayoutError whose message quotes the layout and names the column. For
// example, "(i3" fails at column 4, one past its last character.
TEST(FortioOutput, MalformedLayoutThrowsWithLayoutAndColumn) {
  struct Bad {
    const char* layout;
    const char* column;  // expected in the message
  };
  const Bad bad[] = {
      {"i3", "column 1"},     {"(i3", "column 4"},       {"(i3,,i4)", "column 5"},
      {"(,i3)", "column 2"},  {"(q3)", "column 2"},      {"(1pi3)", "column 4"},
      {"(f6)", "column 4"},   {"(e10.3e0)", "column 2"}, {"(i3)x", "column 5"},
      {"('abc)", "column 2"}, {"(0x)", "column 2"},      {"(0(i2))", "column 2"},
      {"(i3.5)", "column 2"}, {"(a0)", "column 2"},      {"(l0)", "column 2"},
      {"(e0.3)", "column 2"}, {"(i)", "column 3"},       {"(2)", "column 3"},
      {"(-i3)", "column 3"},  {"(2x,3)", "column 6"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.layout);
    try {
      (void)format(b.layout, 1);
      ADD_FAILURE() << "no LayoutError";
    } catch (const LayoutError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(std::string("\"") + b.layout + "\""), std::string::npos) << what;
      EXPECT_NE(what.find(b.column), std::string::npos) << what;
    }
  }
}

// Each mismatch must be found before anything is written; the empty stream checked at the end
// proves that no partial record was output.
TEST(FortioOutput, ItemsTheLayoutCannotEditThrowAndWriteNothing) {
  struct Bad {
    const char* layout;
    std::vector<Item> items;
    const char* message;  // part of the expected message
  };
  const Bad bad[] = {
      {"(1x,i3)", {Item(1.5)}, "item 1 is a REAL(8) but I3 needs an integer"},
      {"(i3,f5.2)", {Item(1), Item(2)}, "item 2 is an INTEGER(4) but F5.2 needs a real"},
      {"(e10.3)", {Item(3L)}, "item 1 is an INTEGER(8) but E10.3 needs a real"},
      {"(a)", {Item(1)}, "needs a text"},
      {"(l1)", {Item(1)}, "needs a logical"},
      {"(i2)", {Item(true)}, "is a LOGICAL"},
      {"(z8)", {Item("x")}, "needs a number"},
      {"(5pe10.3)", {Item(1.0)}, "scale factor 5P is out of range for E10.3"},
      {"(e10.0)", {Item(1.0)}, "out of range"},
      {"(-4pf10.3)", {Item(1.0)}, "scale factor -4P"},
      {"('a')", {Item(1)}, "no edit descriptor for the items"},
      {"(i2,3('#'))", {Item(1), Item(2)}, "after format reversion"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.layout);
    std::ostringstream out;
    try {
      write(out, b.layout, b.items);
      ADD_FAILURE() << "no LayoutError";
    } catch (const LayoutError& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(out.str(), "");
  }
}

// Writing 1801 rows through one layout text must parse it only once. Asking again with a
// separately built string of the same content must return the very same Layout object and must not
// parse it again.
TEST(FortioOutput, LayoutOfATableIsParsedOnce) {
  // A layout text no other test uses, so that the first write below is the one parse.
  const std::string layout = "(1x,f5.1,5(1x,z16),'  parse-once test')";
  const std::size_t before = layout_parse_count();
  std::ostringstream out;
  for (int row = 0; row < 1801; ++row) {
    // Row 1800 gives the angle 180.0 that the expected last line shows.
    const double angle = 0.1 * row;
    write(out, layout, angle, 1.0, 2.0, 3.0, 4.0, 5.0);
  }
  EXPECT_EQ(layout_parse_count(), before + 1);
  EXPECT_EQ(&parse_layout(layout), &parse_layout(std::string(layout)));
  EXPECT_EQ(layout_parse_count(), before + 1);
  const std::string text = out.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1801);
  // z16 writes the bit pattern of each real, so 1.0 appears as 3FF0000000000000.
  const std::string last =
      " 180.0 3FF0000000000000 4000000000000000 4008000000000000 4010000000000000 "
      "4014000000000000  parse-once test\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Groups are expanded into their repetitions, while a repeated descriptor such as 2E9.2 is
// returned once per repetition with its count kept in describe(). After revert() the cursor reruns
// the last outer group with its repeat count, so the next four descriptors are I2 / I2 /.
TEST(FortioLayout, CursorExpandsRepeatsAndReverts) {
  const Layout layout = compile_layout("(i1, 2(i2,/), 1P2E9.2, 2x, 'ab')");
  EXPECT_TRUE(layout.has_data);
  LayoutCursor cursor(layout);
  std::string walk;
  while (const Descriptor* d = cursor.next()) walk += describe(*d) + " ";
  EXPECT_EQ(walk, "I1 I2 / I2 / 1P 2E9.2 2E9.2 2X 'ab' ");
  cursor.revert();  // at the last outer group, with its repeat count
  walk.clear();
  for (int k = 0; k < 4; ++k) walk += describe(*cursor.next()) + " ";
  EXPECT_EQ(walk, "I2 / I2 / ");
  // reversion indexes the group_begin of that outer group, and its match field indexes the
  // group_end that closes it.
  EXPECT_EQ(layout.ops[layout.reversion].edit, Edit::group_begin);
  EXPECT_EQ(layout.ops[layout.ops[layout.reversion].match].edit, Edit::group_end);

  const Layout flat = compile_layout("(i3,'x')");
  // Without an inner group, reversion goes back to the first op.
  EXPECT_EQ(flat.reversion, 0u);
  const Layout quoted = compile_layout("('it''s' \"a\"\"b\")");
  ASSERT_EQ(quoted.ops.size(), 2u);
  EXPECT_EQ(quoted.ops[0].text, "it's");
  EXPECT_EQ(quoted.ops[1].text, "a\"b");
  // Columns count from 1, so the second literal starts at column 10, where its opening double
  // quote stands.
  EXPECT_EQ(quoted.ops[1].column, 10);
}

}  // namespace
}  // namespace kestralund::fortio
