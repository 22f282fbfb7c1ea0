// Record input: the reader, the errors, free-format (list-directed) input and the keyword
// group. Formatted input is in input_format.cpp; the number scanners they share are in
// input_scan.hpp.
#include "fortio/input.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <utility>

#include "fortio/input_scan.hpp"

namespace kestralund::fortio {

// ---------------------------------------------------------------------------------------------
// Errors

namespace {

std::string error_text(const std::string& file, int line, const std::string& expected,
                       const std::string& found) {
  if (line <= 0) return "cannot open \"" + file + "\": " + found;
  return file + ", line " + std::to_string(line) + ": expected " + expected + ", found " + found;
}

}  // namespace

InputError::InputError(std::string file, int line, std::string expected, std::string found)
    : std::runtime_error(error_text(file, line, expected, found)),
      file_(std::move(file)),
      line_(line),
      expected_(std::move(expected)),
      found_(std::move(found)) {}

std::string quote_token(std::string_view text) {
  constexpr std::size_t kMax = 40;
  std::string out = "\"";
  std::size_t shown = 0;
  for (char c : text) {
    if (shown == kMax) {
      out += "...";
      break;
    }
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
    ++shown;
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------------------------------------
// TextReader

TextReader::TextReader(std::istream& in, std::string name) : in_(&in), name_(std::move(name)) {}

TextReader::TextReader(std::unique_ptr<std::istream> owned, std::string name)
    : owned_(std::move(owned)), in_(owned_.get()), name_(std::move(name)) {}

std::unique_ptr<TextReader> TextReader::open(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw InputError(path, 0, "an existing file", "it is a directory");
  }
  errno = 0;
  auto file = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
  if (!file->is_open()) {
    const int err = errno;
    throw InputError(path, 0, "an existing file", err != 0 ? std::strerror(err) : "unknown reason");
  }
  return std::unique_ptr<TextReader>(new TextReader(std::move(file), path));
}

const std::string* TextReader::next() {
  if (pushed_back_) {
    pushed_back_ = false;
    ++line_;
    return &last_;
  }
  if (!std::getline(*in_, last_)) {
    if (in_->bad()) {
      throw InputError(name_, line_ + 1, "a readable line", "a read error");
    }
    at_end_ = true;
    return nullptr;
  }
  if (!last_.empty() && last_.back() == '\r') last_.pop_back();
  ++line_;
  return &last_;
}

bool TextReader::next_record(std::string& record) {
  const std::string* r = next();
  if (r == nullptr) return false;
  record = *r;
  return true;
}

void TextReader::skip_record() {
  if (next() == nullptr) fail_at_end("another line");
}

void TextReader::unread_record() {
  if (line_ == 0 || pushed_back_ || at_end_) {
    throw std::logic_error("TextReader::unread_record: no record to put back in " + name_);
  }
  pushed_back_ = true;
  --line_;
}

void TextReader::fail(const std::string& expected, const std::string& found) const {
  throw InputError(name_, line_, expected, found);
}

void TextReader::fail_at_end(const std::string& expected) const {
  throw EndOfFile(name_, line_ + 1, expected, "the end of the file");
}

// ---------------------------------------------------------------------------------------------
// Number scanners shared by the three kinds of input

namespace detail {

bool special_real(std::string_view t, double& out) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (iequal(t, "inf") || iequal(t, "infinity")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // gfortran takes NaN and NaN(anything) and gives the default quiet NaN (with the sign).
  if (iequal(t, "nan") || (t.size() >= 5 && iequal(t.substr(0, 4), "nan(") && t.back() == ')')) {
    out = std::copysign(std::numeric_limits<double>::quiet_NaN(), neg ? -1.0 : 1.0);
    return true;
  }
  return false;
}

bool list_real(std::string_view t, double& out, DecimalScratch& s) {
  if (special_real(t, out)) return true;
  s.clear();
  std::size_t i = 0;
  const std::size_t n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) s.negative = t[i++] == '-';
  bool point = false;
  int mant = 0;
  long frac = 0;
  for (; i < n; ++i) {
    const char c = t[i];
    if (is_digit(c)) {
      s.add_digit(c);
      ++mant;
      if (point) ++frac;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (mant == 0) return false;
  long exp = 0;
  if (i < n) {
    // Exponent: a letter E, D or Q (gfortran also takes Q) with an optional sign, or a sign
    // alone ("1.5+3" is 1500 for gfortran).
    const char c = lower(t[i]);
    if (c == 'e' || c == 'd' || c == 'q')
      ++i;
    else if (c != '+' && c != '-')
      return false;
    bool eneg = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    if (i == n) return false;
    for (; i < n; ++i) {
      if (!is_digit(t[i])) return false;
      if (exp < 1000000) exp = exp * 10 + (t[i] - '0');
    }
    if (eneg) exp = -exp;
  }
  return s.to_double(exp - frac, out);
}

bool list_int(std::string_view t, int& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i == t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return false;
    v = v * 10 + (t[i] - '0');
    if (v > 2147483648LL) return false;
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

bool list_logical(std::string_view t, bool& out) {
  // gfortran: an optional '.', then T or F, and anything after that letter is ignored
  // ("Tru", ".TRUEX", "Fa1se" all read).
  std::size_t i = 0;
  if (i < t.size() && t[i] == '.') ++i;
  if (i == t.size()) return false;
  const char c = lower(t[i]);
  if (c != 't' && c != 'f') return false;
  out = c == 't';
  return true;
}

bool DecimalScratch::to_double(long exp10, double& out) const {
  if (too_long_) return false;
  if (n_ == 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  if (exp10 > 100000) exp10 = 100000;
  if (exp10 < -100000) exp10 = -100000;
  char buf[kMaxDigits + 16];
  char* q = buf;
  if (negative) *q++ = '-';
  std::memcpy(q, digits_, n_);
  q += n_;
  *q++ = 'e';
  q = std::to_chars(q, buf + sizeof buf, exp10).ptr;
  double v = 0;
  const auto res = std::from_chars(buf, q, v);
  if (res.ec == std::errc::result_out_of_range) {
    // Below the smallest subnormal the value is zero, as gfortran reads it; above the
    // largest double it is not a number this program can use (gfortran would give infinity).
    if (static_cast<long>(n_) + exp10 < 0) {
      out = negative ? -0.0 : 0.0;
      return true;
    }
    return false;
  }
  if (res.ec != std::errc() || res.ptr != q) return false;
  out = v;
  return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Free-format (list-directed) input

namespace {

using detail::ItemCursor;
using detail::Slot;

const char* expected_for(Slot::Kind k) {
  switch (k) {
    case Slot::kInt:
      return "an integer";
    case Slot::kDouble:
      return "a real number";
    case Slot::kBool:
      return "a logical (T or F)";
    case Slot::kString:
      break;
  }
  return "a text value";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

// Walks the values of one list-directed statement.
class ListScanner {
 public:
  enum class What { kValue, kNull, kSlash };

  ListScanner(TextReader& in, const std::string* first) : in_(in), rec_(first) {}

  // The next value for an item of kind `kind`; its text (for kValue) is in value(), and the
  // token as written (with its repeat count) in token().
  What next(Slot::Kind kind) {
    if (repeat_left_ > 0) {
      --repeat_left_;
      return repeat_null_ ? What::kNull : What::kValue;
    }
    for (;;) {
      while (pos_ < rec_->size() && is_blank((*rec_)[pos_])) ++pos_;
      if (pos_ == rec_->size()) {
        const int line = in_.line();
        rec_ = in_.next();
        if (rec_ == nullptr) in_.fail_at_end(expected_for(kind));
        in_.mark_continued(line);
        pos_ = 0;
        continue;
      }
      const char c = (*rec_)[pos_];
      if (c == ',') {
        ++pos_;
        // A comma right after a value (blanks and line ends aside) only separates it from
        // the next one; any other comma stands for a null value.
        if (need_separator_) {
          need_separator_ = false;
          continue;
        }
        return What::kNull;
      }
      if (c == '/') return What::kSlash;
      break;
    }
    need_separator_ = true;
    const std::string& r = *rec_;
    const std::size_t start = pos_;
    // A repeat count: digits followed by '*'.
    std::size_t i = pos_;
    while (i < r.size() && detail::is_digit(r[i])) ++i;
    long count = 1;
    if (i > pos_ && i < r.size() && r[i] == '*') {
      count = 0;
      for (std::size_t k = pos_; k < i; ++k) {
        count = count * 10 + (r[k] - '0');
        if (count > 100000000) break;
      }
      pos_ = i + 1;
      if (count == 0) {
        std::size_t e = pos_;
        while (e < r.size() && !ends_token(r[e])) ++e;
        token_ = std::string_view(r).substr(start, e - start);
        in_.fail("a repeat count of at least 1", quote_token(token_));
      }
      if (pos_ == r.size() || ends_token(r[pos_])) {
        token_ = std::string_view(r).substr(start, pos_ - start);
        repeat_null_ = true;
        repeat_left_ = count - 1;
        return What::kNull;
      }
    }
    if (kind == Slot::kString && (r[pos_] == '\'' || r[pos_] == '"')) {
      scan_quoted();
    } else {
      std::size_t e = pos_;
      while (e < r.size() && !ends_token(r[e])) ++e;
      value_ = std::string_view(r).substr(pos_, e - pos_);
      pos_ = e;
    }
    token_ = std::string_view(r).substr(start, pos_ - start);
    repeat_null_ = false;
    repeat_left_ = count - 1;
    return What::kValue;
  }

  std::string_view value() const { return value_; }
  std::string_view token() const { return token_; }

 private:
  // A quoted text value: ' or " with the quote doubled inside; it must end on its record.
  void scan_quoted() {
    const std::string& r = *rec_;
    const char q = r[pos_];
    const std::size_t start = pos_;
    text_.clear();
    std::size_t i = pos_ + 1;
    for (;;) {
      if (i == r.size()) {
        in_.fail("a text value with its closing quote",
                 quote_token(std::string_view(r).substr(start)));
      }
      if (r[i] == q) {
        if (i + 1 < r.size() && r[i + 1] == q) {
          text_ += q;
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      text_ += r[i++];
    }
    pos_ = i;
    value_ = text_;
  }

  TextReader& in_;
  const std::string* rec_;
  std::size_t pos_ = 0;
  bool need_separator_ = false;
  long repeat_left_ = 0;
  bool repeat_null_ = false;
  std::string_view value_;
  std::string_view token_;
  std::string text_;
};

}  // namespace

void read_list(TextReader& in, std::span<const InTarget> items) {
  ItemCursor cur(items);
  // A read statement always starts on a new record, even one without items.
  const std::string* first = in.next();
  if (first == nullptr) {
    in.fail_at_end(cur.done() ? "another line" : expected_for(cur.slot().kind));
  }
  ListScanner scan(in, first);
  detail::DecimalScratch scratch;
  for (; !cur.done(); cur.advance()) {
    const Slot slot = cur.slot();
    const ListScanner::What what = scan.next(slot.kind);
    if (what == ListScanner::What::kSlash) return;
    if (what == ListScanner::What::kNull) continue;
    const std::string_view v = scan.value();
    bool ok = true;
    switch (slot.kind) {
      case Slot::kInt:
        ok = detail::list_int(v, *static_cast<int*>(slot.p));
        break;
      case Slot::kDouble:
        ok = detail::list_real(v, *static_cast<double*>(slot.p), scratch);
        break;
      case Slot::kBool:
        ok = detail::list_logical(v, *static_cast<bool*>(slot.p));
        break;
      case Slot::kString:
        static_cast<std::string*>(slot.p)->assign(v);
        break;
    }
    if (!ok) in.fail(expected_for(slot.kind), quote_token(scan.token()));
  }
  // The rest of the last record is not read: decks carry comments after their values.
}

// ---------------------------------------------------------------------------------------------
// Keyword group

namespace {

bool is_name_char(char c) {
  return detail::is_digit(c) || (detail::lower(c) >= 'a' && detail::lower(c) <= 'z') || c == '_';
}

}  // namespace

void read_namelist(TextReader& in, std::string_view group, std::span<const NamelistEntry> entries) {
  std::string gname = "&";
  gname += group;
  // Find the record that opens the group: '&' (or '$', which gfortran also takes) and the
  // name, after blanks. Other records, including other groups, are passed over.
  const std::string* rec = nullptr;
  std::size_t pos = 0;
  for (;;) {
    rec = in.next();
    if (rec == nullptr) in.fail_at_end("the keyword group " + gname);
    const std::string& r = *rec;
    pos = 0;
    while (pos < r.size() && is_blank(r[pos])) ++pos;
    if (pos == r.size() || (r[pos] != '&' && r[pos] != '$')) continue;
    std::size_t e = pos + 1;
    while (e < r.size() && is_name_char(r[e])) ++e;
    if (detail::iequal(std::string_view(r).substr(pos + 1, e - pos - 1), group)) {
      pos = e;
      break;
    }
  }

  const std::string key_expected =
      "a key of the keyword group " + gname + " or the '/' that ends it";
  detail::DecimalScratch scratch;
  // Moves pos past blanks (and commas if asked) and '!' comments, onto the following records
  // as needed, so that it stands on the next character that means something.
  auto skip = [&](const std::string& expected, bool commas) {
    for (;;) {
      const std::string& r = *rec;
      while (pos < r.size() && (is_blank(r[pos]) || (commas && r[pos] == ','))) ++pos;
      if (pos < r.size() && r[pos] != '!') return;
      rec = in.next();
      if (rec == nullptr) in.fail_at_end(expected);
      pos = 0;
    }
  };
  auto token_end = [&](std::size_t from, bool stop_at_equals) {
    const std::string& r = *rec;
    std::size_t e = from;
    while (e < r.size() && !ends_token(r[e]) && r[e] != '!' && !(stop_at_equals && r[e] == '='))
      ++e;
    return e;
  };

  for (;;) {
    skip(key_expected, true);
    const std::string& r = *rec;
    if (r[pos] == '/') return;  // the rest of the record is not read
    std::size_t e = token_end(pos, true);
    const std::string_view key = std::string_view(r).substr(pos, e - pos);
    if (key.size() == 4 && (key[0] == '&' || key[0] == '$') &&
        detail::iequal(key.substr(1), "end")) {
      return;
    }
    const NamelistEntry* entry = nullptr;
    for (const NamelistEntry& en : entries) {
      if (detail::iequal(en.key, key)) {
        entry = &en;
        break;
      }
    }
    if (entry == nullptr) {
      in.fail("a key of the keyword group " + gname,
              quote_token(key.empty() ? std::string_view(r).substr(pos, token_end(pos, false) - pos)
                                      : key));
    }
    const std::string name(key);
    pos = e;
    skip("'=' after the key " + name, false);
    if ((*rec)[pos] != '=') {
      const std::size_t end = std::max(token_end(pos, false), pos + 1);
      in.fail("'=' after the key " + name,
              quote_token(std::string_view(*rec).substr(pos, end - pos)));
    }
    ++pos;
    skip("a value for the key " + name, false);
    const std::string& rv = *rec;
    if (rv[pos] == ',') {  // a null value: the key keeps its value
      ++pos;
      continue;
    }
    if (rv[pos] == '/') return;
    e = token_end(pos, false);
    const std::string_view v = std::string_view(rv).substr(pos, e - pos);
    pos = e;
    const char* what = nullptr;
    if (auto* b = std::get_if<bool*>(&entry->target)) {
      // Stricter than gfortran, which reads ".false.useigeo=F" as false and drops the second
      // assignment: a logical value that runs into '=' is an error here.
      if (v.find('=') != std::string_view::npos || !detail::list_logical(v, **b)) {
        what = "a logical (T or F)";
      }
    } else if (auto* i = std::get_if<int*>(&entry->target)) {
      if (!detail::list_int(v, **i)) what = "an integer";
    } else if (auto* d = std::get_if<double*>(&entry->target)) {
      if (!detail::list_real(v, **d, scratch)) what = "a real number";
    }
    if (what != nullptr) in.fail(std::string(what) + " for the key " + name, quote_token(v));
  }
}

}  // namespace kestralund::fortio
