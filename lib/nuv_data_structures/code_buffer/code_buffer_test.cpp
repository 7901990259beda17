/*
 * Checks the bytes, length and capacity of the buffer after appends, indents and moves. The
 * expected capacities follow from the growth rule (at least double, at least the need, at least
 * 8), so a change to that rule changes the numbers here. Where into_string is used it comes last,
 * because it empties the buffer.
 */
#include "nuv_data_structures/code_buffer/code_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv {
namespace {

TEST(CodeBufferTest, NewBufferIsEmptyWithoutAllocation) {
  CodeBuffer b;
  EXPECT_EQ(b.len(), 0u);
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_EQ(b.last_byte(), std::nullopt);
  EXPECT_EQ(std::move(b).into_string(), "");
}

TEST(CodeBufferTest, PushByteGrowsToEightThenDoubles) {
  CodeBuffer b;
  std::vector<size_t> caps;
  std::string expected;
  for (int i = 0; i < 17; ++i) {
    const char c = char('a' + i);
    b.push_byte(uint8_t(c));
    expected += c;
    caps.push_back(b.capacity());
  }
  // The block grows only when a push finds it full: the 9th byte takes it from 8 to 16 and the
  // 17th from 16 to 32.
  EXPECT_EQ(caps,
            (std::vector<size_t>{8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32}));
  EXPECT_EQ(b.last_byte(), uint8_t('q'));
  EXPECT_EQ(b.as_str(), expected);
}

TEST(CodeBufferTest, PrintStrReservesAtLeastWhatIsNeeded) {
  CodeBuffer b;
  b.print_str("abc");
  EXPECT_EQ(b.capacity(), 8u);
  const std::string long_text(20, 'x');
  b.print_str(long_text);  // doubling (16) is not enough: exactly what is needed
  EXPECT_EQ(b.capacity(), 23u);
  // Length and capacity are both 23 here, and an empty append must not grow the block; otherwise
  // the push below would not end at 46.
  b.print_str("");
  b.push_byte('!');  // full: doubles
  EXPECT_EQ(b.capacity(), 46u);
  EXPECT_EQ(std::move(b).into_string(), "abc" + long_text + "!");
}

TEST(CodeBufferTest, PrintIndentAppendsTheIndentCharacter) {
  struct Case {
    uint32_t width;
    uint8_t ch;
    uint32_t level;
    std::string expected;
  };
  const Case cases[] = {
      {1, '\t', 0, "x"},  // n = 0 appends nothing
      {1, '\t', 3, "x\t\t\t"},
      {2, ' ', 2, "x    "},
      {4, ' ', 1, "x    "},
  };
  for (const Case& c : cases) {
    CodeBuffer b(c.width, c.ch);
    b.push_byte('x');
    b.print_indent(size_t(b.indent_width()) * c.level);
    EXPECT_EQ(b.as_str(), c.expected) << c.width << " x " << c.level;
  }
}

// Short texts and indents are copied in overlapping words: every length on
// both sides of the word sizes, after a prefix that leaves the appended bytes
// unaligned, must give exactly the bytes asked for and nothing beyond.
TEST(CodeBufferTest, AppendsOfEveryShortLengthAreExact) {
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
  for (size_t prefix = 0; prefix < 3; ++prefix) {
    for (size_t n = 0; n <= 40; ++n) {
      CodeBuffer text;
      CodeBuffer indent(1, ' ');
      const std::string lead(prefix, '.');
      text.print_str(lead);
      indent.print_str(lead);
      // The start shifts with `n` so that the copied bytes differ between lengths. The furthest
      // end is 40 + 5 = 45, within the 50 source characters, so substr never shortens the text.
      text.print_str(std::string_view(source).substr(n % 7, n));
      indent.print_indent(n);
      // The extra byte lands right after the append, which shows that the length advanced by
      // exactly `n`.
      text.push_byte('!');
      indent.push_byte('!');
      EXPECT_EQ(text.as_str(), lead + source.substr(n % 7, n) + "!") << prefix << " " << n;
      EXPECT_EQ(indent.as_str(), lead + std::string(n, ' ') + "!") << prefix << " " << n;
    }
  }
}

TEST(CodeBufferTest, PrintIndentZeroOnEmptyBufferAllocatesNothing) {
  CodeBuffer b;
  // Zero bytes fit into zero free capacity, so reserve does not call for growth.
  b.print_indent(0);
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_EQ(b.len(), 0u);
}

TEST(CodeBufferTest, PrintCharWritesUtf8) {
  CodeBuffer b;
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t c : {U'a', U'\u00e9', U'\u2028', U'\U0001F600'}) b.print_char(c);
  EXPECT_EQ(b.as_str(), "a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80");
}

TEST(CodeBufferTest, MoveKeepsTextAndIndentSettings) {
  CodeBuffer a(2, ' ');
  a.print_str("let x;");
  CodeBuffer b(std::move(a));
  EXPECT_EQ(a.len(), 0u);  // NOLINT(bugprone-use-after-move)
  // The two spaces show that the indent settings moved along with the text.
  b.print_indent(b.indent_width());
  EXPECT_EQ(b.indent_char(), ' ');
  CodeBuffer c;
  c = std::move(b);
  EXPECT_EQ(std::move(c).into_string(), "let x;  ");
}

}  // namespace
}  // namespace nuv
