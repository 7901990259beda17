/*
 * Checks the line table and the UTF-16 columns against hand-written positions, against the error
 * messages for bad offsets, and against a simple character walk over generated texts. The fixed
 * cases go through `lookup`, which indexes the text anew for one offset, while the other tests
 * build one index and query it repeatedly. Offsets are in bytes throughout, but expected columns
 * are in UTF-16 units, so the two differ once a text holds non-ASCII characters.
 */
#include "nuv_data_structures/line_index/line_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/check/internal_error_testing.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv {
namespace {

using LineColumn = std::pair<uint32_t, uint32_t>;

LineColumn lookup(std::string_view text, uint32_t offset) {
  return get_line_column(LineIndex(text), offset, text);
}

struct Case {
  const char* name;
  std::string text;
  // In bytes, unlike the expected column: a 4-byte character followed by "x" has its end at offset
  // 5 but column 2 + 1 = 3.
  uint32_t offset;
  LineColumn expected;
};

TEST(GetLineColumnTest, Table) {
  const Case cases[] = {
      {"start", "abc", 0, {0, 0}},
      {"end of text", "abc", 3, {0, 3}},
      {"empty text", "", 0, {0, 0}},
      {"after crlf", "a\r\nb", 3, {1, 0}},
      {"between cr and lf", "a\r\nb", 2, {0, 2}},
      {"at cr", "a\r\nb", 1, {0, 1}},
      {"crlf counts once", "a\r\n\r\nb", 5, {2, 0}},
      {"lf cr is two breaks", "a\n\rb", 3, {2, 0}},
      {"lone cr", "a\rb", 2, {1, 0}},
      {"lf", "ab\ncd", 4, {1, 1}},
      {"vertical tab", "a\vb", 2, {1, 0}},
      {"form feed", "a\fb", 2, {1, 0}},
      {"tab is no break", "a\tb", 2, {0, 2}},
      {"next line",
       "a\xC2\x85"
       "b",
       3,
       {1, 0}},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       4,
       {1, 0}},
      {"paragraph separator",
       "a\xE2\x80\xA9"
       "b",
       4,
       {1, 0}},
      {"other C2 char is no break",
       "a\xC2\xA0"
       "b",
       4,
       {0, 3}},
      {"other E2 80 char is no break",
       "a\xE2\x80\xA6"
       "b",
       5,
       {0, 3}},
      {"break at end", "ab\n", 3, {1, 0}},
      {"astral adds two",
       "\xF0\x9F\x98\x80"
       "x",
       5,
       {0, 3}},
      {"two- and three-byte count one",
       "\xC3\xA9\xE4\xB8\xAD"
       "x",
       6,
       {0, 3}},
      {"column from the line start",
       "\xF0\x9F\x98\x80\nab\xF0\x9F\x98\x80"
       "c",
       11,
       {1, 4}},
      // Long lines exercise the word-at-a-time paths.
      {"long ascii line", std::string(40, 'x') + "\n" + std::string(37, 'y'), 70, {1, 29}},
      {"break inside a word", "0123456\n89abcdef\rghijklmn\r\nopq", 29, {3, 2}},
      {"astral chars across words",
       "ab" + std::string("\xF0\x9F\x98\x80") + "cdefgh" + "\xF0\x9F\x98\x80\xF0\x9F\x98\x80" +
           "ij",
       22,
       {0, 16}},
      {"separator straddling a word", "abcdef\xE2\x80\xA8xyz", 10, {1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup(c.text, c.offset), c.expected) << c.name;
  }
}

TEST(GetLineColumnTest, OffsetBeyondTheTextRaises) {
  const std::string text = "ab\ncd";
  const LineIndex index(text);
  // The text has 5 bytes, so 6 is the first offset refused; 5, the end of the text, is still
  // valid.
  EXPECT_EQ(internal_error_text([&] { get_line_column(index, 6, text); }),
            "called `Result::unwrap()` on an `Err` value");
  EXPECT_EQ(get_line_column(index, 5, text), (LineColumn{1, 2}));
}

TEST(GetLineColumnTest, OffsetInsideACharacterRaises) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
  const LineIndex index(text);
  // The characters start at 0, 1 and 3 and the text ends at 7, so these four offsets are exactly
  // the ones inside a character.
  for (uint32_t offset : {2u, 4u, 5u, 6u}) {
    EXPECT_EQ(internal_error_text([&] { get_line_column(index, offset, text); }),
              "byte index " + std::to_string(offset) + " is not a char boundary");
  }
  EXPECT_EQ(get_line_column(index, 3, text), (LineColumn{0, 2}));
  // One unit each for the first two characters plus two for the 4-byte one.
  EXPECT_EQ(get_line_column(index, 7, text), (LineColumn{0, 4}));
}

TEST(LineIndexTest, LineStarts) {
  const std::string text = "a\r\nb\n\nc\xE2\x80\xA9";
  const LineIndex index(text);
  EXPECT_EQ(index.len_bytes(), text.size());
  ASSERT_EQ(index.line_count(), 5u);
  std::vector<uint32_t> starts;
  for (uint32_t i = 0; i < index.line_count(); ++i) starts.push_back(index.line_start(i));
  // The CR LF pair adds one start, at 3. The final separator occupies bytes 7 to 9, so the last
  // start equals the text length and its line is empty.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0, 3, 5, 6, 10}));
}

TEST(LineIndexTest, EachLineEndSetBreaksOnlyWhereItSays) {
  // Long enough that the breaks fall in the block scans, not only the tail.
  const std::string text =
      "aaaaaaaaaaaaaaaaaaaa\vb\fc\xC2\x85"
      "d\xE2\x80\xA8"
      "e\r\nf\rg\n\xC2\xA0h\xE2\x80\xAA";
  auto starts = [&](LineEnds ends) {
    const LineIndex index(text, ends);
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < index.line_count(); ++i) out.push_back(index.line_start(i));
    return out;
  };
  EXPECT_EQ(starts(LineEnds::Unicode), (std::vector<uint32_t>{0, 21, 23, 26, 30, 33, 35, 37}));
  // Starts are absolute byte offsets, so dropping the breaks at VT, FF, NEL and LS removes 21, 23,
  // 26 and 30 without shifting the later entries.
  EXPECT_EQ(starts(LineEnds::LineFeedOrReturn), (std::vector<uint32_t>{0, 33, 35, 37}));
}

// A character-by-character reading of the same rules, to check the index and
// the word-at-a-time counts against on mixed texts.
LineColumn reference(std::string_view text, uint32_t offset) {
  uint32_t line = 0, column = 0;
  size_t i = 0;
  // Assumes `offset` is on a character boundary; from inside a character the walk would run past
  // it.
  while (i < offset) {
    const size_t at = i;
    const char32_t c = utf8::decode(text, &i);
    // `decode` has already moved `i` past the character, so `text[i]` is the one that follows the
    // CR.
    const bool cr_of_pair = c == '\r' && i < text.size() && text[i] == '\n';
    // The CR of a pair is left out here so that the LF after it makes the single line step.
    if ((c >= 0x0A && c <= 0x0D && !cr_of_pair) || c == 0x85 || c == 0x2028 || c == 0x2029) {
      ++line;
      column = 0;
    } else if (cr_of_pair) {
      column += 1;  // the pair ends at the LF; the CR still counts on its line
    } else {
      // `i - at` is the encoded length; only 4-byte characters take two UTF-16 units.
      column += i - at == 4 ? 2 : 1;
    }
  }
  return {line, column};
}

TEST(GetLineColumnTest, AgreesWithACharacterWalkOnMixedTexts) {
  const char* const pieces[] = {"a",
                                "bc",
                                " ",
                                "\t",
                                "\n",
                                "\r",
                                "\r\n",
                                "\v",
                                "\f",
                                "\xC2\x85",
                                "\xC2\xA0",
                                "\xE2\x80\xA8",
                                "\xE2\x80\xA9",
                                "\xE2\x80\xA6",
                                "\xE4\xB8\xAD",
                                "\xF0\x9F\x98\x80",
                                "xyzw1234"};
  // The fixed seed makes every run test the same texts, so a reported round can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int n = int(rng() % 40);
    // Pieces of different lengths move the breaks and multi-byte characters across word positions,
    // and a "\r" followed by a "\n" forms a pair over two pieces.
    for (int k = 0; k < n; ++k) text += pieces[rng() % std::size(pieces)];
    const LineIndex index(text);
    // The end offset is included, so even an empty text gets one check.
    for (uint32_t offset = 0; offset <= text.size(); ++offset) {
      // `get_line_column` raises on these offsets, which a separate test covers.
      if (!utf8::is_char_boundary(text, offset)) continue;
      ASSERT_EQ(get_line_column(index, offset, text), reference(text, offset))
          << "offset " << offset << " of round " << round;
    }
  }
}

}  // namespace
}  // namespace nuv
