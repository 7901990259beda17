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

// Answers read from the Unicode 17 data package's ID_Start and ID_Continue
// regular expressions (not from the generated table), at the edges of
// ranges and for the characters whose class changed after Unicode 15.0.
TEST(IdentifierTest, Unicode17ClassesAtRangeEdges) {
  struct Case {
    char32_t c;
    bool start;
    bool part;
  };
  const Case cases[] = {
      // Edges of the first non-ASCII ranges.
      {0x0080, false, false},
      {0x00A0, false, false},
      {0x00AA, true, true},
      {0x00B5, true, true},
      {0x00BA, true, true},
      {0x00D6, true, true},
      {0x00D7, false, false},
      {0x00D8, true, true},
      {0x02C1, true, true},
      {0x02C2, false, false},
      // Continue only: marks, digits, connector punctuation.
      {0x0300, false, true},
      {0x036F, false, true},
      {0x0660, false, true},
      {0x203F, false, true},
      {0x2040, false, true},
      {0xFE33, false, true},
      {0xFF10, false, true},
      {0x1D7CE, false, true},
      // Other_ID_Start: kept as starts by Unicode's stability rule.
      {0x1885, true, true},
      {0x1886, true, true},
      {0x2118, true, true},
      {0x212E, true, true},
      {0x309B, true, true},
      {0x309C, true, true},
      // Other_ID_Continue.
      {0x00B7, false, true},
      {0x0387, false, true},
      {0x1369, false, true},
      {0x1371, false, true},
      {0x1372, false, false},
      {0x19DA, false, true},
      // Unicode 15.1: ZWNJ, ZWJ and two middle dots continue; CJK extension I.
      {0x200B, false, false},
      {0x200C, false, true},
      {0x200D, false, true},
      {0x200E, false, false},
      {0x30FB, false, true},
      {0xFF65, false, true},
      {0x2EBEF, false, false},
      {0x2EBF0, true, true},
      {0x2EE5D, true, true},
      {0x2EE5E, false, false},
      // Unicode 16.
      {0x0897, false, true},
      {0x1C89, true, true},
      {0x1C8A, true, true},
      {0x1C8B, false, false},
      {0xA7CB, true, true},
      {0xA7CD, true, true},
      {0x105C0, true, true},
      {0x10D40, false, true},
      {0x10D69, false, true},
      // Unicode 17.
      {0x088E, true, true},
      {0x088F, true, true},
      {0x0890, false, false},
      {0x0C5C, true, true},
      {0x0CDC, true, true},
      {0x1ACE, false, true},
      {0x1ACF, false, true},
      {0x1ADD, false, true},
      {0x1ADE, false, false},
      {0xA7CE, true, true},
      {0xA7D2, true, true},
      {0xA7F1, true, true},
      {0x10940, true, true},
      {0x323AF, true, true},
      {0x323B0, true, true},
      {0x33479, true, true},
      {0x3347A, false, false},
      // Neither: pattern syntax, spaces, surrogates, noncharacters, emoji.
      {0x2E2F, false, false},
      {0x3000, false, false},
      {0xD7FF, false, false},
      {0xD800, false, false},
      {0xDFFF, false, false},
      {0xFEFF, false, false},
      {0xFFFD, false, false},
      {0xFFFF, false, false},
      {0x10000, true, true},
      {0x1F600, false, false},
      // The last range: variation selectors supplement, then nothing.
      {0xE00FF, false, false},
      {0xE0100, false, true},
      {0xE01EF, false, true},
      {0xE01F0, false, false},
      {0x10FFFF, false, false},
      // Not code points at all.
      {0x110000, false, false},
      {0xFFFFFFFF, false, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(is_non_ascii_id_start(k.c), k.start) << std::hex << uint32_t(k.c);
    EXPECT_EQ(is_non_ascii_id_continue(k.c), k.part) << std::hex << uint32_t(k.c);
    EXPECT_EQ(is_identifier_start(k.c), k.start) << std::hex << uint32_t(k.c);
    EXPECT_EQ(is_identifier_part(k.c), k.part) << std::hex << uint32_t(k.c);
  }
}

// Every start is a part, across all code points (a property Unicode keeps).
TEST(IdentifierTest, EveryStartIsAPart) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (is_identifier_start(c) && !is_identifier_part(c)) FAIL() << std::hex << uint32_t(c);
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
