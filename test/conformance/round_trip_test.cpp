/*
 * Drives the round trip from tables of small sources, so most new cases need just a new row. One
 * test runs `round_trip` on sources whose print must read back as the same program, and another
 * gives it a source that does not parse. The last test skips the printer: it hands `judge_printed`
 * a hand-written print and checks the verdict, so the comparison is tested for both missed changes
 * and false alarms. Statuses are compared as words, and the failing source is streamed into the
 * table checks' messages.
 */
#include "test/conformance/round_trip.h"

#include <gtest/gtest.h>

#include <string>

#include "test/conformance/cases.h"

namespace nuv::conformance {
namespace {

// The result is dereferenced with no check, so `path` must be one that `from_path` recognizes. It
// serves just to choose the source type; the tests open no file by that name.
SourceType type_of(const char* path) { return *SourceType::from_path(path); }

// Turns the status into text so that a failed expectation shows words instead of the raw value of
// an enum class. The switch has no default, which lets a compiler warn when a new status lacks a
// case.
std::string status_name(RoundTripStatus status) {
  switch (status) {
    case RoundTripStatus::Held:
      return "held";
    case RoundTripStatus::NotParsed:
      return "not parsed";
    case RoundTripStatus::Failed:
      return "failed";
  }
  return "?";
}

// Sources whose print, in both layouts, reads back as the same program,
// including the forms the printer writes by its own rules.
TEST(RoundTripTest, PrintedSourcesReadBackAsTheSameProgram) {
  struct Row {
    const char* path;
    const char* source;
  };
  const Row rows[] = {
      {"a.js", "#!/usr/bin/env node\n'use strict';\nlet a = 1, b = `t${a}u`; // c\n"},
      {"a.js", "tag`x`; tag`\\unicode`; f(`multi\nline`);"},
      {"a.js", "x = 'a\"b' + \"c'd\" + '\\u2028' + '\\ud800' + 'é';"},
      // Minified, a string may print in backticks; what it holds must survive.
      {"a.js", "f('a\"b\\\\c\\nd\\u2028e\\ud800\\ufffd');"},
      {"a.js", "f('$' + '${x}', '`');"},
      // Source parentheses, kept or dropped.
      {"a.js", "((a)); (a + b) * c; a - (b - c); (function () {}()); (() => {})();"},
      // Forms the printer normalizes.
      {"a.js", "o = { a: a, b, __proto__: __proto__ }; var { c: c, d = 1 } = o;"},
      {"a.js", "({ x: x = 1, y: y } = o); for ({ z: z } of q);"},
      {"a.js", "a || (b || (c || d)); a ?? (b ?? c); a && (b || c); ((a, b), c), (d, e);"},
      {"a.js", "if (a) if (b) c(); if (a) for (;;) if (b) c(); else d();"},
      {"a.js", "1e400; -2e308; x = { 1e999: 1 }; y = 1 / 0;"},
      {"a.js", "'not a directive'; ('nor this'); f('x');"},
      {"m.mjs", "import a, { b as c } from 'm'; export { c as 'd' }; export default a;"},
      {"a.ts", "type F = B['a'] | `x${string}`; enum E { A = 'a', ['b'] = 2 } let v = x as T;"},
      {"a.jsx", "const e = (<div a=\"1\" {...p}>text {x} <b /></div>);"},
      // Parentheses the printer must add itself (each source is also printed
      // from its tree without parenthesized nodes).
      {"a.ts", "(a as b) | c; (a as b) & c; (a as b) < c; (a satisfies b) < c; (a as b) <= c;"},
      {"a.ts", "x = (a == b as c) | d; y = (b & c satisfies T) ? 1 : 2; (a as b) ? c : d;"},
      {"a.ts", "(a<b>) > c; (f<T>) < 1; (x - f<T>) + 1; (f<T>)(); (f<T>)`t`; new (C<T>)();"},
      {"a.ts", "(f<T>)<U>; (a++)<T>; new C<T>() - x; (yield) as any; (<T>await) satisfies U;"},
      {"a.tsx", "(<div />) < x; (<a />).props; (<a />)!; (1 + <a />) <= x; (<></>)();"},
      {"a.js", "for (var x = (a in b) ? 1 : 2;;); for (x = a ? b : (c in d);;);"},
      {"a.js", "(let)`t`; (let), a; (let) ? b : c; for ((let)?.p;;);"},
      {"a.jsx", "for (<a b={c in d}>{e in f}</a>;;); x = async(...a);"},
      {"m.mjs",
       "export /*@__NO_SIDE_EFFECTS__*/ function f() {} export default /*#__NO_SIDE_EFFECTS__*/ "
       "async function () {}"},
      {"m.mjs",
       "export const f = /*#__NO_SIDE_EFFECTS__*/ () => 1; export /*#__NO_SIDE_EFFECTS__*/ const "
       "g = () => 2; export /*#__NO_SIDE_EFFECTS__*/ async function h() {}"},
  };
  for (const Row& row : rows) {
    const RoundTripResult r = round_trip(row.source, type_of(row.path));
    EXPECT_EQ(status_name(r.status), "held") << row.source << "\n"
                                             << r.detail << "\n"
                                             << r.explanation;
  }
}

// The source ends where the right operand of `+` should be. The message is only required to be
// non-empty, so the parser's wording can change without breaking this test.
TEST(RoundTripTest, ASourceWithAParseErrorIsNotRoundTripped) {
  const RoundTripResult r = round_trip("a +", type_of("a.js"));
  EXPECT_EQ(status_name(r.status), "not parsed");
  EXPECT_FALSE(r.detail.empty());
}

// Printed texts a faulty printer could write: each must be caught, and the
// printer's own normal forms must not hide a real change.
TEST(RoundTripTest, APrintThatChangesTheProgramIsCaught) {
  struct Row {
    const char* source;
    const char* printed;
    bool minify;
    const char* reason;  // "" when the print is right
  };
  // Many rows come in near pairs, one harmless rewrite beside one real change. Dropping the
  // parentheses of `a - (b - c)` regroups it: with 5, 3 and 1 the result goes from 3 to 1, whereas
  // `a || (b || c)` gives the same value either way. `1e400` overflows a double to Infinity, so
  // `1/0` matches it and `0/0`, which is NaN, does not.
  const Row rows[] = {
      {"a - (b - c)", "a - (b - c);\n", false, ""},
      {"a - (b - c)", "a - b - c;\n", false, "trees differ"},
      {"a ?? (b || c)", "a ?? b || c;\n", false, "printed code does not parse: "},
      {"a && (b || c)", "a && b || c;\n", false, "trees differ"},
      {"a || (b || c)", "a || b || c;\n", false, ""},
      {"f('x')", "f(x);\n", false, "trees differ"},
      {"f('x')", "f(`x`);\n", false, ""},
      {"f('x')", "f(`y`);\n", false, "trees differ"},
      {"f('a\\ud800\"\\n')", "f(`a\\ud800\"\n`);\n", false, ""},
      {"f('a\\ud800')", "f(`a\\ud801`);\n", false, "trees differ"},
      // A tag's template is not a string.
      {"tag`x`", "tag(\"x\");\n", false, "trees differ"},
      {"({ a: b })", "({ a });\n", false, "trees differ"},
      {"({ a: a })", "({ a });\n", false, ""},
      {"if (a) { if (b) c(); } else d();", "if (a) if (b) c();\nelse d();\n", false,
       "trees differ"},
      {"if (a) if (b) c();", "if (a) {\n\tif (b) c();\n}\n", false, ""},
      // A parenthesized string is an expression statement, not a directive.
      {"('use strict'); a", "\"use strict\";\na;\n", false, "trees differ"},
      {"('use strict'); a", "`use strict`;\na;\n", false, ""},
      {"({ x: x = 1 } = o)", "({x=1}=o)", true, ""},
      {"({ x: y = 1 } = o)", "({y=1}=o)", true, "trees differ (minified)"},
      {"1e400", "1/0", true, ""},
      {"1e400", "0/0", true, "trees differ (minified)"},
      {"a, (b, c)", "a, b, c;\n", false, ""},
      {"f((a, b), c)", "f(a, b, c);\n", false, "trees differ"},
      {"x = 1", "x = 2;\n", false, "trees differ"},
  };
  for (const Row& row : rows) {
    // Each row is parsed as plain JavaScript, so TypeScript or JSX rows would need a path column
    // as in the first table. `minify` has to agree with the expected reason, as the minified rows
    // that fail expect the suffix " (minified)".
    const RoundTripResult r = judge_printed(row.source, row.printed, type_of("a.js"), row.minify);
    const std::string reason = row.reason;
    if (reason.empty()) {
      EXPECT_EQ(status_name(r.status), "held")
          << row.source << " -> " << row.printed << ": " << r.detail << "\n"
          << r.explanation;
    } else {
      EXPECT_EQ(status_name(r.status), "failed") << row.source << " -> " << row.printed;
      // Only the start is compared, because the parser's own message follows "printed code does
      // not parse: ". A row that expects "trees differ" would therefore also accept "trees differ
      // (minified)". `substr` clamps to the length of `detail`, so a shorter or empty detail fails
      // the comparison without throwing.
      EXPECT_EQ(r.detail.substr(0, reason.size()), reason) << row.source << " -> " << row.printed;
      EXPECT_FALSE(r.explanation.empty()) << row.source;
    }
  }
}

}  // namespace
}  // namespace nuv::conformance
