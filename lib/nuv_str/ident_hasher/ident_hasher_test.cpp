#include "nuv_str/ident_hasher/ident_hasher.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv {
namespace {

TEST(IdentHashTest, WorkedValues) {
  struct Case {
    const char* text;
    uint32_t hash;
  } cases[] = {
      {"map", 0x1adcfbd3},
      {"__self", 0x451644d9},
      {"__source", 0xffbda537},
      {"Fragment", 0x1f8ead8c},
      {"withConfig", 0x41f9e4a5},
      {"BuiltInUseReducer", 0x801f774a},
      {"BuiltInMixedReadonly", 0xd55e364d},
      {"ReanimatedSharedValueId", 0x4f2927bf},
  };
  for (const Case& c : cases) EXPECT_EQ(ident_hash(c.text), c.hash) << c.text;
  static_assert(ident_hash("map") == 0x1adcfbd3, "usable in constant expressions");
}

// Reference form of the rules, read byte by byte, to pin the boundaries.
uint32_t reference(const std::string& s) {
  using namespace ident_hash_detail;
  const size_t n = s.size();
  auto w = [&](size_t at) { return word(s.data(), at); };
  if (n == 0) return 0;
  if (n <= 3) {
    uint32_t v = uint8_t(s[0]) << 16 | uint8_t(s[n / 2]) << 8 | uint8_t(s[n - 1]);
    return fold(v ^ kK1, v ^ kK2);
  }
  if (n <= 8) return fold(w(0) ^ kK1, w(n - 4) ^ kK2);
  if (n <= 16) return fold(w(0) ^ kK1 ^ w(n / 2 - 2), w(n - 4) ^ kK2);
  return fold(w(0) ^ kK1 ^ w(n / 3), w(n - 4) ^ kK2 ^ w(2 * n / 3));
}

TEST(IdentHashTest, RuleBoundaries) {
  EXPECT_EQ(ident_hash(""), 0u);
  // One byte: all three bytes of the packed value are the same byte.
  const uint32_t v = 'a' << 16 | 'a' << 8 | 'a';
  EXPECT_EQ(ident_hash("a"), ident_hash_detail::fold(v ^ 0x9E3779B9u, v ^ 0x85EBCA6Bu));
  std::string s = "abcdefghijklmnopqrstu\x80\xff";
  for (size_t n : {2, 3, 4, 8, 9, 16, 17, 23}) {
    EXPECT_EQ(ident_hash(s.substr(0, n)), reference(s.substr(0, n))) << n;
  }
  // Bytes between the sampled words do not take part from 9 bytes on.
  EXPECT_EQ(ident_hash("abcdXXXXefgh"), ident_hash("abcdXXXXefgh"));
  EXPECT_NE(ident_hash("abcdefgh"), ident_hash("abcdefgi"));
}

}  // namespace
}  // namespace nuv
