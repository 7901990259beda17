#include "nuv_allocator/text/utf8.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace nuv::utf8 {
namespace {

std::vector<char32_t> decode_all(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) out.push_back(decode(text, &i));
  return out;
}

TEST(Utf8Decode, WellFormedAndMalformed) {
  const struct {
    std::string_view text;
    std::vector<char32_t> chars;
  } cases[] = {
      {"a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80", {'a', 0xE9, 0x2028, 0x1F600}},
      // A stray continuation byte is one replacement character.
      {"\x80z", {0xFFFD, 'z'}},
      // A lead byte followed by an ASCII byte: the ASCII byte is kept, so an
      // escape after broken text still reads as an escape.
      {"\xEF\\n", {0xFFFD, '\\', 'n'}},
      {"\xC3\n", {0xFFFD, '\n'}},
      {"\xF0\x9F\x98", {0xFFFD, 0xFFFD, 0xFFFD}},
      // Truncated at the end: one replacement per byte, nothing skipped.
      {"x\xE2\x80", {'x', 0xFFFD, 0xFFFD}},
      {"\xFF\xFE", {0xFFFD, 0xFFFD}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_all(c.text), c.chars) << ::testing::PrintToString(std::string(c.text));
  }
}

}  // namespace
}  // namespace nuv::utf8
