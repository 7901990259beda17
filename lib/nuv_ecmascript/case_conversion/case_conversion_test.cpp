/*
 * Runs each of the three conversions over a table of inputs and checks both the resulting bytes
 * and the ownership, since a text that does not change must come back borrowed rather than copied.
 */
#include "nuv_ecmascript/case_conversion/case_conversion.h"

#include <gtest/gtest.h>

namespace nuv {
namespace {

struct Case {
  const char* text;
  const char* expected;
  bool owned;
};

TEST(CaseConversionTest, Lowercase) {
  // The Chinese text is not ASCII, so it takes the full conversion and is borrowed only because
  // the lowered text equals the input.
  const Case cases[] = {
      {"already lower", "already lower", false},
      {"MixedCase", "mixedcase", true},
      {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},  // ÉTÉ -> été
      // Final capital sigma lowers to ς, the others to σ.
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82", true},
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    // The result may point into `c.text`, a string literal, which outlives it.
    const CowStr r = to_lowercase_cow(c.text);
    EXPECT_EQ(r.as_str(), c.expected) << c.text;
    EXPECT_EQ(r.is_owned(), c.owned) << c.text;
  }
}

TEST(CaseConversionTest, Uppercase) {
  // The sharp s literal is split before "e" because a hex escape takes in every hex digit that
  // follows, and "e" is one.
  const Case cases[] = {
      {"ALREADY", "ALREADY", false},
      {"useState", "USESTATE", true},
      {"stra\xC3\x9F" "e", "STRASSE", true},        // ß -> SS
      {"\xEF\xAC\x83", "FFI", true},                 // ﬃ -> FFI
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true},
      {"ABc", "ABC", true},
      {"123_$", "123_$", false},
      {"\xC5\x89n", "\xCA\xBCNN", true},              // ŉ -> ʼN
      {"\xE1\xBE\x80", "\xE1\xBC\x88\xCE\x99", true},  // ᾀ -> ἈΙ
      {"\xE1\xB2\x8A", "\xE1\xB2\x89", true},        // Unicode 16: Cyrillic tje
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", false},
      {"a\xFF", "A\xEF\xBF\xBD", true},                // a malformed byte
  };
  for (const Case& c : cases) {
    const CowStr r = to_uppercase_cow(c.text);
    EXPECT_EQ(r.as_str(), c.expected) << c.text;
    EXPECT_EQ(r.is_owned(), c.owned) << c.text;
  }
}

TEST(CaseConversionTest, AsciiLowercaseTouchesOnlyAsciiCapitals) {
  // The bytes of É lie outside "A" to "Z", so only the Z changes.
  const Case cases[] = {
      {"DIV", "div", true},
      {"div", "div", false},
      {"\xC3\x89Z", "\xC3\x89z", true},  // É stays
  };
  for (const Case& c : cases) {
    const CowStr r = to_ascii_lowercase_cow(c.text);
    EXPECT_EQ(r.as_str(), c.expected) << c.text;
    EXPECT_EQ(r.is_owned(), c.owned) << c.text;
  }
}

}  // namespace
}  // namespace nuv
