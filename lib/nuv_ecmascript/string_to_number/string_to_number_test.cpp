#include "nuv_ecmascript/string_to_number/string_to_number.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nuv {
namespace {

TEST(StringToNumberTest, Table) {
  const double inf = INFINITY;
  struct Case {
    const char* text;
    double value;  // NaN means NaN expected
  } cases[] = {
      {"  42  ", 42},
      {"", 0},
      {"   ", 0},
      {"+Infinity", inf},
      {"Infinity", inf},
      {"-Infinity", -inf},
      {"infinity", NAN},
      {"INF", NAN},
      {"--Infinity", NAN},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0b101", 5},
      {"0o17", 15},
      {"0x", NAN},
      {"0x+1F", NAN},
      {"0x-1F", NAN},
      {"-0x10", NAN},
      {"1e", NAN},
      {"1_000", NAN},
      {".5", 0.5},
      {"1.", 1},
      {"-.5e1", -5},
      {"007", 7},
      {"00", 0},
      {"0.5", 0.5},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0},
      {"0.000e99999", 0},
      {"12345678901234567890123", 12345678901234567890123.0},
      {"\xEF\xBB\xBF" "7\xE2\x80\xA8", 7},  // U+FEFF and U+2028 are trimmed
      {"\xC2\x85" "7", NAN},                 // U+0085 is not white space
      {"1 2", NAN},
      {"nan", NAN},
      {"0xg", NAN},
      {"0xFFFFFFFF", 4294967295.0},
      {"0x100000000", 4294967296.0},
  };
  for (const Case& c : cases) {
    const double got = string_to_number(c.text);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(got)) << c.text << " gave " << got;
    } else {
      EXPECT_EQ(got, c.value) << c.text;
    }
  }
  EXPECT_TRUE(std::signbit(string_to_number("-0")));
}

TEST(StringToNumberTest, RadixValuesAreRoundedOnce) {
  // 2^57 + 24: per-digit rounding would lose the low bits; rounded once it
  // is 2^57 + 32.
  EXPECT_EQ(string_to_number("0x200000000000018"), 0x1p57 + 32);
  // Exactly halfway between two doubles: ties to even.
  EXPECT_EQ(string_to_number("0x20000000000001"), 0x1p53);
  EXPECT_EQ(string_to_number("0x20000000000003"), 0x1p53 + 4);
  // Halfway but with a nonzero digit far below: rounds up.
  EXPECT_EQ(string_to_number("0x200000000000010000000001"), 0x1p93 + 0x1p41);
  EXPECT_EQ(string_to_number("0xFFFFFFFFFFFFFFFF"), 0x1p64);
  EXPECT_EQ(string_to_number("0b" + std::string(70, '1')), 0x1p70);
  EXPECT_EQ(string_to_number("0o7777777777777777777777"), 0x1p66);
  EXPECT_EQ(string_to_number("0x" + std::string(300, 'f')), INFINITY);
  EXPECT_EQ(power_of_two_radix_value("1_0", 16), 16);
}

}  // namespace
}  // namespace nuv
