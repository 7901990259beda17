// `??`, `||=`, `&&=`, `??=` and `**` lowered through the walk, alone and
// together, in the walk's order on one expression.

#include "nuv_transformer/es2020/nullish_coalescing.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/es2016/exponentiation_operator.h"
#include "nuv_transformer/es2021/logical_assignment.h"
#include "nuv_transformer/testing/lowering_walk.h"

namespace nuv::transformer {
namespace {

using testing::lower;

enum Switch : unsigned {
  kNullish = 1,
  kLogical = 2,
  kPow = 4,
  kChain = 8,
};

struct Case {
  unsigned switches;
  const char* source;
  const char* expected;
};

TransformerOptions options_for(unsigned switches) {
  TransformerOptions options;
  options.env.nullish_coalescing_operator = (switches & kNullish) != 0;
  options.env.logical_assignment_operators = (switches & kLogical) != 0;
  options.env.exponentiation_operator = (switches & kPow) != 0;
  options.env.optional_chaining = (switches & kChain) != 0;
  return options;
}

class OperatorLoweringTest : public ::testing::TestWithParam<Case> {};

TEST_P(OperatorLoweringTest, Lowers) {
  const Case& c = GetParam();
  EXPECT_EQ(lower(c.source, options_for(c.switches)).code, c.expected) << c.source;
}

const Case kCases[] = {
    // Nullish coalescing.
    {kNullish, "const c = 1; c ?? d;", "const c = 1;\nc !== null && c !== void 0 ? c : d;\n"},
    {kNullish, "let a; a = 2; a ?? b; g ?? b; f() ?? b;",
     "var _a, _g, _f;\nlet a;\na = 2;\n(_a = a) !== null && _a !== void 0 ? _a : b;\n"
     "(_g = g) !== null && _g !== void 0 ? _g : b;\n"
     "(_f = f()) !== null && _f !== void 0 ? _f : b;\n"},
    {kNullish, "function f() { return this ?? b; }",
     "function f() {\n\treturn this !== null && this !== void 0 ? this : b;\n}\n"},
    {kNullish, "function f(x = a() ?? b) {}",
     "function f(x = ((_a) => (_a = a()) !== null && _a !== void 0 ? _a : b)()) {}\n"},
    // Not a direct default, still in the parameters: no `var` outside.
    {kNullish, "function f(x = (a() ?? b)) {}",
     "function f(x = ((_a) => (_a = a()) !== null && _a !== void 0 ? _a : b)()) {}\n"},
    {kNullish, "const f = (x = [a() ?? b]) => { return g() ?? x; };",
     "const f = (x = [((_a) => (_a = a()) !== null && _a !== void 0 ? _a : b)()]) => {\n"
     "\tvar _g;\n\treturn (_g = g()) !== null && _g !== void 0 ? _g : x;\n};\n"},
    {kNullish, "const f = () => g() ?? 1;",
     "const f = () => {\n\tvar _g;\n\treturn (_g = g()) !== null && _g !== void 0 ? _g : 1;\n};\n"},
    // Logical assignment.
    {kLogical, "let a; a ||= b; a &&= b; a ?\?= b;",
     "let a;\na || (a = b);\na && (a = b);\na ?? (a = b);\n"},
    {kLogical, "const o = {}; o.p ||= v; p.q ||= v; this.x ||= 1;",
     "var _p;\nconst o = {};\no.p || (o.p = v);\n(_p = p).q || (_p.q = v);\n"
     "this.x || (this.x = 1);\n"},
    {kLogical, "o.p ||= v; g[k()] ?\?= v;",
     "var _o, _g, _k;\n(_o = o).p || (_o.p = v);\n(_g = g)[_k = k()] ?? (_g[_k] = v);\n"},
    {kLogical, "class C { #x; m() { this.#x ||= 1; } }",
     "class C {\n\t#x;\n\tm() {\n\t\tthis.#x ||= 1;\n\t}\n}\n"},
    {kLogical, "class C extends B { m() { super.x ||= 1; } }",
     "class C extends B {\n\tm() {\n\t\tsuper.x || (super.x = 1);\n\t}\n}\n"},
    // The `??` made from `??=` is lowered at once; the new write makes `a`
    // written, so it takes a temporary.
    {kLogical | kNullish, "let a; a ?\?= b;",
     "var _a;\nlet a;\n(_a = a) !== null && _a !== void 0 ? _a : a = b;\n"},
    // Exponentiation.
    {kPow, "a ** b ** c; 2n ** x; x ** 2n; x **= 2n;",
     "Math.pow(a, Math.pow(b, c));\n2n ** x;\nx ** 2n;\nx **= 2n;\n"},
    {kPow, "let Math = {}; a ** b;", "let Math = {};\nMath.pow(a, b);\n"},
    {kPow, "let x, o; x **= 2; o.p **= 2; o[0] **= 2; o[k] **= 2;",
     "var _k;\nlet x, o;\nx = Math.pow(x, 2);\no[\"p\"] = Math.pow(o[\"p\"], 2);\n"
     "o[0] = Math.pow(o[0], 2);\n_k = k, o[_k] = Math.pow(o[_k], 2);\n"},
    {kPow, "x **= 2; a.b.c **= 2; f()[g()] **= 2;",
     "var _x, _a$b, _f, _g;\n_x = x, x = Math.pow(_x, 2);\n"
     "_a$b = a.b, _a$b[\"c\"] = Math.pow(_a$b[\"c\"], 2);\n"
     "_f = f(), _g = g(), _f[_g] = Math.pow(_f[_g], 2);\n"},
    {kPow, "class C extends B { #p; m(o) { this.x **= 2; super.x **= 2; o.#p **= 2; } }",
     "class C extends B {\n\t#p;\n\tm(o) {\n\t\tvar _this;\n"
     "\t\t_this = this, _this[\"x\"] = Math.pow(_this[\"x\"], 2);\n"
     "\t\tsuper[\"x\"] = Math.pow(super[\"x\"], 2);\n"
     "\t\to.#p = Math.pow(o.#p, 2);\n\t}\n}\n"},
    {kPow, "let x; x **= x **= 2;", "let x;\nx = Math.pow(x, x = Math.pow(x, 2));\n"},
    // All four on one expression, in the walk's order.
    {kLogical | kNullish | kChain | kPow, "let o; o.p ?\?= o?.q ** 2;",
     "var _o$p;\nlet o;\n"
     "(_o$p = o.p) !== null && _o$p !== void 0 ? _o$p : o.p = Math.pow(o === null || o === "
     "void 0 ? void 0 : o.q, 2);\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OperatorLoweringTest, ::testing::ValuesIn(kCases));

TEST(OperatorLoweringTest, WrongKindIsInternalError) {
  testing::TransformFixture fixture("a;");
  ast::Expression expr = fixture.program().body[0].as_expression_statement()->expression;
  OptionalChaining es2020(options_for(kNullish).env);
  NullishCoalescingOperator nullish(es2020);
  const auto expect_unreachable = [](auto&& run) {
    try {
      run();
      ADD_FAILURE() << "no internal error";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.message(), "internal error: entered unreachable code");
    }
  };
  expect_unreachable([&] { nullish.transform_logical_expression(expr, fixture.ctx); });
  expect_unreachable([&] {
    LogicalAssignmentOperators::transform_assignment_expression(expr, ast::LogicalOperator::Or,
                                                                fixture.ctx);
  });
  expect_unreachable([&] { ExponentiationOperator::lower_identifier_target(expr, fixture.ctx); });
  expect_unreachable(
      [&] { ExponentiationOperator::lower_static_member_target(expr, fixture.ctx); });
}

}  // namespace
}  // namespace nuv::transformer
