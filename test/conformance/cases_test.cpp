/*
 * Checks the case model without running the JavaScript parser: variants and expectations,
 * verdicts, fixture headers, table-size checks and the expected-failure list. Most tests walk a
 * table of rows and stream the row's input into the assertion, so that a failure names its row.
 * Metadata and lists are built through `parse_test262_meta` and `ExpectedFailures::parse`, so a
 * change in either of those can fail tests here too. Reasons are compared as whole strings, which
 * pins their exact wording.
 */
#include "test/conformance/cases.h"

#include <gtest/gtest.h>

namespace nuv::conformance {
namespace {

Test262Meta meta_of(const char* front_matter) {
  return parse_test262_meta(std::string("/*---\n") + front_matter + "\n---*/\n");
}

TEST(CasesTest, Test262VariantsFollowTheFlags) {
  // `suffixes`, `strict` and `kinds` run in parallel, one element per expected variant in the
  // order returned; all three need the same length in a row.
  struct Row {
    const char* front_matter;
    std::vector<std::string> suffixes;
    std::vector<bool> strict;
    std::vector<ModuleKind> kinds;
  };
  const Row rows[] = {
      {"description: x", {"sloppy", "strict"}, {false, true}, {ModuleKind::Script, ModuleKind::Script}},
      {"flags: [onlyStrict]", {"strict"}, {true}, {ModuleKind::Script}},
      {"flags: [noStrict]", {"sloppy"}, {false}, {ModuleKind::Script}},
      // raw: the text must not change, so no directive either.
      {"flags: [raw]", {"sloppy"}, {false}, {ModuleKind::Script}},
      // A module is strict by itself; the directive is never prepended.
      {"flags: [module]", {"module"}, {false}, {ModuleKind::Module}},
      {"flags: [module, onlyStrict]", {"module"}, {false}, {ModuleKind::Module}},
  };
  for (const Row& row : rows) {
    const std::vector<Variant> variants = test262_variants(meta_of(row.front_matter));
    // This has to be an ASSERT: the loop below indexes the row's vectors by the number of
    // variants, and a mismatch would read past their end. It also ends the whole test, so later
    // rows are not reached.
    ASSERT_EQ(variants.size(), row.suffixes.size()) << row.front_matter;
    for (size_t i = 0; i < variants.size(); ++i) {
      EXPECT_EQ(variants[i].suffix, row.suffixes[i]) << row.front_matter;
      EXPECT_EQ(variants[i].prepend_use_strict, row.strict[i]) << row.front_matter;
      EXPECT_EQ(variants[i].source_type.module_kind, row.kinds[i]) << row.front_matter;
      // `script_type` and `module_type` set only the module kind, so this and the next check pin
      // the defaults of `SourceType`.
      EXPECT_EQ(variants[i].source_type.language, Language::JavaScript);
      EXPECT_EQ(variants[i].source_type.variant, LanguageVariant::Standard);
    }
  }
}

TEST(CasesTest, StrictVariantPrependsTheDirective) {
  // Without flags there are two variants, sloppy at index 0 and strict at index 1; the checks
  // below depend on that order.
  const std::vector<Variant> variants = test262_variants(meta_of("description: x"));
  // `with` is legal only in sloppy code, but nothing is parsed here: only the text is compared.
  EXPECT_EQ(variant_source("with (a) {}", variants[0]), "with (a) {}");
  EXPECT_EQ(variant_source("with (a) {}", variants[1]), "\"use strict\";\nwith (a) {}");
}

TEST(CasesTest, NegativePhaseDecidesTheExpectation) {
  EXPECT_EQ(test262_expect(meta_of("negative:\n  phase: parse\n  type: SyntaxError")),
            Expect::ParseError);
  EXPECT_EQ(test262_expect(meta_of("negative:\n  phase: early\n  type: SyntaxError")),
            Expect::EarlyError);
  // Negative only when resolved or run: syntactically valid.
  EXPECT_EQ(test262_expect(meta_of("negative:\n  phase: resolution\n  type: SyntaxError")),
            Expect::Parse);
  EXPECT_EQ(test262_expect(meta_of("negative:\n  phase: runtime\n  type: TypeError")),
            Expect::Parse);
  // Without a `negative` block the phase matches neither "parse" nor "early", so the test must
  // parse.
  EXPECT_EQ(test262_expect(meta_of("description: x")), Expect::Parse);
}

TEST(CasesTest, ParserTestsSetsAndModuleNames) {
  EXPECT_EQ(parser_tests_expect("pass"), Expect::Parse);
  EXPECT_EQ(parser_tests_expect("pass-explicit"), Expect::Parse);
  EXPECT_EQ(parser_tests_expect("fail"), Expect::ParseError);
  EXPECT_EQ(parser_tests_expect("early"), Expect::EarlyError);
  // An unknown set name gives nothing instead of a default expectation.
  EXPECT_EQ(parser_tests_expect("other"), std::nullopt);
  EXPECT_EQ(parser_tests_variant("0a1b.module.js").source_type.module_kind, ModuleKind::Module);
  EXPECT_EQ(parser_tests_variant("0a1b.script.js").source_type.module_kind, ModuleKind::Script);
  // This name lacks the leading dot of ".module.js" and, with 9 characters, is shorter than that
  // suffix, so it covers the length check as well as the comparison.
  EXPECT_EQ(parser_tests_variant("module.js").source_type.module_kind, ModuleKind::Script);
  EXPECT_FALSE(parser_tests_variant("0a1b.script.js").prepend_use_strict);
}

TEST(CasesTest, Classification) {
  // The first three fields are the input of `classify`, the last three the verdict it must give.
  struct Row {
    Expect expect;
    Outcome outcome;
    bool early_must_fail;
    bool checked;
    bool ok;
    std::string why;
  };
  // Each row gets the same detail, "Unexpected token", so `why` shows what `classify` does with
  // it: passes it on, puts a prefix before it, or replaces it with a text of its own.
  const Row rows[] = {
      {Expect::Parse, Outcome::Parsed, false, true, true, ""},
      {Expect::Parse, Outcome::Errors, false, true, false, "Unexpected token"},
      {Expect::ParseError, Outcome::Errors, false, true, true, ""},
      {Expect::ParseError, Outcome::Parsed, false, true, false, "parsed without error"},
      // Early errors are counted on their own until they are checked.
      {Expect::EarlyError, Outcome::Parsed, false, false, false, "not reported yet"},
      {Expect::EarlyError, Outcome::Errors, false, false, true, "already reported"},
      {Expect::EarlyError, Outcome::Parsed, true, true, false, "parsed without error"},
      {Expect::EarlyError, Outcome::Errors, true, true, true, ""},
      // An internal error or a crash fails even a case that must fail.
      {Expect::ParseError, Outcome::InternalError, false, true, false,
       "internal error: Unexpected token"},
      {Expect::EarlyError, Outcome::Crash, false, true, false, "crash: Unexpected token"},
      {Expect::Parse, Outcome::Hang, false, true, false, "hang: Unexpected token"},
      // A semantic (early) error fails a positive case and satisfies a
      // negative one, parse or early.
      {Expect::Parse, Outcome::SemanticErrors, true, true, false,
       "semantic error: Unexpected token"},
      {Expect::ParseError, Outcome::SemanticErrors, true, true, true, ""},
      {Expect::EarlyError, Outcome::SemanticErrors, true, true, true, ""},
      // A count below a final table size fails every kind of case.
      {Expect::Parse, Outcome::CountedBelowFinal, true, true, false, "Unexpected token"},
      {Expect::ParseError, Outcome::CountedBelowFinal, true, true, false, "Unexpected token"},
      {Expect::EarlyError, Outcome::CountedBelowFinal, true, true, false, "Unexpected token"},
  };
  for (const Row& row : rows) {
    const Verdict v = classify(row.expect, {row.outcome, "Unexpected token"}, row.early_must_fail);
    // The enums are scoped and have no stream operator, hence the casts. The message shows
    // positions in the enums: "1 0" is `ParseError` with `Parsed`.
    EXPECT_EQ(v.checked, row.checked) << int(row.expect) << " " << int(row.outcome);
    EXPECT_EQ(v.ok, row.ok) << int(row.expect) << " " << int(row.outcome);
    EXPECT_EQ(v.why, row.why) << int(row.expect) << " " << int(row.outcome);
  }
}

TEST(CasesTest, CountedBelowFinal) {
  // The fields are nodes, scopes, symbols and references, in that order. The values all differ, so
  // a mixed-up field would show in the message.
  const TableSizes counted{10, 3, 4, 5};
  // Equal sizes pass, because only a count strictly below the final size is reported.
  EXPECT_EQ(counted_below_final(counted, counted), std::nullopt);
  EXPECT_EQ(counted_below_final(counted, {0, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(counted_below_final(counted, {11, 3, 4, 5}),
            "counted size below final: nodes 10 < 11");
  EXPECT_EQ(counted_below_final(counted, {10, 4, 4, 5}),
            "counted size below final: scopes 3 < 4");
  EXPECT_EQ(counted_below_final(counted, {10, 3, 5, 5}),
            "counted size below final: symbols 4 < 5");
  EXPECT_EQ(counted_below_final(counted, {10, 3, 4, 6}),
            "counted size below final: references 5 < 6");
  // The first table short is named.
  EXPECT_EQ(counted_below_final(counted, {10, 9, 9, 9}),
            "counted size below final: scopes 3 < 9");
}


TEST(CasesTest, RoundTripClassification) {
  struct Row {
    Outcome outcome;
    bool checked;
    bool ok;
    std::string why;
  };
  // The first three outcomes are judged by `classify_round_trip` itself. The last three are handed
  // on to `classify`, which adds the prefixes seen here.
  const Row rows[] = {
      {Outcome::Parsed, true, true, ""},
      // A source that does not parse has nothing to round-trip.
      {Outcome::Errors, false, false, "does not parse: trees differ"},
      {Outcome::RoundTripFailed, true, false, "trees differ"},
      {Outcome::InternalError, true, false, "internal error: trees differ"},
      {Outcome::Crash, true, false, "crash: trees differ"},
      {Outcome::Hang, true, false, "hang: trees differ"},
  };
  for (const Row& row : rows) {
    const Verdict v = classify_round_trip({row.outcome, "trees differ"});
    EXPECT_EQ(v.checked, row.checked) << int(row.outcome);
    EXPECT_EQ(v.ok, row.ok) << int(row.outcome);
    EXPECT_EQ(v.why, row.why) << int(row.outcome);
  }
}
TEST(CasesTest, FixtureHeader) {
  struct Row {
    const char* text;
    std::optional<bool> must_parse;  // nothing: not a valid header
    std::optional<ModuleKind> kind;
  };
  // The valid rows cover extra spaces after the slashes, a colon stuck to "@script", and comment
  // text after it. The rejected ones cover a header on the second line, a block comment, a longer
  // word that starts with "@pass", a missing space, and empty text.
  const Row rows[] = {
      {"// @pass\nlet x: number;", true, std::nullopt},
      {"// @fail\nlet x: = 1;", false, std::nullopt},
      {"//   @fail @script: with needs sloppy code\nwith (a) {}", false, ModuleKind::Script},
      {"// @pass @module\nawait x;", true, ModuleKind::Module},
      {"let x;\n// @pass", std::nullopt, std::nullopt},
      {"/* @pass */", std::nullopt, std::nullopt},
      {"// @passes", std::nullopt, std::nullopt},
      {"//@pass", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    const std::optional<FixtureHeader> h = parse_fixture_header(row.text);
    // Compares only whether there is a header. Past the `continue` both sides hold a value, so
    // `*row.must_parse` can be read.
    ASSERT_EQ(h.has_value(), row.must_parse.has_value()) << row.text;
    if (!h) continue;
    EXPECT_EQ(h->must_parse, *row.must_parse) << row.text;
    EXPECT_EQ(h->module_kind, row.kind) << row.text;
  }
}

TEST(CasesTest, ListOnlyShrinksIncludingRemovedCases) {
  const ExpectedFailures list =
      ExpectedFailures::parse("a.js:sloppy  reason\ngone.js:strict  file was removed\n");
  // "a.js:strict" ran but is not listed, and it is not reported: the check goes from the list to
  // the run, not back.
  EXPECT_EQ(stale_entries(list, {"a.js:sloppy", "a.js:strict"}),
            (std::vector<std::string>{"gone.js:strict"}));
  EXPECT_TRUE(stale_entries(list, {"a.js:sloppy", "gone.js:strict"}).empty());
}

TEST(CasesTest, WrittenListIsSortedOneLineAndKeepsOldReasons) {
  const ExpectedFailures previous = ExpectedFailures::parse("b.js  proposal not covered\n");
  // The failures come in the order c, b, a to show the sorting. The new reason for b.js loses to
  // the old one, the newline in c.js's reason becomes a space, and a.js, with no reason, is
  // written as its key alone.
  const std::string text = format_expected_list(
      "Header one\n\nHeader two",
      {{"c.js", "Expected `;`\nbut found `x`"}, {"b.js", "Unexpected token"}, {"a.js", ""}},
      previous);
  EXPECT_EQ(text,
            "# Header one\n#\n# Header two\n"
            "a.js\n"
            "b.js  proposal not covered\n"
            "c.js  Expected `;` but found `x`\n");
  // What is written reads back as the same entries.
  const ExpectedFailures reread = ExpectedFailures::parse(text);
  // Three entries, not six: the header lines start with `#` and are not read back as keys.
  EXPECT_EQ(reread.entries().size(), 3u);
  EXPECT_EQ(reread.entries().at("c.js"), "Expected `;` but found `x`");
}

TEST(CasesTest, OneLineCutsAtACharacterBoundary) {
  // Each control character becomes its own space, so "\r\n" leaves two.
  EXPECT_EQ(one_line("a\tb\r\nc"), "a b  c");
  // "é" is two bytes; a cut inside it drops the whole character.
  EXPECT_EQ(one_line("ab\xC3\xA9", 3), "ab");
  // Four bytes fit a limit of 4 exactly, so nothing is cut.
  EXPECT_EQ(one_line("ab\xC3\xA9", 4), "ab\xC3\xA9");
  // The newline turns into a space first and is then trimmed together with the two before it.
  EXPECT_EQ(one_line("trailing  \n"), "trailing");
}

}  // namespace
}  // namespace nuv::conformance
