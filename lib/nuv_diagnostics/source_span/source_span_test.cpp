/*
 * Checks source reads in two ways: against results written out by hand, and by comparing
 * `read_span`, which keeps state in a `SourceRecord`, with the stateless `read_span_by_scan` over
 * many spans of small texts. `expect_contents` does the comparing for the hand-written cases. The
 * position tests take their `SpanContents` from the scan, so they do not depend on the cache. The
 * last tests run the terminator iterator and the terminator search on their own.
 */
#include "nuv_diagnostics/source_span/source_span.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv {
namespace {

// `start` and `end` bound the returned data, context lines included, not the span that was asked
// for.
struct Expected {
  uint32_t start, end;
  size_t line, column, line_count;
};

void expect_contents(const std::optional<SpanContents>& got, std::string_view text,
                     const Expected& want, const std::string& what) {
  // A failed ASSERT returns from this helper only: it keeps the lines below from reading an empty
  // optional, while the calling test goes on to its next case.
  ASSERT_TRUE(got.has_value()) << what;
  EXPECT_EQ(got->span, Span(want.start, want.end)) << what;
  EXPECT_EQ(got->data, text.substr(want.start, want.end - want.start)) << what;
  EXPECT_EQ(got->line, want.line) << what;
  EXPECT_EQ(got->column, want.column) << what;
  EXPECT_EQ(got->line_count, want.line_count) << what;
}

TEST(ReadSpanTest, OneContextLineEachSide) {
  struct Case {
    const char* name;
    std::string text;
    Span span;
    Expected want;
  };
  const std::vector<Case> cases = {
      // The span of b: the whole text.
      {"MiddleLine", "a\nb\nc\n", Span(2, 3), {0, 6, 0, 0, 3}},
      // The span of a: no line before exists.
      {"FirstLine", "a\nb\nc\n", Span(0, 1), {0, 4, 0, 0, 2}},
      {"LastLineWithoutTerminator", "a\nb\nc", Span(4, 5), {2, 5, 1, 0, 2}},
      // Ending on a terminator makes the next line the span's last line.
      {"SpanEndingOnTerminator", "a\nb\nc\nd\n", Span(0, 2), {0, 6, 0, 0, 3}},
      {"EmptySpanAtEnd", "ab\ncd", Span(5, 5), {0, 5, 0, 0, 1}},
      {"OneBytePastTheEnd", "ab\ncd", Span(4, 6), {0, 5, 0, 0, 1}},
      {"CrLfIsOneTerminator", "a\r\nb\r\nc\r\n", Span(3, 4), {0, 9, 0, 0, 3}},
      {"LoneCrEndsALine", "a\rb\rc\rd", Span(4, 5), {2, 7, 1, 0, 3}},
      {"StartOnTheLfOfAPair", "ab\r\ncd\n", Span(3, 3), {0, 7, 0, 0, 2}},
      {"EmptySource", "", Span(0, 0), {0, 0, 0, 0, 0}},
      {"MultiLineSpan", "x\nfoo(\n  a\n);\ny\nz\n", Span(2, 13), {0, 16, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    // A new record for each case means the read starts from an empty cache. Its default context of
    // one line each side matches the 1, 1 passed to the scan.
    SourceRecord record(c.text);
    expect_contents(read_span(record, c.span), c.text, c.want, c.name);
    expect_contents(read_span_by_scan(c.text, c.span, 1, 1), c.text, c.want,
                    std::string(c.name) + " (scan)");
  }
}

TEST(ReadSpanTest, WithoutContextTheColumnIsTheSpansOffsetInItsLine) {
  const std::string text = "one\ntwo three\nfour\n";
  // No lines after either: the data stops at the span's last byte.
  expect_contents(read_span_by_scan(text, Span(8, 13), 0, 0), text, {8, 13, 1, 4, 1}, "no context");
}

TEST(ReadSpanTest, UnreadableSpans) {
  const std::string text = "ab\ncd";
  SourceRecord record(text);
  EXPECT_FALSE(read_span(record, Span(5, 7)).has_value());  // two bytes past the end
  EXPECT_FALSE(read_span(record, Span(9, 9)).has_value());
  EXPECT_FALSE(read_span(record, Span(3, 1)).has_value());  // inverted
  EXPECT_FALSE(read_span(record, Span(0, UINT32_MAX)).has_value());
  EXPECT_FALSE(read_span(record, Span(UINT32_MAX, UINT32_MAX)).has_value());
  // The same record has just refused five spans; a refusal must not spoil it for a readable one.
  EXPECT_TRUE(read_span(record, Span(1, 2)).has_value());
}

// The cache only changes speed: every read in any order, on a record that has
// already served earlier reads, gives what the plain scan gives.
TEST(ReadSpanTest, CachedReadsEqualThePlainScan) {
  const std::vector<std::string> texts = {
      "a\nb\nc\n",         "let a = 1;\r\nlet b;\r\n\r\nx",
      "a\rb\r\rc\n\r\n",   "\n\n\n",
      "no newline at all", "\r\n",
      "名前\n\tx\ny",      "",
  };
  for (const std::string& text : texts) {
    // Going three bytes past the text covers ends one byte past it, which are readable, as well as
    // ends further out, which are refused.
    const uint32_t limit = uint32_t(text.size() + 3);
    std::vector<Span> spans;
    for (uint32_t s = 0; s <= limit; ++s) {
      for (uint32_t e = s; e <= limit; ++e) spans.emplace_back(s, e);
    }
    // Also with the whole line index given up front, as a source with many
    // diagnostics shares it.
    const LineIndex all_lines(text, LineEnds::LineFeedOrReturn);
    for (size_t before = 0; before <= 2; ++before) {
      for (size_t after = 0; after <= 2; ++after) {
        // The null index makes the record use its cache; the other run takes the line starts from
        // `all_lines`. The cast gives both list elements one type, without which the list's type
        // could not be deduced.
        for (const LineIndex* index : {static_cast<const LineIndex*>(nullptr), &all_lines}) {
          // Ascending (the renderer's order), then descending, on one record.
          SourceRecord record(text, before, after, index);
          for (int pass = 0; pass < 2; ++pass) {
            for (size_t k = 0; k < spans.size(); ++k) {
              // The second pass walks the spans backwards, so reads ask for lines before those
              // just read, on a record already filled by the first pass.
              const Span span = pass == 0 ? spans[k] : spans[spans.size() - 1 - k];
              const auto cached = read_span(record, span);
              const auto scanned = read_span_by_scan(text, span, before, after);
              // Both readers must agree on refusing a span before either result is dereferenced.
              ASSERT_EQ(cached.has_value(), scanned.has_value())
                  << "text " << testing::PrintToString(text) << " span " << span.start << ".."
                  << span.end << " context " << before << "/" << after;
              if (!cached) continue;
              ASSERT_EQ(cached->span, scanned->span)
                  << testing::PrintToString(text) << " span " << span.start << ".." << span.end
                  << " context " << before << "/" << after << " pass " << pass;
              ASSERT_EQ(cached->line, scanned->line) << testing::PrintToString(text);
              ASSERT_EQ(cached->column, scanned->column) << testing::PrintToString(text);
              ASSERT_EQ(cached->line_count, scanned->line_count) << testing::PrintToString(text);
            }
          }
        }
      }
    }
  }
}

TEST(ReadSpanTest, LaterLabelBeforeTheFirstCachedLine) {
  const std::string text = "l0\nl1\nl2\nl3\nl4\n";
  SourceRecord record(text);
  ASSERT_TRUE(read_span(record, Span(12, 13)).has_value());  // line 4; cache from line 3
  expect_contents(read_span(record, Span(3, 4)), text, {0, 9, 0, 0, 3}, "line 1 after line 4");
}

TEST(LineColumnOfOffsetTest, Positions) {
  const std::string text = "ab\r\ncd\ref\n";
  const auto contents = read_span_by_scan(text, Span(0, 1), 0, 3);
  ASSERT_TRUE(contents.has_value());
  ASSERT_EQ(contents->data, text);
  struct Case {
    size_t offset, line, column;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0},
                                         {1, 0, 1},
                                         {2, 0, 2},
                                         {3, 0, 2},  // between "\r" and "\n": the "\r"
                                         {4, 1, 0},
                                         {6, 1, 2},
                                         {7, 2, 0},
                                         {10, 3, 0}}) {
    const auto position = line_column_of_offset(*contents, c.offset);
    ASSERT_TRUE(position.has_value()) << c.offset;
    EXPECT_EQ(position->first, c.line) << c.offset;
    EXPECT_EQ(position->second, c.column) << c.offset;
  }
  EXPECT_FALSE(line_column_of_offset(*contents, 11).has_value());
}

TEST(LineColumnOfOffsetTest, CountsFromTheContentsStart) {
  const std::string text = "zero\none\ntwo\n";
  const auto contents = read_span_by_scan(text, Span(11, 12), 1, 1);
  ASSERT_TRUE(contents.has_value());
  ASSERT_EQ(contents->line, 1u);
  const auto position = line_column_of_offset(*contents, 11);
  ASSERT_TRUE(position.has_value());
  EXPECT_EQ(*position, (std::pair<size_t, size_t>(2, 2)));
  // Before the contents: their own start.
  EXPECT_EQ(line_column_of_offset(*contents, 0), (std::pair<size_t, size_t>(1, 0)));
}

TEST(LineTerminatorIterTest, PairsAndLoneTerminators) {
  const std::string text = "a\r\nb\rc\n\r";
  std::vector<std::pair<size_t, size_t>> got;
  LineTerminatorIter it(text, text.size());
  while (auto t = it.next()) got.push_back(*t);
  // A one-byte terminator has the same first and last index; only the pair at 1 and 2 differs.
  EXPECT_EQ(got, (std::vector<std::pair<size_t, size_t>>{{1, 2}, {4, 4}, {6, 6}, {7, 7}}));

  // A pair cut by the limit is a lone "\r".
  got.clear();
  // The limit falls between the "\r" at 1 and the "\n" at 2.
  LineTerminatorIter cut(text, 2);
  while (auto t = cut.next()) got.push_back(*t);
  EXPECT_EQ(got, (std::vector<std::pair<size_t, size_t>>{{1, 1}}));
}

TEST(FindLineTerminatorTest, AcrossWordBoundaries) {
  std::string text(100, 'x');
  // The positions lie at both ends of the text and on either side of multiples of eight. Odd ones
  // get "\r" and even ones "\n".
  for (size_t at : {0u, 7u, 8u, 15u, 63u, 99u}) {
    std::string t = text;
    t[at] = at % 2 ? '\r' : '\n';
    EXPECT_EQ(find_line_terminator(t, 0, t.size()), at);
    // With nothing left to find the limit comes back; for 99 the searched range is empty.
    EXPECT_EQ(find_line_terminator(t, at + 1, t.size()), t.size());
  }
  EXPECT_EQ(find_line_terminator(text, 0, 50), 50u);
}

}  // namespace
}  // namespace nuv
