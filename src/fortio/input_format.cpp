// Formatted input: a small parser for the input edit descriptors, a cache of parsed layouts,
// and the reading of fields with Fortran's rules for blanks and implied decimal points.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "fortio/input.hpp"
#include "fortio/input_scan.hpp"

namespace kestralund::fortio {

namespace {

using detail::DecimalScratch;
using detail::ItemCursor;
using detail::Slot;

// One step of a layout, groups and repeat counts already expanded.
struct Op {
  // 'F', 'E', 'D', 'I', 'Z': a field of width a (d = b); 'x': skip a columns; 't': go to
  // column a; 'l' / 'r': move a columns left / right; '/': next record; ':': stop when the
  // items are done; 'p': scale factor a.
  char kind;
  int a = 0;
  int b = 0;
};

struct Layout {
  std::vector<Op> ops;
  std::size_t reversion = 0;  // where the layout starts again when items remain at its end
  bool data_after_reversion = false;
};

bool is_data(char kind) {
  return kind == 'F' || kind == 'E' || kind == 'D' || kind == 'I' || kind == 'Z';
}

class LayoutParser {
 public:
  explicit LayoutParser(std::string_view text) : text_(text) {
    for (char c : text) {
      if (c != ' ' && c != '\t') s_ += detail::lower(c);
    }
  }

  Layout parse() {
    if (s_.empty() || s_[0] != '(') bad("it does not begin with '('");
    i_ = 1;
    parse_list(0);
    if (i_ != s_.size()) bad("there is text after its closing ')'");
    for (std::size_t k = out_.reversion; k < out_.ops.size(); ++k) {
      if (is_data(out_.ops[k].kind)) out_.data_after_reversion = true;
    }
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kMaxOps = 1 << 16;

  [[noreturn]] void bad(const std::string& why) const {
    throw std::invalid_argument("input layout \"" + std::string(text_) + "\": " + why);
  }

  bool at_digit() const { return i_ < s_.size() && detail::is_digit(s_[i_]); }

  long number() {
    if (!at_digit()) bad("a number is missing");
    long v = 0;
    while (at_digit()) {
      v = v * 10 + (s_[i_++] - '0');
      if (v > 1000000) bad("a number is too large");
    }
    return v;
  }

  void push(const Op& op, long times) {
    if (out_.ops.size() + static_cast<std::size_t>(times) > kMaxOps) bad("it is too long");
    out_.ops.insert(out_.ops.end(), static_cast<std::size_t>(times), op);
  }

  void parse_list(int depth) {
    for (;;) {
      if (i_ == s_.size()) bad("a ')' is missing");
      char c = s_[i_];
      if (c == ')') {
        ++i_;
        return;
      }
      if (c == ',') {
        ++i_;
        continue;
      }
      if (c == ':') {
        ++i_;
        push({':'}, 1);
        continue;
      }
      bool sign = false, neg = false;
      if (c == '+' || c == '-') {
        sign = true;
        neg = c == '-';
        ++i_;
      }
      const bool has_count = at_digit();
      const long count = has_count ? number() : 1;
      if (i_ == s_.size()) bad("a ')' is missing");
      c = s_[i_];
      if (c == 'p') {
        if (!has_count) bad("P needs a scale factor before it");
        ++i_;
        push({'p', static_cast<int>(neg ? -count : count)}, 1);
        continue;
      }
      if (sign) bad("a sign is allowed only before P");
      if (has_count && count == 0) bad("a repeat count is 0");
      ++i_;
      switch (c) {
        case 'x':
          push({'x', static_cast<int>(count)}, 1);
          break;
        case '/':
          push({'/'}, count);
          break;
        case '(': {
          const std::size_t begin = out_.ops.size();
          parse_list(depth + 1);
          const std::vector<Op> body(out_.ops.begin() + static_cast<std::ptrdiff_t>(begin),
                                     out_.ops.end());
          for (long k = 1; k < count; ++k) {
            if (out_.ops.size() + body.size() > kMaxOps) bad("it is too long");
            out_.ops.insert(out_.ops.end(), body.begin(), body.end());
          }
          // Reversion goes back to the last group at the outer level, with its repeat count.
          if (depth == 0) out_.reversion = begin;
          break;
        }
        case 't': {
          if (has_count) bad("T cannot be repeated");
          char kind = 't';
          if (i_ < s_.size() && (s_[i_] == 'l' || s_[i_] == 'r')) kind = s_[i_++];
          const long n = number();
          if (kind == 't' && n == 0) bad("T needs a column of at least 1");
          push({kind, static_cast<int>(n)}, 1);
          break;
        }
        case 'f':
        case 'e':
        case 'd':
        case 'i':
        case 'z': {
          Op op{static_cast<char>(c - 32)};
          op.a = static_cast<int>(number());
          if (op.a == 0) bad("a field width is 0");
          if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            op.b = static_cast<int>(number());  // for I and Z, the minimum digits: no effect
          } else if (c == 'f' || c == 'e' || c == 'd') {
            bad(std::string(1, op.kind) + " needs the number of decimals (w.d)");
          }
          if ((c == 'e' || c == 'd') && i_ + 1 < s_.size() && s_[i_] == 'e' &&
              detail::is_digit(s_[i_ + 1])) {
            ++i_;
            number();  // the exponent width: no effect on input
          }
          if (c == 'i' || c == 'z') op.b = 0;
          push(op, count);
          break;
        }
        case '\'':
        case '"':
        case 'h':
          bad("text is not allowed in an input layout");
        default:
          bad(std::string("the descriptor '") + c + "' is not supported for input");
      }
    }
  }

  std::string_view text_;
  std::string s_;
  std::size_t i_ = 0;
  Layout out_;
};

// Parsed layouts by their text. The last one used is checked first: a table read row by row
// with one layout costs a string comparison per row.
const Layout& cached_layout(std::string_view text) {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Map = std::unordered_map<std::string, Layout, Hash, std::equal_to<>>;
  thread_local Map cache;
  thread_local const Map::value_type* last = nullptr;
  if (last != nullptr && last->first == text) return last->second;
  auto it = cache.find(text);
  if (it == cache.end()) it = cache.emplace(std::string(text), LayoutParser(text).parse()).first;
  last = &*it;
  return it->second;
}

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

std::string describe(const Op& op, std::size_t start, std::size_t width) {
  std::string d;
  switch (op.kind) {
    case 'I':
      d = "an integer";
      break;
    case 'Z':
      d = "hexadecimal digits";
      break;
    default:
      d = "a real number";
  }
  d += " in columns " + std::to_string(start + 1) + "-" + std::to_string(start + width) + " (";
  d += op.kind;
  d += std::to_string(op.a);
  if (op.kind == 'F' || op.kind == 'E' || op.kind == 'D') d += "." + std::to_string(op.b);
  d += ")";
  return d;
}

[[noreturn]] void wrong_item(std::string_view layout, const Op& op, Slot::Kind kind) {
  static const char* const kNames[] = {"an integer", "a real", "a logical", "a text"};
  throw std::invalid_argument("input layout \"" + std::string(layout) +
                              "\": " + std::string(1, op.kind) + std::to_string(op.a) +
                              " cannot read " + kNames[kind] + " item");
}

}  // namespace

void read_formatted(TextReader& in, std::string_view layout, std::span<const InTarget> items) {
  const Layout& lay = cached_layout(layout);
  ItemCursor cur(items);
  auto next_record = [&]() -> const std::string& {
    const std::string* r = in.next();
    if (r == nullptr) in.fail_at_end("a line for the layout " + std::string(layout));
    return *r;
  };
  const std::string* rec = &next_record();
  std::size_t pos = 0;
  int scale = 0;
  DecimalScratch scratch;
  std::size_t k = 0;
  for (;;) {
    if (k == lay.ops.size()) {
      if (cur.done()) return;
      if (!lay.data_after_reversion) {
        throw std::invalid_argument("input layout \"" + std::string(layout) +
                                    "\": items remain but it reads no field");
      }
      rec = &next_record();
      pos = 0;
      k = lay.reversion;
      continue;
    }
    const Op& op = lay.ops[k++];
    switch (op.kind) {
      case 'x':
      case 'r':
        pos += static_cast<std::size_t>(op.a);
        break;
      case 't':
        pos = static_cast<std::size_t>(op.a - 1);
        break;
      case 'l':
        pos = pos > static_cast<std::size_t>(op.a) ? pos - static_cast<std::size_t>(op.a) : 0;
        break;
      case '/':
        rec = &next_record();
        pos = 0;
        break;
      case ':':
        if (cur.done()) return;
        break;
      case 'p':
        scale = op.a;
        break;
      default: {
        if (cur.done()) return;
        const Slot slot = cur.slot();
        // The field: w columns, blanks beyond the end of the record; a comma ends it early
        // and the next field starts after the comma.
        const std::size_t start = pos;
        const std::size_t width = static_cast<std::size_t>(op.a);
        std::string_view field;
        if (start < rec->size()) field = std::string_view(*rec).substr(start, width);
        const std::size_t comma = field.find(',');
        if (comma != std::string_view::npos) {
          field = field.substr(0, comma);
          pos = start + comma + 1;
        } else {
          pos = start + width;
        }
        bool ok = true;
        if (op.kind == 'I') {
          if (slot.kind != Slot::kInt) wrong_item(layout, op, slot.kind);
          ok = read_int(field, *static_cast<int*>(slot.p));
        } else if (op.kind == 'Z') {
          std::uint64_t bits = 0;
          ok = read_hex(field, bits);
          if (slot.kind == Slot::kDouble) {
            if (ok) std::memcpy(slot.p, &bits, sizeof(double));
          } else if (slot.kind == Slot::kInt) {
            // An integer takes the pattern if it fits in 32 bits (FFFFFFFF is -1), as gfortran.
            ok = ok && bits <= 0xFFFFFFFFULL;
            if (ok) {
              const auto u = static_cast<std::uint32_t>(bits);
              std::memcpy(slot.p, &u, sizeof u);
            }
          } else {
            wrong_item(layout, op, slot.kind);
          }
        } else {
          if (slot.kind != Slot::kDouble) wrong_item(layout, op, slot.kind);
          ok = read_real(field, op.b, scale, *static_cast<double*>(slot.p), scratch);
        }
        if (!ok) in.fail(describe(op, start, width), quote_token(field));
        cur.advance();
      }
    }
  }
}

}  // namespace kestralund::fortio
