// Formatted and free-format record output with gfortran 12's editing rules.
//
// The real-number editing follows the way gfortran's run time builds a field: the digits come
// from a correctly rounded decimal conversion of the exact binary value (snprintf with exactly
// as many digits as the field shows, so ties are resolved on the binary value, never by
// arithmetic on the value), and the field is then assembled from those digits: blanks, sign,
// an optional "0" before the point when there is room for it, the digits, the exponent.
#include "fortio/output.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "fortio/layout.hpp"

namespace kestralund::fortio {

namespace {

// ---------------------------------------------------------------------------------------------
// Items, with spans expanded into their elements.

struct Value {
  Item::Kind kind = Item::Kind::integer;  // integer, real, single, logical or text
  long long i = 0;
  bool wide = false;
  double d = 0.0;
  std::string_view s;
};

const char* kind_name(const Value& v) {
  switch (v.kind) {
    case Item::Kind::integer:
      return v.wide ? "an INTEGER(8)" : "an INTEGER(4)";
    case Item::Kind::real:
      return "a REAL(8)";
    case Item::Kind::single:
      return "a REAL(4)";
    case Item::Kind::logical:
      return "a LOGICAL";
    default:
      return "a text";
  }
}

class ItemCursor {
 public:
  explicit ItemCursor(std::span<const Item> items) : items_(items) {}

  bool has_next() {
    while (index_ < items_.size() && sub_ >= span_size(items_[index_])) {
      ++index_;
      sub_ = 0;
    }
    return index_ < items_.size();
  }

  // Call only after has_next() returned true.
  Value next() {
    const Item& item = items_[index_];
    ++number_;
    Value v;
    v.kind = item.kind();
    switch (item.kind()) {
      case Item::Kind::real_span:
        v.kind = Item::Kind::real;
        v.d = item.reals()[sub_++];
        return v;
      case Item::Kind::integer_span:
        v.kind = Item::Kind::integer;
        v.i = item.integers()[sub_++];
        return v;
      default:
        sub_ = 1;
        v.i = item.integer();
        v.wide = item.wide();
        v.d = item.real();
        v.s = item.text();
        return v;
    }
  }

  int number() const { return number_; }  // 1-based number of the last item returned

 private:
  static std::size_t span_size(const Item& item) {
    switch (item.kind()) {
      case Item::Kind::real_span:
        return item.reals().size();
      case Item::Kind::integer_span:
        return item.integers().size();
      default:
        return 1;
    }
  }

  std::span<const Item> items_;
  std::size_t index_ = 0;
  std::size_t sub_ = 0;
  int number_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Field editing.

void stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w), '*'); }

// Iw.m (m < 0: absent). A zero width selects the narrowest field.
void edit_integer(std::string& out, int w, int m, long long n) {
  if (m == 0 && n == 0) {
    out.append(static_cast<std::size_t>(w == 0 ? 1 : w), ' ');
    return;
  }
  const bool negative = n < 0;
  const unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  char digits[24];
  const int ndigits = static_cast<int>(std::to_chars(digits, digits + 24, magnitude).ptr - digits);
  const int nsign = negative ? 1 : 0;
  if (w == 0) w = (ndigits < m ? m : ndigits) + nsign;
  const int nzero = m > ndigits ? m - ndigits : 0;
  const int nblank = w - (nsign + nzero + ndigits);
  if (nblank < 0) return stars(out, w);
  out.append(static_cast<std::size_t>(nblank), ' ');
  if (negative) out += '-';
  out.append(static_cast<std::size_t>(nzero), '0');
  out.append(digits, static_cast<std::size_t>(ndigits));
}

// Zw.m: upper-case hexadecimal digits of a bit pattern, without leading zeros.
void edit_hex(std::string& out, int w, int m, std::uint64_t bits) {
  if (m == 0 && bits == 0) {
    out.append(static_cast<std::size_t>(w == 0 ? 1 : w), ' ');
    return;
  }
  char digits[20];
  char* end = std::to_chars(digits, digits + 20, bits, 16).ptr;
  const int ndigits = static_cast<int>(end - digits);
  for (char* c = digits; c != end; ++c) {
    if (*c >= 'a' && *c <= 'f') *c = static_cast<char>(*c - 'a' + 'A');
  }
  if (w == 0) w = ndigits < m ? m : ndigits;
  const int nzero = m > ndigits ? m - ndigits : 0;
  const int nblank = w - (nzero + ndigits);
  if (nblank < 0) return stars(out, w);
  out.append(static_cast<std::size_t>(nblank), ' ');
  out.append(static_cast<std::size_t>(nzero), '0');
  out.append(digits, static_cast<std::size_t>(ndigits));
}

// NaN and infinities in a real field of width w (0: narrowest).
void edit_nonfinite(std::string& out, int w, bool nan, bool negative) {
  int nb = w;
  if (nb == 0) nb = nan ? 3 : (negative ? 4 : 3);
  if (nb < 3 || (!nan && negative && nb == 3)) return stars(out, nb);
  const std::size_t start = out.size();
  out.append(static_cast<std::size_t>(nb), ' ');
  char* p = out.data() + start;
  if (nan) {
    std::memcpy(p + nb - 3, "NaN", 3);
    return;
  }
  const int mark = negative ? 8 : 7;  // a wider field has room for "Infinity" (and the sign)
  if (nb > mark) {
    std::memcpy(p + nb - 8, "Infinity", 8);
    if (negative) p[nb - 9] = '-';
  } else {
    std::memcpy(p + nb - 3, "Inf", 3);
    if (negative) p[nb - 4] = '-';
  }
}

// Scratch space for the decimal conversion (a value near the largest double in F format has
// over 300 digits before the point).
char* scratch(std::size_t size) {
  thread_local std::string buffer;
  if (buffer.size() < size) buffer.resize(size);
  return buffer.data();
}

// Fw.d ('F'), Ew.dEe ('E', e < 0 when absent) or Dw.d ('D') of v under scale factor p.
// The caller has checked p against d (see check_scale).
void edit_real(std::string& out, char letter, int w, int d, int e, int p, double v) {
  const bool negative = std::signbit(v);
  if (!std::isfinite(v)) return edit_nonfinite(out, w, std::isnan(v), negative);
  const double m = std::fabs(v);
  bool zero = m == 0.0;
  const bool fixed = letter == 'F';

  // Exactly as many digits as the field shows, so that the conversion does the rounding.
  const int precision = fixed ? d + p : (p <= 0 ? d + p - 1 : d);
  const std::size_t size = static_cast<std::size_t>(precision) + 400;
  char* buffer = scratch(size);
  const int nprinted = std::snprintf(buffer, size, fixed ? "%+-#.*f" : "%+-#.*e", precision, m);

  // digits: the significant digits; for F they still contain the decimal point.
  char* digits;
  int ndigits;
  int ex = 0;  // decimal exponent for the form 0.ddd * 10^ex
  if (fixed) {
    ndigits = nprinted - 2;
    digits = buffer + 1;
  } else {
    ndigits = precision + 1;
    ex = std::atoi(buffer + ndigits + 3) + 1;
    buffer[2] = buffer[1];
    digits = buffer + 2;
  }
  if (zero) ex = 0;

  int nbefore;  // digits before the point
  int nzero;    // zeros right after the point
  int nafter;   // digits after those zeros
  char expchar = 0;
  if (fixed) {
    nbefore = ndigits - precision;
    nzero = 0;
    nafter = d;
    if (p > 0) {  // move the point p places to the right
      std::memmove(digits + nbefore, digits + nbefore + 1, static_cast<std::size_t>(p));
      digits[nbefore + p] = '.';
      nbefore += p;
    } else if (p < 0) {  // and to the left
      if (nbefore + p >= 0) {
        std::memmove(digits + nbefore + p + 1, digits + nbefore + p, static_cast<std::size_t>(-p));
        nbefore += p;
        digits[nbefore] = '.';
      } else {
        // All digits go after the point, behind -(nbefore + p) zeros; digits[0] then stands
        // where the point stood and is skipped below.
        nzero = -(nbefore + p);
        std::memmove(digits + 1, digits, static_cast<std::size_t>(nbefore));
        nafter = d - nzero;
        nbefore = 0;
      }
    }
    while (digits[0] == '0' && nbefore > 0) {
      ++digits;
      --nbefore;
      --ndigits;
    }
  } else {
    if (!zero) ex -= p;
    if (p < 0) {
      nbefore = 0;
      nzero = -p;
      nafter = d + p;
    } else if (p > 0) {
      nbefore = p;
      nzero = 0;
      nafter = d - p + 1;
    } else {
      nbefore = 0;
      nzero = 0;
      nafter = d;
    }
    expchar = letter;
  }

  // Exponent field: "E+dd" when no width is given, "+ddd" (no letter) beyond 99, asterisks
  // beyond 999; with Ee, the letter, the sign and e digits.
  int edigits = 0;
  if (expchar) {
    edigits = 1;
    for (int t = std::abs(ex); t >= 10; t /= 10) ++edigits;
    if (e < 0) {
      if (ex > 999 || ex < -999) {
        edigits = -1;
      } else {
        edigits = 4;
        if (ex > 99 || ex < -99) expchar = ' ';
      }
    } else {
      edigits = edigits > e ? -1 : e + 2;
    }
  }

  // A value that rounds to zero is printed as zero, with the sign of the value.
  {
    int i = 0;
    int hasdot = 0;
    for (; i < ndigits + hasdot; ++i) {
      if (digits[i] == '.') {
        hasdot = 1;
      } else if (digits[i] != '0') {
        break;
      }
    }
    if (i == ndigits + hasdot) zero = true;
  }

  if (w <= 0) {  // F0.d: the narrowest field
    if (zero) {
      w = d + (negative ? 2 : 1) + (d == 0 ? 1 : 0);
    } else {
      w = nbefore + nzero + nafter + (negative ? 2 : 1);
      if (w == 1) w = 2;
    }
  }

  int nblanks = w - (nbefore + nzero + nafter + edigits + 1);
  if (negative) --nblanks;
  const bool leadzero = nbefore == 0 && nblanks > 0;
  if (leadzero) --nblanks;
  if (nblanks < 0 || edigits == -1 || w == 1 || (w == 2 && negative)) return stars(out, w);

  out.append(static_cast<std::size_t>(nblanks), ' ');
  if (negative) out += '-';
  if (leadzero) out += '0';
  if (nbefore > 0) {
    if (nbefore > ndigits) {
      out.append(digits, static_cast<std::size_t>(ndigits));
      out.append(static_cast<std::size_t>(nbefore - ndigits), '0');
      ndigits = 0;
    } else {
      out.append(digits, static_cast<std::size_t>(nbefore));
      digits += nbefore;
      ndigits -= nbefore;
    }
  }
  out += '.';
  if (fixed) ++digits;  // the point (or the place it stood)
  out.append(static_cast<std::size_t>(nzero), '0');
  if (nafter > 0) {
    const int n = nafter > ndigits ? ndigits : nafter;
    out.append(digits, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(nafter - n), '0');
  }
  if (expchar) {
    if (expchar != ' ') {
      out += expchar;
      --edigits;
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "%+0*d", edigits, ex);
    out.append(exponent, static_cast<std::size_t>(edigits));
  }
}

// The scale factors gfortran accepts: for E and D, -d < k < d + 2; for F, those that keep
// at least the units digit of the shifted value (k >= -d).
void check_scale(const Layout& layout, const Descriptor& d, int scale) {
  if (d.edit == Edit::fixed) {
    if (d.digits + scale < 0) {
      layout.fail(d.column, "scale factor " + std::to_string(scale) + "P is not supported with " +
                                describe(d));
    }
  } else if (scale <= -d.digits || scale >= d.digits + 2) {
    layout.fail(d.column,
                "scale factor " + std::to_string(scale) + "P is out of range for " + describe(d));
  }
}

// ---------------------------------------------------------------------------------------------
// Formatted output.

void edit(std::string& out, const Layout& layout, const Descriptor& d, const Value& v, int item,
          int scale) {
  auto mismatch = [&](const char* wanted) {
    layout.fail(d.column, "item " + std::to_string(item) + " is " + kind_name(v) + " but " +
                              describe(d) + " needs " + wanted);
  };
  switch (d.edit) {
    case Edit::integer:
      if (v.kind != Item::Kind::integer) mismatch("an integer");
      return edit_integer(out, d.width, d.digits, v.i);
    case Edit::fixed:
    case Edit::exponent:
    case Edit::dexponent:
      if (v.kind != Item::Kind::real && v.kind != Item::Kind::single) mismatch("a real");
      check_scale(layout, d, scale);
      return edit_real(out,
                       d.edit == Edit::fixed      ? 'F'
                       : d.edit == Edit::exponent ? 'E'
                                                  : 'D',
                       d.width, d.digits, d.exponent, scale, v.d);
    case Edit::text:
      if (v.kind != Item::Kind::text) mismatch("a text");
      if (d.width < 0) {
        out += v.s;
      } else if (v.s.size() >= static_cast<std::size_t>(d.width)) {
        out += v.s.substr(0, static_cast<std::size_t>(d.width));
      } else {
        out.append(static_cast<std::size_t>(d.width) - v.s.size(), ' ');
        out += v.s;
      }
      return;
    case Edit::hex:
      switch (v.kind) {
        case Item::Kind::real:
          return edit_hex(out, d.width, d.digits, std::bit_cast<std::uint64_t>(v.d));
        case Item::Kind::single:
          return edit_hex(out, d.width, d.digits,
                          std::bit_cast<std::uint32_t>(static_cast<float>(v.d)));
        case Item::Kind::integer:
          return edit_hex(out, d.width, d.digits,
                          v.wide ? static_cast<std::uint64_t>(v.i)
                                 : static_cast<std::uint32_t>(static_cast<std::int32_t>(v.i)));
        default:
          mismatch("a number");
      }
      return;
    case Edit::logical:
      if (v.kind != Item::Kind::logical) mismatch("a logical");
      out.append(static_cast<std::size_t>(d.width - 1), ' ');
      out += v.i != 0 ? 'T' : 'F';
      return;
    default:
      return;
  }
}

// Appends the records of one write statement to `out`, separated by '\n'.
void run(const Layout& layout, std::span<const Item> list, std::string& out) {
  ItemCursor items(list);
  if (items.has_next() && !layout.has_data) {
    layout.fail(0, "the layout has no edit descriptor for the items");
  }
  LayoutCursor cursor(layout);
  int scale = 0;    // kP stays in force, across records and reversion, until changed
  int pending = 0;  // blanks of nX, written only when something follows in the record
  bool reverted = false;
  bool used_since_reversion = false;
  for (;;) {
    const Descriptor* d = cursor.next();
    if (d == nullptr) {
      if (!items.has_next()) return;
      if (reverted && !used_since_reversion) {
        layout.fail(0, "no edit descriptor for the items after format reversion");
      }
      out += '\n';
      pending = 0;
      cursor.revert();
      reverted = true;
      used_since_reversion = false;
      continue;
    }
    switch (d->edit) {
      case Edit::skip:
        pending += d->width;
        break;
      case Edit::literal:
        out.append(static_cast<std::size_t>(pending), ' ');
        pending = 0;
        out += d->text;
        break;
      case Edit::scale:
        scale = d->width;
        break;
      case Edit::slash:
        out += '\n';
        pending = 0;
        break;
      case Edit::colon:
        if (!items.has_next()) return;
        break;
      case Edit::group_begin:
      case Edit::group_end:
        break;
      default:
        if (!items.has_next()) return;
        out.append(static_cast<std::size_t>(pending), ' ');
        pending = 0;
        {
          const Value v = items.next();
          edit(out, layout, *d, v, items.number(), scale);
        }
        used_since_reversion = true;
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Free-format output.

// gfortran writes list-directed reals as 1PG25.17E3 (REAL(8)) or 1PG16.9E2 (REAL(4)), with
// d significant digits in both forms: fixed form, followed by e + 2 blanks, for magnitudes
// from 0.1 up to 10^d and for zero; exponent form otherwise.
void list_real(std::string& out, double v, bool single) {
  const int w = single ? 16 : 25;
  const int d = single ? 9 : 17;
  const int e = single ? 2 : 3;
  if (!std::isfinite(v)) return edit_nonfinite(out, w, std::isnan(v), std::signbit(v));
  const double m = std::fabs(v);
  // The limits compare in the precision of the value's kind (0.1f for REAL(4)).
  const bool exponent_form =
      m != 0.0 && (single ? (m < static_cast<double>(0.1f) || m >= 1e9) : (m < 0.1 || m >= 1e17));
  if (exponent_form) return edit_real(out, 'E', w, d - 1, e, 1, v);
  int before = 0;  // digits before the point; the powers of ten compared with are exact
  for (double t = 1.0; before < d && m >= t; t *= 10.0) ++before;
  edit_real(out, 'F', w - (e + 2), m == 0.0 ? d - 1 : d - before, -1, 0, v);
  out.append(static_cast<std::size_t>(e + 2), ' ');
}

void list_run(std::span<const Item> list, std::string& out) {
  ItemCursor items(list);
  bool first = true;
  bool after_text = false;
  while (items.has_next()) {
    const Value v = items.next();
    const bool text = v.kind == Item::Kind::text;
    // The record begins with a blank; every item is preceded by a blank except a text
    // following a text.
    if (first || !(text && after_text)) out += ' ';
    first = false;
    switch (v.kind) {
      case Item::Kind::integer:
        edit_integer(out, v.wide ? 20 : 11, -1, v.i);
        break;
      case Item::Kind::real:
      case Item::Kind::single:
        list_real(out, v.d, v.kind == Item::Kind::single);
        break;
      case Item::Kind::logical:
        out += v.i != 0 ? 'T' : 'F';
        break;
      default:
        out += v.s;
        break;
    }
    after_text = text;
  }
}

std::string& record_buffer() {
  thread_local std::string buffer;
  buffer.clear();
  return buffer;
}

}  // namespace

std::string format(std::string_view layout, std::span<const Item> items) {
  std::string out;
  run(parse_layout(layout), items, out);
  return out;
}

void write(std::ostream& out, std::string_view layout, std::span<const Item> items) {
  std::string& buffer = record_buffer();
  run(parse_layout(layout), items, buffer);
  buffer += '\n';
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

std::string list_format(std::span<const Item> items) {
  std::string out;
  list_run(items, out);
  return out;
}

void print(std::ostream& out, std::span<const Item> items) {
  std::string& buffer = record_buffer();
  list_run(items, buffer);
  buffer += '\n';
  out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
}

}  // namespace kestralund::fortio
