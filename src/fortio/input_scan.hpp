// Internals shared by input.cpp and input_format.cpp: the walk over the items of a read
// statement and the scanners for numbers. Not part of the public interface.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "fortio/input.hpp"

namespace kestralund::fortio::detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One scalar target.
struct Slot {
  enum Kind { kInt, kDouble, kBool, kString };
  Kind kind;
  void* p;
};

// Walks the scalar targets of an item list, spans element by element.
class ItemCursor {
 public:
  explicit ItemCursor(std::span<const InTarget> items) : items_(items) { settle(); }

  bool done() const { return item_ == items_.size(); }
  Slot slot() const { return slot_; }
  void advance() {
    ++elem_;
    settle();
  }

 private:
  // Moves to the first existing element at or after (item_, elem_) and describes it.
  void settle() {
    for (; item_ < items_.size(); ++item_, elem_ = 0) {
      const bool found = std::visit(
          [this](auto t) {
            using T = decltype(t);
            if constexpr (std::is_same_v<T, std::span<double>>) {
              if (elem_ >= t.size()) return false;
              slot_ = {Slot::kDouble, &t[elem_]};
            } else if constexpr (std::is_same_v<T, std::span<int>>) {
              if (elem_ >= t.size()) return false;
              slot_ = {Slot::kInt, &t[elem_]};
            } else {
              if (elem_ > 0) return false;
              using V = std::remove_pointer_t<T>;
              if constexpr (std::is_same_v<V, int>) slot_ = {Slot::kInt, t};
              if constexpr (std::is_same_v<V, double>) slot_ = {Slot::kDouble, t};
              if constexpr (std::is_same_v<V, bool>) slot_ = {Slot::kBool, t};
              if constexpr (std::is_same_v<V, std::string>) slot_ = {Slot::kString, t};
            }
            return true;
          },
          items_[item_]);
      if (found) return;
    }
  }

  std::span<const InTarget> items_;
  std::size_t item_ = 0;
  std::size_t elem_ = 0;
  Slot slot_{Slot::kInt, nullptr};
};

// The significant digits of a decimal number, gathered by a scanner, and their conversion
// (correctly rounded) to a double. Fixed storage: no allocation per value.
class DecimalScratch {
 public:
  static constexpr std::size_t kMaxDigits = 800;

  void clear() {
    n_ = 0;
    negative = false;
    too_long_ = false;
  }
  // Leading zeros are dropped: they do not change the value.
  void add_digit(char c) {
    if (n_ == 0 && c == '0') return;
    if (n_ == kMaxDigits) {
      too_long_ = true;
      return;
    }
    digits_[n_++] = c;
  }
  // value = ±digits × 10^exp10. False when the digits ran past kMaxDigits or the value is
  // beyond the largest double; a value below the smallest subnormal is zero.
  bool to_double(long exp10, double& out) const;

  bool negative = false;

 private:
  char digits_[kMaxDigits];
  std::size_t n_ = 0;
  bool too_long_ = false;
};

// "inf", "infinity", "nan", "nan(...)" in any case with an optional sign.
bool special_real(std::string_view t, double& out);
// A whole token of list-directed or keyword-group input.
bool list_real(std::string_view t, double& out, DecimalScratch& s);
bool list_int(std::string_view t, int& out);
bool list_logical(std::string_view t, bool& out);

}  // namespace kestralund::fortio::detail
