#include "nuv_diagnostics/graphical/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv {
namespace {

struct Case {
  const char* name;
  std::string text;
  size_t width;
  std::string first;
  std::string rest;
  std::string expected;
};

TEST(WrapTextTest, Cases) {
  const std::vector<Case> cases = {
      {"FitsByBytes", "short text  ", 20, "> ", ". ", "> short text"},
      {"EmptyText", "", 20, "> ", ". ", "> "},
      // A break after the hyphen (gap 2: 4, hyphen 25) beats every break
      // at the space (gap 12: 144, then a line that overflows).
      {"HyphenSplit", "aaaa bbbbbbbb-cccccccc", 16, "", "", "aaaa bbbbbbbb-\ncccccccc"},
      // Ending the first line after "b-" leaves no gap but costs the hyphen
      // penalty (25); ending it before leaves 3 columns (9).
      {"HyphenBreakPenalty", "aaaaaaa b-cccc", 10, "", "", "aaaaaaa\nb-cccc"},
      // "--x" has no letter before its hyphens: no split there.
      {"NoSplitAfterLeadingHyphens", "aaaaaaaa --bbbbbbbb", 12, "", "", "aaaaaaaa\n--bbbbbbbb"},
      // Greedy filling gives gaps 0 and 4 (cost 16); the optimum gaps 3 and 1
      // (cost 10).
      {"MinimumRaggednessNotGreedy", "aaa bb cc ddddd", 6, "", "", "aaa\nbb cc\nddddd"},
      // Four words leave 1 column (1) but a lone short last word (25): 26.
      // Three leave 5 (25) with two words below: 25, one less.
      {"ShortLastLinePenalty", "aaa aaa aaa aaa a", 16, "", "", "aaa aaa aaa\naaa a"},
      {"LongWordBrokenAtTheContinuationWidth", std::string(25, 'x'), 12, "", "  ",
       "xxxxxxxxxx\n  xxxxxxxxxx\n  xxxxx"},
      {"PiecesWrapSeparately", "one two\nthree four five", 12, "* ", "  ",
       "* one two\n  three four\n  five"},
      {"LeadingSpacesOfAPieceAreKept", "aaaaaaaaaa\n  b", 10, "", "", "aaaaaaaaaa\n  b"},
      {"WideCharactersCountTwoColumns", "\xE6\xBC\xA2\xE6\xBC\xA2\xE6\xBC\xA2\xE6\xBC\xA2", 5, "",
       "", "\xE6\xBC\xA2\xE6\xBC\xA2\n\xE6\xBC\xA2\xE6\xBC\xA2"},
      {"EscapeSequencesHaveNoWidth", "\x1b[1mbold\x1b[0m word and more", 17, "", "",
       "\x1b[1mbold\x1b[0m word and\nmore"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_text(c.text, c.width, c.first, c.rest), c.expected) << c.name;
  }
}

TEST(WrapTextTest, LinesNeverExceedTheWidthForOrdinaryText) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(size_t(1 + (i * 7) % 11), 'a' + i % 26) + " ";
  const std::string out = wrap_text(text, 40, "  x ", "  | ");
  size_t start = 0;
  size_t lines = 0;
  while (start <= out.size()) {
    const size_t end = std::min(out.find('\n', start), out.size());
    EXPECT_LE(end - start, 40u);
    EXPECT_NE(out[end - 1], ' ');
    ++lines;
    start = end + 1;
  }
  EXPECT_GT(lines, 20u);
}

TEST(WrapTextTest, HugeTextStaysFast) {
  // Thousands of words: the search is bounded per line, not quadratic.
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "word ";
  const std::string out = wrap_text(text, 76, "  help: ", "        ");
  EXPECT_EQ(out.substr(0, 8), "  help: ");
  EXPECT_GT(out.size(), text.size());
}

}  // namespace
}  // namespace nuv
