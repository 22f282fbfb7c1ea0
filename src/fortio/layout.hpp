// Record layouts: the parenthesised lists of edit descriptors that describe the records the
// program reads and writes, such as "(1x,'I=',i4,2x,1P2E10.3,/,100(i5,f8.3))".
//
// parse_layout() turns the text into a flat list of descriptors in which each group is
// bracketed by group_begin and group_end, and caches the result by the text, so a layout used
// for every row of a table is parsed once. LayoutCursor walks such a list the way a read or
// write statement does: repeat counts of descriptors and groups are expanded, and format
// reversion is one call. Formatted output and formatted input share the parsed layouts.
//
// Syntax accepted (as gfortran's run-time format parser does): descriptors in any case; blanks
// ignored outside literals, also inside numbers ("1 0X" is 10X); commas between items may be
// left out; a trailing comma before ')' is allowed. Descriptors: [r]Iw[.m], [r]Fw.d,
// [r]Ew.d[Ee], [r]Dw.d, [r]A[w], [r]Zw[.m], [r]Lw, nX (X alone is 1X), kP (k may be signed;
// it may be followed directly by an F, E or D descriptor, with or without a repeat count:
// 1PE10.3, 1P2E10.3, 0PF6.2), [r]/, ':', '...' and "..." literals (a doubled quote stands for
// one), [r](...) groups. Anything else throws LayoutError naming the layout and the column.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestralund::fortio {

// A layout that cannot be parsed, or that does not fit the items given to it, is a
// programming error, reported by this exception with the layout and the column of the fault.
class LayoutError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

enum class Edit : std::uint8_t {
  integer,      // Iw[.m]
  fixed,        // Fw.d
  exponent,     // Ew.d[Ee]
  dexponent,    // Dw.d (as E, with the letter D)
  text,         // A[w]
  hex,          // Zw[.m]
  logical,      // Lw
  skip,         // nX: n blanks (only written when something follows in the record)
  literal,      // 'text'
  scale,        // kP
  slash,        // /: end of record
  colon,        // ':': stop here when the items are exhausted
  group_begin,  // r( ... )
  group_end,
};

struct Descriptor {
  Edit edit = Edit::literal;
  int repeat = 1;         // data descriptors, '/' and groups: how many times in a row
  int width = -1;         // w of a data descriptor (-1: A without width); n of nX; k of kP
  int digits = -1;        // d of F, E, D; m of I, Z; -1 when absent
  int exponent = -1;      // e of Ew.dEe; -1 when absent
  int column = 0;         // 1-based column of the descriptor in the layout text
  std::size_t match = 0;  // group_begin: index of its group_end; group_end: of its group_begin
  std::string text;       // the text of a literal

  bool is_data() const { return edit <= Edit::logical; }
};

// "F6.2", "1P", "'abc'", ...: a descriptor as it would be written in a layout (for messages).
std::string describe(const Descriptor& d);

// Groups nest at most this deep (a deeper layout throws LayoutError).
inline constexpr int kMaxGroupDepth = 16;

struct Layout {
  std::string text;
  std::vector<Descriptor> ops;  // the outer parentheses are not included
  std::size_t reversion = 0;    // where format reversion resumes: the group_begin of the last
                                // group at the outer level, or 0 when there is none
  bool has_data = false;        // at least one data descriptor

  // Throws LayoutError naming this layout, with the column when it is not 0.
  [[noreturn]] void fail(int column, const std::string& what) const;
};

// The parsed form of `text`, from the cache when it was parsed before. The reference stays
// valid for the life of the program.
const Layout& parse_layout(std::string_view text);

// Parses without the cache.
Layout compile_layout(std::string_view text);

// How many layouts have been parsed (cache misses) since the program started.
std::size_t layout_parse_count();

// Walks the descriptors of a layout in the order a statement acts on them.
//
//   LayoutCursor cursor(layout);
//   while (const Descriptor* d = cursor.next()) { ... }   // nullptr at the end of the layout
//   // items left: start a new record, cursor.revert(), go on.
//
// A data descriptor with repeat count r is returned r times in a row; a '/' with repeat count
// r is returned r times; group_begin and group_end are handled inside and never returned.
class LayoutCursor {
 public:
  explicit LayoutCursor(const Layout& layout) : layout_(&layout) {}

  const Descriptor* next();

  // Format reversion: continue at the last outer group with its full repeat count (or at the
  // start of the layout).
  void revert();

  const Layout& layout() const { return *layout_; }

 private:
  struct Frame {
    std::size_t begin;  // index of the group_begin
    int left;           // passes still to make after the current one
  };

  const Layout* layout_;
  std::size_t pc_ = 0;
  int repeat_left_ = 0;  // further returns of ops[pc_ - 1] still due
  int depth_ = 0;
  std::array<Frame, kMaxGroupDepth> frames_;
};

}  // namespace kestralund::fortio
