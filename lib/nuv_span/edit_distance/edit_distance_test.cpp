#include "nuv_span/edit_distance/edit_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "nuv_allocator/text/utf8.h"

namespace nuv {
namespace {

TEST(EditDistanceTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"flaw", "lawn", 2},
      {"lawn", "flaw", 2},
      {"same", "same", 0},
      {"", "abc", 3},
      {"abc", "", 3},
      {"kitten", "sitting", 3},
      {"caf\xC3\xA9", "cafe", 1},           // é is one character, not two bytes
      {"\xE2\x82\xAC\xE2\x82\xAC", "", 2},  // two euro signs
      {"\xF0\x9F\x98\x80x", "x", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

// The bounded distance is the full one wherever that is within the limit,
// and limit + 1 beyond it, for the banded limits and for the larger ones.
TEST(EditDistanceTest, BoundedAgreesWithTheFullDistance) {
  const std::u32string_view texts[] = {
      U"",
      U"a",
      U"ab",
      U"abc",
      U"flaw",
      U"lawn",
      U"kitten",
      U"sitting",
      U"caf\u00E9",
      U"cafe",
      U"abcdefghij",
      U"bcdefghijk",
      U"xyz",
      U"abcdefghijklmnopqrstu",
      U"abcdefghijklmnopqrstv",
  };
  for (const std::u32string_view a : texts) {
    for (const std::u32string_view b : texts) {
      std::string a8, b8;
      char bytes[4];
      for (const char32_t c : a) a8.append(bytes, utf8::encode(c, bytes));
      for (const char32_t c : b) b8.append(bytes, utf8::encode(c, bytes));
      const size_t full = edit_distance(a8, b8);
      for (const size_t limit :
           {size_t(0), size_t(1), size_t(2), size_t(3), size_t(8), size_t(12)}) {
        EXPECT_EQ(bounded_edit_distance(a, b, limit), std::min(full, limit + 1))
            << a8 << " / " << b8 << " limit " << limit;
      }
    }
  }
}

}  // namespace
}  // namespace nuv
