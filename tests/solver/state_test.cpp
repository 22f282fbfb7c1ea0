// The solver's arrays start as zeros, also where the memory held an earlier array's values.
#include "solver/state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kestralund {
namespace {

template <class Array>
void expect_zero_after_reuse() {
  for (int round = 0; round < 3; ++round) {
    auto used = std::make_unique<Array>();
    used->fill(7.5);
    used.reset();  // its memory is free for the next array of the same size
    const auto fresh = std::make_unique<Array>();
    const double* begin = fresh->data();
    EXPECT_TRUE(std::all_of(begin, begin + Array::count, [](double v) { return v == 0.0; }))
        << "round " << round << ", " << Array::count << " elements";
  }
}

TEST(SolverState, ArraysStartAsZerosOnReusedMemory) {
  expect_zero_after_reuse<SolarVectors>();         // small: the allocator's own free lists
  expect_zero_after_reuse<AzimuthFreeMatrices>();  // mid-sized
  expect_zero_after_reuse<ScatteringMatrices>();   // large: fresh pages from the system
}

}  // namespace
}  // namespace kestralund
