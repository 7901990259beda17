/*
 * Runs the regular-expression lowering over small programs and compares the printed code, the
 * reported errors and the scope data. A hook set with just this step is walked over the fixture's
 * program, using options made from an environment with at most one switch on. Tests that need only
 * text and errors go through one helper, while those that look at bindings or pass a bad slot set
 * up the fixture themselves.
 */
#include "nuv_transformer/regexp/regexp_transform.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_traverse/generated/walk.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

using testing::TransformFixture;

// Calls only the RegExp step, at the walk's call point for it.
struct RegExpOnly : traverse::WalkHooks {
  static constexpr bool kLowerings = true;
  // Must be assigned before the walk starts, because the hook reads it at each expression it is
  // given.
  RegExpTransformOptions options;

  // The slot can hold other kinds of expression, and transform_literal raises an internal error on
  // those, so the kind is tested before the call.
  void regexp_transform_literal(ast::Expression& slot, TraverseCtx& ctx) {
    if (options.any() && slot.as_regexp_literal() != nullptr) {
      RegExp::transform_literal(options, slot, ctx);
    }
  }
};

// Both members own their text, so a result outlives the fixture it was read from.
struct Result {
  std::string code;
  std::vector<std::string> errors;
};

Result lower(std::string_view source, const EnvOptions& env) {
  TransformFixture fixture(source);
  RegExpOnly hooks;
  hooks.options = RegExpTransformOptions::from_env(env);
  traverse::walk_program(hooks, fixture.program(), fixture.ctx);
  Result result{fixture.printed(), {}};
  for (const NuvDiagnostic& error : fixture.state.errors) {
    result.errors.emplace_back(error.message());
  }
  return result;
}

// Taking a pointer to member lets the table below name a switch as plain data. The other switches
// keep their defaults, so a case shows the effect of one switch alone.
EnvOptions with(bool EnvOptions::*switch_) {
  EnvOptions env;
  env.*switch_ = true;
  return env;
}

// Many rows pair a literal that must be rewritten with a similar one that must stay, so a check
// that fires too often fails as well as one that misses.
TEST(RegExpTransform, RewritesLiteralsWithAnUnsupportedFlagOrFeature) {
  const struct {
    bool EnvOptions::*switch_;
    const char* source;
    // Backslashes are escaped twice: four here are two in the printed code and one in the string
    // that the constructor receives.
    const char* want;
  } cases[] = {
      {&EnvOptions::regexp_sticky_flag, "/a/y; /a/gy; /a/g;",
       "new RegExp(\"a\", \"y\");\nnew RegExp(\"a\", \"gy\");\n/a/g;\n"},
      // Flags come out in the order d g i m s u v y, whatever the source's.
      {&EnvOptions::regexp_dot_all_flag, "/a/sgi;", "new RegExp(\"a\", \"gis\");\n"},
      {&EnvOptions::regexp_match_indices, "/a/dg; /a/;", "new RegExp(\"a\", \"dg\");\n/a/;\n"},
      {&EnvOptions::regexp_unicode_flag, "/\\u{61}/u;", "new RegExp(\"\\\\u{61}\", \"u\");\n"},
      {&EnvOptions::regexp_set_notation, "/[a&&b]/v; /a/u;",
       "new RegExp(\"[a&&b]\", \"v\");\n/a/u;\n"},
      // The pattern text is passed on as written: one backslash in the value.
      {&EnvOptions::regexp_named_capture_groups, "/(?<x>a)\\k<x>/; /(a)/;",
       "new RegExp(\"(?<x>a)\\\\k<x>\", \"\");\n/(a)/;\n"},
      {&EnvOptions::regexp_named_capture_groups, "/(?:b|(c(?<y>d))+)/;",
       "new RegExp(\"(?:b|(c(?<y>d))+)\", \"\");\n"},
      {&EnvOptions::regexp_lookbehind_assertions, "/(?<=a)b/; /(a(?<!b))/; /(?=a)b/;",
       "new RegExp(\"(?<=a)b\", \"\");\nnew RegExp(\"(a(?<!b))\", \"\");\n/(?=a)b/;\n"},
      // Inside a lookahead and under a quantifier, too.
      {&EnvOptions::regexp_lookbehind_assertions, "/(?=x(?<=a))/; /(?:(?<!a))*/;",
       "new RegExp(\"(?=x(?<=a))\", \"\");\nnew RegExp(\"(?:(?<!a))*\", \"\");\n"},
      // Outside unicode mode `\p` is a plain escape.
      {&EnvOptions::regexp_unicode_property_escapes, "/[\\p{L}]/u; /\\P{L}/u; /\\p{L}/;",
       "new RegExp(\"[\\\\p{L}]\", \"u\");\nnew RegExp(\"\\\\P{L}\", \"u\");\n/\\p{L}/;\n"},
      {&EnvOptions::regexp_unicode_property_escapes, "/[[\\p{L}]--a]/v; /[a-z]/u;",
       "new RegExp(\"[[\\\\p{L}]--a]\", \"v\");\n/[a-z]/u;\n"},
  };
  for (const auto& c : cases) {
    const Result result = lower(c.source, with(c.switch_));
    EXPECT_EQ(result.code, c.want) << c.source;
    // A literal is also kept when its pattern does not parse; the empty error list rules that out
    // as the reason for an unchanged one.
    EXPECT_TRUE(result.errors.empty()) << c.source;
  }
}

// The pattern has a named group, a lookbehind and a property escape, so each pattern switch would
// have something to find. The `v` flag is left out because it cannot be combined with `u`.
TEST(RegExpTransform, WithEverythingOffNothingChanges) {
  const Result result = lower("/(?<x>a)(?<=b)\\p{L}/dgimsuy;", EnvOptions{});
  EXPECT_EQ(result.code, "/(?<x>a)(?<=b)\\p{L}/dgimsuy;\n");
}

TEST(RegExpTransform, TheCalleeResolvesThroughScope) {
  TransformFixture fixture("let RegExp = class {}; /a/y; function f() { /b/y; }");
  RegExpOnly hooks;
  hooks.options = RegExpTransformOptions::from_env(with(&EnvOptions::regexp_sticky_flag));
  const SymbolId local = fixture.scoping().find_binding(fixture.scoping().root_scope_id(),
                                                        Ident("RegExp"));
  ASSERT_TRUE(local.is_some());
  // Counted before the walk, so that the check below measures only the references that the
  // lowering adds.
  const size_t before = fixture.scoping().get_resolved_reference_ids(local).size();
  traverse::walk_program(hooks, fixture.program(), fixture.ctx);
  EXPECT_EQ(fixture.printed(),
            "let RegExp = class {};\nnew RegExp(\"a\", \"y\");\nfunction f() {\n\tnew RegExp(\"b\", "
            "\"y\");\n}\n");
  // One new reference comes from the top-level literal and one from inside `f`, whose scope lookup
  // has to climb to the root.
  EXPECT_EQ(fixture.scoping().get_resolved_reference_ids(local).size(), before + 2);

  // Without a local binding the callee is an unresolved reference.
  TransformFixture global("/a/y;");
  // The hooks can be used again for a second program, as they hold nothing but the options.
  traverse::walk_program(hooks, global.program(), global.ctx);
  EXPECT_TRUE(global.scoping().root_unresolved_references().contains(Ident("RegExp")));
}

// The second literal shows that the walk goes on after an error and still rewrites a valid
// pattern.
TEST(RegExpTransform, APatternThatDoesNotParseIsReportedOnceAndKept) {
  const Result result =
      lower("/(?<a>x)(?<a>y)/; /(?<b>x)/;", with(&EnvOptions::regexp_named_capture_groups));
  EXPECT_EQ(result.code, "/(?<a>x)(?<a>y)/;\nnew RegExp(\"(?<b>x)\", \"\");\n");
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0], "Invalid regular expression: Duplicated capturing group names");
  // An unsupported flag rewrites without parsing the pattern.
  const Result flagged = lower("/(?<a>x)(?<a>y)/y;", with(&EnvOptions::regexp_sticky_flag));
  // The sticky flag matches the mask, so the duplicate name is never noticed and goes into the
  // string as it is.
  EXPECT_EQ(flagged.code, "new RegExp(\"(?<a>x)(?<a>y)\", \"y\");\n");
  EXPECT_TRUE(flagged.errors.empty());
}

TEST(RegExpTransform, DeepPatterns) {
  // Builds non-capturing groups around one lookbehind: nested(2) gives `(?:(?:(?<=a)))`.
  const auto nested = [](int levels) {
    std::string pattern;
    for (int i = 0; i < levels; ++i) pattern += "(?:";
    pattern += "(?<=a)";
    for (int i = 0; i < levels; ++i) pattern += ")";
    return pattern;
  };
  const EnvOptions env = with(&EnvOptions::regexp_lookbehind_assertions);
  // Found at the bottom of as deep a pattern as the pattern parser takes.
  const std::string deep = nested(200);
  const Result found = lower("/" + deep + "/;", env);
  EXPECT_EQ(found.code, "new RegExp(\"" + deep + "\", \"\");\n");
  EXPECT_TRUE(found.errors.empty());
  // Deeper than that, the pattern's one error, and the literal stays.
  const std::string too_deep = nested(5000);
  const Result kept = lower("/" + too_deep + "/;", env);
  EXPECT_EQ(kept.code, "/" + too_deep + "/;\n");
  EXPECT_EQ(kept.errors.size(), 1u);
}

// Calls the transform directly, because the hook above would filter this slot out. The slot is a
// local expression and not part of the fixture's program.
TEST(RegExpTransform, ANonLiteralSlotIsAnInternalError) {
  TransformFixture fixture("x;");
  ast::Expression slot =
      ast::Expression::from_identifier_reference(fixture.ctx.ast.alloc_identifier_reference_from_str(
          Span(), "x"));
  const RegExpTransformOptions options =
      RegExpTransformOptions::from_env(with(&EnvOptions::regexp_sticky_flag));
  try {
    RegExp::transform_literal(options, slot, fixture.ctx);
    // Reached only if nothing was thrown.
    FAIL() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnreachable);
  }
}

}  // namespace
}  // namespace nuv::transformer
