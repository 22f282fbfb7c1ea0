// A 1-based, column-major array whose extents are fixed at compile time. The solver's state
// is sized by the program's limits, so every stride is a constant and an index costs a few
// multiply-adds that the compiler folds, which matters in the sweeps. Storage is allocated
// once, at construction, and zero-filled; the array cannot be copied (the big ones hold
// megabytes). With KESTRALUND_BOUNDS_CHECK every index is checked and a violation aborts.
//
// The zeros come from calloc rather than from a fill: a large block is fresh memory from the
// system, which is zero already, so its pages are touched only where the run writes or reads
// them. A state sized for the largest atmosphere then costs a small one only the levels it
// uses, instead of clearing (and faulting in) megabytes at start.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "common/array.hpp"  // detail::bounds_violation

namespace kestralund {

template <class T, long... Extents>
class FixedArray {
  static_assert(std::is_trivial_v<T>, "zero bytes must be a valid value of the elements");

 public:
  static constexpr int rank = sizeof...(Extents);
  static constexpr std::array<long, rank> extents{Extents...};
  static constexpr long count = (Extents * ...);

  // The distance between neighbouring elements along dimension d (0-based dimension number).
  static constexpr long stride(int d) {
    long s = 1;
    for (int i = 0; i < d; ++i) s *= extents[static_cast<std::size_t>(i)];
    return s;
  }

  FixedArray() : data_(static_cast<T*>(std::calloc(static_cast<std::size_t>(count), sizeof(T)))) {
    if (!data_) throw std::bad_alloc();
  }
  FixedArray(const FixedArray&) = delete;
  FixedArray& operator=(const FixedArray&) = delete;
  FixedArray(FixedArray&&) noexcept = default;
  FixedArray& operator=(FixedArray&&) noexcept = default;

  template <class... Idx>
  requires(sizeof...(Idx) == rank) T& operator()(Idx... idx) {
    return data_.get()[offset(static_cast<long>(idx)...)];
  }
  template <class... Idx>
  requires(sizeof...(Idx) == rank) const T& operator()(Idx... idx) const {
    return data_.get()[offset(static_cast<long>(idx)...)];
  }

  // Position of an element (1-based indices) from the start of the storage.
  template <class... Idx>
  requires(sizeof...(Idx) == rank) static long offset(Idx... idx) {
    const long i[rank] = {static_cast<long>(idx)...};
    long off = 0;
    for (int d = 0; d < rank; ++d) {
#ifdef KESTRALUND_BOUNDS_CHECK
      if (i[d] < 1 || i[d] > extents[static_cast<std::size_t>(d)]) {
        detail::bounds_violation(d + 1, i[d], 1, extents[static_cast<std::size_t>(d)]);
      }
#endif
      off += (i[d] - 1) * stride(d);
    }
    return off;
  }

  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  void fill(const T& v) { std::fill(data_.get(), data_.get() + count, v); }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> data_;
};

}  // namespace kestralund
