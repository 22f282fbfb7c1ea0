// Fixed-size, column-major arrays indexed from 1 (or from a chosen lower bound), so that
// code can write the indices of the physics as they are, e.g. esi0(s, k, j, l).
// Storage is allocated once, at construction; indexing never allocates. With
// KESTRALUND_BOUNDS_CHECK every index is checked and a violation aborts.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace kestralund {

namespace detail {
[[noreturn]] inline void bounds_violation(int dim, long index, long lo, long hi) {
  std::fprintf(stderr, "array index %ld of dimension %d outside %ld..%ld\n", index, dim, lo, hi);
  std::abort();
}
}  // namespace detail

// An N-dimensional array with per-dimension bounds lo..hi (inclusive), first index fastest.
template <class T, int N>
class FArray {
 public:
  FArray() = default;

  // Extents with lower bound 1: FArray<double,2> a(4, 7) has a(1..4, 1..7).
  template <class... Ext>
  requires(sizeof...(Ext) == N) explicit FArray(Ext... extents) {
    const long e[N] = {static_cast<long>(extents)...};
    for (int d = 0; d < N; ++d) {
      lo_[d] = 1;
      hi_[d] = e[d];
    }
    allocate();
  }

  // Explicit bounds: FArray<double,1>::with_bounds({0}, {32}) has a(0..32).
  static FArray with_bounds(const std::array<long, N>& lo, const std::array<long, N>& hi) {
    FArray a;
    a.lo_ = lo;
    a.hi_ = hi;
    a.allocate();
    return a;
  }

  template <class... Idx>
  requires(sizeof...(Idx) == N) T& operator()(Idx... idx) {
    return data_[offset(static_cast<long>(idx)...)];
  }
  template <class... Idx>
  requires(sizeof...(Idx) == N) const T& operator()(Idx... idx) const {
    return data_[offset(static_cast<long>(idx)...)];
  }

  void fill(const T& v) { std::fill(data_.begin(), data_.end(), v); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  std::size_t size() const { return data_.size(); }
  long lower(int d) const { return lo_[d]; }
  long upper(int d) const { return hi_[d]; }
  long extent(int d) const { return hi_[d] - lo_[d] + 1; }
  std::span<T> flat() { return data_; }
  std::span<const T> flat() const { return data_; }

  // The elements from index i of a 1-dimensional array onwards, for handing a leading part
  // of a table to a routine or to the output runtime.
  std::span<const T> leading(long count) const requires(N == 1) {
    return std::span<const T>(data_.data(), static_cast<std::size_t>(count));
  }

 private:
  void allocate() {
    std::size_t n = 1;
    for (int d = 0; d < N; ++d) {
      stride_[d] = static_cast<long>(n);
      n *= static_cast<std::size_t>(std::max(0L, hi_[d] - lo_[d] + 1));
    }
    data_.assign(n, T{});
  }

  template <class... Idx>
  long offset(Idx... idx) const {
    const long i[N] = {idx...};
    long off = 0;
    for (int d = 0; d < N; ++d) {
#ifdef KESTRALUND_BOUNDS_CHECK
      if (i[d] < lo_[d] || i[d] > hi_[d]) detail::bounds_violation(d + 1, i[d], lo_[d], hi_[d]);
#endif
      off += (i[d] - lo_[d]) * stride_[d];
    }
    return off;
  }

  std::array<long, N> lo_{};
  std::array<long, N> hi_{};
  std::array<long, N> stride_{};
  std::vector<T> data_;
};

template <class T>
using FArray1 = FArray<T, 1>;
template <class T>
using FArray2 = FArray<T, 2>;

}  // namespace kestralund
