#include "nuv_span/edit_distance/edit_distance.h"

#include <gtest/gtest.h>

namespace nuv {
namespace {

TEST(EditDistanceTest, Cases) {
  struct Case {
    const char* a;
    const char* b;
    size_t distance;
  } cases[] = {
      {"flaw", "lawn", 2},   {"lawn", "flaw", 2},  {"same", "same", 0}, {"", "abc", 3},
      {"abc", "", 3},        {"kitten", "sitting", 3},
      {"caf\xC3\xA9", "cafe", 1},          // é is one character, not two bytes
      {"\xE2\x82\xAC\xE2\x82\xAC", "", 2},  // two euro signs
      {"\xF0\x9F\x98\x80x", "x", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace nuv
