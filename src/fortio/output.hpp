// Record output in the layouts of the program's reports.
//
// write() takes a layout written as a parenthesised list of edit descriptors, exactly as the
// reports are documented, and the items to edit, and writes one or more records (each ended
// by '\n'):
//
//   fortio::write(out, "(1x,'main. Will now run the radiative transfer code ',"
//                      "'for solar zenith angle ',f6.2)", sza);
//
// Descriptors: nX, Iw, Fw.d, Ew.d, kP (in force until changed; every write starts at 0P),
// Aw and A, Zw (hexadecimal digits of the 64-bit pattern of a real), Lw, literals in '...' or
// "..." (doubled quote inside), n(...) groups, '/' (end of record), commas. Output stops at the
// first descriptor that needs an item once the items are exhausted; when items remain at the
// end of the layout, the layout is reused from its last outermost group (format reversion),
// starting a new record. A value that does not fit its field prints w asterisks. The text
// produced is what gfortran 12 prints for the same layout and values.
//
// print() writes one record in free (list-directed) form: a leading blank, text items back to
// back, numbers as gfortran prints them in list-directed output.
//
// Items: int (INTEGER(4)), long and long long (INTEGER(8)), double (REAL(8)), float (REAL(4)),
// bool (LOGICAL), text (const char*, std::string, std::string_view), and spans or vectors of
// int or double, which stand for their elements in order.
//
// Layouts are parsed once and cached by their text, so a layout used for thousands of rows
// costs one parse.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fortio/layout.hpp"  // LayoutError: a layout that cannot be parsed, or items it cannot edit

namespace kestralund::fortio {

// One output item, or a run of items (a span). Built implicitly from the supported types.
class Item {
 public:
  enum class Kind { integer, real, single, logical, text, real_span, integer_span };

  Item(int v) : kind_(Kind::integer), i_(v) {}
  Item(long v) : kind_(Kind::integer), i_(v), wide_(true) {}
  Item(long long v) : kind_(Kind::integer), i_(v), wide_(true) {}
  Item(double v) : kind_(Kind::real), d_(v) {}
  Item(float v) : kind_(Kind::single), d_(v) {}
  Item(bool v) : kind_(Kind::logical), i_(v ? 1 : 0) {}
  Item(const char* s) : kind_(Kind::text), s_(s) {}
  Item(std::string_view s) : kind_(Kind::text), s_(s) {}
  Item(const std::string& s) : kind_(Kind::text), s_(s) {}
  Item(std::span<const double> v) : kind_(Kind::real_span), dspan_(v) {}
  Item(std::span<const int> v) : kind_(Kind::integer_span), ispan_(v) {}
  Item(const std::vector<double>& v) : Item(std::span<const double>(v)) {}
  Item(const std::vector<int>& v) : Item(std::span<const int>(v)) {}

  Kind kind() const { return kind_; }
  long long integer() const { return i_; }
  bool wide() const { return wide_; }  // INTEGER(8) rather than INTEGER(4)
  double real() const { return d_; }
  std::string_view text() const { return s_; }
  std::span<const double> reals() const { return dspan_; }
  std::span<const int> integers() const { return ispan_; }

 private:
  Kind kind_;
  long long i_ = 0;
  bool wide_ = false;
  double d_ = 0.0;
  std::string_view s_;
  std::span<const double> dspan_;
  std::span<const int> ispan_;
};

// The records of one formatted write, joined by '\n' (no '\n' after the last record).
std::string format(std::string_view layout, std::span<const Item> items);

// A list of items built at run time (without this overload the variadic form below would take
// the vector as one item).
inline std::string format(std::string_view layout, const std::vector<Item>& items) {
  return format(layout, std::span<const Item>(items));
}

template <class... Ts>
std::string format(std::string_view layout, const Ts&... items) {
  const Item list[] = {Item(items)..., Item(0)};  // the extra element keeps the array non-empty
  return format(layout, std::span<const Item>(list, sizeof...(Ts)));
}

// Writes every record of the formatted write, each followed by '\n'.
void write(std::ostream& out, std::string_view layout, std::span<const Item> items);

inline void write(std::ostream& out, std::string_view layout, const std::vector<Item>& items) {
  write(out, layout, std::span<const Item>(items));
}

template <class... Ts>
void write(std::ostream& out, std::string_view layout, const Ts&... items) {
  const Item list[] = {Item(items)..., Item(0)};
  write(out, layout, std::span<const Item>(list, sizeof...(Ts)));
}

// One free-format (list-directed) record, without the trailing '\n'.
std::string list_format(std::span<const Item> items);

// Writes one free-format record followed by '\n'.
void print(std::ostream& out, std::span<const Item> items);

inline void print(std::ostream& out, const std::vector<Item>& items) {
  print(out, std::span<const Item>(items));
}

template <class... Ts>
void print(std::ostream& out, const Ts&... items) {
  const Item list[] = {Item(items)..., Item(0)};
  print(out, std::span<const Item>(list, sizeof...(Ts)));
}

}  // namespace kestralund::fortio
