// Object rest and spread through the walk (printed output of the forms the
// walk reaches) and the internal errors of the entries handed a node they
// do not take.

#include "nuv_transformer/es2018/object_rest_spread/object_rest_spread.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/testing/lowering_walk.h"

namespace nuv::transformer {
namespace {

using testing::lower;

TransformerOptions rest_spread_options() {
  TransformerOptions options;
  options.env.object_rest_spread = false;
  return options;
}

// `expected` is compared with the whole printed program, so hoisted arrays, helper imports, tabs
// and the final newline all count.
struct Case {
  const char* source;
  const char* expected;
};

class ObjectRestSpreadTest : public ::testing::TestWithParam<Case> {};

TEST_P(ObjectRestSpreadTest, Lowers) {
  const Case& c = GetParam();
  EXPECT_EQ(lower(c.source, rest_spread_options()).code, c.expected) << c.source;
}

// The rests inside `f` get hoisted `_excluded` arrays, while the rest at program level keeps its
// key array inline in the helper call. The last row has object patterns without a rest and an
// array rest, and must print unchanged.
const Case kCases[] = {
    {"({...a, b});",
     "import _objectSpread from \"@nuv-project/runtime/helpers/objectSpread2\";\n"
     "_objectSpread(_objectSpread({}, a), {}, { b });\n"},
    // Two hoisted arrays share one declaration, in creation order, ahead of
    // the helper imports.
    {"function f(o) { const {a, ...b} = o; let {c, d, ...e} = o; }",
     "const _excluded = [\"a\"], _excluded2 = [\"c\", \"d\"];\n"
     "import _objectWithoutProperties from "
     "\"@nuv-project/runtime/helpers/objectWithoutProperties\";\n"
     "function f(o) {\n"
     "\tconst { a } = o, b = _objectWithoutProperties(o, _excluded);\n"
     "\tlet { c, d } = o, e = _objectWithoutProperties(o, _excluded2);\n"
     "}\n"},
    {"const {[`u`]: b, ...c} = o;",
     "import _objectWithoutProperties from "
     "\"@nuv-project/runtime/helpers/objectWithoutProperties\";\n"
     "const { [`u`]: b } = o, c = _objectWithoutProperties(o, [`u`]);\n"},
    {"({a, b} = c); [a, ...b] = c; const {x, y} = z;",
     "({a, b} = c);\n[a, ...b] = c;\nconst { x, y } = z;\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjectRestSpreadTest, ::testing::ValuesIn(kCases));

// `run` must throw `InternalError` with exactly this message. An exception of another type is not
// caught here and fails the test on its own.
void expect_unreachable(const auto& run) {
  try {
    run();
    // `FAIL()` records the failure and returns; it throws nothing that the handler below could
    // catch.
    FAIL() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "internal error: entered unreachable code");
  }
}

TEST(ObjectRestSpreadTest, EntriesRefuseOtherNodes) {
  // The first statement supplies a bare identifier, which is neither an object literal nor an
  // assignment. The second supplies a loop whose left side is a declaration, not an assignment
  // target.
  testing::TransformFixture fixture("a; for (var x of y);");
  ObjectRestSpread lowering(false, false);
  ast::Expression expression = fixture.program().body[0].as_expression_statement()->expression;
  expect_unreachable([&] { lowering.transform_object_expression(expression, fixture.ctx); });
  expect_unreachable([&] { lowering.transform_assignment_expression(expression, fixture.ctx); });
  ast::ForOfStatement& loop = *fixture.program().body[1].as_for_of_statement();
  expect_unreachable([&] {
    lowering.transform_for_left_target(loop.scope_id, loop.left, loop.body, fixture.ctx);
  });
}

// Deep patterns go through the call's nesting budget: declarations,
// parameters and assignment targets below it are lowered whole.
TEST(ObjectRestSpreadTest, DeepPatterns) {
  // The pattern opens with `{a: ` 5000 times around `{q, ...r}`, so the one rest sits at the
  // deepest level and is reached after descending through all the others.
  const int depth = 5000;
  std::string pattern;
  for (int i = 0; i < depth; ++i) pattern += "{a: ";
  pattern += "{q, ...r}";
  for (int i = 0; i < depth; ++i) pattern += "}";
  const std::string forms[] = {
      "var " + pattern + " = o;",
      "function f(" + pattern + ") {}",
      "var r; (" + pattern + " = o);",
  };
  for (const std::string& source : forms) {
    const std::string code = lower(source, rest_spread_options()).code;
    // No rest syntax may survive, and `r` must be given a helper call. The text `r =
    // _objectWithoutProperties(` fits a declarator as well as an assignment, so one check serves
    // the three forms. The failure message is cut to 20 characters because the sources are huge.
    EXPECT_EQ(code.find("...r"), std::string::npos) << source.substr(0, 20);
    EXPECT_NE(code.find("r = _objectWithoutProperties("), std::string::npos)
        << source.substr(0, 20);
  }
}

}  // namespace
}  // namespace nuv::transformer
