/*
 * Checks the test262 front matter parser and the expected-failure list using inline strings, so no
 * files from the suite are needed. Metadata cases compare parsed fields directly; the list case
 * feeds a parsed list into a report and checks how each outcome is counted.
 */
#include "test/conformance/test262_meta.h"

#include <gtest/gtest.h>

namespace nuv::conformance {
namespace {

TEST(Test262MetaTest, ReadsFlagsNegativeAndListsInBothForms) {
  // Mixes inline and dashed lists, and puts a colon inside folded text, which must not disturb the
  // keys after it.
  const Test262Meta meta = parse_test262_meta(R"(// header
/*---
description: >
  folded: text with a colon
negative:
  phase: parse
  type: SyntaxError
flags: [module, onlyStrict]
features:
  - class-fields-public
  - top-level-await
includes: [compareArray.js]
---*/
code();
)");
  EXPECT_TRUE(meta.module);
  EXPECT_TRUE(meta.only_strict);
  EXPECT_FALSE(meta.no_strict);
  EXPECT_FALSE(meta.raw);
  EXPECT_EQ(meta.negative_phase, "parse");
  EXPECT_EQ(meta.negative_type, "SyntaxError");
  EXPECT_EQ(meta.features, (std::vector<std::string>{"class-fields-public", "top-level-await"}));
  EXPECT_EQ(meta.includes, (std::vector<std::string>{"compareArray.js"}));
}

TEST(Test262MetaTest, MissingOrUnclosedBlockGivesDefaults) {
  for (const char* text : {"var a;", "/*--- flags: [raw]", ""}) {
    const Test262Meta meta = parse_test262_meta(text);
    EXPECT_FALSE(meta.raw);
    EXPECT_FALSE(meta.negative_phase.has_value());
  }
  // The same flag inside a closed block is read, so the false results above come from the missing
  // terminator.
  EXPECT_TRUE(parse_test262_meta("/*---\nflags: [raw, noStrict]\n---*/").raw);
}

TEST(ExpectedFailuresTest, ListsOnlyShrink) {
  // The reason is optional and starts after the run of spaces, keeping its own colon and spaces.
  const ExpectedFailures list = ExpectedFailures::parse(
      "# comment\n\nlanguage/a.js   not supported: proposal\nlanguage/b.js\n");
  EXPECT_TRUE(list.contains("language/a.js"));
  EXPECT_EQ(list.entries().at("language/a.js"), "not supported: proposal");
  EXPECT_TRUE(list.contains("language/b.js"));
  EXPECT_FALSE(list.contains("# comment"));

  SetReport report;
  report.name = "test262";
  report.record("language/a.js", false, list);       // expected failure
  report.record("language/b.js", true, list);        // listed but passes now
  report.record("language/c.js", false, list, "x");  // new failure
  report.record("language/d.js", true, list);
  // A listed test that passes still counts as passed, so b.js and d.js give 2, while a.js is kept
  // out of failed.
  EXPECT_EQ(report.passed, 2u);
  EXPECT_EQ(report.failed, 1u);
  EXPECT_EQ(report.expected_failures, 1u);
  EXPECT_FALSE(report.ok());
  EXPECT_EQ(report.unexpected_failures, (std::vector<std::string>{"language/c.js: x"}));
  EXPECT_EQ(report.unexpected_passes, (std::vector<std::string>{"language/b.js"}));
  EXPECT_NE(report.summary().find("test262: 2 passed, 1 failed, 1 expected failures, 0 skipped"),
            std::string::npos);
}

}  // namespace
}  // namespace nuv::conformance
