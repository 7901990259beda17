/*
 * Table tests for ToInt32 and for the ECMAScript white space set. The conversion cases cover
 * wrapping modulo 2^32, truncation toward zero, and the non-finite and very large inputs that give
 * 0.
 */
#include "nuv_ecmascript/to_int_32/to_int_32.h"

#include <gtest/gtest.h>

#include <cmath>

#include "nuv_ecmascript/white_space/white_space.h"

namespace nuv {
namespace {

TEST(ToInt32Test, Table) {
  struct Case {
    double x;
    int32_t value;
  } cases[] = {
      {4294967296.0 + 5, 5},
      {2147483648.0, -2147483647 - 1},
      {-2147483649.0, 2147483647},
      {-1.9, -1},
      {1.9, 1},
      {0.5, 0},
      {-0.0, 0},
      {1e300, 0},
      {NAN, 0},
      {INFINITY, 0},
      {-INFINITY, 0},
      {4294967295.5, -1},
      {0x1p52 + 3, 3},
      {0x1p84 + 0x1p40, 0},
      {0x1p62 + 0x1p31, -2147483647 - 1},
      {-(0x1p33 + 7), -7},
      {5e-324, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_int_32(c.x), c.value) << c.x;
    // to_int_32 may run a processor instruction, so the portable version is held to the same table
    // separately.
    EXPECT_EQ(to_int_32_portable(c.x), c.value) << c.x;
  }
}

TEST(WhiteSpaceTest, EcmaScriptSet) {
  for (char32_t c : {0x09, 0x0B, 0x0C, 0x20, 0xA0, 0x1680, 0x2000, 0x200A, 0x202F, 0x205F, 0x3000,
                     0xFEFF}) {
    EXPECT_TRUE(is_ecmascript_white_space(c)) << std::hex << uint32_t(c);
  }
  // Line terminators are not in this set; string trimming adds them itself.
  for (char32_t c : {0x0A, 0x0D, 0x85, 0x200B, 0x2028, 0x2029, 0x180E, 0x61}) {
    EXPECT_FALSE(is_ecmascript_white_space(c)) << std::hex << uint32_t(c);
  }
}

}  // namespace
}  // namespace nuv
