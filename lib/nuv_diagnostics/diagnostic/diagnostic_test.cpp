/*
 * Tests the builders, accessors, stream output and debug texts of diagnostics. Labels are first
 * turned into LabelView values, which can be compared and printed, so one assertion covers text,
 * span, primary flag and order. Where the storage of a text or label list matters, the tests look
 * at addresses, capacities or ownership flags, because equal contents would not show a needless
 * copy.
 */
#include "nuv_diagnostics/diagnostic/diagnostic.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace nuv {
namespace {

// A comparable copy of a label; LabeledSpan itself declares no equality. The text is held as a
// std::string, so static and owned labels with the same characters compare equal.
struct LabelView {
  std::optional<std::string> label;
  Span span;
  bool primary;
  friend bool operator==(const LabelView&, const LabelView&) = default;
};

// Keeps the order of the labels, and keeps an absent text (nullopt) apart from an empty one.
std::vector<LabelView> labels_of(const NuvDiagnostic& d) {
  std::vector<LabelView> out;
  for (const LabeledSpan& l : d.labels()) {
    out.push_back(
        {l.label ? std::optional<std::string>(std::string(l.label->as_str())) : std::nullopt,
         l.span, l.primary});
  }
  return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LabelView. Without it a failed comparison would not show the labels in readable form.
void PrintTo(const LabelView& l, std::ostream* os) {
  *os << (l.label ? *l.label : "<none>") << " " << debug_text(l.span)
      << (l.primary ? " primary" : "");
}

TEST(NuvDiagnosticTest, ConstructorsSetSeverityAndMessageOnly) {
  struct Case {
    NuvDiagnostic diagnostic;
    Severity severity;
  };
  // A plain array is filled in place from the temporaries. A std::vector built from a braced list
  // would have to copy its elements, which the move-only diagnostic does not allow.
  Case cases[] = {
      {NuvDiagnostic::error("e"), Severity::Error},
      {NuvDiagnostic::warn("w"), Severity::Warning},
      {NuvDiagnostic::new_(Severity::Advice, "a"), Severity::Advice},
  };
  for (const Case& c : cases) {
    const NuvDiagnostic& d = c.diagnostic;
    // The streamed message tells which case of the loop failed.
    EXPECT_EQ(d.severity(), c.severity) << d.message();
    EXPECT_TRUE(d.labels().empty());
    EXPECT_EQ(d.help(), std::nullopt);
    EXPECT_EQ(d.note(), std::nullopt);
    EXPECT_EQ(d.url(), std::nullopt);
    // The record holds a NuvCode from the start, but with neither part set it is reported as no
    // code.
    EXPECT_EQ(d.code(), std::nullopt);
  }
  EXPECT_EQ(cases[1].diagnostic.message(), "w");
}

TEST(NuvDiagnosticTest, BareSpanLabelHasNoTextAndIsNotPrimary) {
  const NuvDiagnostic d = NuvDiagnostic::error("Unexpected token").with_label(Span(3, 4));
  EXPECT_EQ(d.severity(), Severity::Error);
  EXPECT_EQ(labels_of(d), (std::vector<LabelView>{{std::nullopt, Span(3, 4), false}}));
}

TEST(NuvDiagnosticTest, WithLabelReplacesAndAndLabelAppendsInOrder) {
  NuvDiagnostic d = NuvDiagnostic::error("x")
                        .with_label(LabeledSpan::at(Span(0, 1), "first"))
                        .with_label(LabeledSpan::primary_at(Span(2, 3), "second"));
  // Only the second label is left, since with_label replaces what the call before it set.
  EXPECT_EQ(labels_of(d), (std::vector<LabelView>{{"second", Span(2, 3), true}}));

  // The builder empties `d` and the assignment fills it again; without the assignment the next
  // line would read through a null pointer.
  d = std::move(d).and_label(LabeledSpan::underline(Span(4, 5)));
  EXPECT_EQ(d.labels().size(), 2u);
  EXPECT_EQ(d.inner().labels.capacity(), 2u);  // still inline

  d = std::move(d).and_label(LabeledSpan::at(Span(6, 7), std::string("third")));
  EXPECT_EQ(labels_of(d), (std::vector<LabelView>{{"second", Span(2, 3), true},
                                                  {std::nullopt, Span(4, 5), false},
                                                  {"third", Span(6, 7), false}}));
  // Only a lower bound is checked, because how far the vector grows is up to InlinedVector.
  EXPECT_GE(d.inner().labels.capacity(), 3u);

  // Replacing the labels drops the heap storage again.
  d = std::move(d).with_label(Span(8, 9));
  EXPECT_EQ(labels_of(d), (std::vector<LabelView>{{std::nullopt, Span(8, 9), false}}));
  // Capacity 2 shows that the heap block is gone. Clearing and refilling the same vector would
  // have kept a capacity of at least 3.
  EXPECT_EQ(d.inner().labels.capacity(), 2u);
}

TEST(NuvDiagnosticTest, WithLabelsReplacesInOrder) {
  const std::vector<LabelView> two_bare = {{std::nullopt, Span(1, 2), false},
                                           {std::nullopt, Span(5, 6), false}};
  // The label at 0 to 9 must not survive the later with_labels call.
  const NuvDiagnostic spans =
      NuvDiagnostic::error("x").with_label(Span(0, 9)).with_labels(Span(1, 2), Span(5, 6));
  EXPECT_EQ(labels_of(spans), two_bare);

  // The labels are given with the later span first, so the check below would fail if the builder
  // sorted them.
  const NuvDiagnostic pair = NuvDiagnostic::error("x").with_labels(
      LabeledSpan::at(Span(5, 6), "b"), LabeledSpan::primary_underline(Span(1, 2)));
  EXPECT_EQ(labels_of(pair),
            (std::vector<LabelView>{{"b", Span(5, 6), false}, {std::nullopt, Span(1, 2), true}}));

  const NuvDiagnostic listed = NuvDiagnostic::error("x").with_labels(
      {LabeledSpan::underline(Span(1, 2)), LabeledSpan::underline(Span(3, 4)),
       LabeledSpan::at(Span(5, 6), "c")});
  EXPECT_EQ(labels_of(listed).size(), 3u);
  EXPECT_EQ(labels_of(listed)[2], (LabelView{"c", Span(5, 6), false}));

  std::vector<LabeledSpan> collected;
  collected.push_back(LabeledSpan::at(Span(7, 8), std::string("owned")));
  // A vector selects the range template; the overloads for spans, pairs and braced lists do not
  // accept it.
  const NuvDiagnostic ranged =
      NuvDiagnostic::error("x").with_label(Span(0, 1)).with_labels(std::move(collected));
  EXPECT_EQ(labels_of(ranged), (std::vector<LabelView>{{"owned", Span(7, 8), false}}));
}

TEST(NuvDiagnosticTest, WithHelpAndNoteKeepTheLastText) {
  const NuvDiagnostic d = NuvDiagnostic::error("x")
                              .with_help("first help")
                              .with_note(std::string("a note"))
                              .with_help(std::string("second ") + "help");
  EXPECT_EQ(d.help(), "second help");
  // Ownership follows the last text set: the joined std::string replaced a literal here, and below
  // a literal replaces an owned string.
  EXPECT_TRUE(d.inner().help->is_owned());
  EXPECT_EQ(d.note(), "a note");

  const NuvDiagnostic back =
      NuvDiagnostic::error("x").with_help(std::string("owned")).with_help("static");
  EXPECT_EQ(back.help(), "static");
  EXPECT_FALSE(back.inner().help->is_owned());
}

TEST(NuvDiagnosticTest, StaticTextsAreBorrowedNotCopied) {
  // A borrowed text must outlive the diagnostic, which static storage guarantees.
  static constexpr char kMessage[] = "Unterminated string";
  const NuvDiagnostic d = NuvDiagnostic::error(kMessage).with_help(std::string_view("use a quote"));
  // Compares addresses, since comparing the characters would also succeed on a copy.
  EXPECT_EQ(d.message().data(), kMessage);
  EXPECT_FALSE(d.inner().message.is_owned());
  EXPECT_FALSE(d.inner().help->is_owned());
}

TEST(NuvCodeTest, Display) {
  struct Case {
    std::optional<CowStr> scope;
    std::optional<CowStr> number;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"TS", "2528", "TS(2528)"},
      {std::nullopt, "2528", "2528"},
      {"vavuv-compiler", std::nullopt, "vavuv-compiler"},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    NuvDiagnostic d = NuvDiagnostic::error("x");
    // The fields are set directly because with_error_code takes both parts and so cannot produce a
    // code with one of them absent.
    d.inner().code = NuvCode{c.scope, c.number};
    EXPECT_EQ(d.code(), c.expected) << debug_text(d.inner().code);
    // With neither part set, code() is nullopt but display_text() is "", hence value_or.
    EXPECT_EQ(d.inner().code.display_text(), c.expected.value_or(""));
  }
}

TEST(NuvDiagnosticTest, WithErrorCodeSetsOnlyMissingParts) {
  EXPECT_EQ(NuvDiagnostic::error("x").with_error_code("TS", "1005").code(), "TS(1005)");
  // The first code wins.
  EXPECT_EQ(ts_error("2528", "x").with_error_code("vavuv-compiler", "Todo").code(), "TS(2528)");

  // One part is preset in each of the next two cases, so the call may fill in only the other one.
  NuvDiagnostic scoped = NuvDiagnostic::error("x");
  scoped.inner().code.scope = "TS";
  EXPECT_EQ(std::move(scoped).with_error_code("other", "1109").code(), "TS(1109)");

  NuvDiagnostic numbered = NuvDiagnostic::error("x");
  numbered.inner().code.number = "17004";
  EXPECT_EQ(std::move(numbered).with_error_code("TS", "1").code(), "TS(17004)");
}

TEST(NuvDiagnosticTest, TsErrorIsAnErrorWithTheTsScope) {
  // The concatenation yields a std::string, so this also covers a message passed as an owned text.
  const NuvDiagnostic d = ts_error(
      "1108", std::string("A 'return' statement can only be used") + " within a function body.");
  EXPECT_EQ(d.severity(), Severity::Error);
  EXPECT_EQ(d.message(), "A 'return' statement can only be used within a function body.");
  EXPECT_EQ(d.code(), "TS(1108)");
}

TEST(NuvDiagnosticTest, DisplayIsExactlyTheMessage) {
  const NuvDiagnostic d = ts_error("2528", "A module cannot have multiple default exports.")
                              .with_help("h")
                              .with_label(Span(0, 1));
  EXPECT_EQ(d.display_text(), "A module cannot have multiple default exports.");
  EXPECT_EQ(d.as_diagnostic().display_text(), d.display_text());

  std::ostringstream plain;
  plain << d;
  EXPECT_EQ(plain.str(), d.message());

  const NuvDiagnostic short_one = NuvDiagnostic::warn("abc");
  std::ostringstream padded;
  // The width lasts for one output and is set again for the second field, while alignment and fill
  // persist until changed. The first field goes through the NuvDiagnostic overload, the second
  // through the Diagnostic one; "abc" in width 6 gets three fill characters in both.
  padded << '[' << std::setw(6) << std::left << short_one << ']' << '[' << std::setw(6)
         << std::right << std::setfill('.') << short_one.as_diagnostic() << ']';
  EXPECT_EQ(padded.str(), "[abc   ][...abc]");
}

TEST(NuvDiagnosticTest, AccessorInterface) {
  const NuvDiagnostic d =
      ts_error("2528", "m").with_help("h").with_note("n").with_labels(Span(1, 2), Span(3, 4));
  // The conversion operator returns a reference to the heap record, so `view` is valid as long as
  // `d` keeps that record.
  const Diagnostic& view = d;
  EXPECT_EQ(view.code(), "TS(2528)");
  EXPECT_EQ(view.severity(), Severity::Error);
  EXPECT_EQ(view.help(), "h");
  EXPECT_EQ(view.note(), "n");
  EXPECT_EQ(view.url(), std::nullopt);
  EXPECT_EQ(view.source_code(), nullptr);
  EXPECT_EQ(view.labels().size(), 2u);
  EXPECT_EQ(view.labels().data(), d.inner().labels.data());  // a view, not a copy
  EXPECT_EQ(view.message(), "m");
  EXPECT_EQ(view.source(), nullptr);
  EXPECT_EQ(view.cause(), nullptr);
  EXPECT_EQ(view.description(), "description() is deprecated; use Display");
}

TEST(NuvDiagnosticTest, MoveAndCloneKeepOwnedTexts) {
  NuvDiagnostic a = NuvDiagnostic::error(std::string("owned message"))
                        .and_label(LabeledSpan::at(Span(0, 2), std::string("owned label")));
  a.inner().url = std::string("https://example.invalid/docs");
  // The clone has to come before the move, which leaves `a` without a record.
  const NuvDiagnostic b = a.clone();
  const NuvDiagnostic c = std::move(a);
  // Goes through pointers because a braced list of diagnostics would need copies.
  for (const NuvDiagnostic* d : {&b, &c}) {
    EXPECT_EQ(d->message(), "owned message");
    EXPECT_EQ(d->labels()[0].label, "owned label");
    EXPECT_EQ(d->url(), "https://example.invalid/docs");
  }
  // Different addresses show that the clone has its own buffer for the owned message.
  EXPECT_NE(b.message().data(), c.message().data());
}

TEST(DebugTextTest, BareDiagnostic) {
  EXPECT_EQ(debug_text(NuvDiagnostic::error("Unexpected token").with_label(Span(0, 1))),
            "NuvDiagnostic { inner: NuvDiagnosticInner { message: \"Unexpected token\", labels: "
            "[LabeledSpan { label: None, span: Span { start: 0, end: 1 }, primary: false }], "
            "help: None, note: None, severity: Error, code: NuvCode { scope: None, number: None }, "
            "url: None } }");
}

TEST(DebugTextTest, EveryFieldSetAndEscaped) {
  // The space after \x01 ends that hex escape, which would otherwise take in following hex digits.
  // The last two bytes are one UTF-8 character that must come through unescaped.
  NuvDiagnostic d = ts_error("2528", std::string("say \"hi\"\\\n\r\t\x01 \xC3\xA9"))
                        .with_help("h")
                        .with_note("n")
                        .with_labels(LabeledSpan::primary_at(Span(2, 9), "here"),
                                     LabeledSpan::underline(Span(10, 12)));
  // Severity and url have no builder of their own, so they are set through inner().
  d.inner().severity = Severity::Advice;
  d.inner().url = "u";
  EXPECT_EQ(
      debug_text(d),
      "NuvDiagnostic { inner: NuvDiagnosticInner { message: "
      "\"say \\\"hi\\\"\\\\\\n\\r\\t\\u{1} \xC3\xA9\", labels: ["
      "LabeledSpan { label: Some(\"here\"), span: Span { start: 2, end: 9 }, primary: true }, "
      "LabeledSpan { label: None, span: Span { start: 10, end: 12 }, primary: false }], "
      "help: Some(\"h\"), note: Some(\"n\"), severity: Advice, "
      "code: NuvCode { scope: Some(\"TS\"), number: Some(\"2528\") }, url: Some(\"u\") } }");
  // The overload for the inner fields leaves out the outer "NuvDiagnostic { inner: ... }" wrapper.
  // An empty message still prints its quotes, and an empty label list prints as [].
  EXPECT_EQ(debug_text(NuvDiagnostic::warn("").inner()),
            "NuvDiagnosticInner { message: \"\", labels: [], help: None, note: None, "
            "severity: Warning, code: NuvCode { scope: None, number: None }, url: None }");
}

}  // namespace
}  // namespace nuv
