// The thread helpers of the Mie computation, the set-up and the sweeps: every index computed
// once, items consumed in order with their own values whatever the thread count and window,
// and a failure reported as the same loop on one thread would report it.
#include "common/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kestralund {
namespace {

TEST(OrderedPipeline, ConsumesEveryItemInOrderWithItsOwnValue) {
  constexpr int count = 200;
  for (const int threads : {1, 2, 4}) {
    for (const int window : {1, 3, 8}) {
      std::vector<long> slot_values(static_cast<std::size_t>(window));
      std::vector<long> consumed;
      std::ostringstream messages;
      ordered_pipeline(
          count, threads, window, messages,
          [&](int i, int slot, int, std::ostream&) {
            long v = i;
            for (int r = 0; r < 1000 * (i % 7); ++r) v = (v * 31 + r) % 1000003;  // uneven work
            slot_values[static_cast<std::size_t>(slot)] = v * 1000 + i;
          },
          [&](int, int slot) { consumed.push_back(slot_values[static_cast<std::size_t>(slot)]); });
      ASSERT_EQ(consumed.size(), static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        EXPECT_EQ(consumed[static_cast<std::size_t>(i)] % 1000, i)
            << "threads " << threads << " window " << window;
      }
      EXPECT_EQ(messages.str(), "");
    }
  }
}

TEST(OrderedPipeline, AFailureEndsTheLoopAfterTheItemsBeforeIt) {
  // Items 5 and 9 fail (each says so before it throws): whatever the threads, items 0-4 are
  // consumed, then the messages and the exception of item 5 come out, as on one thread.
  for (const int threads : {1, 2, 4}) {
    std::vector<int> consumed;
    std::ostringstream messages;
    try {
      ordered_pipeline(
          40, threads, 4, messages,
          [&](int i, int, int, std::ostream& out) {
            if (i == 5 || i == 9) {
              out << "item " << i << " fails\n";
              throw std::runtime_error("item " + std::to_string(i));
            }
          },
          [&](int i, int) { consumed.push_back(i); });
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 5") << threads;
    }
    EXPECT_EQ(consumed, (std::vector<int>{0, 1, 2, 3, 4})) << threads;
    EXPECT_EQ(messages.str(), "item 5 fails\n") << threads;
  }
}

TEST(ParallelFor, EveryIndexOnceAndTheLowestFailure) {
  for (const int threads : {1, 2, 4}) {
    std::vector<int> done(100, 0);
    std::ostringstream quiet;
    parallel_for(100, threads, quiet,
                 [&](int i, int, std::ostream&) { ++done[static_cast<std::size_t>(i)]; });
    EXPECT_EQ(done, std::vector<int>(100, 1)) << threads;

    // Index 60 fails after index 30 has failed, on another thread: the lower one is reported.
    std::vector<int> ran(100, 0);
    std::atomic<bool> started_60{false};
    std::ostringstream messages;
    EXPECT_THROW(parallel_for(100, threads, messages,
                              [&](int i, int, std::ostream& out) {
                                ran[static_cast<std::size_t>(i)] = 1;
                                if (i == 30 && threads > 1) {
                                  const auto until =
                                      std::chrono::steady_clock::now() + std::chrono::seconds(2);
                                  while (!started_60 && std::chrono::steady_clock::now() < until) {
                                    std::this_thread::yield();
                                  }
                                }
                                if (i == 60) {
                                  started_60 = true;
                                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                }
                                if (i == 30 || i == 60) {
                                  out << "index " << i << '\n';
                                  throw std::runtime_error("failed");
                                }
                              }),
                 std::runtime_error);
    EXPECT_EQ(messages.str(), "index 30\n") << threads;
    for (int i = 0; i < 30; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], 1) << i;
  }
}

TEST(PrepareAhead, EveryItemUsedInOrderAfterItsPreparation) {
  // The preparing side runs ahead on its own thread; use(i) must see what prepare(i) wrote.
  constexpr int count = 300;
  for (const int threads : {1, 2}) {
    std::vector<long> prepared(count, -1);
    std::vector<int> used;
    prepare_ahead(
        count, threads,
        [&](int i) {
          long v = i;
          for (int r = 0; r < 500 * (i % 5); ++r) v = (v * 31 + r) % 1000003;  // uneven work
          prepared[static_cast<std::size_t>(i)] = v * 1000 + i;
        },
        [&](int i) {
          EXPECT_EQ(prepared[static_cast<std::size_t>(i)] % 1000, i) << threads;
          used.push_back(i);
        });
    ASSERT_EQ(used.size(), static_cast<std::size_t>(count)) << threads;
    for (int i = 0; i < count; ++i) EXPECT_EQ(used[static_cast<std::size_t>(i)], i);
  }
}

TEST(PrepareAhead, AFailingPreparationEndsTheLoopAfterTheItemsBeforeIt) {
  for (const int threads : {1, 2}) {
    std::vector<int> used;
    try {
      prepare_ahead(
          50, threads,
          [&](int i) {
            if (i == 7) throw std::runtime_error("item 7");
          },
          [&](int i) { used.push_back(i); });
      ADD_FAILURE() << "no exception with " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "item 7") << threads;
    }
    EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << threads;
  }
}

}  // namespace
}  // namespace kestralund
