/*
 * Pins the width measures, tab expansion and boundary lists to exact columns and byte offsets,
 * mostly as tables of input and expected result. The single-character widths come first, because
 * both the frame and the wrapping measure are built on them. Several expectations hold only when
 * ICU supplies its break iterators, since the fallbacks do not join clusters or break between
 * ideographs.
 */
#include "nuv_diagnostics/graphical/text_width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv {
namespace {

TEST(CharDisplayWidthTest, Classes) {
  struct Case {
    char32_t c;
    size_t width;
  };
  // U+0085 is settled by range before ICU is asked, and U+00AD must be too: it is a format
  // character, so the category switch would give 0.
  for (const Case& c : std::vector<Case>{{'a', 1},
                                         {' ', 1},
                                         {0x01, 0},
                                         {0x7F, 0},
                                         {0x85, 0},
                                         {0xE9, 1},        // é
                                         {0x301, 0},       // combining acute
                                         {0x20DD, 0},      // enclosing circle
                                         {0x200B, 0},      // zero width space
                                         {0xAD, 1},        // soft hyphen
                                         {0x6F22, 2},      // 漢
                                         {0xFF21, 2},      // fullwidth A
                                         {0xFF71, 1},      // halfwidth katakana
                                         {0xAC00, 2},      // Hangul syllable
                                         {0x1160, 0},      // Hangul medial vowel
                                         {0x1F600, 2}}) {  // grinning face
    EXPECT_EQ(char_display_width(c.c), c.width) << std::hex << uint32_t(c.c);
  }
}

TEST(FrameDisplayWidthTest, Rules) {
  struct Case {
    const char* text;
    size_t width;
  };
  // Text with no tab, ESC or non-ASCII byte returns its byte count, so a control counts there. The
  // heart measures 1, and the selector adds 1 more for 2; the man measures 2, and the joiner and
  // the woman add 0.
  for (const Case& c : std::vector<Case>{
           {"", 0},
           {"abc", 3},
           {"a\tb", 5},    // the tab fills columns 1..3
           {"abcd\t", 8},  // at a multiple of 4 a tab is 4 wide
           {"\x1b[31mab\x1b[0m", 2},
           {"a\x01", 2},             // all-ASCII text: every character is 1
           {"e\xCC\x81x", 2},        // e + combining acute is one cluster
           {"\xE6\xBC\xA2\t", 4},    // 漢 then a tab from column 2
           {"\xE6\xBC\xA2\x01", 2},  // outside ASCII text a control is 0
           {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", 2},  // man ZWJ woman
           {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},                      // heart + emoji presentation
       }) {
    EXPECT_EQ(frame_display_width(c.text), c.width) << testing::PrintToString(c.text);
  }
}

TEST(FrameDisplayWidthTest, MalformedUtf8NeverReadsPastTheEnd) {
  // Each undecodable byte becomes one U+FFFD of width 1, so the width cannot exceed the byte
  // count. "\xE6\xBC" announces three bytes but has two.
  for (const char* text : {"\xE6", "\xE6\xBC", "a\xFF", "\x80\x80", "\xF0\x9F\x98"}) {
    EXPECT_LE(frame_display_width(text), std::string(text).size());
  }
}

TEST(AppendTabsExpandedTest, TabsBecomeSpacesToTheNextStop) {
  std::string out;
  // Tabs start at columns 0, 5, 10 and 14, giving 4, 3, 2 and 2 spaces; the ideograph takes
  // columns 12 and 13.
  append_tabs_expanded("\ta\tbc\t\xE6\xBC\xA2\tx", out);
  EXPECT_EQ(out, "    a   bc  \xE6\xBC\xA2  x");
}

TEST(WrapDisplayWidthTest, SkipsEscapeSequences) {
  EXPECT_EQ(wrap_display_width("\x1b[1;31mred\x1b[0m"), 3u);
  EXPECT_EQ(wrap_display_width("\x1b]8;;http://x\x07link\x1b]8;;\x07"), 4u);
  // The literal is split because a hex escape takes every hex digit after it, and would swallow
  // the "a".
  EXPECT_EQ(wrap_display_width("\xE6\xBC\xA2"
                               "a"),
            3u);
  // With nothing after ESC, the skip returns at once.
  EXPECT_EQ(wrap_display_width("\x1b"), 0u);
}

TEST(GraphemeBoundariesTest, ClustersAndPlainText) {
  EXPECT_EQ(grapheme_boundaries("e\xCC\x81x"), (std::vector<size_t>{0, 3, 4}));
  EXPECT_EQ(grapheme_boundaries("ab"), (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(grapheme_boundaries("\r\n"), (std::vector<size_t>{0, 2}));
  // Offset 0 is present even for empty text, whereas the line-break list is then empty.
  EXPECT_EQ(grapheme_boundaries(""), (std::vector<size_t>{0}));
}

TEST(LineBreakOpportunitiesTest, AfterSpacesAndBetweenIdeographs) {
  EXPECT_EQ(line_break_opportunities("foo bar"), (std::vector<size_t>{4, 7}));
  // The space-only fallback would give just {6} here.
  EXPECT_EQ(line_break_opportunities("\xE6\xBC\xA2\xE5\xAD\x97"), (std::vector<size_t>{3, 6}));
  EXPECT_EQ(line_break_opportunities("a.b"), (std::vector<size_t>{3}));
  EXPECT_TRUE(line_break_opportunities("").empty());
}

}  // namespace
}  // namespace nuv
