// The nesting budget: levels past the budget are refused once, whatever the
// stack; deep walks continue on fresh segments instead of overflowing a
// worker stack; errors and the chunk source cross segments.
#include "nuv_allocator/nesting/nesting_budget.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/run_on_stack.h"

namespace nuv {
namespace {

struct Walk {
  NestingBudget budget;
  uint32_t deepest = 0;
  pid_t deepest_thread = 0;  // the thread that ran the deepest level
  uint32_t refusals = 0;
  uint32_t reports = 0;

  // One level per call, each with a frame of `kFrame` bytes.
  static constexpr size_t kFrame = 2048;
  [[gnu::noinline]] uint32_t walk(uint32_t levels) {
    NestingLevel level(budget);
    if (level.refused()) {
      ++refusals;
      if (level.first_refusal()) ++reports;
      return 0;
    }
    if (budget.stack_low()) return level.again([&] { return walk(levels); });
    volatile char frame[kFrame];
    std::memset(const_cast<char*>(frame), 1, sizeof frame);
    if (budget.depth() > deepest) {
      deepest = budget.depth();
      deepest_thread = gettid();
    }
    const uint32_t below = levels == 0 ? 0 : walk(levels - 1);
    return below + uint32_t(frame[levels % kFrame]);
  }
};

TEST(NestingBudgetTest, AcceptsTheBudgetOnAWorkerStack) {
  ASSERT_TRUE(testing::run_on_stack(kSmallestWorkerStack, [] {
    Walk w;
    EXPECT_EQ(w.walk(kMaxNestingDepth - 1), kMaxNestingDepth);
    EXPECT_EQ(w.deepest, kMaxNestingDepth);
    EXPECT_EQ(w.refusals, 0u);
    EXPECT_FALSE(w.budget.exceeded());
    EXPECT_EQ(w.budget.depth(), 0u);
  }));
}

TEST(NestingBudgetTest, RefusesDeeperLevelsOnceOnAWorkerStack) {
  ASSERT_TRUE(testing::run_on_stack(kSmallestWorkerStack, [] {
    Walk w;
    w.walk(100000);
    EXPECT_EQ(w.deepest, kMaxNestingDepth);
    EXPECT_EQ(w.refusals, 1u);
    EXPECT_EQ(w.reports, 1u);
    EXPECT_TRUE(w.budget.exceeded());
    EXPECT_EQ(w.budget.depth(), 0u);
    // A second deep subtree is refused again but reported no more.
    w.walk(100000);
    EXPECT_EQ(w.refusals, 2u);
    EXPECT_EQ(w.reports, 1u);
  }));
}

// A walk may use a quarter of the stack below it: the smallest worker stack
// gives the fixed budget, a larger one more, up to a segment's room, so a
// walk on a large stack stays on its thread where one on a small stack hops.
TEST(NestingBudgetTest, AWalkUsesAQuarterOfTheStackBelowIt) {
  const size_t most = kThreadSanitizer ? kCallerStackBudget : kSegmentSize - kSegmentReserve;
  struct Case {
    size_t stack;
    size_t low, high;  // the budget's bounds
  };
  const Case cases[] = {
      {kSmallestWorkerStack, kCallerStackBudget, kCallerStackBudget},
      // The system may give a thread a cached stack larger than asked.
      {size_t(8) << 20, kThreadSanitizer ? kCallerStackBudget : size_t(7) << 18, most},
      {size_t(256) << 20, most, most},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack);
    size_t budget = 0;
    ASSERT_TRUE(testing::run_on_stack(c.stack, [&] {
      budget = NestingBudget::caller_stack_budget(
          reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    }));
    EXPECT_GE(budget, c.low);
    EXPECT_LE(budget, c.high);
  }
  // 300 levels of 2 KiB frames: past the fixed budget, within a quarter of
  // 8 MiB.
  for (const size_t stack : {kSmallestWorkerStack, size_t(8) << 20}) {
    SCOPED_TRACE(stack);
    ASSERT_TRUE(testing::run_on_stack(stack, [&] {
      Walk w;
      EXPECT_EQ(w.walk(299), 300u);
      const bool hopped = w.deepest_thread != gettid();
      EXPECT_EQ(hopped, stack == kSmallestWorkerStack || kThreadSanitizer);
    }));
  }
}

TEST(NestingBudgetTest, ErrorsOnASegmentReachTheCaller) {
  NestingBudget budget;
  EXPECT_THROW(budget.on_fresh_segment([] { internal_error("broken"); }), InternalError);
  EXPECT_EQ(budget.on_fresh_segment([] { return 7; }), 7);
}

// A thread's segments run on one kept thread; a segment's own segment runs
// on that thread's kept thread in turn.
TEST(NestingBudgetTest, SegmentsOfOneThreadRunOnOneKeptThread) {
  // Kernel thread ids, which a new thread does not take over from an ended
  // one right away (a thread handle may be).
  NestingBudget budget;
  pid_t first = 0;
  pid_t second = 0;
  pid_t nested = 0;
  budget.on_fresh_segment([&] { first = gettid(); });
  budget.on_fresh_segment([&] { second = gettid(); });
  EXPECT_NE(first, gettid());
  EXPECT_EQ(first, second);
  budget.on_fresh_segment([&] {
    NestingBudget inner;
    inner.on_fresh_segment([&] { nested = gettid(); });
  });
  EXPECT_NE(nested, first);
  EXPECT_NE(nested, gettid());
}

// Walks that hop onto segments again and again, on several threads at
// once, each get their own results back (and the limits of a kept segment
// are those of its new walk: the deep walk passes every time).
TEST(NestingBudgetTest, KeptSegmentsServeRepeatedWalksOnManyThreads) {
  std::atomic<uint32_t> wrong{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong, t] {
      const bool ran = testing::run_on_stack(kSmallestWorkerStack, [&wrong, t] {
        for (uint32_t round = 0; round < 20; ++round) {
          NestingBudget budget;
          const uint32_t got = budget.on_fresh_segment([&] { return t * 100 + round; });
          if (got != t * 100 + round) ++wrong;
        }
        for (uint32_t round = 0; round < 3; ++round) {
          Walk w;
          if (w.walk(4000) != 4001 || w.refusals != 0) ++wrong;
        }
      });
      if (!ran) ++wrong;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0u);
}

const ChunkSource* g_seen = nullptr;

TEST(NestingBudgetTest, SegmentsKeepTheCallersChunkSource) {
  static const ChunkSource counting = Allocator::default_chunk_source();
  const ChunkSource* previous = Allocator::set_thread_chunk_source(&counting);
  NestingBudget budget;
  budget.on_fresh_segment([] { g_seen = Allocator::thread_chunk_source(); });
  Allocator::set_thread_chunk_source(previous);
  EXPECT_EQ(g_seen, &counting);
}

}  // namespace
}  // namespace nuv
