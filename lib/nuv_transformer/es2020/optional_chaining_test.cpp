// Optional chains lowered through the walk: printed output for links,
// calls, `delete`, bound calls, `eval`, the two assumptions, parameter
// defaults, and the internal error of a chain without an optional link.

#include "nuv_transformer/es2020/optional_chaining.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/testing/lowering_walk.h"

namespace nuv::transformer {
namespace {

using testing::lower;

struct Case {
  const char* source;
  const char* expected;
  bool loose = false;
  bool pure = false;
};

TransformerOptions chain_options(bool loose, bool pure) {
  TransformerOptions options;
  options.env.optional_chaining = true;
  options.assumptions.no_document_all = loose;
  options.assumptions.pure_getters = pure;
  return options;
}

class OptionalChainingTest : public ::testing::TestWithParam<Case> {};

TEST_P(OptionalChainingTest, Lowers) {
  const Case& c = GetParam();
  EXPECT_EQ(lower(c.source, chain_options(c.loose, c.pure)).code, c.expected) << c.source;
}

const Case kCases[] = {
    {"let a; a?.b; g?.b; a.b.c?.(); (a?.b)(); delete a?.b;",
     "var _g, _a$b$c, _a$b;\n"
     "let a;\n"
     "a === null || a === void 0 ? void 0 : a.b;\n"
     "(_g = g) === null || _g === void 0 ? void 0 : _g.b;\n"
     "(_a$b$c = (_a$b = a.b).c) === null || _a$b$c === void 0 ? void 0 : _a$b$c.call(_a$b);\n"
     "(a === null || a === void 0 ? void 0 : a.b.bind(a))();\n"
     "a === null || a === void 0 ? true : delete a.b;\n"},
    {"let a, k; a?.[k]; a?.b(); a?.();",
     "let a, k;\n"
     "a === null || a === void 0 ? void 0 : a[k];\n"
     "a === null || a === void 0 ? void 0 : a.b();\n"
     "a === null || a === void 0 ? void 0 : a();\n"},
    {"let a; a.b?.();",
     "var _a$b;\nlet a;\n"
     "(_a$b = a.b) === null || _a$b === void 0 ? void 0 : _a$b.call(a);\n"},
    {"class C { m() { this.m?.(); super.m?.(); } }",
     "class C {\n\tm() {\n\t\tvar _this$m, _super$m;\n"
     "\t\t(_this$m = this.m) === null || _this$m === void 0 ? void 0 : _this$m.call(this);\n"
     "\t\t(_super$m = super.m) === null || _super$m === void 0 ? void 0 : _super$m.call(this);\n"
     "\t}\n}\n"},
    {"let a; a?.b?.c; g?.b?.c;",
     "var _a$b, _g;\nlet a;\n"
     "a === null || a === void 0 || (_a$b = a.b) === null || _a$b === void 0 ? void 0 : _a$b.c;\n"
     "(_g = g) === null || _g === void 0 || (_g = _g.b) === null || _g === void 0 ? void 0 : "
     "_g.c;\n"},
    {"eval?.(x);", "eval === null || eval === void 0 ? void 0 : (0, eval)(x);\n"},
    {"let a; a?.b;", "let a;\na == null ? void 0 : a.b;\n", true},
    {"g?.b;", "g === null || g === void 0 ? void 0 : g.b;\n", false, true},
    // A member callee is read again in place, keeping its receiver.
    {"let o; o.m?.(x);", "let o;\no.m == null ? void 0 : o.m(x);\n", true, true},
    {"let o; o.m?.(x);", "let o;\no.m === null || o.m === void 0 ? void 0 : o.m(x);\n", false,
     true},
    // ... unless reading its object does more than read.
    {"f().m?.();", "var _f$m, _f;\n(_f$m = (_f = f()).m) == null ? void 0 : _f$m.call(_f);\n", true,
     true},
    // A callee that is no member gets an undefined `this`, whatever the
    // links inside it used.
    {"let o; o?.m()?.();",
     "var _o$m;\nlet o;\n"
     "o === null || o === void 0 || (_o$m = o.m()) === null || _o$m === void 0 ? void 0 : "
     "_o$m();\n"},
    {"let a; function f(x = a?.b) {}",
     "let a;\nfunction f(x = (() => {\n\treturn a === null || a === void 0 ? void 0 : a.b;\n})()) "
     "{}\n"},
    // A parameter list nested in a default value does not end the outer one.
    {"function f(a = (x) => 1, b = o?.p) {}",
     "function f(a = (x) => 1, b = (() => {\n\tvar _o;\n"
     "\treturn (_o = o) === null || _o === void 0 ? void 0 : _o.p;\n})()) {}\n"},
    // Chains nested in the output are lowered when the walk reaches them.
    {"let a, b; a?.[b?.c];",
     "let a, b;\n"
     "a === null || a === void 0 ? void 0 : a[b === null || b === void 0 ? void 0 : b.c];\n"},
    {"let a; a?.b.c.d;", "let a;\na === null || a === void 0 ? void 0 : a.b.c.d;\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionalChainingTest, ::testing::ValuesIn(kCases));

TEST(OptionalChainingTest, ChainWithoutOptionalLinkIsInternalError) {
  testing::TransformFixture fixture("a.b;");
  OptionalChaining chaining(chain_options(false, false).env);
  ast::Statement statement = fixture.program().body[0];
  ast::Expression expr = statement.as_expression_statement()->expression;
  ast::ChainExpression chain;
  chain.expression =
      ast::ChainElement::from_static_member_expression(expr.as_static_member_expression());
  ast::Expression slot =
      ast::Expression::from_chain_expression(ast::alloc_node(fixture.arena(), chain));
  try {
    chaining.transform_chain_expression(false, slot, fixture.ctx);
    FAIL() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(),
              "internal error: entered unreachable code: Given chain expression certainly "
              "contains at least one optional expression,\n"
              "                 so it must return a transformed expression");
  }
}

// A long chain is lowered by a loop, in output that grows with the links.
TEST(OptionalChainingTest, LongChain) {
  std::string source = "let a; a";
  for (int i = 0; i < 20000; ++i) source += i % 2 == 0 ? "?.b" : ".c";
  source += ";";
  const std::string code = lower(source, chain_options(true, false)).code;
  EXPECT_LT(code.size(), source.size() * 12);
  EXPECT_EQ(code.find("?."), std::string::npos);
}

}  // namespace
}  // namespace nuv::transformer
