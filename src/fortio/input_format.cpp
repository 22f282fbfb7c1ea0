// Formatted input: the reading of fields with Fortran's rules for blanks and implied decimal
// points. The layouts are those of layout.hpp, parsed once and cached with the ones for output;
// input accepts the descriptors that read numbers (F, E, D, I, Z), nX, '/', ':' and kP, with
// groups, repeat counts and format reversion.
#include <cstdint>
#include <cstring>
#include <string>

#include "fortio/input.hpp"
#include "fortio/input_scan.hpp"
#include "fortio/layout.hpp"

namespace kestralund::fortio {

namespace {

using detail::DecimalScratch;
using detail::ItemCursor;
using detail::Slot;

// Fields. Blanks are ignored (gfortran's default for files); a field of blanks reads as 0.

bool read_real(std::string_view f, int d, int scale, double& out, DecimalScratch& s) {
  std::size_t i = 0;
  const std::size_t n = f.size();
  while (i < n && f[i] == ' ') ++i;
  if (i == n) {
    out = 0.0;
    return true;
  }
  if (f[i] == 'i' || f[i] == 'I' || f[i] == 'n' || f[i] == 'N' ||
      (i + 1 < n && (f[i] == '+' || f[i] == '-') && !detail::is_digit(f[i + 1]) &&
       f[i + 1] != '.' && f[i + 1] != ' ')) {
    std::size_t e = n;
    while (e > i && f[e - 1] == ' ') --e;
    return detail::special_real(f.substr(i, e - i), out);
  }
  s.clear();
  if (f[i] == '+' || f[i] == '-') s.negative = f[i++] == '-';
  bool point = false;
  int mant = 0;
  long frac = 0;
  for (; i < n; ++i) {
    const char c = f[i];
    if (c == ' ') continue;
    if (detail::is_digit(c)) {
      s.add_digit(c);
      ++mant;
      if (point) ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  // Stricter than gfortran, which reads "-", ".", "E5" or "++1" as 0: a field that is not
  // blank needs a digit.
  if (mant == 0) return false;
  bool has_exp = false;
  long exp = 0;
  if (i < n) {
    // An exponent: E, D or Q with an optional sign, or a sign alone ("1.5+03").
    const char c = detail::lower(f[i]);
    if (c == 'e' || c == 'd' || c == 'q') {
      ++i;
      while (i < n && f[i] == ' ') ++i;
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool eneg = false;
    if (i < n && (f[i] == '+' || f[i] == '-')) eneg = f[i++] == '-';
    int edigits = 0;
    for (; i < n; ++i) {
      if (f[i] == ' ') continue;
      if (!detail::is_digit(f[i])) return false;
      if (exp < 1000000) exp = exp * 10 + (f[i] - '0');
      ++edigits;
    }
    if (edigits == 0) return false;
    if (eneg) exp = -exp;
    has_exp = true;
  }
  // Without a decimal point the last d digits are decimals; a scale factor kP divides a
  // value without an exponent by 10^k.
  long exp10 = exp - (point ? frac : d);
  if (!has_exp) exp10 -= scale;
  return s.to_double(exp10, out);
}

bool read_int(std::string_view f, int& out) {
  std::size_t i = 0;
  const std::size_t n = f.size();
  while (i < n && f[i] == ' ') ++i;
  if (i == n) {
    out = 0;
    return true;
  }
  bool neg = false;
  if (f[i] == '+' || f[i] == '-') neg = f[i++] == '-';
  long long v = 0;
  int digits = 0;
  for (; i < n; ++i) {
    if (f[i] == ' ') continue;
    if (!detail::is_digit(f[i])) return false;
    v = v * 10 + (f[i] - '0');
    if (v > 2147483648LL) return false;
    ++digits;
  }
  if (digits == 0) return false;
  if (neg) v = -v;
  if (v > 2147483647LL) return false;
  out = static_cast<int>(v);
  return true;
}

// Hexadecimal digits, blanks ignored, at most 64 significant bits. No sign: gfortran would
// negate the pattern after a '-', which no file of bit patterns means.
bool read_hex(std::string_view f, std::uint64_t& out) {
  std::uint64_t v = 0;
  for (char c : f) {
    if (c == ' ') continue;
    int h;
    if (c >= '0' && c <= '9')
      h = c - '0';
    else if (c >= 'a' && c <= 'f')
      h = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      h = c - 'A' + 10;
    else
      return false;
    if (v >> 60) return false;
    v = (v << 4) | static_cast<std::uint64_t>(h);
  }
  out = v;
  return true;
}

// "F11.3", "E13.7", "I3", "Z16": a field descriptor without its repeat count (for messages).
std::string field_name(const Descriptor& d) {
  const char letter = d.edit == Edit::integer    ? 'I'
                      : d.edit == Edit::hex      ? 'Z'
                      : d.edit == Edit::fixed    ? 'F'
                      : d.edit == Edit::exponent ? 'E'
                                                 : 'D';
  std::string name = letter + std::to_string(d.width);
  if (d.edit != Edit::integer && d.edit != Edit::hex) {
    name += '.';
    name += std::to_string(d.digits);
  }
  return name;
}

std::string expected_field(const Descriptor& d, std::size_t start, std::size_t width) {
  const char* what = d.edit == Edit::integer ? "an integer"
                     : d.edit == Edit::hex   ? "hexadecimal digits"
                                             : "a real number";
  return std::string(what) + " in columns " + std::to_string(start + 1) + "-" +
         std::to_string(start + width) + " (" + field_name(d) + ")";
}

[[noreturn]] void wrong_item(const Layout& layout, const Descriptor& d, Slot::Kind kind) {
  static const char* const kNames[] = {"an integer", "a real", "a logical", "a text"};
  layout.fail(d.column, field_name(d) + " cannot read " + kNames[kind] + " item");
}

// Input reads numbers: a literal, an A or L descriptor, or a field of width 0 (which output
// takes as "as wide as needed") has no meaning here and is a mistake in the layout.
void check_input_layout(const Layout& layout) {
  for (const Descriptor& d : layout.ops) {
    switch (d.edit) {
      case Edit::literal:
        layout.fail(d.column, "text is not allowed in an input layout");
      case Edit::text:
      case Edit::logical:
        layout.fail(d.column, "the descriptor " + describe(d) + " is not supported for input");
      case Edit::integer:
      case Edit::fixed:
      case Edit::exponent:
      case Edit::dexponent:
      case Edit::hex:
        if (d.width == 0) layout.fail(d.column, "an input field needs a positive width");
        break;
      default:
        break;
    }
  }
}

// Whether the part of the layout that format reversion repeats reads a field.
bool reads_after_reversion(const Layout& layout) {
  for (std::size_t k = layout.reversion; k < layout.ops.size(); ++k) {
    if (layout.ops[k].is_data()) return true;
  }
  return false;
}

// Reads one field into the item `slot`; false when the field does not hold what d reads.
bool read_field(const Layout& layout, const Descriptor& d, std::string_view field, Slot slot,
                int scale, DecimalScratch& scratch) {
  switch (d.edit) {
    case Edit::integer:
      if (slot.kind != Slot::kInt) wrong_item(layout, d, slot.kind);
      return read_int(field, *static_cast<int*>(slot.p));
    case Edit::hex: {
      if (slot.kind != Slot::kDouble && slot.kind != Slot::kInt) wrong_item(layout, d, slot.kind);
      std::uint64_t bits = 0;
      if (!read_hex(field, bits)) return false;
      if (slot.kind == Slot::kDouble) {
        std::memcpy(slot.p, &bits, sizeof(double));
        return true;
      }
      // An integer takes the pattern if it fits in 32 bits (FFFFFFFF is -1), as gfortran.
      if (bits > 0xFFFFFFFFULL) return false;
      const auto u = static_cast<std::uint32_t>(bits);
      std::memcpy(slot.p, &u, sizeof u);
      return true;
    }
    default:
      if (slot.kind != Slot::kDouble) wrong_item(layout, d, slot.kind);
      return read_real(field, d.digits, scale, *static_cast<double*>(slot.p), scratch);
  }
}

}  // namespace

void read_formatted(TextReader& in, std::string_view text, std::span<const InTarget> items) {
  const Layout& layout = parse_layout(text);
  check_input_layout(layout);
  ItemCursor cur(items);
  if (!cur.done() && !layout.has_data) layout.fail(0, "items to read but no field to read them");
  auto next_record = [&]() -> const std::string& {
    const std::string* r = in.next();
    if (r == nullptr) in.fail_at_end("a line for the layout " + layout.text);
    return *r;
  };
  const std::string* rec = &next_record();
  std::size_t pos = 0;
  int scale = 0;  // kP stays in force, across records and reversion, until changed
  DecimalScratch scratch;
  LayoutCursor cursor(layout);
  for (;;) {
    const Descriptor* d = cursor.next();
    if (d == nullptr) {
      if (cur.done()) return;
      if (!reads_after_reversion(layout)) {
        layout.fail(0, "items remain but the layout reads no field after format reversion");
      }
      rec = &next_record();
      pos = 0;
      cursor.revert();
      continue;
    }
    switch (d->edit) {
      case Edit::skip:
        pos += static_cast<std::size_t>(d->width);
        break;
      case Edit::slash:
        rec = &next_record();
        pos = 0;
        break;
      case Edit::colon:
        if (cur.done()) return;
        break;
      case Edit::scale:
        scale = d->width;
        break;
      default: {
        // A field (check_input_layout() let no other descriptor through).
        if (cur.done()) return;
        // w columns, blanks beyond the end of the record; a comma ends the field early and
        // the next field starts after the comma.
        const std::size_t start = pos;
        const std::size_t width = static_cast<std::size_t>(d->width);
        std::string_view field;
        if (start < rec->size()) field = std::string_view(*rec).substr(start, width);
        const std::size_t comma = field.find(',');
        if (comma != std::string_view::npos) {
          field = field.substr(0, comma);
          pos = start + comma + 1;
        } else {
          pos = start + width;
        }
        if (!read_field(layout, *d, field, cur.slot(), scale, scratch)) {
          in.fail(expected_field(*d, start, width), quote_token(field));
        }
        cur.advance();
      }
    }
  }
}

}  // namespace kestralund::fortio
