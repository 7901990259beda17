/*
 * Checks the plain `f64_to_js_string` text first, since `shortest_number_text` builds on it, and
 * then the shortened forms, with many values chosen where one form stops being shorter than
 * another.
 */
#include "nuv_ecmascript/number_literal/number_literal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nuv_ecmascript/number_to_string/number_to_string.h"

namespace nuv {
namespace {

TEST(NumberToStringTest, EcmaScriptForms) {
  // The limits of plain notation are here: 0.000001 is still written out but 1e-7 is not, and
  // 123456789012345680000, with 21 digits, is the longest kind of integer before 1e+21.
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.5, "-1.5"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::nan(""), "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(f64_to_js_string(c.x), c.text) << c.text;
}

TEST(ShortestNumberTextTest, PicksTheShortestForm) {
  // Ties keep the decimal text: "1e2" is no shorter than "100", and 0xffffffff has ten characters
  // like 4294967295. For the largest double, removing the dot moves 16 digits, so 308 becomes 292.
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {0.5, ".5"},
      {0.0001, "1e-4"},
      {0.001, ".001"},
      {1000, "1e3"},
      {100, "100"},
      {1000000, "1e6"},
      {0x1p60, "0x1000000000000000"},
      {1e20, "0x56bc75e2d63100000"},
      {1e21, "1e21"},
      {1.2e30, "12e29"},
      {1.5e-7, "15e-8"},
      {1.2345e-7, "1.2345e-7"},
      {std::nan(""), "NaN"},
      {INFINITY, "Infinity"},
      {1.5, "1.5"},
      {255, "255"},
      {65535, "65535"},
      {4294967295.0, "4294967295"},
      {123.456, "123.456"},
      // From 2^116 on the hexadecimal form would not fit; it is never longer
      // than the exponent form there anyway.
      {1e40, "1e40"},
      {0x1p120, "1329227995784916e21"},
      {std::numeric_limits<double>::max(), "17976931348623157e292"},
      {0x1p128, "3402823669209385e23"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortest_number_text(c.x).as_str(), c.text) << c.text;
}

}  // namespace
}  // namespace nuv
