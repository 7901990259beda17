#include "nuv_syntax/identifier/identifier.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv {
namespace {

TEST(IdentifierTest, AsciiClassesAreLettersDollarUnderscoreAndDigits) {
  for (char32_t c = 0; c < 128; ++c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_';
    const bool digit = c >= '0' && c <= '9';
    EXPECT_EQ(is_identifier_start(c), letter) << uint32_t(c);
    EXPECT_EQ(is_identifier_part(c), letter || digit) << uint32_t(c);
  }
}

TEST(IdentifierTest, NonAsciiFollowsUnicodeProperties) {
  struct Case {
    char32_t c;
    bool start;
    bool part;
  };
  const Case cases[] = {
      {U'\u00E9', true, true},       // é
      {U'\u00AA', true, true},       // ª, a letter despite looking like punctuation
      {U'\u00B7', false, true},      // middle dot continues only
      {U'\u0301', false, true},      // combining acute accent
      {U'\u0660', false, true},      // Arabic-Indic digit zero
      {U'\u2118', true, true},       // ℘, start by Unicode's stability exception
      {U'\u200C', false, true},      // ZWNJ
      {U'\u200D', false, true},      // ZWJ
      {U'\u00A0', false, false},     // no-break space
      {U'\u2E2F', false, false},     // vertical tilde: a letter, but pattern syntax
      {U'\uFFFD', false, false},     // replacement character
      {U'\U0001D400', true, true},   // mathematical bold A, outside the BMP
      {U'\U0001F600', false, false}  // emoji
  };
  for (const Case& k : cases) {
    EXPECT_EQ(is_identifier_start(k.c), k.start) << std::hex << uint32_t(k.c);
    EXPECT_EQ(is_identifier_part(k.c), k.part) << std::hex << uint32_t(k.c);
  }
}

TEST(IdentifierTest, IdentifierNames) {
  struct Case {
    std::string_view text;
    bool expected;
  };
  const Case cases[] = {
      {"", false},
      {"1a", false},
      {"a-b", false},
      {"a\\u0062", false},
      {"\\u0061", false},
      {"$", true},
      {"_x", true},
      {"caf\u00E9", true},
      {"\u00E9t\u00E9", true},
      {"a\u200Db", true},
      {"a\u200C", true},
      {"\u200Da", false},
      {"a\u00A0", false},
      {"\u0301a", false},
      {"a\u0301", true},
      {"\U0001D400x1", true},
      {"x\U0001F600", false},
      {"\u00E9-", false},
      {"\u00E91_$", true},
      {std::string_view("ab\0c", 4), false},
      {"abc\x7F", false},
      {"abcdefghijklmnopqrstuvwxyz_$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
      {"abcdefghijklmnopqrstuvwxyz_$0123456789ABCDEFGHIJKLMNOPQRSTUVWXY ", false},
  };
  for (const Case& k : cases) EXPECT_EQ(is_identifier_name(k.text), k.expected) << k.text;
}

// Plants one character at every position of names of many lengths, so that
// each position is seen by the 8-byte, the 4-byte, the single-byte and the
// per-character stages.
TEST(IdentifierTest, EveryPositionOfTheFastPathIsChecked) {
  struct Plant {
    std::string_view text;
    bool continues;
  };
  const Plant plants[] = {{"-", false}, {" ", false},     {"\\", false},    {"\x7F", false},
                          {"9", true},  {"\u00E9", true}, {"\u200D", true}, {"\u00A0", false}};
  for (size_t length = 1; length <= 21; ++length) {
    for (size_t at = 1; at < length; ++at) {
      for (const Plant& plant : plants) {
        std::string name(length, 'a');
        name.replace(at, 1, plant.text);
        EXPECT_EQ(is_identifier_name(name), plant.continues)
            << "length " << length << " at " << at << " plant " << plant.text;
        // A bad character behind a non-ASCII one is still found.
        name.insert(0, "\u00E9");
        EXPECT_EQ(is_identifier_name(name), plant.continues) << name;
      }
    }
    EXPECT_TRUE(is_identifier_name(std::string(length, 'a')));
    std::string digit_first(length, 'a');
    digit_first[0] = '0';
    EXPECT_FALSE(is_identifier_name(digit_first));
  }
}

}  // namespace
}  // namespace nuv
