#include "nuv_allocator/vec/arena_vec.h"

#include <gtest/gtest.h>

#include <forward_list>
#include <list>
#include <span>
#include <vector>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {
namespace {

std::vector<int> items(const ArenaVec<int>& v) { return {v.begin(), v.end()}; }

TEST(ArenaVecTest, PushGrowsOneTwoFourEight) {
  Allocator arena;
  auto v = ArenaVec<int>::new_in(arena);
  EXPECT_EQ(v.capacity(), 0u);
  std::vector<uint32_t> caps;
  for (int i = 0; i < 9; ++i) {
    v.push(i);
    caps.push_back(v.capacity());
  }
  EXPECT_EQ(caps, (std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(items(v), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ArenaVecTest, ReserveIsExactFromEmptyAndAtLeastDoublesOtherwise) {
  Allocator arena;
  auto v = ArenaVec<int>::new_in(arena);
  v.reserve(5);
  EXPECT_EQ(v.capacity(), 5u);
  for (int i = 0; i < 5; ++i) v.push(i);
  v.reserve(1);
  EXPECT_EQ(v.capacity(), 10u);
  v.reserve(3);  // room already there
  EXPECT_EQ(v.capacity(), 10u);
  v.reserve(30);
  EXPECT_EQ(v.capacity(), 35u);
  EXPECT_EQ(items(v), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ArenaVecTest, InsertShiftsAndChecksTheIndex) {
  Allocator arena;
  auto v = ArenaVec<int>::from_list_in({1, 2, 3}, arena);
  v.insert(3, 4);
  v.insert(0, 0);
  v.insert(2, 9);
  EXPECT_EQ(items(v), (std::vector<int>{0, 1, 9, 2, 3, 4}));
  try {
    v.insert(7, 1);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "assertion failed: index <= len");
  }
}

TEST(ArenaVecTest, CapacityLimitDependsOnTheElementSize) {
  struct Big {
    char bytes[1 << 20];
  };
  EXPECT_EQ(ArenaVec<Big>::kMaxCapacity, 4095u);
  EXPECT_EQ(ArenaVec<uint64_t>::kMaxCapacity, 536870911u);
  Allocator arena;
  auto v = ArenaVec<Big>::new_in(arena);
  try {
    v.reserve(4096);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "capacity overflow");
  }
  EXPECT_THROW(v.reserve(SIZE_MAX), InternalError);
}

TEST(ArenaVecTest, FromIterWithKnownLengthAllocatesOnce) {
  Allocator arena;
  std::vector<int> src = {1, 2, 3, 4, 5, 6, 7};
  auto v = ArenaVec<int>::from_iter_in(src, arena);
  EXPECT_EQ(v.capacity(), 7u);
  EXPECT_EQ(items(v), src);
  auto empty = ArenaVec<int>::from_iter_in(std::vector<int>{}, arena);
  EXPECT_EQ(empty.capacity(), 0u);
}

TEST(ArenaVecTest, ExtendFromAnUnsizedRangeAppendsEverything) {
  Allocator arena;
  std::forward_list<int> src = {5, 6, 7};
  auto v = ArenaVec<int>::from_list_in({1}, arena);
  v.extend(src);
  EXPECT_EQ(items(v), (std::vector<int>{1, 5, 6, 7}));
  std::vector<int> more = {8, 9, 10, 11};
  v.extend(more);
  EXPECT_EQ(items(v), (std::vector<int>{1, 5, 6, 7, 8, 9, 10, 11}));
}

// A contiguous range is copied as one block; the capacities it leaves must
// be those of appending the same items one by one from a sized list, and a
// vector may append its own items even when that grows it.
TEST(ArenaVecTest, ExtendFromAContiguousRangeGrowsAsItemByItem) {
  struct Case {
    std::vector<int> start;
    size_t reserved;
    std::vector<int> added;
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{1}, 0, {2, 3, 4, 5}},
      {{1, 2}, 6, {3, 4}},
      {{1, 2, 3}, 1, {4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    Allocator arena;
    auto block = ArenaVec<int>::from_iter_in(c.start, arena);
    auto single = ArenaVec<int>::from_iter_in(c.start, arena);
    block.reserve(c.reserved);
    single.reserve(c.reserved);
    block.extend(c.added);
    const std::list<int> sized(c.added.begin(), c.added.end());
    single.extend(sized);
    EXPECT_EQ(items(block), items(single));
    EXPECT_EQ(block.capacity(), single.capacity());
  }
  Allocator arena;
  auto v = ArenaVec<int>::from_list_in({1, 2, 3}, arena);
  v.extend(v);
  v.extend(std::span<const int>(v.data() + 1, 2));
  EXPECT_EQ(items(v), (std::vector<int>{1, 2, 3, 1, 2, 3, 2, 3}));
}

TEST(ArenaVecTest, GrowingTheNewestVectorStaysInPlaceRelativeToItsChunk) {
  Allocator arena;
  auto v = ArenaVec<int>::new_in(arena);
  v.push(1);
  v.push(2);  // grows the newest allocation: extended downward
  const uintptr_t before = arena.cursor();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()), before);
}

struct SpliceCase {
  std::vector<int> initial;
  size_t start, end;
  std::vector<int> replacement;
  bool sized;
  std::vector<int> expected;
};

class ArenaVecSpliceTest : public ::testing::TestWithParam<SpliceCase> {};

TEST_P(ArenaVecSpliceTest, ReplacesTheRange) {
  const SpliceCase& c = GetParam();
  Allocator arena;
  auto v = ArenaVec<int>::from_iter_in(c.initial, arena);
  if (c.sized) {
    v.splice(c.start, c.end, c.replacement);
  } else {
    std::forward_list<int> unsized(c.replacement.begin(), c.replacement.end());
    v.splice(c.start, c.end, unsized);
  }
  EXPECT_EQ(items(v), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArenaVecSpliceTest,
    ::testing::Values(
        SpliceCase{{1, 2, 3, 4}, 1, 3, {9, 8}, true, {1, 9, 8, 4}},
        SpliceCase{{1, 2, 3, 4}, 1, 3, {9}, true, {1, 9, 4}},
        SpliceCase{{1, 2, 3, 4}, 1, 3, {}, true, {1, 4}},
        SpliceCase{{1, 2, 3, 4}, 1, 2, {7, 8, 9}, true, {1, 7, 8, 9, 3, 4}},
        SpliceCase{{1, 2, 3, 4}, 1, 2, {7, 8, 9}, false, {1, 7, 8, 9, 3, 4}},
        SpliceCase{{1, 2, 3, 4}, 4, 4, {5, 6}, false, {1, 2, 3, 4, 5, 6}},
        SpliceCase{{1, 2, 3, 4}, 0, 0, {0}, true, {0, 1, 2, 3, 4}},
        SpliceCase{{}, 0, 0, {1, 2, 3}, false, {1, 2, 3}},
        SpliceCase{{1, 2, 3, 4}, 0, 4, {5}, false, {5}}));

}  // namespace
}  // namespace nuv
