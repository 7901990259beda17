/*
 * Tests both stacks through their public methods, and the size calculation behind their growth
 * directly. The stack tests push past a capacity boundary and then check capacity, order and
 * contents, since growth replaces the buffer and all three pointers. The two types differ at the
 * bottom: `Stack` reports emptiness with a null or empty result, whereas `NonEmptyStack` raises
 * when its initial entry would be popped.
 */
#include "nuv_data_structures/stack/stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_data_structures/stack/non_empty_stack.h"

namespace nuv {
namespace {

template <typename S>
std::vector<uint32_t> items(const S& s) {
  // Pointers do not convert to `uint32_t`, so the braces select the iterator-range constructor,
  // not a two-element list.
  return {s.begin(), s.end()};
}

TEST(StackTest, FirstPushAllocatesFourAndFifthDoubles) {
  Stack<uint32_t> s;
  EXPECT_EQ(s.capacity(), 0u);
  EXPECT_TRUE(s.is_empty());
  std::vector<size_t> caps;
  for (uint32_t i = 0; i < 9; ++i) {
    s.push(i);
    caps.push_back(s.capacity());
  }
  EXPECT_EQ(caps, (std::vector<size_t>{4, 4, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(s.len(), 9u);
  EXPECT_EQ(items(s), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(StackTest, PopReturnsEntriesInReverseThenNone) {
  Stack<uint32_t> s;
  // No buffer exists yet: cursor and start are both null, and their equality is what marks the
  // stack empty.
  EXPECT_EQ(s.pop(), std::nullopt);
  EXPECT_EQ(s.last(), nullptr);
  for (uint32_t i = 1; i <= 5; ++i) s.push(i * 10);
  ASSERT_NE(s.last(), nullptr);
  EXPECT_EQ(*s.last(), 50u);
  std::vector<uint32_t> popped;
  while (auto v = s.pop()) popped.push_back(*v);
  EXPECT_EQ(popped, (std::vector<uint32_t>{50, 40, 30, 20, 10}));
  EXPECT_TRUE(s.is_empty());
  EXPECT_EQ(s.capacity(), 8u);  // the buffer is kept
  s.push(7);
  EXPECT_EQ(*s.last(), 7u);
}

// Entries of the sizes the transforms use survive growth byte for byte.
struct Record24 {
  uint64_t a, b, c;
};

TEST(StackTest, WideEntriesSurviveGrowth) {
  Stack<Record24> s;
  for (uint64_t i = 0; i < 20; ++i) s.push({i, i * 3, ~i});
  EXPECT_EQ(s.len(), 20u);
  // Twenty entries need three doublings: 4, 8, 16, 32.
  EXPECT_EQ(s.capacity(), 32u);
  s.last_mut()->b = 99;
  EXPECT_EQ(s.pop()->b, 99u);
  // Entry 19 is already popped. The test happens before the decrement, so the body sees 18 down to
  // 0 and the unsigned counter does not wrap inside it.
  for (uint64_t i = 19; i-- > 0;) {
    const Record24 r = *s.pop();
    EXPECT_EQ(r.a, i);
    EXPECT_EQ(r.b, i * 3);
    EXPECT_EQ(r.c, ~i);
  }
}

TEST(StackTest, PushOfAnEntryInsideTheBufferWhileGrowing) {
  Stack<uint32_t> s;
  // Four entries fill the first buffer exactly, so the next push has to grow it.
  for (uint32_t i = 0; i < 4; ++i) s.push(i + 1);
  s.push(*s.last());  // the argument lives in the buffer that moves
  EXPECT_EQ(items(s), (std::vector<uint32_t>{1, 2, 3, 4, 4}));
}

TEST(StackTest, MoveTransfersTheBuffer) {
  Stack<uint32_t> a;
  a.push(1);
  a.push(2);
  // The move leaves null pointers in `a`, the same state as a new stack, so its next push
  // allocates afresh.
  Stack<uint32_t> b(std::move(a));
  EXPECT_EQ(items(b), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(a.is_empty());  // NOLINT(bugprone-use-after-move)
  a.push(3);                  // a moved-from stack is a usable empty stack
  // `b` still owns a buffer here, which the assignment frees before taking over that of `a`.
  b = std::move(a);
  EXPECT_EQ(items(b), (std::vector<uint32_t>{3}));
}

TEST(NonEmptyStackTest, HoldsOneWithRoomForThreeAndFourthPushDoubles) {
  NonEmptyStack<uint32_t> s(7);
  EXPECT_EQ(s.len(), 1u);
  EXPECT_EQ(s.capacity(), 4u);
  EXPECT_EQ(s.last(), 7u);
  std::vector<size_t> caps;
  for (uint32_t i = 0; i < 5; ++i) {
    s.push(i);
    caps.push_back(s.capacity());
  }
  // The initial entry takes one of the four slots, leaving room for three pushes.
  EXPECT_EQ(caps, (std::vector<size_t>{4, 4, 4, 8, 8}));  // the fourth push doubles
  EXPECT_EQ(items(s), (std::vector<uint32_t>{7, 0, 1, 2, 3, 4}));
  EXPECT_EQ(s.len(), 6u);
}

TEST(NonEmptyStackTest, GivenRoomGrowsOnlyWhenFull) {
  NonEmptyStack<uint32_t> s(7, 64);
  EXPECT_EQ(s.capacity(), 64u);
  // With the initial entry these make 64, which fills the buffer without growing it.
  for (uint32_t i = 0; i < 63; ++i) s.push(i);
  EXPECT_EQ(s.capacity(), 64u);
  s.push(63);
  EXPECT_EQ(s.capacity(), 128u);
  EXPECT_EQ(s.len(), 65u);
  EXPECT_EQ(s.as_slice()[0], 7u);
  EXPECT_EQ(s.last(), 63u);
  // No room asked for still holds the initial entry.
  NonEmptyStack<uint32_t> one(1, 0);
  // A capacity of 0 is raised to 1, so the push below grows the buffer at once.
  EXPECT_EQ(one.capacity(), 1u);
  one.push(2);
  EXPECT_EQ(items(one), (std::vector<uint32_t>{1, 2}));
}

TEST(NonEmptyStackTest, PopDownToTheInitialEntryThenRaises) {
  NonEmptyStack<uint8_t> s(1);
  for (uint8_t i = 2; i <= 9; ++i) s.push(i);
  for (uint8_t i = 9; i >= 2; --i) EXPECT_EQ(s.pop(), i);
  EXPECT_EQ(s.len(), 1u);
  EXPECT_EQ(s.last(), 1u);
  // `pop` compares the cursor with the start before moving it, so raising leaves the stack as it
  // was.
  EXPECT_EQ(internal_error_text([&] { s.pop(); }), "Cannot pop all entries");
  EXPECT_EQ(s.last(), 1u);  // still intact after the failed pop
}

TEST(NonEmptyStackTest, LastMutEditsTheTop) {
  NonEmptyStack<uint32_t> s(1);
  s.last_mut() = 5;
  s.push(2);
  s.last_mut() += 40;
  EXPECT_EQ(items(s), (std::vector<uint32_t>{5, 42}));
}

TEST(StackGrowthTest, MaxCapacityDependsOnTheEntrySize) {
  EXPECT_EQ(Stack<uint32_t>::MAX_CAPACITY, size_t(INT64_MAX) / 4);
  EXPECT_EQ(NonEmptyStack<Record24>::MAX_CAPACITY, size_t(INT64_MAX) / 24);
}

TEST(StackGrowthTest, ByteSizeDoublesThenCapsThenRaises) {
  struct Case {
    size_t old_bytes;
    size_t entry_size;
    size_t new_bytes;
  };
  // Dividing and multiplying back rounds down to whole entries: 2^63 − 4 here and 2^63 − 8 for
  // 24-byte entries.
  const size_t max4 = size_t(INT64_MAX) / 4 * 4;
  const size_t max24 = size_t(INT64_MAX) / 24 * 24;
  const Case cases[] = {
      {16, 4, 32},
      {96, 24, 192},
      {max4 / 2 - 2, 4, max4 - 4},  // still below the maximum: plain doubling
      {max4 / 2 + 4, 4, max4},      // doubling overshoots: capped
      {max24 - 24, 24, max24},
  };
  for (const Case& c : cases) {
    // Only a size is computed, so limits near 2^63 can be tested without allocating anything.
    EXPECT_EQ(stack_detail::grown_byte_size(c.old_bytes, c.entry_size), c.new_bytes)
        << c.old_bytes << " bytes of " << c.entry_size;
  }
  // Exactly at the maximum there is no room left to cap to, so growth raises.
  for (const std::pair<size_t, size_t>& at_max :
       {std::pair{max4, size_t(4)}, std::pair{max24, size_t(24)}}) {
    EXPECT_EQ(
        internal_error_text([&] { stack_detail::grown_byte_size(at_max.first, at_max.second); }),
        "Cannot grow beyond `Self::MAX_CAPACITY`");
  }
}

}  // namespace
}  // namespace nuv
