/*
 * Checks the compiler diagnostics from the category tables up to the decisions built on them. The
 * first tests compare what `new_` fills in with texts and links written out here, so a change in
 * the category list shows up as a failure. The later ones start from diagnostics made by `new_` or
 * by hand and follow them through the detail helpers, recording, the panic threshold and the
 * conversion for the program's list. Helpers that take a diagnostic by value are mostly given a
 * clone, so one base diagnostic can serve several checks.
 */
#include "vuz_ovozi_vivevozu/diagnostics/compiler_diagnostic.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace nuv::vavuv {
namespace {

// These texts are spelled out rather than read from the tables, since a comparison of the tables
// with themselves could not fail.
constexpr std::string_view kRulesHelp = "Rewrite the highlighted code to follow the Rules of Vavuv";
constexpr std::string_view kSkippedNote =
    "Vavuv Compiler skipped optimizing this component or hook";
constexpr std::string_view kInternalHelp =
    "Please report this internal Vavuv Compiler error to Nuv with a minimal reproduction";
constexpr std::string_view kInternalNote =
    "This is an internal Vavuv Compiler error; the component or hook was not optimized";
constexpr std::string_view kSyntaxHelp =
    "Rewrite the highlighted code using syntax supported by Vavuv Compiler";
constexpr std::string_view kConfigHelp = "Update the Vavuv Compiler configuration and try again";
constexpr std::string_view kConfigNote =
    "Vavuv Compiler could not continue with this configuration";
constexpr std::string_view kSuppressionHelp =
    "Remove the suppression and address the reported Vavuv rule violation";

// The expected outcome of `new_` for one category. `url` is an owned string because `rule` builds
// it at run time; the other texts are views of literals.
struct CategoryCase {
  ErrorCategory category;
  std::string_view name;
  Severity severity;
  // The whole link.
  std::string url;
  std::string_view help;
  std::string_view note;
};

// Repeats the base address as a literal instead of using `kDocumentationBase`, so a change to that
// constant is noticed too.
std::string rule(std::string_view segment) {
  return "https://nuv.dev/docs/vavuv-compiler/rules/" + std::string(segment);
}

// Walks the full table of categories. Several categories share a link, such as Hooks having its
// own segment but UseMemo and VoidUseMemo both using "use-memo", so the name and code are compared
// as well as the link.
TEST(CompilerDiagnosticTest, EveryCategoryFillsSeverityCodeHelpNoteAndLink) {
  const std::vector<CategoryCase> cases = {
      {ErrorCategory::Hooks, "Hooks", Severity::Error, rule("rules-of-hooks"), kRulesHelp,
       kSkippedNote},
      {ErrorCategory::CapitalizedCalls, "CapitalizedCalls", Severity::Error,
       rule("static-components"), kRulesHelp, kSkippedNote},
      {ErrorCategory::StaticComponents, "StaticComponents", Severity::Error,
       rule("static-components"), kRulesHelp, kSkippedNote},
      {ErrorCategory::UseMemo, "UseMemo", Severity::Error, rule("use-memo"), kRulesHelp,
       kSkippedNote},
      {ErrorCategory::VoidUseMemo, "VoidUseMemo", Severity::Error, rule("use-memo"), kRulesHelp,
       kSkippedNote},
      {ErrorCategory::PreserveManualMemo, "PreserveManualMemo", Severity::Error,
       rule("preserve-manual-memoization"), kRulesHelp, kSkippedNote},
      {ErrorCategory::MemoDependencies, "MemoDependencies", Severity::Error,
       rule("exhaustive-deps"), kRulesHelp, kSkippedNote},
      {ErrorCategory::IncompatibleLibrary, "IncompatibleLibrary", Severity::Warning,
       rule("incompatible-library"), kRulesHelp, kSkippedNote},
      {ErrorCategory::Immutability, "Immutability", Severity::Error, rule("immutability"),
       kRulesHelp, kSkippedNote},
      {ErrorCategory::Globals, "Globals", Severity::Error, rule("globals"), kRulesHelp,
       kSkippedNote},
      {ErrorCategory::Refs, "Refs", Severity::Error, rule("refs"), kRulesHelp, kSkippedNote},
      {ErrorCategory::EffectExhaustiveDependencies, "EffectExhaustiveDependencies", Severity::Error,
       rule("exhaustive-deps"), kRulesHelp, kSkippedNote},
      {ErrorCategory::EffectSetState, "EffectSetState", Severity::Error,
       rule("set-state-in-effect"), kRulesHelp, kSkippedNote},
      {ErrorCategory::EffectDerivationsOfState, "EffectDerivationsOfState", Severity::Error,
       rule("set-state-in-effect"), kRulesHelp, kSkippedNote},
      {ErrorCategory::ErrorBoundaries, "ErrorBoundaries", Severity::Error, rule("error-boundaries"),
       kRulesHelp, kSkippedNote},
      {ErrorCategory::Purity, "Purity", Severity::Error, rule("purity"), kRulesHelp, kSkippedNote},
      {ErrorCategory::RenderSetState, "RenderSetState", Severity::Error,
       rule("set-state-in-render"), kRulesHelp, kSkippedNote},
      {ErrorCategory::Invariant, "Invariant", Severity::Error, "https://nuv.dev/issues/new",
       kInternalHelp, kInternalNote},
      {ErrorCategory::Todo, "Todo", Severity::Advice, rule("unsupported-syntax"), kSyntaxHelp,
       kSkippedNote},
      {ErrorCategory::Syntax, "Syntax", Severity::Error, rule("unsupported-syntax"), kSyntaxHelp,
       kSkippedNote},
      {ErrorCategory::UnsupportedSyntax, "UnsupportedSyntax", Severity::Warning,
       rule("unsupported-syntax"), kSyntaxHelp, kSkippedNote},
      {ErrorCategory::Config, "Config", Severity::Error, rule("config"), kConfigHelp, kConfigNote},
      {ErrorCategory::Gating, "Gating", Severity::Error, rule("gating"), kConfigHelp, kConfigNote},
      {ErrorCategory::Suppression, "Suppression", Severity::Error,
       "https://nuv.dev/docs/vavuv-compiler/rules", kSuppressionHelp, kSkippedNote},
  };
  // Guards against a category that was added to the list but not to this table; the loop alone
  // would pass over it silently.
  ASSERT_EQ(cases.size(), size_t(kErrorCategoryCount));
  for (size_t i = 0; i < cases.size(); ++i) {
    const CategoryCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // Declared order is the table's order.
    EXPECT_EQ(size_t(c.category), i);
    EXPECT_EQ(error_category_name(c.category), c.name);
    // The same reason is used throughout, so differences between the results come from the
    // category alone.
    NuvDiagnostic d = CompilerDiagnostic::new_(c.category, "Some reason");
    EXPECT_EQ(d.message(), "Some reason");
    EXPECT_EQ(d.severity(), c.severity);
    // Reads the optional scope directly: `new_` sets both parts of the code, so they hold a value
    // here.
    EXPECT_EQ(d.inner().code.scope->as_str(), "vavuv-compiler");
    EXPECT_EQ(d.inner().code.number->as_str(), c.name);
    // The rendered form joins both parts, for example "vavuv-compiler(Hooks)".
    EXPECT_EQ(d.code(), "vavuv-compiler(" + std::string(c.name) + ")");
    EXPECT_EQ(d.help(), c.help);
    EXPECT_EQ(d.note(), c.note);
    EXPECT_EQ(d.url(), c.url);
    // `new_` has no location to point at; labels come from the detail helpers or from `and_label`.
    EXPECT_TRUE(d.labels().empty());
  }
}

TEST(CompilerDiagnosticTest, TodoIsAdviceWithSyntaxHelpAndUnsupportedSyntaxLink) {
  NuvDiagnostic d = CompilerDiagnostic::new_(ErrorCategory::Todo, "Not yet");
  EXPECT_EQ(d.severity(), Severity::Advice);
  EXPECT_EQ(d.inner().code.scope->as_str(), "vavuv-compiler");
  EXPECT_EQ(d.inner().code.number->as_str(), "Todo");
  EXPECT_EQ(d.help(), "Rewrite the highlighted code using syntax supported by Vavuv Compiler");
  // Dereferences the optional link and copies it, so that its ending can be tested and the whole
  // text printed on failure.
  const std::string url(*d.url());
  EXPECT_TRUE(url.ends_with("/unsupported-syntax")) << url;
}

TEST(CompilerDiagnosticTest, OwnedReasonIsKept) {
  std::string reason = "formatted 42";
  // The diagnostic receives a copy of `reason`, so changing the variable on the next line must not
  // reach the stored message.
  NuvDiagnostic d = CompilerDiagnostic::new_(ErrorCategory::Hooks, CowStr(std::string(reason)));
  reason.assign("changed");
  EXPECT_EQ(d.message(), "formatted 42");
}

TEST(CompilerDiagnosticTest, DetailHelpersReplaceDetails) {
  NuvDiagnostic d = CompilerDiagnostic::new_(ErrorCategory::Refs, "r");
  // Two labels to begin with, so that a helper which appended instead of replacing would leave
  // three, and one which replaced a single label would leave two.
  d = std::move(d).and_label(Span(1, 2)).and_label(Span(3, 4));

  NuvDiagnostic one =
      CompilerDiagnostic::set_details(d.clone(), LabeledSpan::primary_at(Span(5, 6), "here"));
  ASSERT_EQ(one.labels().size(), 1u);
  EXPECT_EQ(one.labels()[0].span, Span(5, 6));
  EXPECT_TRUE(one.labels()[0].primary);
  EXPECT_EQ(*one.labels()[0].label, "here");

  // Without a new detail both helpers still clear the old ones: two labels become none.
  EXPECT_TRUE(CompilerDiagnostic::set_details(d.clone(), std::nullopt).labels().empty());
  EXPECT_TRUE(CompilerDiagnostic::with_loc_details(d.clone(), std::nullopt).labels().empty());

  NuvDiagnostic loc = CompilerDiagnostic::with_loc_details(d.clone(), Span(7, 9));
  ASSERT_EQ(loc.labels().size(), 1u);
  EXPECT_EQ(loc.labels()[0].span, Span(7, 9));
  // A location-only detail is neither primary nor labelled. `to_program_diagnostic` may promote it
  // later.
  EXPECT_FALSE(loc.labels()[0].primary);
  EXPECT_FALSE(loc.labels()[0].label.has_value());

  NuvDiagnostic noted = CompilerDiagnostic::set_note(d.clone(), CowStr(std::string("new note")));
  EXPECT_EQ(noted.note(), "new note");
  // Replacing the note must leave the help from the category in place.
  EXPECT_EQ(noted.help(), kRulesHelp);
}

TEST(CompilerDiagnosticTest, NewWithDetailAndInvariantWithDetail) {
  // UseMemo belongs to the group with `kRulesHelp`, so seeing "description" proves that the
  // group's help was replaced, and `kSkippedNote` that its note was kept.
  NuvDiagnostic with = CompilerDiagnostic::new_with_detail(ErrorCategory::UseMemo, "reason",
                                                           "description", Span(2, 5), "detail");
  EXPECT_EQ(with.severity(), Severity::Error);
  EXPECT_EQ(with.help(), "description");
  EXPECT_EQ(with.note(), kSkippedNote);
  ASSERT_EQ(with.labels().size(), 1u);
  EXPECT_TRUE(with.labels()[0].primary);
  EXPECT_EQ(*with.labels()[0].label, "detail");
  EXPECT_EQ(with.labels()[0].span, Span(2, 5));
  // Without a location the detail message is dropped, since there is no span to attach it to.
  EXPECT_TRUE(CompilerDiagnostic::new_with_detail(ErrorCategory::UseMemo, "reason", "description",
                                                  std::nullopt, "detail")
                  .labels()
                  .empty());

  // The function takes no separate detail message: "broken" serves as the message and again as the
  // label at (0,1), while "why" goes to the help.
  NuvDiagnostic inv =
      CompilerDiagnostic::invariant_with_detail("broken", CowStr(std::string("why")), Span(0, 1));
  EXPECT_EQ(inv.inner().code.number->as_str(), "Invariant");
  EXPECT_EQ(inv.help(), "why");
  EXPECT_EQ(inv.note(), kInternalNote);
  ASSERT_EQ(inv.labels().size(), 1u);
  EXPECT_EQ(*inv.labels()[0].label, "broken");
  EXPECT_TRUE(inv.labels()[0].primary);
}

// Both calls share one list, so the sizes 1 and then 2 show that recording appends in order and
// that an Invariant is stored as well as returned.
TEST(CompilerDiagnosticTest, RecordErrorHandsBackOnlyInvariants) {
  CompilerErrors errors;
  std::optional<NuvDiagnostic> todo =
      record_error(errors, CompilerDiagnostic::new_(ErrorCategory::Todo, "todo"));
  EXPECT_FALSE(todo.has_value());
  ASSERT_EQ(errors.list.size(), 1u);
  EXPECT_EQ(errors.list[0].message(), "todo");

  std::optional<NuvDiagnostic> inv =
      record_error(errors, CompilerDiagnostic::new_(ErrorCategory::Invariant, "broken"));
  ASSERT_TRUE(inv.has_value());
  // The returned diagnostic and the stored one must both be complete, as the first is the original
  // and the second its clone.
  EXPECT_EQ(inv->message(), "broken");
  ASSERT_EQ(errors.list.size(), 2u);
  EXPECT_EQ(errors.list[1].message(), "broken");
  EXPECT_EQ(errors.list[1].inner().code.number->as_str(), "Invariant");
}

TEST(CompilerDiagnosticTest, RecordErrorComparesTheCodeExactly) {
  struct Case {
    std::string_view scope;
    std::string_view number;
    bool handed_back;
  };
  // Near misses around the one matching pair: a longer number, a different case, a scope one
  // letter short and a foreign scope. A prefix or case-blind comparison would hand back one of the
  // middle rows.
  const Case cases[] = {
      {"vavuv-compiler", "Invariant", true},
      {"vavuv-compiler", "Invariants", false},
      {"vavuv-compiler", "invariant", false},
      {"vavuv-compile", "Invariant", false},
      {"TS", "Invariant", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scope) + "/" + std::string(c.number));
    // Built by hand because `new_` can produce just the codes of real categories, not these near
    // misses.
    NuvDiagnostic d = NuvDiagnostic::error("x").with_error_code(CowStr(c.scope), CowStr(c.number));
    CompilerErrors errors;
    EXPECT_EQ(record_error(errors, std::move(d)).has_value(), c.handed_back);
    // The list is new for each case, so a size of 1 means the diagnostic was recorded whether or
    // not it was handed back.
    EXPECT_EQ(errors.list.size(), 1u);
  }
}

// A diagnostic whose message does not matter, for tests that look at category, severity or labels.
NuvDiagnostic of(ErrorCategory category) { return CompilerDiagnostic::new_(category, "m"); }

TEST(CompilerDiagnosticTest, PanicThreshold) {
  struct Case {
    const char* name;
    std::vector<NuvDiagnostic> list;
    PanicThreshold threshold;
    bool expected;
  };
  std::vector<Case> cases;
  // Turns the categories into diagnostics through `of`, so the severities tested are those of the
  // category table and not chosen here.
  auto add = [&](const char* name, std::vector<ErrorCategory> categories, PanicThreshold threshold,
                 bool expected) {
    std::vector<NuvDiagnostic> list;
    for (ErrorCategory c : categories) list.push_back(of(c));
    cases.push_back({name, std::move(list), threshold, expected});
  };
  using E = ErrorCategory;
  using P = PanicThreshold;
  // Config is the exception to None: the same threshold lets the Hooks error on the next row pass.
  add("none, one Config", {E::Config}, P::None, true);
  add("none, one Hooks", {E::Hooks}, P::None, false);
  // Both entries are Errors, yet PreserveManualMemo is excused under CriticalErrors, however often
  // it occurs.
  add("critical, only PreserveManualMemo", {E::PreserveManualMemo, E::PreserveManualMemo},
      P::CriticalErrors, false);
  // Neither entry counts: the first is excused by category, the second has Warning severity.
  add("critical, PreserveManualMemo and a Warning", {E::PreserveManualMemo, E::IncompatibleLibrary},
      P::CriticalErrors, false);
  // The deciding entry comes last, so the scan must go on past the two that do not count.
  add("critical, PreserveManualMemo, Warning and Hooks",
      {E::PreserveManualMemo, E::IncompatibleLibrary, E::Hooks}, P::CriticalErrors, true);
  add("critical, only Advice", {E::Todo}, P::CriticalErrors, false);
  add("critical, empty", {}, P::CriticalErrors, false);
  // AllErrors asks whether the list is empty and ignores severity, so a single Advice is enough.
  add("all, one Advice", {E::Todo}, P::AllErrors, true);
  add("all, one Warning", {E::UnsupportedSyntax}, P::AllErrors, true);
  add("all, empty", {}, P::AllErrors, false);
  add("none, empty", {}, P::None, false);
  // Config stands second, which shows that the list is searched for it rather than just its first
  // entry checked.
  add("critical, Config among advice", {E::Todo, E::Config}, P::CriticalErrors, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exceeds_panic_threshold(c.list, c.threshold), c.expected);
  }

  // An Error without a code counts as critical.
  std::vector<NuvDiagnostic> plain;
  plain.push_back(NuvDiagnostic::error("no code"));
  EXPECT_TRUE(exceeds_panic_threshold(plain, PanicThreshold::CriticalErrors));
  // A Config code counts whatever its severity.
  std::vector<NuvDiagnostic> config_advice;
  config_advice.push_back(of(ErrorCategory::Config));
  // Lowers the severity after construction, so that the result can come from the code alone.
  config_advice[0].inner().severity = Severity::Advice;
  EXPECT_TRUE(exceeds_panic_threshold(config_advice, PanicThreshold::None));
}

TEST(CompilerDiagnosticTest, ToProgramDiagnosticMakesOneDetailPrimary) {
  // Neither label is primary, so the conversion has to choose one.
  NuvDiagnostic two = of(ErrorCategory::Hooks)
                          .and_label(LabeledSpan::at(Span(1, 2), "first"))
                          .and_label(LabeledSpan::at(Span(3, 4), "second"));
  // A fallback is passed although labels exist: the result must still have two labels, with (1,2)
  // promoted and (0,10) ignored.
  NuvDiagnostic out = to_program_diagnostic(two, Span(0, 10));
  ASSERT_EQ(out.labels().size(), 2u);
  EXPECT_TRUE(out.labels()[0].primary);
  EXPECT_EQ(*out.labels()[0].label, "first");
  EXPECT_EQ(out.labels()[0].span, Span(1, 2));
  EXPECT_FALSE(out.labels()[1].primary);
  // The input is unchanged.
  EXPECT_FALSE(two.labels()[0].primary);
  EXPECT_FALSE(two.labels()[1].primary);

  // A primary detail anywhere leaves the details as they are.
  NuvDiagnostic later = of(ErrorCategory::Hooks)
                            .and_label(LabeledSpan::underline(Span(1, 2)))
                            .and_label(LabeledSpan::primary_underline(Span(3, 4)));
  // The primary label is second, so promoting the first without looking further would leave two
  // primaries.
  NuvDiagnostic kept = to_program_diagnostic(later, std::nullopt);
  EXPECT_FALSE(kept.labels()[0].primary);
  EXPECT_TRUE(kept.labels()[1].primary);

  NuvDiagnostic bare = CompilerDiagnostic::new_(ErrorCategory::Todo, "Bare message");
  // With no labels, the fallback span (5,9) becomes the one label and takes the message as its
  // text.
  NuvDiagnostic fallback = to_program_diagnostic(bare, Span(5, 9));
  ASSERT_EQ(fallback.labels().size(), 1u);
  EXPECT_TRUE(fallback.labels()[0].primary);
  EXPECT_EQ(fallback.labels()[0].span, Span(5, 9));
  EXPECT_EQ(*fallback.labels()[0].label, "Bare message");
  EXPECT_TRUE(bare.labels().empty());

  // With neither labels nor a fallback there is nothing to make primary, and the copy keeps its
  // empty label list.
  NuvDiagnostic none = to_program_diagnostic(bare, std::nullopt);
  EXPECT_TRUE(none.labels().empty());
  EXPECT_EQ(none.message(), "Bare message");
  EXPECT_EQ(none.help(), bare.help());
  EXPECT_EQ(none.url(), bare.url());
}

}  // namespace
}  // namespace nuv::vavuv
