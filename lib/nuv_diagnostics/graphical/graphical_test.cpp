/*
 * Checks whole reports byte for byte. Two tables pair a function that builds a diagnostic, and
 * perhaps a source text, with the exact expected output: one covers headers, help and notes, the
 * other code frames. A render helper attaches the source under a fixed file name, and a loop over
 * each table compares the results. Separate tests cover the order of sections after a frame, how
 * labels split into frames or share one, and the search for errors in a list.
 */
#include "nuv_diagnostics/graphical/graphical.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nuv_diagnostics/named_source/named_source.h"

namespace nuv {
namespace {

// The separator goes only between copies, so n words of w bytes make n * w + n - 1 bytes: 15
// copies of "aaaa" are 60 + 14 = 74. An empty separator gives one unbroken run, which the
// ideograph cases need.
std::string repeat(std::string_view word, size_t n, std::string_view separator = " ") {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += separator;
    out += word;
  }
  return out;
}

// The rendering of `diagnostic`, paired with `source` as test.js when given.
std::string render(NuvDiagnostic diagnostic, std::optional<std::string> source = std::nullopt) {
  // Without a source the bare diagnostic is rendered, so its labels produce no frame while help
  // and note still appear. This differs from an empty string, which is still a source.
  if (!source) return render_report(diagnostic);
  DiagnosticWithSource wrapped(std::move(diagnostic),
                               NamedSource::shared("test.js", std::move(*source)));
  return render_report(wrapped);
}

// Offsets are bytes in the source, with the end exclusive, not characters or columns: in `let 名前 =
// 1;` the name is 4..10, six bytes for two characters. Nothing here checks the range, so cases can
// pass inverted spans or spans past the end.
LabeledSpan at(uint32_t start, uint32_t end, const char* text) {
  return LabeledSpan::at(Span(start, end), CowStr(std::string_view(text)));
}

struct Case {
  const char* name;
  std::optional<std::string> source;
  // A builder rather than a value: the test loop calls it once per case and hands the fresh
  // diagnostic to render by value.
  std::function<NuvDiagnostic()> diagnostic;
  std::string expected;
};

// Headers, help and note sections; expected texts follow the layout rules
// (2 spaces, mark, space; wrapping at 78 and 76 columns).
std::vector<Case> section_cases() {
  // 15 four-letter words: 74 bytes, the longest header that stays whole.
  const std::string words74 = repeat("aaaa", 15);
  // One byte more, in the last word. The best breaks keep 14 words (gap 5,
  // cost 25) and leave the short last word alone (penalty 25), which beats
  // 13 words (gap 10, cost 100) with two words on the last line.
  const std::string words75 = repeat("aaaa", 14) + " bbbbb";
  // 14 four-letter words: 69 bytes; the help fits at 68 bytes.
  const std::string words69 = repeat("abcd", 14);
  // 13 words of 4 bytes with 12 spaces are 64 bytes, and " abc" makes 68. With the 8 bytes of "
  // help: " that is exactly the 76 columns allowed, so one more byte has to wrap.
  const std::string words68 = repeat("abcd", 13) + " abc";
  // Builders that use the word strings capture them by copy. They run after this function has
  // returned, when a reference to these locals would dangle.
  return {
      {"UnlabelledError", std::nullopt, [] { return NuvDiagnostic::error("Unexpected token"); },
       "\n  x Unexpected token\n"},
      {"WarningWithCode", std::nullopt,
       [] {
         return NuvDiagnostic::warn("A module cannot have multiple default exports.")
             .with_error_code("TS", "2528");
       },
       "\n  ! TS(2528): A module cannot have multiple default exports.\n"},
      {"AdviceWithNumberOnly", std::nullopt,
       [] {
         NuvDiagnostic d = NuvDiagnostic::new_(Severity::Advice, "Not supported yet");
         d.inner().code.number = CowStr("todo");
         d.inner().url = CowStr("https://example.invalid/never-shown");
         return d;
       },
       "\n  > todo: Not supported yet\n"},
      {"TrailingSpacesOfMessageDropped", std::nullopt,
       [] { return NuvDiagnostic::error("Unexpected token   "); }, "\n  x Unexpected token\n"},
      {"Header74BytesStaysWhole", std::nullopt,
       [=] { return NuvDiagnostic::error(std::string(words74)); }, "\n  x " + words74 + "\n"},
      {"Header75BytesWraps", std::nullopt,
       [=] { return NuvDiagnostic::error(std::string(words75)); },
       "\n  x " + repeat("aaaa", 14) + "\n  | bbbbb\n"},
      {"CodeCountsTowardsTheHeader", std::nullopt,
       [] {
         // The 13 words take 64 bytes and " bbbbb" 6 more. After wrapping, the first row holds the
         // 7 bytes of "TS(1): " and the 64 of the words, 71 of the 74 columns left after the mark,
         // so only the last word moves down.
         return NuvDiagnostic::error(repeat("aaaa", 13) + " bbbbb").with_error_code("TS", "1");
       },
       // The 70-byte message would fit alone; with "TS(1): " it is 77 bytes.
       "\n  x TS(1): " + repeat("aaaa", 13) + "\n  | bbbbb\n"},
      {"MessageWithNewlineAlwaysWraps", std::nullopt,
       [] { return NuvDiagnostic::error("first\nsecond"); }, "\n  x first\n  | second\n"},
      {"MessageWithEmptyMiddleLine", std::nullopt,
       [] { return NuvDiagnostic::error("first\n\nthird"); },
       // The empty piece keeps its bare continuation prefix.
       "\n  x first\n  | \n  | third\n"},
      {"WideHeaderOverByteBudgetFitsByDisplayWidth", std::nullopt,
       // 30 ideographs: 90 bytes but 60 columns.
       [] { return NuvDiagnostic::error(repeat("漢", 30, "")); },
       "\n  x " + repeat("漢", 30, "") + "\n"},
      {"Help68BytesOnOneLine", std::nullopt,
       [=] { return NuvDiagnostic::error("m").with_help(std::string(words68)); },
       "\n  x m\n  help: " + words68 + "\n"},
      {"Help69BytesWraps", std::nullopt,
       [=] { return NuvDiagnostic::error("m").with_help(std::string(words69)); },
       // 13 words leave 4 columns (16) and a lone short last word (25):
       // cheaper than 12 words (81).
       "\n  x m\n  help: " + repeat("abcd", 13) + "\n        abcd\n"},
      {"HelpTrailingSpacesDropped", std::nullopt,
       [] { return NuvDiagnostic::error("m").with_help("Remove it  "); },
       "\n  x m\n  help: Remove it\n"},
      {"ShortNote", std::nullopt, [] { return NuvDiagnostic::error("m").with_note("Noted."); },
       "\n  x m\n  note: Noted.\n"},
      {"EmptyNoteKeepsItsPrefix", std::nullopt,
       [] { return NuvDiagnostic::error("m").with_note(""); }, "\n  x m\n  note: \n"},
      {"NoteContinuationIsElevenSpaces", std::nullopt,
       [=] { return NuvDiagnostic::error("m").with_note(std::string(words69)); },
       "\n  x m\n  note: " + repeat("abcd", 13) + "\n           abcd\n"},
      {"HelpThenNote", std::nullopt,
       [] { return NuvDiagnostic::error("m").with_help("h").with_note("n"); },
       "\n  x m\n  help: h\n  note: n\n"},
      {"LongWordIsBrokenInside", std::nullopt,
       [] { return NuvDiagnostic::error("m").with_help(std::string(100, 'a')); },
       // Broken at the 68 columns a help line holds.
       "\n  x m\n  help: " + std::string(68, 'a') + "\n        " + std::string(32, 'a') + "\n"},
      {"CjkNoteBreaksBetweenIdeographs", std::nullopt,
       [] { return NuvDiagnostic::error("m").with_note(repeat("漢", 40, "")); },
       // 34 ideographs fill the first 68 columns exactly; 6 are left.
       "\n  x m\n  note: " + repeat("漢", 34, "") + "\n           " + repeat("漢", 6, "") + "\n"},
  };
}

TEST(RenderReportTest, HeadersHelpAndNotes) {
  for (const Case& c : section_cases()) {
    // The comparison covers the leading blank line and the final newline. A mismatch does not stop
    // the loop, so the case name is what tells failures apart.
    EXPECT_EQ(render(c.diagnostic(), c.source), c.expected) << c.name;
  }
}

// Code frames; the file is test.js.
std::vector<Case> frame_cases() {
  // In the raw strings, the newline right after the opening parenthesis is the blank line that
  // starts a report, and the closing parenthesis stands at column 0 so that the text ends with the
  // last row's newline. Cases with a row ending in a space, such as " 3 | ", use escaped strings,
  // where that space stays visible. The gutter is as wide as the largest line number shown, so a
  // row 10 shifts rows 8 and 9 as well.
  return {
      {"TwoLabelsOnTwoLines", "let a = 1;\nlet a = 2;\n",
       [] {
         return NuvDiagnostic::error("Identifier `a` has already been declared")
             .with_labels(at(4, 5, "`a` has already been declared here"),
                          at(15, 16, "It can not be redeclared here"));
       },
       R"(
  x Identifier `a` has already been declared
   ,-[test.js:1:5]
 1 | let a = 1;
   :     |
   :     `-- `a` has already been declared here
 2 | let a = 2;
   :     |
   :     `-- It can not be redeclared here
   `----
)"},
      {"TwoLabelsOnOneLine", "let a = b + c;",
       [] {
         // Label texts hang from right to left: "second" is written first, while the bar of
         // "first" runs on beside it to the row below.
         return NuvDiagnostic::error("m").with_labels(at(8, 9, "first"), at(12, 13, "second"));
       },
       R"(
  x m
   ,-[test.js:1:9]
 1 | let a = b + c;
   :         |   |
   :         |   `-- second
   :         `-- first
   `----
)"},
      {"LabelsAreSortedByStart", "let a = b + c;",
       [] {
         // The same labels as in the case before, given in reverse. The output must not change,
         // and the header must still say 1:9, not 1:13.
         return NuvDiagnostic::error("m").with_labels(at(12, 13, "second"), at(8, 9, "first"));
       },
       R"(
  x m
   ,-[test.js:1:9]
 1 | let a = b + c;
   :         |   |
   :         |   `-- second
   :         `-- first
   `----
)"},
      {"MultiLineSpan", "foo(\n  a,\n  b\n);\n",
       [] { return NuvDiagnostic::error("m").with_label(at(0, 16, "this call")); },
       R"(
  x m
   ,-[test.js:1:1]
 1 | ,-> foo(
 2 | |     a,
 3 | |     b
 4 | |-> );
   : `---- this call
   `----
)"},
      {"UnlabelledMultiLineSpanEndsWithCorner", "foo(\n  a,\n  b\n);\n",
       [] { return NuvDiagnostic::error("m").with_label(Span(0, 16)); },
       R"(
  x m
   ,-[test.js:1:1]
 1 | ,-> foo(
 2 | |     a,
 3 | |     b
 4 | `-> );
   `----
)"},
      {"MultiLineSpanWithTwoLineLabel", "foo(\n  a\n);\n",
       [] { return NuvDiagnostic::error("m").with_label(at(0, 10, "this\ncall")); },
       // The First form is one column narrower than Single; Rest narrower
       // still.
       R"(
  x m
   ,-[test.js:1:1]
 1 | ,-> foo(
 2 | |     a
 3 | |-> );
   : `--| this
   :    | call
   `----
)"},
      {"NestedMultiLineSpans", "a(\nb(\nc)\nd)\n",
       [] { return NuvDiagnostic::error("m").with_labels(at(1, 11, "outer"), at(4, 8, "inner")); },
       R"(
  x m
   ,-[test.js:1:2]
 1 | ,--> a(
 2 | |,-> b(
 3 | ||-> c)
   : |`---- inner
 4 | |--> d)
   : `----- outer
   `----
)"},
      {"OverlappingSpansOnOneLine", "let a = b + c;\n",
       [] { return NuvDiagnostic::error("m").with_labels(at(8, 13, "sum"), at(10, 11, "plus")); },
       R"(
  x m
   ,-[test.js:1:9]
 1 | let a = b + c;
   :         ^^|^^|
   :           |  `-- plus
   :           `-- sum
   `----
)"},
      {"UnlabelledSpanStillRecordsItsMark", "let a = b + c;\n",
       [] {
         // A span without text gets no row of its own and is underlined with `^` instead of `|`.
         // Its column still carries a `|` on the row where "c" hangs.
         return NuvDiagnostic::error("m").with_labels(LabeledSpan::underline(Span(8, 9)),
                                                      at(12, 13, "c"));
       },
       R"(
  x m
   ,-[test.js:1:9]
 1 | let a = b + c;
   :         ^   |
   :         |   `-- c
   `----
)"},
      {"PrimaryLabelSetsTheHeaderPosition", "let a = b + c;\n",
       [] {
         // The header takes its position from the primary label, offset 12 and so column 13,
         // although `b` starts earlier. The rows are drawn as if neither were primary.
         return NuvDiagnostic::error("m").with_labels(
             at(8, 9, "b"), LabeledSpan::primary_at(Span(12, 13), CowStr("c")));
       },
       R"(
  x m
   ,-[test.js:1:13]
 1 | let a = b + c;
   :         |   |
   :         |   `-- c
   :         `-- b
   `----
)"},
      {"TwoLineLabelOnOneLineSpan", "let a = b;\n",
       [] { return NuvDiagnostic::error("m").with_label(at(8, 9, "one\ntwo")); },
       R"(
  x m
   ,-[test.js:1:9]
 1 | let a = b;
   :         |
   :         `-| one
   :           | two
   `----
)"},
      {"LabelEndingInNewlineGetsAnEmptyRestRow", "let a = b;\n",
       [] { return NuvDiagnostic::error("m").with_label(at(8, 9, "one\n")); },
       "\n  x m\n   ,-[test.js:1:9]\n 1 | let a = b;\n   :         |\n"
       "   :         `-| one\n   :           | \n   `----\n"},
      {"EmptySpan", "let a = ;\n",
       [] { return NuvDiagnostic::error("m").with_label(at(8, 8, "here")); },
       R"(
  x m
   ,-[test.js:1:9]
 1 | let a = ;
   :         ^
   :         `-- here
   `----
)"},
      // An empty label at the very end of the source is drawn after the text
      // of the last line that has any.
      {"EmptySpanAtTheEndOfTextWithoutNewline", "let a",
       [] { return NuvDiagnostic::error("m").with_label(at(5, 5, "end")).with_help("h"); },
       R"(
  x m
   ,-[test.js:1:6]
 1 | let a
   :      ^
   :      `-- end
   `----
  help: h
)"},
      {"EmptySpanAtTheEndAfterANewline", "f(1, 2\n",
       [] { return NuvDiagnostic::error("m").with_label(at(7, 7, "end")); },
       R"(
  x m
   ,-[test.js:1:7]
 1 | f(1, 2
   :       ^
   :       `-- end
   `----
)"},
      {"EmptySpanAtTheEndAfterSeveralLineEnds", "a;\nf(1, 2\r\n\n\r\n",
       [] { return NuvDiagnostic::error("m").with_label(at(14, 14, "end")); },
       "\n  x m\n   ,-[test.js:2:7]\n 1 | a;\n 2 | f(1, 2\n   :       ^\n"
       "   :       `-- end\n 3 | \n   `----\n"},
      {"EmptySpanAtTheEndWithAnOpeningLabel", "function f() {\n  return 1;\n",
       [] {
         return NuvDiagnostic::error("m").with_labels(
             LabeledSpan::primary_at(Span(27, 27), CowStr("`}` expected")),
             at(13, 14, "Opened here"));
       },
       R"(
  x m
   ,-[test.js:2:12]
 1 | function f() {
   :              |
   :              `-- Opened here
 2 |   return 1;
   :            ^
   :            `-- `}` expected
   `----
)"},
      // No line has text: nothing to move to.
      {"EmptySpanAtTheEndOfOnlyLineEnds", "\n\n",
       [] { return NuvDiagnostic::error("m").with_label(at(2, 2, "end")); },
       "\n  x m\n   ,-[test.js:3:1]\n 2 | \n   `----\n"},
      // A label that is not empty, or not at the very end, stays where it is.
      {"EmptySpanOnTheLastEmptyLineBeforeTheEnd", "a\n\n",
       [] { return NuvDiagnostic::error("m").with_label(at(2, 2, "here")); },
       "\n  x m\n   ,-[test.js:2:1]\n 1 | a\n 2 | \n   : ^\n   : `-- here\n   `----\n"},
      {"SpanToTheEndAfterANewline", "let a\n",
       [] { return NuvDiagnostic::error("m").with_label(at(4, 6, "tail")); },
       "\n  x m\n   ,-[test.js:1:5]\n 1 | let a\n   :     ^|\n   :      `-- tail\n   `----\n"},
      {"ContextLinesAroundTheLabel", "one\ntwo\nthree\nfour\n",
       [] { return NuvDiagnostic::error("m").with_label(at(8, 13, "here")); },
       R"(
  x m
   ,-[test.js:3:1]
 2 | two
 3 | three
   : ^^|^^
   :   `-- here
 4 | four
   `----
)"},
      {"TwoDigitLineNumbers", "a\na\na\na\na\na\na\na\nb\nc\n",
       [] { return NuvDiagnostic::error("m").with_label(at(16, 17, "b")); },
       R"(
  x m
    ,-[test.js:9:1]
  8 | a
  9 | b
    : |
    : `-- b
 10 | c
    `----
)"},
      {"TabsExpandToMultiplesOfFour", "\tlet x;\n",
       [] { return NuvDiagnostic::error("m").with_label(at(5, 6, "x")); },
       R"(
  x m
   ,-[test.js:1:6]
 1 |     let x;
   :         |
   :         `-- x
   `----
)"},
      {"WideCharactersShiftTheUnderline", "let 名前 = 1;\n",
       [] { return NuvDiagnostic::error("m").with_label(at(4, 10, "name")); },
       // Each ideograph is two columns wide: the underline spans 4 columns.
       R"(
  x m
   ,-[test.js:1:5]
 1 | let 名前 = 1;
   :     ^^|^
   :       `-- name
   `----
)"},
      {"SpanOffCharacterBoundariesWidensToWholeCharacters", "let 名前 = 1;\n",
       [] { return NuvDiagnostic::error("m").with_label(at(5, 6, "inside")); },
       // Bytes 5..6 lie inside the first ideograph (bytes 4..7).
       R"(
  x m
   ,-[test.js:1:6]
 1 | let 名前 = 1;
   :     ^|
   :      `-- inside
   `----
)"},
      {"CombiningMarkTakesNoColumn", "let e\xCC\x81 = x;\n",
       [] { return NuvDiagnostic::error("m").with_labels(at(4, 7, "accented"), at(10, 11, "x")); },
       "\n  x m\n   ,-[test.js:1:5]\n 1 | let e\xCC\x81 = x;\n   :     |   |\n"
       "   :     |   `-- x\n   :     `-- accented\n   `----\n"},
      {"CrLfLineEnds", "let a = 1;\r\nlet b;\r\n",
       [] { return NuvDiagnostic::error("m").with_label(at(16, 17, "b")); },
       "\n  x m\n   ,-[test.js:2:5]\n 1 | let a = 1;\n 2 | let b;\n   :     |\n"
       "   :     `-- b\n   `----\n"},
      {"LoneCrEndsALineForThePositionButNotTheRows", "a\rb\rc",
       [] { return NuvDiagnostic::error("m").with_label(at(4, 5, "c")); },
       // Line 3 for the header; the frame shows lines 2 and 3 as one row.
       "\n  x m\n   ,-[test.js:3:1]\n 2 | b\rc\n   :   |\n   :   `-- c\n   `----\n"},
      {"LabelPastTheEndEndsTheRenderingAfterTheHeader", "let a;",
       [] { return NuvDiagnostic::error("m").with_label(at(10, 11, "gone")).with_help("h"); },
       "\n  x m\n"},
      {"OneUnreadableLabelSuppressesEveryFrame", "let a;",
       [] { return NuvDiagnostic::error("m").with_labels(at(0, 3, "fine"), at(8, 9, "gone")); },
       "\n  x m\n"},
      {"InvertedSpanIsUnreadable", "let a;",
       [] { return NuvDiagnostic::error("m").with_label(at(4, 2, "backwards")).with_note("n"); },
       "\n  x m\n"},
      {"PrimaryOutsideTheContentsEndsInsideTheHeaderRow", "abc",
       // An empty span one past the end can be read, but its position is
       // not inside the contents.
       [] { return NuvDiagnostic::error("m").with_label(at(4, 4, "eof")).with_help("h"); },
       "\n  x m\n   ,-"},
      {"NoSourceMeansNoFrame", std::nullopt,
       [] { return NuvDiagnostic::error("m").with_label(at(0, 1, "x")).with_help("h"); },
       "\n  x m\n  help: h\n"},
  };
}

TEST(RenderReportTest, CodeFrames) {
  for (const Case& c : frame_cases()) {
    // Several cases expect a report that stops early. A label at 10..11 in a 6-byte source leaves
    // only the header line, without the help text that was set, and one unreadable label also
    // removes the frame of a readable one. An empty label at 4 in "abc" stops later, so ",-" is
    // the end of the text.
    EXPECT_EQ(render(c.diagnostic(), c.source), c.expected) << c.name;
  }
}

TEST(RenderReportTest, HelpAndNoteFollowTheFrame) {
  // The span covers three columns, and the bar stands at column 3 / 2 = 1, giving `^|^` with the
  // label text hanging from that column.
  const std::string out = render(
      NuvDiagnostic::error("m").with_label(at(0, 3, "x")).with_help("h").with_note("n"), "abc\n");
  EXPECT_EQ(out,
            "\n  x m\n   ,-[test.js:1:1]\n 1 | abc\n   : ^|^\n   :  `-- x\n   `----\n"
            "  help: h\n  note: n\n");
}

TEST(RenderReportTest, LabelsFarApartGetSeparateFrames) {
  // The first frame's contents start on line 0 and hold 2 terminators; the
  // second label's contents start on line 4 (> 0 + 2).
  const std::string out = render(
      NuvDiagnostic::error("m").with_labels(at(0, 1, "a"), at(10, 11, "f")), "a\nb\nc\nd\ne\nf\n");
  EXPECT_EQ(out, R"(
  x m
   ,-[test.js:1:1]
 1 | a
   : |
   : `-- a
 2 | b
   `----
   ,-[test.js:6:1]
 5 | e
 6 | f
   : |
   : `-- f
   `----
)");
}

TEST(RenderReportTest, LabelsMergeAcrossLinesThatAreNobodysContext) {
  // Contents of the first label: line 1 with 4 terminators before its end,
  // so the label on line 5 (contents from line 4) joins the frame and lines
  // 4 and 5 are shown although neither label asks for them.
  const std::string out =
      render(NuvDiagnostic::error("m").with_labels(at(4, 5, "c"), at(10, 11, "f")),
             "a\nb\nc\nd\ne\nf\ng\nh\n");
  EXPECT_EQ(out, R"(
  x m
   ,-[test.js:3:1]
 2 | b
 3 | c
   : |
   : `-- c
 4 | d
 5 | e
 6 | f
   : |
   : `-- f
 7 | g
   `----
)");
}

TEST(HasErrorDiagnosticTest, OnlyErrorsCount) {
  std::vector<NuvDiagnostic> list;
  EXPECT_FALSE(has_error_diagnostic(list));
  list.push_back(NuvDiagnostic::warn("w"));
  list.push_back(NuvDiagnostic::new_(Severity::Advice, "a"));
  EXPECT_FALSE(has_error_diagnostic(list));
  // The error stands neither first nor last, so a check of just one end of the list would fail
  // here. The two earlier checks show that an empty list and a list of warnings and advice both
  // give false.
  list.push_back(NuvDiagnostic::error("e"));
  list.push_back(NuvDiagnostic::warn("w"));
  EXPECT_TRUE(has_error_diagnostic(list));
}

}  // namespace
}  // namespace nuv
