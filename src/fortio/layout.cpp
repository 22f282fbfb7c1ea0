/*
 * Compiles layout text into a Layout by recursive descent: run() checks the outer parentheses,
 * list() handles the commas, and item() passes each element to literal(), group(), scale() or
 * data(), which append Descriptors. Each group is stored as a group_begin and group_end pair that
 * record each other's index, and each group at the outer level overwrites Layout::reversion, so
 * the last one wins. parse_layout() keeps every compiled layout in a static map keyed by its text
 * and counts the misses. LayoutCursor then replays the flat list, expanding repeat counts with a
 * stack of group frames.
 */
#include "fortio/layout.hpp"

#include <functional>
#include <string>
#include <unordered_map>

namespace kestralund::fortio {

namespace {

// What peek() returns once the text is exhausted.
constexpr int kEnd = -1;
// number() fails as soon as the running value passes this, so the long accumulator never exceeds
// 10000009.
constexpr int kMaxNumber = 1000000;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  explicit Parser(Layout& layout) : layout_(layout), s_(layout.text) {}

  void run() {
    // list(1) consumes everything up to and including the matching ')'. Anything left after it
    // other than blanks is an error.
    if (peek() != '(') fail(column(), "a layout begins with '('");
    ++pos_;
    list(1);
    if (peek() != kEnd) fail(column(), "text after the closing parenthesis");
    for (const Descriptor& d : layout_.ops) layout_.has_data = layout_.has_data || d.is_data();
  }

 private:
  [[noreturn]] void fail(int col, const std::string& what) const { layout_.fail(col, what); }

  // Blanks are insignificant outside literals, even inside numbers.
  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  // Blanks are skipped first, so afterwards pos_ indexes the character returned. Callers consume
  // it with ++pos_.
  int peek() {
    skip_blanks();
    return pos_ < s_.size() ? upper(s_[pos_]) : kEnd;
  }
  // This is the 1-based column of the next non-blank character.
  int column() {
    skip_blanks();
    return static_cast<int>(pos_) + 1;
  }

  // Blanks between digits are skipped by peek(), so "1 0" yields 10. Zero is accepted here, and
  // callers that need a positive value reject it themselves.
  int number(const char* what) {
    const int col = column();
    if (!is_digit(peek())) fail(col, std::string("expected ") + what);
    long value = 0;
    while (is_digit(peek())) {
      value = value * 10 + (s_[pos_] - '0');
      if (value > kMaxNumber) fail(col, "number too large");
      ++pos_;
    }
    return static_cast<int>(value);
  }

  static Descriptor op(Edit edit, int column, int repeat = 1, int width = -1) {
    Descriptor d;
    d.edit = edit;
    d.column = column;
    d.repeat = repeat;
    d.width = width;
    return d;
  }

  // The returned index lets group() link a group_begin and its group_end.
  std::size_t add(Descriptor d) {
    layout_.ops.push_back(std::move(d));
    return layout_.ops.size() - 1;
  }

  // The items of a list up to and including its ')'.
  void list(int depth) {
    // A ',' at the start or directly after another ',' fails. A trailing ',' before ')' passes
    // because ')' is tested first. Adjacent items need no comma.
    bool after_comma = false;
    bool any = false;
    for (;;) {
      const int c = peek();
      if (c == kEnd) fail(column(), "missing ')'");
      if (c == ')') {
        ++pos_;
        return;
      }
      if (c == ',') {
        if (after_comma || !any) fail(column(), "unexpected ','");
        after_comma = true;
        ++pos_;
        continue;
      }
      item(depth);
      any = true;
      after_comma = false;
    }
  }

  void item(int depth) {
    const int col = column();
    int c = peek();
    // Literal text is read straight from s_ and not through peek(), so its blanks are kept.
    if (c == '\'' || c == '"') return literal(col);
    if (c == '/') {
      ++pos_;
      add(op(Edit::slash, col));
      return;
    }
    if (c == ':') {
      ++pos_;
      add(op(Edit::colon, col));
      return;
    }
    if (c == '(') return group(col, 1, depth);
    // A sign is only valid before P. For example, "-2P" becomes a scale op with width -2.
    if (c == '+' || c == '-') {
      ++pos_;
      const int k = number("a scale factor after the sign");
      if (peek() != 'P') fail(column(), "expected P after a signed number");
      ++pos_;
      return scale(col, c == '-' ? -k : k);
    }
    if (is_digit(c)) {
      const int n = number("a number");
      const int after = column();
      c = peek();
      if (c == 'P') {
        ++pos_;
        return scale(col, n);
      }
      // This check comes after the P branch, so "0P" is accepted while "0X", "0/" and "0(" fail.
      if (n == 0) fail(col, "a repeat count or X count must be positive");
      if (c == 'X') {
        ++pos_;
        add(op(Edit::skip, col, 1, n));
        return;
      }
      if (c == '/') {
        ++pos_;
        add(op(Edit::slash, col, n));
        return;
      }
      // For example, "3(" starts a group with repeat 3, and "2/" gives a slash op with repeat 2.
      if (c == '(') return group(col, n, depth);
      if (c == kEnd) fail(after, "unexpected end of the layout");
      return data(col, n, "an edit descriptor after the repeat count");
    }
    if (c == 'X') {
      ++pos_;
      add(op(Edit::skip, col, 1, 1));
      return;
    }
    if (c == kEnd) fail(col, "unexpected end of the layout");
    data(col, 1, "an edit descriptor");
  }

  void literal(int col) {
    const char quote = s_[pos_++];
    Descriptor d = op(Edit::literal, col);
    for (;;) {
      if (pos_ >= s_.size()) fail(col, "literal without its closing quote");
      const char ch = s_[pos_++];
      if (ch == quote) {
        // A doubled quote stands for one quote, so 'it''s' gives the text it's.
        if (pos_ < s_.size() && s_[pos_] == quote) {
          d.text += quote;
          ++pos_;
          continue;
        }
        break;
      }
      d.text += ch;
    }
    add(std::move(d));
  }

  void group(int col, int repeat, int depth) {
    // The outer list is depth 1, so nested groups can reach depth kMaxGroupDepth - 1 but no
    // further. This bounds the frames_ array of LayoutCursor.
    if (depth >= kMaxGroupDepth) fail(col, "groups nested too deeply");
    ++pos_;  // '('
    const std::size_t begin = add(op(Edit::group_begin, col, repeat));
    list(depth + 1);
    // list() has already consumed the ')', so pos_ equals the 1-based column of that ')'.
    Descriptor close = op(Edit::group_end, static_cast<int>(pos_));
    close.match = begin;
    const std::size_t end = add(std::move(close));
    layout_.ops[begin].match = end;
    // Only groups at the outer level set reversion. A later outer group replaces an earlier one.
    if (depth == 1) layout_.reversion = begin;
  }

  // kP, optionally followed directly by an F, E or D descriptor (with a repeat count).
  void scale(int col, int k) {
    // The scale factor k is stored in width.
    add(op(Edit::scale, col, 1, k));
    const int next_col = column();
    const int c = peek();
    // A separator or the end of the text means the P stands alone.
    if (c == ',' || c == ')' || c == '/' || c == ':' || c == kEnd) return;
    int repeat = 1;
    if (is_digit(c)) {
      repeat = number("a repeat count");
      if (repeat == 0) fail(next_col, "a repeat count must be positive");
    }
    const int letter = peek();
    if (letter != 'F' && letter != 'E' && letter != 'D') {
      fail(column(), "a scale factor is followed by ',' or by an F, E or D descriptor");
    }
    // The F, E or D descriptor gets the column where its repeat count begins. Its letter has
    // already been checked, so the message text is not needed.
    data(next_col, repeat, "");
  }

  void data(int col, int repeat, const char* expected) {
    const int letter = peek();
    Descriptor d = op(Edit::integer, col, repeat);
    switch (letter) {
      case 'I':
      case 'Z':
        d.edit = letter == 'I' ? Edit::integer : Edit::hex;
        ++pos_;
        d.width = number("a field width");
        if (peek() == '.') {
          ++pos_;
          d.digits = number("the minimum number of digits after '.'");
          if (d.width > 0 && d.digits > d.width) fail(col, "minimum digits exceed the field width");
        }
        break;
      case 'F':
      case 'E':
      case 'D':
        d.edit = letter == 'F' ? Edit::fixed : letter == 'E' ? Edit::exponent : Edit::dexponent;
        ++pos_;
        d.width = number("a field width");
        if (peek() != '.') fail(column(), "expected '.' and the number of decimals");
        ++pos_;
        d.digits = number("the number of decimals after '.'");
        if (letter == 'E' && peek() == 'E') {
          ++pos_;
          d.exponent = number("the number of exponent digits");
          if (d.exponent == 0) fail(col, "an exponent needs at least one digit");
        }
        // F0.d is allowed but E0.d and D0.d are not. For example, "E10.3E2" gives width 10, digits
        // 3 and exponent 2.
        if (letter != 'F' && d.width == 0) fail(col, "E and D fields need a width");
        break;
      case 'A':
        d.edit = Edit::text;
        ++pos_;
        // A bare "A" leaves width at -1, meaning the width comes from the item.
        if (is_digit(peek())) {
          d.width = number("a field width");
          if (d.width == 0) fail(col, "an A field needs a positive width");
        }
        break;
      case 'L':
        d.edit = Edit::logical;
        ++pos_;
        d.width = number("a field width");
        if (d.width == 0) fail(col, "an L field needs a positive width");
        break;
      default:
        if (letter == kEnd) fail(column(), "unexpected end of the layout");
        fail(column(), std::string("unknown or unsupported descriptor '") +
                           static_cast<char>(letter) + "'" +
                           (*expected ? std::string(", expected ") + expected : std::string()));
    }
    add(std::move(d));
  }

  Layout& layout_;
  std::string_view s_;
  std::size_t pos_ = 0;
};

// With is_transparent and std::equal_to<>, cache.find() takes the string_view directly without
// building a std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

std::size_t parse_count = 0;

}  // namespace

void Layout::fail(int column, const std::string& what) const {
  std::string message = "layout \"" + text + "\"";
  // Column 0 means the fault concerns the whole layout, so no column is named.
  if (column > 0) message += ", column " + std::to_string(column);
  throw LayoutError(message + ": " + what);
}

std::string describe(const Descriptor& d) {
  auto num = [](int v) { return std::to_string(v); };
  auto rep = [&](const Descriptor& x) { return x.repeat > 1 ? num(x.repeat) : std::string(); };
  switch (d.edit) {
    case Edit::integer:
    case Edit::hex:
      return rep(d) + (d.edit == Edit::integer ? "I" : "Z") + num(d.width) +
             (d.digits >= 0 ? std::string(".").append(num(d.digits)) : std::string());
    case Edit::fixed:
      return rep(d) + "F" + num(d.width) + "." + num(d.digits);
    case Edit::exponent:
    case Edit::dexponent:
      return rep(d) + (d.edit == Edit::exponent ? "E" : "D") + num(d.width) + "." + num(d.digits) +
             (d.exponent >= 0 ? std::string("E").append(num(d.exponent)) : std::string());
    case Edit::text:
      return rep(d) + "A" + (d.width >= 0 ? num(d.width) : "");
    case Edit::logical:
      return rep(d) + "L" + num(d.width);
    case Edit::skip:
      return num(d.width) + "X";
    case Edit::literal:
      return "'" + d.text + "'";
    case Edit::scale:
      return num(d.width) + "P";
    case Edit::slash:
      return rep(d) + "/";
    case Edit::colon:
      return ":";
    case Edit::group_begin:
      return rep(d) + "(";
    case Edit::group_end:
      return ")";
  }
  return "?";
}

Layout compile_layout(std::string_view text) {
  Layout layout;
  layout.text = std::string(text);
  Parser(layout).run();
  return layout;
}

const Layout& parse_layout(std::string_view text) {
  static std::unordered_map<std::string, Layout, TextHash, std::equal_to<>> cache;
  // Nodes of an unordered_map do not move on insertion or rehash, so returned references stay
  // valid.
  if (auto it = cache.find(text); it != cache.end()) return it->second;
  Layout layout = compile_layout(text);
  ++parse_count;
  return cache.emplace(layout.text, std::move(layout)).first->second;
}

std::size_t layout_parse_count() { return parse_count; }

const Descriptor* LayoutCursor::next() {
  const std::vector<Descriptor>& ops = layout_->ops;
  // A repeated data descriptor or '/' is handed out again without moving pc_.
  if (repeat_left_ > 0) {
    --repeat_left_;
    return &ops[pc_ - 1];
  }
  // For "2(I3)", the ops are [group_begin r=2, I3, group_end]. The walk pushes a frame with left=1
  // and returns I3. At group_end it jumps back to index 1 and returns I3 again. The second
  // group_end pops the frame, pc_ reaches 3, and the result is nullptr.
  while (pc_ < ops.size()) {
    const Descriptor& d = ops[pc_];
    if (d.edit == Edit::group_begin) {
      // frames_ cannot overflow, because the parser limits nesting to kMaxGroupDepth.
      frames_[depth_++] = Frame{pc_, d.repeat - 1};
      ++pc_;
    } else if (d.edit == Edit::group_end) {
      Frame& frame = frames_[depth_ - 1];
      if (frame.left > 0) {
        --frame.left;
        pc_ = frame.begin + 1;
      } else {
        --depth_;
        ++pc_;
      }
    } else {
      ++pc_;
      repeat_left_ = d.repeat - 1;
      return &d;
    }
  }
  return nullptr;
}

void LayoutCursor::revert() {
  // The group_begin at reversion is walked again, so its full repeat count is restored. With no
  // outer group, reversion is 0 and the whole layout restarts.
  pc_ = layout_->reversion;
  depth_ = 0;
  repeat_left_ = 0;
}

}  // namespace kestralund::fortio
