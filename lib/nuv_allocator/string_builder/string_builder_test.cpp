/*
 * Checks the builder's growth arithmetic, its placement in the arena, its UTF-8 output and its
 * refusal of oversized requests. Exact capacities and cursor positions are compared, so a change
 * to the growth steps shows up here.
 */
#include "nuv_allocator/string_builder/string_builder.h"

#include <gtest/gtest.h>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {
namespace {

TEST(StringBuilderTest, GrowthFollowsTheEightByteFloorAndAtLeastDoubles) {
  Allocator arena;
  auto b = StringBuilder::new_in(arena);
  EXPECT_EQ(b.capacity(), 0u);
  b.push_byte('a');
  EXPECT_EQ(b.capacity(), 8u);
  for (int i = 0; i < 7; ++i) b.push_byte('b');
  EXPECT_EQ(b.capacity(), 8u);
  // The ninth byte finds the buffer full; the eighth still fitted without growth.
  b.push_byte('c');
  EXPECT_EQ(b.capacity(), 16u);
  b.push_str("dd");  // 11 of 16 used
  b.push_str("ee");  // 13 used, 3 free
  EXPECT_EQ(b.capacity(), 16u);
  // Adds max(16, 100, 8) to 16, although 3 bytes are already free.
  b.reserve(100);
  EXPECT_EQ(b.capacity(), 116u);
  EXPECT_EQ(b.as_str(), "abbbbbbbcddee");
}

TEST(StringBuilderTest, NewestBuilderGrowsInPlaceOthersMove) {
  Allocator arena;
  arena.alloc_layout(8, 8);
  auto b = StringBuilder::with_capacity_in(8, arena);
  b.push_str("12345678");
  const uintptr_t cursor_before = arena.cursor();
  b.push_byte('9');  // 8 -> 16: extended downward by 8 bytes
  EXPECT_EQ(arena.cursor(), cursor_before - 8);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.buf_start()), arena.cursor());
  EXPECT_EQ(b.as_str(), "123456789");

  const char* old = b.buf_start();
  arena.alloc_layout(1, 1);  // something newer than the builder
  // Only 7 of 16 bytes are free for these 10, so capacity becomes 32, and `grow` must copy because
  // the builder is no longer the newest allocation.
  b.push_str("abcdefghij");  // fresh buffer; the old one is left behind
  EXPECT_NE(b.buf_start(), old);
  EXPECT_EQ(std::string_view(old, 9), "123456789");
  EXPECT_EQ(b.as_str(), "123456789abcdefghij");
}

TEST(StringBuilderTest, CharactersAreEncodedAsUtf8) {
  Allocator arena;
  auto b = StringBuilder::new_in(arena);
  b.push(U'a');
  b.push(U'\u00e9');
  b.push(U'\u20ac');
  b.push(U'\U0001F600');
  // One, two, three and four bytes in turn, covering each UTF-8 length.
  EXPECT_EQ(b.into_str(), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_TRUE(b.write_str("!"));
  EXPECT_TRUE(b.write_char(U'?'));
  EXPECT_EQ(b.as_str().substr(b.len() - 2), "!?");
}

TEST(StringBuilderTest, ZeroCapacityAllocatesNothingAndHugeCapacityIsRefused) {
  Allocator arena;
  auto b = StringBuilder::with_capacity_in(0, arena);
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_TRUE(b.as_str().empty());
  EXPECT_EQ(arena.current_footer(), nullptr);
  try {
    // One more than the largest accepted capacity.
    StringBuilder::with_capacity_in(size_t(1) << 63, arena);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "`capacity` exceeds `isize::MAX");
  }
  // A nonzero capacity takes `reserve` past its empty-buffer branch, to the check that includes
  // the current capacity.
  auto c = StringBuilder::with_capacity_in(4, arena);
  c.push_byte('x');
  try {
    // Added to capacity 4, this would wrap to 1; comparing against the remaining room catches it.
    c.reserve(SIZE_MAX - 2);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "attempt to grow `StringBuilder` beyond `isize::MAX` bytes");
  }
}

}  // namespace
}  // namespace nuv
