#include "nuv_diagnostics/graphical/code_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nuv {
namespace {

SpanContents contents_of(std::string_view data, uint32_t start, size_t line) {
  SpanContents c;
  c.data = data;
  c.span = Span(start, uint32_t(start + data.size()));
  c.line = line;
  return c;
}

struct Line {
  std::string text;
  size_t line_number, offset, length;
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(const SpanContents& contents) {
  std::vector<Line> out;
  for (const SnippetLine& l : split_snippet_lines(contents)) {
    out.push_back({std::string(l.text), l.line_number, l.offset, l.length});
  }
  return out;
}

TEST(SplitSnippetLinesTest, Cases) {
  struct Case {
    const char* name;
    std::string data;
    std::vector<Line> want;
  };
  const std::vector<Case> cases = {
      {"Empty", "", {}},
      {"LfLines", "ab\ncd\n", {{"ab", 3, 10, 3}, {"cd", 4, 13, 3}}},
      {"CrLfDropsTheCr", "ab\r\ncd", {{"ab", 3, 10, 4}, {"cd", 4, 14, 2}}},
      {"LoneCrDoesNotCut", "a\rb\n", {{"a\rb", 3, 10, 4}}},
      // A last piece ending in a lone "\r" keeps the previous number.
      {"TrailingLoneCr", "ab\ncd\r", {{"ab", 3, 10, 3}, {"cd\r", 3, 13, 3}}},
      {"OnlyALoneCr", "\r", {{"\r", 2, 10, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines_of(contents_of(c.data, 10, 2)), c.want) << c.name;
  }
}

TEST(DisplayColumnTest, Cases) {
  // "a漢b" then "\n": 漢 is bytes 1..3 and two columns wide.
  const std::string text =
      "a\xE6\xBC\xA2"
      "b";
  const SnippetLine line{text, 1, 100, text.size() + 1};
  struct Case {
    size_t offset;
    Toward direction;
    size_t column;
  };
  for (const Case& c : std::vector<Case>{
           {100, Toward::Start, 0},
           {101, Toward::Start, 1},
           {102, Toward::Start, 1},  // inside 漢: back to its start
           {102, Toward::End, 3},    // inside 漢: on to its end
           {104, Toward::End, 3},
           {105, Toward::End, 4},  // end of the text
           {106, Toward::End, 5},  // on the terminator: one past the text
       }) {
    EXPECT_EQ(display_column(line, c.offset, c.direction), c.column)
        << c.offset << (c.direction == Toward::Start ? " start" : " end");
  }
}

// Every span over a set of awkward sources renders without failing outward,
// reading out of bounds or hanging; a readable single label always gives a
// complete frame.
TEST(RenderCodeFramesTest, AnySpanIsSafe) {
  const std::vector<std::string> sources = {"",
                                            "a",
                                            "let a = 1;\nlet b;\n",
                                            "a\r\nb\r\n",
                                            "a\rb\rc",
                                            "\r\r\r",
                                            "\t\tx\n",
                                            "\xE6\xBC\xA2\xE5\xAD\x97\n\xCC\x81x",
                                            "\n\n",
                                            "\xFF\xFE bad utf8\n\xE6\n",
                                            "x\x1b[31my\x1b[0m\n"};
  const GraphicalReportHandler handler;
  for (const std::string& source : sources) {
    const uint32_t limit = uint32_t(source.size() + 2);
    for (uint32_t s = 0; s <= limit; ++s) {
      for (uint32_t e = 0; e <= limit; ++e) {
        for (int shape = 0; shape < 3; ++shape) {
          std::vector<LabeledSpan> labels;
          if (shape == 0) {
            labels.push_back(LabeledSpan::at(Span(s, e), CowStr("label")));
          } else if (shape == 1) {
            labels.push_back(LabeledSpan::underline(Span(e, e + 1)));
            labels.push_back(LabeledSpan::primary_at(Span(s, e), CowStr("two\nlines")));
          } else {
            labels.push_back(LabeledSpan::at(Span(0, e), CowStr("outer")));
            labels.push_back(LabeledSpan::at(Span(s, limit), CowStr("")));
            labels.push_back(LabeledSpan::underline(Span(s, s)));
          }
          std::string out;
          const bool ok = render_code_frames(handler, out, labels, source, "f.js");
          if (ok) {
            ASSERT_GE(out.size(), 6u);
            EXPECT_EQ(out.substr(out.size() - 6), "`----\n");
          } else if (!out.empty()) {
            // Only the opening of a header row may be left behind.
            EXPECT_EQ(out.find_first_not_of(' '), out.size() - 2);
            EXPECT_EQ(out.substr(out.size() - 2), ",-");
          }
        }
      }
    }
  }
}

TEST(RenderCodeFramesTest, HugeLineWithManyLabels) {
  // Not pure ASCII, with a tab: widths go through grapheme segmentation.
  std::string source = "\xE6\xBC\xA2\t" + std::string(1 << 20, 'x');
  source += "\n";
  std::vector<LabeledSpan> labels;
  for (uint32_t i = 0; i < 8; ++i) {
    labels.push_back(LabeledSpan::at(Span(4 + i * 100000, 4 + i * 100000 + 5), CowStr("here")));
  }
  std::string out;
  ASSERT_TRUE(render_code_frames(GraphicalReportHandler(), out, labels, source, "big.js"));
  EXPECT_NE(out.find("`-- here"), std::string::npos);
  // One source row, capped underline indents: bounded by the line's size.
  EXPECT_LT(out.size(), 16 * source.size());
}

}  // namespace
}  // namespace nuv
