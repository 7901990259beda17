/*
 * Checks where the builder places tokens on the source and the generated side, how it interns
 * names and repairs the path, and what it does at its limits and after finishing. Tests feed
 * `add_mapping` calls to a builder and pass it to `finish`, which consumes it and returns the map
 * whose tokens then hold positions. The case tables go through helpers that reduce this to one
 * token, while larger inputs are assembled from pieces and compared with independently computed
 * positions. Two rules shape the calls: outputs do not shrink, and neighbouring source offsets
 * differ, as a repeat adds no token; a few tests break one on purpose.
 */
#include "nuv_sourcemap/builder/sourcemap_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_sourcemap/test_support.h"

namespace nuv::sourcemap {
namespace {

using Position = std::pair<uint32_t, uint32_t>;  // line, column

// `output` is the whole output the mappings were taken on.
SourceMap finish(SourcemapBuilder& builder, std::string_view output) {
  // `into_sourcemap` is rvalue-qualified, hence the move. The caller's object still exists
  // afterwards, which CallAfterFinishingTouchesNoOldState uses to call it again.
  return std::move(builder).into_sourcemap(output);
}

// Resolves one source byte offset by finishing a map with a single token. The output stays empty,
// so only the source side matters, and the result is plain numbers that outlive the map.
Position source_position(std::string_view source, uint32_t offset) {
  SourcemapBuilder builder("a.js", source);
  builder.add_mapping("", offset);
  const SourceMap map = finish(builder, "");
  return {map.tokens.at(0).src_line, map.tokens.at(0).src_col};
}

// The mirror of `source_position`: the token sits at the end of `output`, so the result is the
// position just past its last character. The source offset is a fixed 0 because only the generated
// side is read.
Position generated_position(std::string_view output) {
  SourcemapBuilder builder("a.js", "x");
  builder.add_mapping(output, 0);
  const SourceMap map = finish(builder, output);
  return {map.tokens.at(0).dst_line, map.tokens.at(0).dst_col};
}

struct SourceCase {
  const char* name;
  std::string_view source;
  // A byte offset, while `expected` counts UTF-16 units, so the two differ after any non-ASCII
  // character on the line.
  uint32_t offset;
  Position expected;
};

TEST(SourcemapBuilderTest, SourcePositions) {
  const SourceCase cases[] = {
      {"empty source", "", 0, {0, 0}},
      {"no line break", "abc def", 6, {0, 6}},
      {"after lf", "a\nb", 2, {1, 0}},
      {"after cr", "a\rb", 2, {1, 0}},
      {"after cr lf", "a\r\nb", 3, {1, 0}},
      {"lf of cr lf", "a\r\nb", 2, {0, 2}},
      {"lf then cr is two breaks", "a\n\rb", 3, {2, 0}},
      {"long ascii run before lf", "0123456789abc\nX", 14, {1, 0}},
      {"vertical tab is no break", "a\vb", 2, {0, 2}},
      {"form feed is no break", "a\fb", 2, {0, 2}},
      {"next line is no break", "a\xC2\x85z", 3, {0, 2}},
      {"line separator", "a\xE2\x80\xA8z", 4, {1, 0}},
      {"paragraph separator", "a\xE2\x80\xA9z", 4, {1, 0}},
      {"two-byte character first", "\xC3\xA9 =", 3, {0, 2}},
      {"two-byte character", "x\xC3\xA9y", 3, {0, 2}},
      {"inside a two-byte character", "x\xC3\xA9y", 2, {0, 1}},
      {"ascii before the first non-ascii", "012345678\xC3\xA9z", 4, {0, 4}},
      {"after a long ascii prefix", "012345678\xC3\xA9z", 11, {0, 10}},
      {"three-byte character",
       "\xE2\x82\xAC"
       "z",
       3,
       {0, 1}},
      {"four-byte character", "\xF0\x9F\x98\x80z", 4, {0, 2}},
      {"inside a four-byte character", "\xF0\x9F\x98\x80z", 2, {0, 0}},
      {"astral between ascii",
       "ab\xF0\x9F\x98\x80"
       "cd",
       7,
       {0, 5}},
      {"cr of a non-ascii line", "\xC3\xA9\r\nb", 2, {0, 1}},
      {"lf of a non-ascii line's cr lf", "\xC3\xA9\r\nb", 3, {0, 2}},
      {"after a non-ascii line's cr lf", "\xC3\xA9\r\nb", 4, {1, 0}},
      {"after a non-ascii line's cr", "\xC3\xA9\rb", 3, {1, 0}},
      {"line after a non-ascii line", "\xC3\xA9\nab", 4, {1, 1}},
      {"non-ascii after a line separator", "a\xE2\x80\xA8\xC3\xA9z", 6, {1, 1}},
      {"end of a non-ascii last line", "a\xC3\xA9", 3, {0, 2}},
      {"end of text after a terminator", "\xC3\xA9\n", 3, {1, 0}},
      {"past the end of an ascii last line", "ab", 5, {0, 5}},
  };
  for (const SourceCase& c : cases) {
    EXPECT_EQ(source_position(c.source, c.offset), c.expected) << c.name;
  }
}

// Unlike an ASCII last line, a line with a column table has a fixed range of offsets. Recording
// offset 5 succeeds, as `add_mapping` only stores it; the failure comes when finishing looks the
// column up.
TEST(SourcemapBuilderTest, OffsetPastTheEndOfANonAsciiLine) {
  // The line's table holds two entries for U+00E9 and one for the end.
  EXPECT_EQ(internal_error_text([] { source_position("\xC3\xA9", 5); }),
            "index out of bounds: the len is 3 but the index is 5");
}

// Every offset of a source with long lines full of characters of every
// width (and malformed bytes, and each kind of line end) against a plain
// count: the UTF-16 units of the whole characters between the line start
// and the offset, an offset inside a character taking that character's
// column.
TEST(SourcemapBuilderTest, SourceColumnsMatchACountOfTheLine) {
  std::string source;
  const char* const pieces[] = {"ab",         "\xC3\xA9",         "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\xFF",       "\xE2\x82",         "x",            "\r\n",
                                "\xE2\x80\xA8", "\xC3\xA9\xC3\xA9", "\n",           "\r"};
  // The step of 7 shares no factor with the 12 pieces, so twelve steps in a row reach each piece
  // once, and `k / 13` shifts the sequence every 13 steps to bring other pieces next to each
  // other.
  for (int k = 0; k < 600; ++k) source += pieces[(k * 7 + k / 13) % std::size(pieces)];
  // The text ends in a line with a wide character and no terminator, so offset `n` exercises the
  // extra column entry for the end of such a line.
  source += "\xF0\x9F\x98\x80z";
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  const size_t n = source.size();
  // Byte length of the character at `i` as a decoder reads it.
  const auto char_len = [&](size_t i) -> size_t {
    const uint8_t b = s[i];
    // Bytes 0x80 to 0xC1 and from 0xF5 up cannot lead a character and count as one byte. A lead
    // byte without its continuation bytes does too: "\xE2\x82" before "ab" is two one-byte
    // characters and advances two columns.
    const size_t len = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3
                                : b >= 0xF0 && b < 0xF5 ? 4 : 1;
    if (i + len > n) return 1;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return 1;
    }
    return len;
  };
  // One entry more than there are bytes, because the end of the text is a valid offset with its
  // own position.
  std::vector<Position> expected(n + 1);
  uint32_t line = 0;
  size_t i = 0;
  while (i <= n) {
    // One line: columns up to and including its terminator.
    uint32_t column = 0;
    size_t terminator = 0;
    while (i <= n) {
      if (i == n) {
        expected[i] = {line, column};
        // Moving past `n` ends the outer loop as well; without it the end of the text would be
        // visited again as a new line.
        ++i;
        break;
      }
      // The separators U+2028 and U+2029 are E2 80 A8 and E2 80 A9; setting the low bit folds both
      // last bytes to A9.
      const bool ls = s[i] == 0xE2 && i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] | 1) == 0xA9;
      if (s[i] == '\n' || s[i] == '\r' || ls) {
        terminator = ls ? 3 : s[i] == '\r' && i + 1 < n && s[i + 1] == '\n' ? 2 : 1;
        for (size_t k = 0; k < terminator; ++k) {
          // CR and LF are two characters, so the LF is one column further on. The three bytes of a
          // separator are one character and share its column. Only CR LF has length 2, which makes
          // the length enough to tell them apart.
          expected[i + k] = {line, column + (terminator == 2 ? uint32_t(k) : 0)};
        }
        i += terminator;
        break;
      }
      const size_t len = char_len(i);
      for (size_t k = 0; k < len; ++k) expected[i + k] = {line, column};
      // Only four-byte characters lie outside the basic plane and take a surrogate pair, hence two
      // units.
      column += len == 4 ? 2 : 1;
      i += len;
    }
    ++line;
  }
  SourcemapBuilder builder("a.js", source);
  // Forward, then backward, so that no two neighbouring offsets repeat.
  for (size_t offset = 0; offset <= n; ++offset) builder.add_mapping("", uint32_t(offset));
  for (size_t offset = n; offset-- > 0;) builder.add_mapping("", uint32_t(offset));
  const SourceMap map = finish(builder, "");
  ASSERT_EQ(map.tokens.size(), 2 * n + 1);
  for (size_t k = 0; k < map.tokens.size(); ++k) {
    // Undoes the visiting order: the first `n + 1` tokens run from 0 to `n`, the other `n` back
    // from `n - 1` to 0. With n = 3 the offsets are 0 1 2 3 2 1 0, and token 5 maps to 6 - 5 = 1.
    const size_t offset = k <= n ? k : 2 * n - k;
    EXPECT_EQ(Position(map.tokens[k].src_line, map.tokens[k].src_col), expected[offset])
        << "offset " << offset;
  }
}

// Lines of every length up to past two 16-byte blocks, ended by LF, CR LF
// and CR, so that line ends and CR LF pairs fall at every place of a block
// and across block edges; a non-ASCII line now and then.
TEST(SourcemapBuilderTest, LineStartsAtEveryPlaceOfABlock) {
  const char* const terminators[] = {"\n", "\r\n", "\r"};
  std::string source;
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // start, length
  for (uint32_t k = 0; k < 240; ++k) {
    const uint32_t length = k % 37;
    lines.push_back({uint32_t(source.size()), length});
    source += std::string(length, 'x');
    // 0x7F is the highest ASCII byte, so it must neither end the line nor make it count as
    // non-ASCII. The length check keeps an empty line from overwriting the terminator before it.
    if (k % 23 == 5 && length != 0) source.back() = '\x7F';
    // Two bytes are replaced by two bytes, so the line's byte length and all later starts stay as
    // recorded, but the line is one column shorter. The condition has to match `wide` below.
    if (k % 29 == 7 && length > 2) source.replace(source.size() - 2, 2, "\xC3\xA9");
    // A CR before an empty line ended by LF would make one CR LF.
    const size_t kind = (k + k / 3) % 3;
    source += terminators[kind == 2 && (k + 1) % 37 == 0 ? 0 : kind];
  }
  SourcemapBuilder builder("a.js", source);
  std::vector<SourceMapToken> expected;
  for (uint32_t line = 0; line < lines.size(); ++line) {
    const auto [start, length] = lines[line];
    const bool wide = line % 29 == 7 && length > 2;
    builder.add_mapping("", start);
    // The fields are generated line and column, source line and column, source id and name id. The
    // generated side is zero throughout because the output is empty.
    expected.push_back({0, 0, line, 0, 0, kNoId});
    // The terminator's first byte (a repeat of the start adds nothing).
    if (length == 0) continue;
    builder.add_mapping("", start + length);
    expected.push_back({0, 0, line, wide ? length - 1 : length, 0, kNoId});
  }
  EXPECT_EQ(finish(builder, "").tokens, expected);
}

// Columns on one long line of wide characters, looked up one after another,
// in skips forward and back, and in jumps.
TEST(SourcemapBuilderTest, WideColumnsInAnyOrder) {
  std::string source;
  for (int k = 0; k < 200; ++k) source += "a\xC3\xA9";
  // Byte 3k is "a" at column 2k; bytes 3k + 1 and 3k + 2 are the "é" at
  // column 2k + 1.
  const auto column_of = [](uint32_t offset) { return offset / 3 * 2 + (offset % 3 != 0); };
  std::vector<uint32_t> offsets;
  // The builder remembers where its last wide-character lookup ended, so these orders make it
  // step, skip ahead, go back and jump. Neighbouring offsets must differ also where the runs meet
  // (59 to 61, 593 to 598, 303 to 263), or a token would be dropped and the comparison would slip.
  // Since 263 shares no factor with 600, the jumps never land on the same byte twice.
  for (uint32_t o = 0; o < 60; ++o) offsets.push_back(o);
  for (uint32_t o = 61; o < 600; o += 7) offsets.push_back(o);
  for (uint32_t o = 598; o > 300; o -= 5) offsets.push_back(o);
  for (uint32_t k = 1; k < 80; ++k) offsets.push_back(k * 263 % 600);
  SourcemapBuilder builder("a.js", source);
  std::vector<SourceMapToken> expected;
  for (const uint32_t offset : offsets) {
    builder.add_mapping("", offset);
    expected.push_back({0, 0, 0, column_of(offset), 0, kNoId});
  }
  EXPECT_EQ(finish(builder, "").tokens, expected);
}

// Every line lookup direction the builder optimises for, against positions
// known from how the source was assembled.
TEST(SourcemapBuilderTest, LineLookupInAnyOrder) {
  std::string source;
  std::vector<uint32_t> starts;
  for (uint32_t line = 0; line < 300; ++line) {
    starts.push_back(uint32_t(source.size()));
    source += line % 7 == 3 ? "\xC3\xA9 line " : "line ";
    source += std::to_string(line);
    source += line % 5 == 0 ? "\r\n" : "\n";
  }
  // The visits stay on a line, step to the next, and jump near and far in both directions,
  // including from the last line to the first region and back.
  const uint32_t visits[] = {0,   0,   1,   2,   17,  18,  34,  35,  299, 298, 297, 281, 280,
                             264, 290, 295, 100, 116, 117, 150, 149, 133, 116, 3,   0,   299};
  SourcemapBuilder builder("a.js", source);
  std::vector<SourceMapToken> expected;
  for (size_t i = 0; i < std::size(visits); ++i) {
    const uint32_t line = visits[i];
    // Alternate between a line's start and a later column so that no two
    // consecutive offsets are equal.
    const uint32_t column = i % 2 ? 1 : 0;
    builder.add_mapping("", starts[line] + column + (line % 7 == 3 ? 1 : 0));
    expected.push_back({0, 0, line, column, 0, kNoId});
  }
  EXPECT_EQ(finish(builder, "").tokens, expected);
}

struct GeneratedCase {
  const char* name;
  std::string_view output;
  Position expected;
};

TEST(SourcemapBuilderTest, GeneratedPositions) {
  // The position is that of the end of each output. In the mixed case `x = "` gives 5 columns, the
  // two four-byte characters 4, the next three characters 3 and `";` 2, 14 in all. The dashes
  // share their first two bytes with the line separators, so only the third byte shows that they
  // are no break.
  const GeneratedCase cases[] = {
      {"empty output", "", {0, 0}},
      {"ascii", "abc", {0, 3}},
      {"lf", "a\nbc", {1, 2}},
      {"cr lf", "a\r\nbc", {1, 2}},
      {"cr", "a\rbc", {1, 2}},
      {"lf then cr", "a\n\r", {2, 0}},
      {"line separator",
       "a\xE2\x80\xA8"
       "bc",
       {1, 2}},
      {"paragraph separator", "a\xE2\x80\xA9", {1, 0}},
      {"vertical tab is no break", "a\vb", {0, 3}},
      {"next line is no break", "\xC2\x85", {0, 1}},
      {"two-byte character", "\xC3\xA9", {0, 1}},
      {"three-byte character", "\xE2\x82\xAC", {0, 1}},
      {"four-byte character", "\xF0\x9F\x98\x80", {0, 2}},
      {"mixed characters across words",
       "x = \"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD\xE6\x96\x87\";",
       {0, 14}},
      {"dashes (lead byte of the separators)",
       "\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94\xE2\x80\x94",
       {0, 6}},
      {"separator inside a word of non-ascii",
       "\xC3\xA9\xC3\xA9\xE2\x80\xA8\xC3\xA9\xC3\xA9\xC3\xA9",
       {1, 3}},
      {"long ascii then lf", "012345678\n0123456789", {1, 10}},
      {"non-ascii word then lf", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n\xC3\xA9", {1, 1}},
  };
  for (const GeneratedCase& c : cases) {
    EXPECT_EQ(generated_position(c.output), c.expected) << c.name;
  }
}

TEST(SourcemapBuilderTest, GeneratedSideCountsOnFromTheLastScan) {
  const std::string source = "let a=b;\nc";
  SourcemapBuilder builder("a.js", source);
  std::string out = "let ";
  builder.add_mapping(out, 4);
  out += "a = ";
  builder.add_mapping(out, 6);
  out += "b;\n\xF0\x9F\x98\x80 ";
  builder.add_mapping(out, 9);
  out += "\xE2\x80\xA8\xC3\xA9";
  builder.add_mapping(out, 10);
  EXPECT_EQ(finish(builder, out).tokens, (std::vector<SourceMapToken>{{0, 4, 0, 4, 0, kNoId},
                                                                 {0, 8, 0, 6, 0, kNoId},
                                                                 {1, 3, 1, 0, 0, kNoId},
                                                                 {2, 1, 1, 1, 0, kNoId}}));
}

// Mappings at every character boundary, each scan covering only the bytes
// since the previous one, give the positions of a plain count over the whole
// prefix (short tails, tails with line ends, long runs and non-ASCII mixed).
TEST(SourcemapBuilderTest, ScansInStepsMatchACountOfThePrefix) {
  const std::string out =
      "let a = 1;\n\tif (x) {\r\n\t\tfoo(\"\xC3\xA9\xF0\x9F\x98\x80\");\r\t}\xE2\x80\xA8"
      "bar;\n\n\n\tbaz = qux + 12345678;\n\t\t\t\tx\n";
  auto count = [&](size_t end) {
    uint32_t line = 0, column = 0;
    for (size_t i = 0; i < end;) {
      const uint8_t b = uint8_t(out[i]);
      if (b == '\n' || b == '\r') {
        // The LF counts as part of the pair only when it lies inside the prefix. A prefix ending
        // right after the CR already has the break, and one that also includes the LF gives the
        // same line and column.
        i += (b == '\r' && i + 1 < end && out[i + 1] == '\n') ? 2 : 1;
        ++line;
        column = 0;
      } else if (b == 0xE2 && uint8_t(out[i + 1]) == 0x80 && (uint8_t(out[i + 2]) & 0xFE) == 0xA8) {
        i += 3;
        ++line;
        column = 0;
      } else {
        const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        column += len == 4 ? 2 : 1;
        i += len;
      }
    }
    return Position{line, column};
  };
  for (size_t step = 1; step <= 9; ++step) {
    SourcemapBuilder builder("a.js", out);
    std::vector<size_t> ends;
    // `end` is pushed forward to the next character boundary before use and the step is added to
    // that, so the ends strictly increase. They double as source offsets, so no call is dropped as
    // a repeat and there is one token per end.
    for (size_t end = 0; end <= out.size(); end += step) {
      while (end < out.size() && (uint8_t(out[end]) & 0xC0) == 0x80) ++end;
      builder.add_mapping(std::string_view(out).substr(0, end), uint32_t(end));
      ends.push_back(end);
    }
    const SourceMap map = finish(builder, out);
    ASSERT_EQ(map.tokens.size(), ends.size()) << step;
    for (size_t k = 0; k < ends.size(); ++k) {
      EXPECT_EQ(Position(map.tokens[k].dst_line, map.tokens[k].dst_col), count(ends[k]))
          << "step " << step << " at " << ends[k];
    }
  }
}

// A mapping taken between the CR and the LF of one terminator must not count
// the LF as a second line break.
TEST(SourcemapBuilderTest, CrLfSplitBetweenScans) {
  SourcemapBuilder builder("a.js", "abc");
  builder.add_mapping("a\r", 0);
  builder.add_mapping("a\r\nb", 1);
  builder.add_mapping("a\r\nb\r", 2);
  builder.add_mapping("a\r\nb\r\r", 3);
  EXPECT_EQ(finish(builder, "a\r\nb\r\r").tokens, (std::vector<SourceMapToken>{{1, 0, 0, 0, 0, kNoId},
                                                                 {1, 1, 0, 1, 0, kNoId},
                                                                 {2, 0, 0, 2, 0, kNoId},
                                                                 {3, 0, 0, 3, 0, kNoId}}));
}

// Only the immediately preceding source offset is compared. The second call is dropped and the
// first token keeps its output position 0, whereas the last call returns to offset 0 after offset
// 1 and is added.
TEST(SourcemapBuilderTest, RepeatedOffsetAddsOneToken) {
  SourcemapBuilder builder("a.js", "ab");
  builder.add_mapping("", 0);
  builder.add_mapping("x", 0);
  builder.add_mapping("xy", 1);
  builder.add_mapping("xyz", 0);
  EXPECT_EQ(finish(builder, "xyz").tokens,
            (std::vector<SourceMapToken>{
                {0, 0, 0, 0, 0, kNoId}, {0, 2, 0, 1, 0, kNoId}, {0, 3, 0, 0, 0, kNoId}}));
}

TEST(SourcemapBuilderTest, NamesAreInterned) {
  const std::string source = "foo bar foo baz";
  const std::string_view text = source;
  SourcemapBuilder builder("a.js", source);
  builder.add_mapping("", 0, text.substr(0, 3));
  builder.add_mapping("", 4, text.substr(4, 3));
  // A different slice with the same text as the first name: interning goes by content, so it gets
  // id 0 again.
  builder.add_mapping("", 8, text.substr(8, 3));
  builder.add_mapping("", 12);
  {
    // Not a slice of the source: the builder keeps its own copy.
    std::string temporary = "a name longer than the small-string buffer";
    builder.add_mapping("", 13, temporary);
    // Overwrites the characters after the call, so a name still viewing this string would no
    // longer read as expected.
    temporary.assign(temporary.size(), '#');
  }
  builder.add_mapping("", 14, "a name longer than the small-string buffer");
  SourceMap map = finish(builder, "");
  EXPECT_EQ(map.names, (std::vector<std::string_view>{
                           "foo", "bar", "a name longer than the small-string buffer"}));
  std::vector<uint32_t> name_ids;
  for (const SourceMapToken& t : map.tokens) name_ids.push_back(t.name_id);
  EXPECT_EQ(name_ids, (std::vector<uint32_t>{0, 1, 0, kNoId, 2, 2}));
  // The texts stay valid after the map moves.
  SourceMap moved = std::move(map);
  EXPECT_EQ(moved.to_json().names[2], "a name longer than the small-string buffer");
}

// The count of existing names becomes the next id. 0xFFFFFFFE is the last one usable, and a count
// of 2^32 has to be refused before narrowing, since its low 32 bits are 0 and would repeat the
// first id.
TEST(SourcemapBuilderTest, NameIdLimit) {
  EXPECT_EQ(detail::next_name_id(0), 0u);
  EXPECT_EQ(detail::next_name_id(0xFFFFFFFEu), 0xFFFFFFFEu);
  // The next id would be the "no name" id.
  EXPECT_EQ(internal_error_text([] { detail::next_name_id(0xFFFFFFFFu); }),
            "sourcemap names length should fit in u32");
  EXPECT_EQ(internal_error_text([] { detail::next_name_id(size_t(1) << 32); }),
            "sourcemap names length should fit in u32");
}

struct PathCase {
  const char* name;
  std::string_view path;
  std::string_view expected;
};

TEST(SourcemapBuilderTest, PathBecomesTheOnlySource) {
  // U+FFFD is EF BF BD in UTF-8. A truncated but so far valid sequence gives one replacement, as
  // "\xE2\x82" does. Where the second byte already rules the sequence out, each byte is replaced
  // by itself: two for the overlong form, three for the surrogate, four above U+10FFFF.
  const PathCase cases[] = {
      {"ascii", "src/a.js", "src/a.js"},
      {"valid utf-8", "d\xC3\xA9j\xC3\xA0/\xF0\x9F\x98\x80.js",
       "d\xC3\xA9j\xC3\xA0/\xF0\x9F\x98\x80.js"},
      {"stray byte",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"lone continuation", "\x80", "\xEF\xBF\xBD"},
      {"truncated at the end", "a\xE2\x82", "a\xEF\xBF\xBD"},
      {"truncated before ascii", "\xE2\x82x", "\xEF\xBF\xBDx"},
      {"overlong", "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated four-byte", "\xF0\x9F\x98", "\xEF\xBF\xBD"},
  };
  for (const PathCase& c : cases) {
    SourcemapBuilder builder(c.path, "x");
    const SourceMap map = finish(builder, "");
    EXPECT_EQ(map.sources, std::vector<std::string_view>{c.expected}) << c.name;
  }
}

TEST(SourcemapBuilderTest, FinishedMap) {
  const std::string source = "let \xC3\xA9 = 1;\nfoo(\xC3\xA9);";
  const std::string_view text = source;
  const std::string_view e_acute = text.substr(4, 2);
  SourcemapBuilder builder("src/app.js", source);
  // As the printer would feed it, printing the identifier renamed to "a".
  builder.add_mapping("", 0);
  builder.add_mapping("let ", 4, e_acute);
  builder.add_mapping("let a = ", 9);
  builder.add_mapping("let a = 1;\n", 12);
  builder.add_mapping("let a = 1;\nfoo(", 16, e_acute);
  const SourceMap map = finish(builder, "let a = 1;\nfoo(");
  EXPECT_EQ(map.tokens, (std::vector<SourceMapToken>{{0, 0, 0, 0, 0, kNoId},
                                                     {0, 4, 0, 4, 0, 0},
                                                     {0, 8, 0, 8, 0, kNoId},
                                                     {1, 0, 1, 0, 0, kNoId},
                                                     {1, 4, 1, 4, 0, 0}}));
  const SourceMapJson json = map.to_json();
  // Segments hold differences from the previous token, with a fifth character only for a named
  // one. After the ";" only the generated column restarts; the source column goes from 8 to 0, and
  // -8 becomes 8 * 2 + 1 = 17, written "R".
  EXPECT_EQ(json.mappings, "AAAA,IAAIA,IAAI;AACR,IAAIA");
  EXPECT_EQ(json.names, std::vector<std::string>{"\xC3\xA9"});
  EXPECT_EQ(json.sources, std::vector<std::string>{"src/app.js"});
  ASSERT_TRUE(json.sources_content.has_value());
  EXPECT_EQ(*json.sources_content, std::vector<std::optional<std::string>>{std::string(source)});
  EXPECT_FALSE(json.file.has_value());
  EXPECT_FALSE(json.source_root.has_value());
  EXPECT_FALSE(json.ignore_list.has_value());
  EXPECT_EQ(json.version, 3);
}

// Finishing leaves nothing behind that a stray later call could read.
TEST(SourcemapBuilderTest, CallAfterFinishingTouchesNoOldState) {
  const std::string source = "\xC3\xA9\xC3\xA9 x";
  SourcemapBuilder builder("a.js", source);
  builder.add_mapping("ab", 5, std::string_view(source).substr(5, 1));
  SourceMap map = finish(builder, "ab");
  // This output is shorter than the one before finishing, so the call works only if the recorded
  // output length was reset; otherwise it would stop as in OutputShorterThanScanned. The names
  // start afresh too, and the finished map must not see them.
  builder.add_mapping("a", 3, "x");
  builder.add_mapping("ab", 4, "y");
  EXPECT_EQ(map.names, std::vector<std::string_view>{"x"});
  EXPECT_EQ(map.tokens, (std::vector<SourceMapToken>{{0, 2, 0, 3, 0, 0}}));
  EXPECT_EQ(finish(builder, "ab").names, (std::vector<std::string_view>{"x", "y"}));
}

TEST(SourcemapBuilderTest, NoMappingsGiveEmptyMappings) {
  SourcemapBuilder builder("a.js", "");
  const SourceMapJson json = finish(builder, "").to_json();
  EXPECT_EQ(json.mappings, "");
  EXPECT_TRUE(json.names.empty());
  // A map without tokens still carries its source text, here as one empty entry rather than none.
  EXPECT_EQ(json.sources_content, (std::vector<std::optional<std::string>>{""}));
}

TEST(SourcemapBuilderTest, OutputShorterThanScanned) {
  SourcemapBuilder builder("a.js", "ab");
  builder.add_mapping("xyz", 0);
  // The stop happens in `add_mapping` itself, not on finishing: the recorded length 3 lies beyond
  // an output of length 1. The source offset has to differ from the previous one, because a repeat
  // returns before the length is looked at.
  EXPECT_EQ(internal_error_text([&] { builder.add_mapping("x", 1); }),
            "index out of bounds: the len is 1 but the index is 3");
}

}  // namespace
}  // namespace nuv::sourcemap
