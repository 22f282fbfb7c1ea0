// Record input: the text files the program reads (the deck, the keyword group, tables,
// profiles, phase-matrix files), read record by record with the name of the file and the
// number of the current line at hand for every error.
//
// - read_list(): one free-format (list-directed) read statement. Values are separated by
//   blanks or commas; a statement continues on the following records until every item has a
//   value; the rest of the last record is ignored (deck lines carry comments after their
//   values). r*value repeats a value, r* and an empty field between commas leave an item
//   unchanged, '/' ends the statement and leaves the remaining items unchanged. Logicals are
//   T, F, .true., .false. (any case, anything after the first letter ignored as Fortran does).
//   Numbers follow Fortran's rules (1, 1., .5, 1e3, 1d3; gfortran also takes 1.5+3 as 1500,
//   and so does this reader). A value too large for a double is an error, not infinity.
// - read_formatted(): one formatted read statement with a layout of F, E, D, I, Z, X and '/'
//   descriptors (and literals are not allowed in input). Blanks in a numeric field are ignored,
//   a real field without a decimal point has d implied decimals, Zw reads the exact 64-bit
//   pattern of a double. A record shorter than the layout reads as if padded with blanks.
//   Also accepted: n(...) groups and repeat counts, kP (divides a value read without an
//   exponent by 10^k) and ':'. A comma inside a field ends that field early.
//   Items left at the end of the layout continue on a new record from its last outer group.
//   A layout that cannot be parsed, or a descriptor that does not fit its item (F for an int,
//   I for a double), throws LayoutError (a std::logic_error): a mistake in the program, not in
//   the data. Layouts are parsed once by parse_layout() and shared with output.
// - read_namelist(): the keyword group "&name key=value, ... /"; '&end' also ends it, '!'
//   starts a comment.
//
// Every failure throws InputError naming the file, the line, what was expected and what was
// found. Reaching the end of the file where a value is needed throws EndOfFile (an InputError)
// so that readers for which the end of a table is normal can catch it.
#pragma once

#include <istream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace kestralund::fortio {

class InputError : public std::runtime_error {
 public:
  InputError(std::string file, int line, std::string expected, std::string found);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& expected() const { return expected_; }
  const std::string& found() const { return found_; }

 private:
  std::string file_;
  int line_;
  std::string expected_;
  std::string found_;
};

class EndOfFile : public InputError {
 public:
  using InputError::InputError;
};

// A sequential reader of the records (lines) of a text stream.
class TextReader {
 public:
  // Reads from a stream owned by the caller; `name` is used in error messages.
  TextReader(std::istream& in, std::string name);
  // Opens a file that must exist; throws InputError (line 0, "an existing file") otherwise.
  static std::unique_ptr<TextReader> open(const std::string& path);
  virtual ~TextReader() = default;

  // Reads the next record into `record` (without its line end); false at the end of the file.
  bool next_record(std::string& record);
  // Reads and discards one record; throws EndOfFile at the end of the file.
  void skip_record();
  // Puts the last record read back, so that the next read starts on it again.
  void unread_record();

  const std::string& name() const { return name_; }
  int line() const { return line_; }  // number of the last record read (0 before the first)

  // The first line from which a free-format read went on into the following record because
  // the line held too few values (0 when none has): for files whose values belong on one line
  // each, the likely cause of a failure found lines later.
  int first_continued_line() const { return continued_line_; }
  // Called by the free-format reader when a read goes on past the line it started on.
  void mark_continued(int line) {
    if (continued_line_ == 0) continued_line_ = line;
  }

  // Throws InputError at the current line; `found` is used as it is (see quote_token()).
  [[noreturn]] void fail(const std::string& expected, const std::string& found) const;
  // Throws EndOfFile for the line after the last one: "expected <expected>, found the end of
  // the file".
  [[noreturn]] void fail_at_end(const std::string& expected) const;

  // Reads the next record into the reader's own buffer and returns it, or nullptr at the end
  // of the file. The record stays valid until the next read; reading this way costs no
  // allocation once the buffer has grown to the longest record.
  const std::string* next();

 protected:
  TextReader(std::unique_ptr<std::istream> owned, std::string name);

 private:
  std::unique_ptr<std::istream> owned_;
  std::istream* in_;
  std::string name_;
  int line_ = 0;
  std::string last_;
  bool pushed_back_ = false;
  bool at_end_ = false;  // the last read found the end of the file
  int continued_line_ = 0;
};

// `text` in double quotes for the "found" part of a message: cut to 40 characters (with
// "..." after it), control characters shown as \xNN.
std::string quote_token(std::string_view text);

// A target of an input item.
using InTarget =
    std::variant<int*, double*, bool*, std::string*, std::span<double>, std::span<int>>;

inline InTarget to_target(int& v) { return &v; }
inline InTarget to_target(double& v) { return &v; }
inline InTarget to_target(bool& v) { return &v; }
inline InTarget to_target(std::string& v) { return &v; }
inline InTarget to_target(std::span<double> v) { return v; }
inline InTarget to_target(std::span<int> v) { return v; }

void read_list(TextReader& in, std::span<const InTarget> items);

// read_list(in, a, b, std::span<double>(angles, n)): scalars by reference, runs of values as
// spans.
template <class... Ts>
void read_list(TextReader& in, Ts&&... items) {
  const InTarget list[] = {to_target(items)..., InTarget(static_cast<int*>(nullptr))};
  read_list(in, std::span<const InTarget>(list, sizeof...(Ts)));
}

void read_formatted(TextReader& in, std::string_view layout, std::span<const InTarget> items);

template <class... Ts>
void read_formatted(TextReader& in, std::string_view layout, Ts&&... items) {
  const InTarget list[] = {to_target(items)..., InTarget(static_cast<int*>(nullptr))};
  read_formatted(in, layout, std::span<const InTarget>(list, sizeof...(Ts)));
}

// One key of a keyword group and the variable it sets.
struct NamelistEntry {
  std::string_view key;  // matched without regard to case
  std::variant<bool*, int*, double*> target;
};

// Reads the group "&group key=value, ... /": skips records until one begins (after blanks)
// with '&' and the group name (any case), then assigns values to the keys present, in any
// order; keys absent keep their values. An unknown key, a bad value or a missing group throws.
void read_namelist(TextReader& in, std::string_view group, std::span<const NamelistEntry> entries);

}  // namespace kestralund::fortio
