// Enum lowering: the object-filling function, constant and kept member
// values, merged and exported enums, member references in kept
// initializers, number forms, inlining and dropping unused enums, and deep
// input.

#include "nuv_transformer/typescript/enum.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "nuv_transformer/testing/typescript_lowering.h"

namespace nuv::transformer {
namespace {

using testing::lower_line;
using testing::lower_typescript;

struct Case {
  const char* source;
  const char* expected;
};

TEST(TypeScriptEnum, LowersDeclarations) {
  const Case cases[] = {
      {"enum Color { Red, Green = \"g\", Blue = Red + 4, Next }",
       "var Color = /* @__PURE__ */ function(Color) { Color[Color[\"Red\"] = 0] = \"Red\"; "
       "Color[\"Green\"] = \"g\"; Color[Color[\"Blue\"] = 4] = \"Blue\"; "
       "Color[Color[\"Next\"] = 5] = \"Next\"; return Color; }(Color || {});"},
      {"enum E {}", "var E = /* @__PURE__ */ function(E) { return E; }(E || {});"},
      {"function f() { enum E {} }",
       "function f() { let E = /* @__PURE__ */ function(E) { return E; }({}); }"},
      {"export enum E { A }",
       "export let E = /* @__PURE__ */ function(E) { E[E[\"A\"] = 0] = \"A\"; return E; }({});"},
      // A later declaration of the same enum assigns to the first one's.
      {"enum E { A } enum E { B = 2 }",
       "var E = /* @__PURE__ */ function(E) { E[E[\"A\"] = 0] = \"A\"; return E; }(E || {}); "
       "E = /* @__PURE__ */ function(E) { E[E[\"B\"] = 2] = \"B\"; return E; }(E || {});"},
      {"enum S { A = \"a\", B }",
       "var S = /* @__PURE__ */ function(S) { S[\"A\"] = \"a\"; S[S[\"B\"] = 1 + S[\"A\"]] = "
       "\"B\"; "
       "return S; }(S || {});"},
      // A call as an initializer drops the pure mark; one deeper does not.
      {"enum F { A = f() }",
       "var F = function(F) { F[F[\"A\"] = f()] = \"A\"; return F; }(F || {});"},
      {"enum F { A = 1 + f() }",
       "var F = /* @__PURE__ */ function(F) { F[F[\"A\"] = 1 + f()] = \"A\"; return F; }(F || "
       "{});"},
      // A unary operator on a string keeps the initializer.
      {"enum U { A = +\"5\" }",
       "var U = /* @__PURE__ */ function(U) { U[U[\"A\"] = +\"5\"] = \"A\"; return U; }(U || {});"},
      {"enum E { A = 1, C = f(A) }",
       "var E = function(E) { E[E[\"A\"] = 1] = \"A\"; E[E[\"C\"] = f(E.A)] = \"C\"; return E; "
       "}(E || {});"},
      {"enum N { A = -Infinity, B }",
       "var N = /* @__PURE__ */ function(N) { N[N[\"A\"] = -Infinity] = \"A\"; "
       "N[N[\"B\"] = -Infinity] = \"B\"; return N; }(N || {});"},
      {"enum N { A = Infinity, B = -2.5, C = 0 / 0 }",
       "var N = /* @__PURE__ */ function(N) { N[N[\"A\"] = Infinity] = \"A\"; "
       "N[N[\"B\"] = -2.5] = \"B\"; N[N[\"C\"] = NaN] = \"C\"; return N; }(N || {});"},
      // Strings, parenthesized or inside `+`, take no reverse mapping.
      {"enum T { A = `x${g()}`, B = (\"y\" + g()), C = g() + 1 }",
       "var T = /* @__PURE__ */ function(T) { T[\"A\"] = `x${g()}`; T[\"B\"] = \"y\" + g(); "
       "T[T[\"C\"] = g() + 1] = \"C\"; return T; }(T || {});"},
      // A parameter of a function inside the initializer shadows the member.
      {"enum E { A = 1, B = f((A) => A), C = f(() => A) }",
       "var E = function(E) { E[E[\"A\"] = 1] = \"A\"; "
       "E[E[\"B\"] = f((A) => A)] = \"B\"; E[E[\"C\"] = f(() => E.A)] = \"C\"; return E; "
       "}(E || {});"},
      // Members of an earlier declaration are read through the object too.
      {"enum E { A = 1 } enum E { B = f(A) }",
       "var E = /* @__PURE__ */ function(E) { E[E[\"A\"] = 1] = \"A\"; return E; }(E || {}); "
       "E = function(E) { E[E[\"B\"] = f(E.A)] = \"B\"; return E; }(E || {});"},
      // `declare enum` has no code; a const enum is lowered like the others.
      {"declare enum D { A } const enum K { A = 1 } use(K.A);",
       "var K = /* @__PURE__ */ function(K) { K[K[\"A\"] = 1] = \"A\"; return K; }(K || {}); "
       "use(K.A);"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_line(c.source), c.expected) << c.source;
  }
}

TEST(TypeScriptEnum, InlinesMembersAndDropsUnusedEnums) {
  TransformerOptions options;
  options.typescript.inline_const_enums = true;
  const Case cases[] = {
      {"const enum K { A = 1, B = \"b\" } use(K.A, K[\"B\"], (K.A as number), K?.A);",
       "use(1, \"b\", 1, 1);"},
      // A use of the enum object keeps it, lowered where it stands.
      {"const enum K { A = 1 } use(K);",
       "var K = /* @__PURE__ */ function(K) { K[K[\"A\"] = 1] = \"A\"; return K; }(K || {}); "
       "use(K);"},
      // A member without a value keeps the enum from being inlined.
      {"const enum K { A = f() } use(K.A);",
       "var K = function(K) { K[K[\"A\"] = f()] = \"A\"; return K; }(K || {}); use(K.A);"},
      // Regular enums follow their own option.
      {"enum R { A = 1 } use(R.A);",
       "var R = /* @__PURE__ */ function(R) { R[R[\"A\"] = 1] = \"A\"; return R; }(R || {}); "
       "use(R.A);"},
      {"function f() { const enum K { A = 2 } return K.A; }", "function f() { return 2; }"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lower_line(c.source, options), c.expected) << c.source;
  }
  TransformerOptions regular;
  regular.typescript.inline_regular_enums = true;
  EXPECT_EQ(lower_line("enum R { A = 1 } const enum K { B = 2 } use(R.A, K.B);", regular),
            "var K = /* @__PURE__ */ function(K) { K[K[\"B\"] = 2] = \"B\"; return K; }(K || {}); "
            "use(1, K.B);");
}

TEST(TypeScriptEnum, StringExpressions) {
  testing::TransformFixture f("x");
  Allocator& arena = f.arena();
  ast::AstBuilder ast(arena);
  const auto str = [&] {
    return ast::Expression::from_string_literal(ast.alloc_string_literal(Span(), Atom("s")));
  };
  const auto num = [&] { return TypeScriptEnum::number_expression(1, f.ctx); };
  const auto plus = [&](ast::Expression a, ast::Expression b) {
    return ast::Expression::from_binary_expression(
        ast.alloc_binary_expression(Span(), a, ast::BinaryOperator::Addition, b));
  };
  const auto minus = [&](ast::Expression a, ast::Expression b) {
    return ast::Expression::from_binary_expression(
        ast.alloc_binary_expression(Span(), a, ast::BinaryOperator::Subtraction, b));
  };
  EXPECT_TRUE(TypeScriptEnum::is_string_expression(str()));
  EXPECT_TRUE(TypeScriptEnum::is_string_expression(plus(num(), plus(num(), str()))));
  EXPECT_TRUE(TypeScriptEnum::is_string_expression(plus(plus(str(), num()), num())));
  EXPECT_FALSE(TypeScriptEnum::is_string_expression(minus(str(), num())));
  EXPECT_FALSE(TypeScriptEnum::is_string_expression(plus(num(), num())));
  // A long left-nested chain is looked through without recursion.
  ast::Expression chain = str();
  for (int i = 0; i < 200000; ++i) chain = plus(chain, num());
  EXPECT_TRUE(TypeScriptEnum::is_string_expression(chain));
}

TEST(TypeScriptEnum, NumberForms) {
  testing::TransformFixture f("let Infinity = 1;", testing::kTsModule);
  f.ctx.scoping.set_current_scope_id(f.program().scope_id);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* printed;
  } cases[] = {{0, "0"},
               {-0.0, "-0"},
               {3.5, "3.5"},
               {-7, "-7"},
               {inf, "Infinity"},
               {-inf, "-Infinity"},
               {std::numeric_limits<double>::quiet_NaN(), "NaN"}};
  for (const auto& c : cases) {
    const ast::Expression e = TypeScriptEnum::number_expression(c.value, f.ctx);
    f.program().body.clear();
    ast::ExpressionStatement statement;
    statement.expression = e;
    f.program().body.push(
        ast::Statement::from_expression_statement(ast::alloc_node(f.arena(), statement)));
    EXPECT_EQ(testing::one_line(f.printed()), std::string(c.printed) + ";") << c.value;
  }
  // `Infinity` is a reference bound to the program's own binding of it.
  const ast::Expression e = TypeScriptEnum::number_expression(inf, f.ctx);
  const ReferenceId reference = e.as_identifier_reference()->reference_id;
  EXPECT_EQ(f.scoping().get_reference(reference).symbol_id,
            f.scoping().get_binding(f.program().scope_id, Ident("Infinity")));
}

TEST(TypeScriptEnum, RewritesDeepInitializers) {
  // An initializer nested as deep as the parser takes is rewritten without
  // exhausting the stack.
  std::string source = "enum E { A = 1, B = ";
  constexpr int kDepth = 6000;
  for (int i = 0; i < kDepth; ++i) source += "f(";
  source += "A";
  for (int i = 0; i < kDepth; ++i) source += ")";
  source += " }";
  const std::string code = lower_typescript(source).code;
  EXPECT_NE(code.find("f(E.A)"), std::string::npos);
}

TEST(TypeScriptEnum, MissingScopeIsAnInternalError) {
  testing::TransformFixture f("enum E { A }", testing::kTsModule);
  ast::TSEnumDeclaration* declaration = f.program().body[0].as_ts_enum_declaration();
  ASSERT_NE(declaration, nullptr);
  declaration->body.scope_id = ScopeId::none();
  TypeScriptEnum enums(TypeScriptOptions{});
  EXPECT_THROW(enums.transform_enum(*declaration, false, Span(), f.ctx), InternalError);
}

}  // namespace
}  // namespace nuv::transformer
