/*
 * Pins down how diagnostics become plain records, from the copied fields alone, through one
 * diagnostic rendered against a source, to a whole list sharing one. Small inputs are compared
 * with exact frame text. The budget test instead builds a list too large to frame in full, then
 * checks the total size and where the frames stop.
 */
#include "nuv_pipeline/result/transform_error.h"

#include <gtest/gtest.h>

namespace nuv::pipeline {
namespace {

TEST(ErrorFieldsFromDiagnostic, CopiesMessageLabelsHelpAndReversesTheSeverity) {
  // The pairs are matched by name because the two enums number their values in opposite order. A
  // plain cast would still pass for Warning, the middle value, but would swap Error and Advice.
  const struct {
    Severity severity;
    ErrorSeverity want;
  } severities[] = {
      {Severity::Error, ErrorSeverity::Error},
      {Severity::Warning, ErrorSeverity::Warning},
      {Severity::Advice, ErrorSeverity::Advice},
  };
  for (const auto& s : severities) {
    NuvDiagnostic d = NuvDiagnostic::new_(s.severity, "msg")
                          .with_help("try this")
                          .with_note("a note")
                          .with_labels({LabeledSpan::primary_at(Span(1, 3), "here"),
                                        LabeledSpan::underline(Span(5, 5))})
                          .with_error_code("TS", "1234");
    const TransformError e = error_fields_from_diagnostic(d);
    // The error code is not joined to the message here, though a rendered frame does print it, as
    // in "TS(2528): careful" below.
    EXPECT_EQ(e.message, "msg");
    EXPECT_EQ(e.severity, s.want);
    EXPECT_EQ(e.help_message, "try this");
    EXPECT_FALSE(e.codeframe.has_value());
    // The unnamed label must keep an absent message, not an empty one, and its zero-width range
    // 5..5 must survive.
    const std::vector<ErrorLabel> want = {{"here", 1, 3}, {std::nullopt, 5, 5}};
    EXPECT_EQ(e.labels, want);
  }
}

TEST(ToTransformError, AbsentHelpStaysAbsentAndTheCodeFrameIsAlwaysFilled) {
  const auto source = NamedSource::shared("test.js", "x");
  const TransformError e = to_transform_error(source, NuvDiagnostic::error("Unexpected token"));
  EXPECT_FALSE(e.help_message.has_value());
  EXPECT_EQ(e.codeframe, "\n  x Unexpected token\n");
}

TEST(ToTransformErrors, RendersEveryDiagnosticInOrderAgainstTheCallsSource) {
  std::vector<NuvDiagnostic> list;
  // Offset 8 is `b` and offset 12 is `c`; the frame header counts from 1, hence 1:9.
  list.push_back(NuvDiagnostic::error("msg").with_labels(
      {LabeledSpan::at(Span(8, 9), "first"), LabeledSpan::at(Span(12, 13), "second")}));
  list.push_back(NuvDiagnostic::warn("careful").with_error_code("TS", "2528"));
  const auto errors = to_transform_errors("test.js", "let a = b + c;", std::move(list));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].codeframe,
            "\n"
            "  x msg\n"
            "   ,-[test.js:1:9]\n"
            " 1 | let a = b + c;\n"
            "   :         |   |\n"
            "   :         |   `-- second\n"
            "   :         `-- first\n"
            "   `----\n");
  EXPECT_EQ(errors[1].severity, ErrorSeverity::Warning);
  EXPECT_EQ(errors[1].codeframe, "\n  ! TS(2528): careful\n");
}

TEST(ToTransformErrors, FramesPastTheCallsBudgetRenderWithoutTheSource) {
  // Each diagnostic labels the middle and the last line, and such labels
  // merge into one frame of half the file: rendering them all would grow with
  // the square of it.
  std::string source;
  for (int i = 0; i < 20000; ++i) source += "x;\n";
  const uint32_t middle = uint32_t(source.size() / 2);
  const uint32_t last = uint32_t(source.size() - 3);
  std::vector<NuvDiagnostic> list;
  for (int i = 0; i < 200; ++i) {
    list.push_back(NuvDiagnostic::error("dup").with_labels(
        {LabeledSpan::at(Span(middle, middle + 1), "first"),
         LabeledSpan::at(Span(last, last + 1), "again")}));
  }
  const auto errors = to_transform_errors("a.js", source, std::move(list));
  ASSERT_EQ(errors.size(), 200u);
  size_t total = 0;
  size_t framed = 0;
  for (const TransformError& e : errors) {
    total += e.codeframe->size();
    ASSERT_EQ(e.labels.size(), 2u);
    EXPECT_EQ(e.labels[1].start, last);
    if (e.codeframe->find("[a.js:10001:1]") != std::string::npos) {
      // `framed` counts the framed records so far, so it equals the index only if no frameless
      // record came earlier.
      EXPECT_EQ(&e - errors.data(), std::ptrdiff_t(framed)) << "frames stop once, in order";
      ++framed;
    } else {
      EXPECT_EQ(e.codeframe, "\n  x dup\n");
    }
  }
  const size_t one_frame = errors[0].codeframe->size();
  EXPECT_GT(one_frame, source.size() / 2);
  EXPECT_GT(framed, 0u);
  // 16 MiB over 200 records is about 83886 bytes each, so frames must be larger than that for the
  // bound to cut in.
  EXPECT_LT(framed, 200u);
  // The frame that crosses the bound is still rendered whole, hence one extra. A frameless record
  // is 9 bytes, within the 16 allowed for each.
  EXPECT_LE(total, kMinCodeFrameBudget + one_frame + 200 * 16);
}

TEST(ToTransformErrors, EmptyListGivesEmptyList) {
  EXPECT_TRUE(to_transform_errors("a.js", "", {}).empty());
}

}  // namespace
}  // namespace nuv::pipeline
