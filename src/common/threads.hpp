// Work shared among threads so that the result does not depend on how many there are.
//
// parallel_for hands out the indices of a loop whose iterations are independent: each writes
// only its own results, and nothing is summed across iterations, so the numbers are the same
// for any thread count and any schedule. Reductions stay on one thread, in index order.
#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kestralund {

// The machine's processors (at least 1).
inline int machine_threads() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// A thread count from text: a whole number from 1 to 1024; 0 when the text is not one.
inline int parse_thread_count(const char* text) {
  if (text == nullptr) return 0;
  const std::string s(text);
  int n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || end != s.data() + s.size() || n < 1 || n > 1024) return 0;
  return n;
}

// Runs body(i, worker, out) for i = 0 .. count - 1 on up to `threads` threads, the calling one
// among them (worker 0; the others 1 .. threads - 1, for work storage of their own); indices
// are taken in increasing order. `out` is where iteration i writes its messages:
// `messages` itself with one thread, otherwise a stream of the thread's own, which is kept only
// for a failing iteration (so a body writes messages only on its way to an exception). An iteration
// that throws ends the loop: the iterations of lower index still run, those above it are skipped,
// and after every thread has stopped the messages of the lowest failing iteration go to
// `messages` and its exception is rethrown, as a loop on one thread would have left them.
template <class Body>
void parallel_for(int count, int threads, std::ostream& messages, Body body) {
  threads = std::min(threads, count);
  if (threads <= 1) {
    for (int i = 0; i < count; ++i) body(i, 0, messages);
    return;
  }
  std::atomic<int> next{0};
  std::atomic<int> failed_at{count};  // lowest failing index so far
  std::mutex failure_lock;
  std::exception_ptr failure;
  std::string failure_messages;
  auto work = [&](int worker) {
    std::ostringstream out;  // only a failing iteration writes here
    for (;;) {
      const int i = next.fetch_add(1);
      if (i >= count || i > failed_at.load()) return;
      try {
        body(i, worker, out);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(failure_lock);
        if (i < failed_at.load()) {
          failed_at.store(i);
          failure = std::current_exception();
          failure_messages = out.str();
        }
        return;
      }
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(threads - 1));
  for (int t = 1; t < threads; ++t) helpers.emplace_back(work, t);
  work(0);
  for (std::thread& h : helpers) h.join();
  if (failure) {
    messages << failure_messages;
    std::rethrow_exception(failure);
  }
}

}  // namespace kestralund
