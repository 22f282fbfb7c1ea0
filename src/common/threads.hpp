// Work shared among threads so that the result does not depend on how many there are.
//
// parallel_for hands out the indices of a loop whose iterations are independent: each writes
// only its own results, and nothing is summed across iterations, so the numbers are the same
// for any thread count and any schedule. Reductions stay on one thread, in index order.
#pragma once

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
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

// Computes items i = 0 .. count - 1 on up to `threads` threads and consumes them on the calling
// thread in increasing order of i, as a loop of compute(i) then consume(i) on one thread would:
// compute(i, slot, worker, out) fills slot i % window (worker as for parallel_for, `out` as its
// messages), consume(i, slot) takes it. Computing runs at most `window` items ahead of the
// consumption, so `window` slots suffice; no thread waits for the others at fixed points, only
// for the item it needs next. A failing compute(i) ends the loop after items 0 .. i - 1 are
// consumed: its messages go to `messages` and its exception is rethrown.
template <class Compute, class Consume>
void ordered_pipeline(int count, int threads, int window, std::ostream& messages, Compute compute,
                      Consume consume) {
  threads = std::min(threads, count);
  if (threads <= 1) {
    for (int i = 0; i < count; ++i) {
      compute(i, i % window, 0, messages);
      consume(i, i % window);
    }
    return;
  }
  struct Slot {
    std::atomic<int> ready{-1};  // the item the slot holds once computed
    std::exception_ptr error;    // its failure, with its messages
    std::string text;
  };
  std::vector<Slot> slots(static_cast<std::size_t>(window));
  std::atomic<int> next{0};      // the next item to compute
  std::atomic<int> consumed{0};  // items consumed so far
  std::atomic<bool> stopping{false};
  auto run_item = [&](int i, int worker, std::ostringstream& out) {
    Slot& slot = slots[static_cast<std::size_t>(i % window)];
    slot.error = nullptr;
    try {
      compute(i, i % window, worker, out);
    } catch (...) {
      slot.error = std::current_exception();
      slot.text = out.str();
      out.str("");
    }
    slot.ready.store(i, std::memory_order_release);
    slot.ready.notify_all();
  };
  auto helper = [&](int worker) {
    std::ostringstream out;
    for (;;) {
      const int i = next.fetch_add(1);
      if (i >= count) return;
      // The slot is free once the item `window` places before has been consumed.
      for (int c = consumed.load(std::memory_order_acquire); i >= c + window;
           c = consumed.load(std::memory_order_acquire)) {
        if (stopping.load()) return;
        consumed.wait(c);
      }
      if (stopping.load()) return;
      run_item(i, worker, out);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(static_cast<std::size_t>(threads - 1));
  // Whatever ends the loop below, the helpers stop and are joined before this returns.
  struct Join {
    std::vector<std::thread>& helpers;
    std::atomic<bool>& stopping;
    std::atomic<int>& consumed;
    ~Join() {
      stopping.store(true);
      consumed.store(INT_MAX / 2, std::memory_order_release);
      consumed.notify_all();
      for (std::thread& h : helpers) h.join();
    }
  } join{helpers, stopping, consumed};
  for (int t = 1; t < threads; ++t) helpers.emplace_back(helper, t);
  std::ostringstream out;
  for (int i = 0; i < count; ++i) {
    Slot& slot = slots[static_cast<std::size_t>(i % window)];
    for (;;) {
      const int held = slot.ready.load(std::memory_order_acquire);
      if (held == i) break;
      // Item i is being computed elsewhere: compute a later one meanwhile if its slot is free
      // (items are taken in order, so nothing below `next` is left untaken).
      int j = next.load();
      if (j < count && j < i + window) {
        if (next.compare_exchange_weak(j, j + 1)) run_item(j, 0, out);
        continue;
      }
      slot.ready.wait(held);
    }
    if (slot.error) {
      messages << slot.text;
      std::rethrow_exception(slot.error);
    }
    consume(i, i % window);
    consumed.store(i + 1, std::memory_order_release);
    consumed.notify_all();
  }
}

// Runs, for i = 0 .. count - 1 in order, prepare(i) and then use(i) on the calling thread, as
// a loop on one thread would; with two or more threads, prepare runs on a thread of its own,
// ahead of use, which waits only for the item it needs next. prepare(i) must not depend on
// anything use writes, and each keeps its own work storage. A failing prepare(i) ends the loop
// after use(0 .. i - 1), with its exception; a failing use ends it at once (the preparing
// thread finishes its items and is joined first).
template <class Prepare, class Use>
void prepare_ahead(int count, int threads, Prepare prepare, Use use) {
  if (threads <= 1 || count < 2) {
    for (int i = 0; i < count; ++i) {
      prepare(i);
      use(i);
    }
    return;
  }
  std::atomic<int> prepared{0};  // items 0 .. prepared - 1 are ready
  std::exception_ptr failure;    // of item `prepared`, once the helper has stopped early
  std::thread helper([&] {
    int i = 0;
    try {
      for (; i < count; ++i) {
        prepare(i);
        prepared.store(i + 1, std::memory_order_release);
        prepared.notify_one();
      }
    } catch (...) {
      failure = std::current_exception();
      prepared.store(count + 1 + i, std::memory_order_release);  // > count: stopped at item i
      prepared.notify_one();
    }
  });
  struct Join {
    std::thread& t;
    ~Join() { t.join(); }
  } join{helper};
  for (int i = 0; i < count; ++i) {
    int ready = prepared.load(std::memory_order_acquire);
    while (ready <= i) {
      prepared.wait(ready, std::memory_order_acquire);
      ready = prepared.load(std::memory_order_acquire);
    }
    if (ready > count && i >= ready - count - 1) std::rethrow_exception(failure);
    use(i);
  }
}

}  // namespace kestralund
