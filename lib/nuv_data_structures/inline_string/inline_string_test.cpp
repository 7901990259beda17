/*
 * Exercises the limits of `InlineString::push`: the 31-byte capacity, the ASCII-only rule, and
 * which of the two is checked first. Failing pushes run inside `internal_error_text`, whose result
 * is compared with the expected message. Two tests then read the string back to show that a
 * rejected byte changes nothing.
 */
#include "nuv_data_structures/inline_string/inline_string.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/check/internal_error_testing.h"

namespace nuv {
namespace {

TEST(InlineStringTest, HoldsThirtyOneAsciiBytes) {
  InlineString s;
  EXPECT_EQ(s.as_str(), "");
  std::string expected;
  for (int i = 0; i < 31; ++i) {
    const char c = char('0' + i % 10);
    s.push(uint8_t(c));
    expected += c;
  }
  EXPECT_EQ(s.as_str(), expected);
  EXPECT_EQ(s.len(), 31u);
}

TEST(InlineStringTest, ThirtySecondByteRaisesAndLeavesTheText) {
  InlineString s;
  for (int i = 0; i < 31; ++i) s.push('f');
  EXPECT_EQ(internal_error_text([&] { s.push('f'); }),
            "assertion failed: self.len.to_usize() < CAPACITY");
  EXPECT_EQ(s.as_str(), std::string(31, 'f'));
}

TEST(InlineStringTest, NonAsciiByteRaises) {
  // 0x80 is the lowest byte the check refuses and 0xFF the highest possible one.
  for (uint8_t byte : {uint8_t(0x80), uint8_t(0xC3), uint8_t(0xFF)}) {
    InlineString s;
    s.push('0');
    EXPECT_EQ(internal_error_text([&] { s.push(byte); }), "assertion failed: byte.is_ascii()")
        << int(byte);
    EXPECT_EQ(s.as_str(), "0");
  }
  InlineString s;
  s.push(0x7F);  // the largest ASCII byte is accepted
  EXPECT_EQ(s.as_str(), "\x7F");
}

TEST(InlineStringTest, CapacityIsCheckedBeforeAscii) {
  InlineString s;
  for (int i = 0; i < 31; ++i) s.push('x');
  // 0xFF on a full string breaks both rules, so the message tells which check ran first.
  EXPECT_EQ(internal_error_text([&] { s.push(0xFF); }),
            "assertion failed: self.len.to_usize() < CAPACITY");
}

}  // namespace
}  // namespace nuv
