// Counts every allocation of a test program through the global operator new, to show that a
// hot path makes none: read `testing::allocations` before and after. The replacements hold for the
// whole program, so include this header in one source file of a test program only.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace kestralund::testing {
inline std::atomic<long> allocations{0};
// Out of line, so that the compiler does not pair the free() with the operator new of an
// inlined caller.
[[gnu::noinline]] inline void release(void* p) noexcept { std::free(p); }
}  // namespace kestralund::testing

void* operator new(std::size_t size) {
  ++kestralund::testing::allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { kestralund::testing::release(p); }
void operator delete(void* p, std::size_t) noexcept { kestralund::testing::release(p); }
