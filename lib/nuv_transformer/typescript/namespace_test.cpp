// Namespace lowering: the declaration and the call, exported members,
// nested and dotted names, merged declarations, what has no code, the
// three warnings, and deep dotted names.

#include "nuv_transformer/typescript/namespace.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "nuv_ast/generated/visitor.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_transformer/testing/typescript_lowering.h"

namespace nuv::transformer {
namespace {

using testing::lower_line;
using testing::lower_typescript;
using Messages = std::vector<std::string>;

const std::string kNonConst =
    "Namespaces exporting non-const are not supported by Nuv. Change to const or see: " +
    std::string(kNamespaceDocsUrl);
const std::string kNotTypeOnly =
    "Namespace not marked type-only declare are disabled. To enable and review caveats see: " +
    std::string(kNamespaceDocsUrl);
const std::string kAmbient = "Ambient modules cannot be nested in other modules or namespaces.";

struct Case {
  const char* source;
  const char* expected;
  Messages messages;
};

TEST(TypeScriptNamespace, LowersNamespaces) {
  const Case cases[] = {
      {"export namespace A.B { export const x = 1; }",
       "export let A; (function(_A) { let B; (function(_B) { const x = _B.x = 1; })(B || (B = "
       "_A.B || (_A.B = {}))); })(A || (A = {}));",
       {}},
      {"namespace N { const a = 1; export function f() { return a; } export class C {} }",
       "let N; (function(_N) { const a = 1; function f() { return a; } _N.f = f; class C {} "
       "_N.C = C; })(N || (N = {}));",
       {}},
      // Exported enums are lowered when the walk reaches them.
      {"namespace N { export enum E { A } }",
       "let N; (function(_N) { let E = /* @__PURE__ */ function(E) { E[E[\"A\"] = 0] = \"A\"; "
       "return E; }({}); _N.E = E; })(N || (N = {}));",
       {}},
      {"namespace A { export namespace B { export const y = 2; } namespace C { let z; } }",
       "let A; (function(_A) { let B; (function(_B) { const y = _B.y = 2; })(B || (B = _A.B || "
       "(_A.B = {}))); let C; (function(_C) { let z; })(C || (C = {})); })(A || (A = {}));",
       {}},
      // No values, ambient or type-only: no code.
      {"namespace T { export type X = number; }", "", {}},
      {"declare namespace D { const x: number; } declare module \"m\" {}", "", {}},
      {"declare global { interface W {} }", "", {}},
      // Non-const exports warn once per declarator and get no assignment.
      {"namespace A { export let y; export var v = 1, w = 2; }",
       "let A; (function(_A) { let y; var v = _A.v = 1, w = _A.w = 2; })(A || (A = {}));",
       {kNonConst, kNonConst, kNonConst}},
      {"namespace A { export const { a, b: [c] } = o; }",
       "let A; (function(_A) { const { a, b: [c] } = o; _A.a = a, _A.c = c; })(A || (A = {}));",
       {}},
      {"namespace A { export const { a } = o; }",
       "let A; (function(_A) { const { a } = o; _A.a = a; })(A || (A = {}));",
       {}},
      // An earlier value declaration of the name already declares it.
      {"function A() {} namespace A { export const x = 1; }",
       "function A() {} (function(_A) { const x = _A.x = 1; })(A || (A = {}));",
       {}},
      {"namespace A { export const x = 1; } namespace A { export const y = 2; }",
       "let A; (function(_A) { const x = _A.x = 1; })(A || (A = {})); (function(_A2) { const y = "
       "_A2.y = 2; })(A || (A = {}));",
       {}},
      // The parameter takes a name no binding has.
      {"let _N = 0; namespace N { export const x = _N; }",
       "let _N = 0; let N; (function(_N2) { const x = _N2.x = _N; })(N || (N = {}));",
       {}},
      // Members that vanish: declared, bodiless, types, nested ambient modules.
      {"namespace N { export declare const d: number; export function g(): void; export "
       "interface I {} export declare class K {} export const k = 1; }",
       "let N; (function(_N) { const k = _N.k = 1; })(N || (N = {}));",
       {}},
      {"namespace N { \"use strict\"; export const k = 1; }",
       "let N; (function(_N) { \"use strict\"; const k = _N.k = 1; })(N || (N = {}));",
       {}},
  };
  for (const Case& c : cases) {
    const testing::TypeScriptLowered out = lower_typescript(c.source);
    EXPECT_EQ(testing::one_line(out.code), c.expected) << c.source;
    EXPECT_EQ(out.messages, c.messages) << c.source;
  }
}

TEST(TypeScriptNamespace, WarnsWhenNamespacesAreNotAllowed) {
  TransformerOptions options;
  options.typescript.namespaces_allowed = false;
  const testing::TypeScriptLowered out = lower_typescript(
      "namespace A { export const x = 1; } declare module \"m\" {} declare global {} export "
      "namespace B { export const y = 1; } declare namespace D {}",
      options);
  EXPECT_EQ(out.messages,
            (Messages{kNotTypeOnly, kNotTypeOnly, kNotTypeOnly, kNotTypeOnly, kNotTypeOnly}));
  // Still lowered.
  EXPECT_NE(out.code.find("const x = _A.x = 1;"), std::string::npos);
  EXPECT_NE(out.code.find("export let B;"), std::string::npos);
}

// Clears `declare` on quoted module declarations.
struct Undeclare : ast::GeneratedVisitor<Undeclare, true> {
  template <typename T>
  void enter_node(T& node) {
    if constexpr (std::is_same_v<T, ast::TSModuleDeclaration>) node.declare = false;
  }
};

// The parser refuses a quoted module name outside `declare`; the lowering
// still warns when it meets one.
TEST(TypeScriptNamespace, WarnsOnAmbientModulesThatAreNotDeclared) {
  for (const char* source :
       {"declare module \"m\" {}", "namespace N { declare module \"m\" {} export const k = 1; }",
        "export declare module \"m\" {}"}) {
    testing::TransformFixture f(source, testing::kTsModule);
    Undeclare undeclare;
    undeclare.visit_program(f.program());
    TypeScriptNamespace(TypeScriptOptions{}).enter_program(f.program(), f.ctx);
    ASSERT_EQ(f.state.errors.size(), 1u) << source;
    EXPECT_EQ(f.state.errors[0].message(), kAmbient) << source;
    EXPECT_EQ(
        testing::one_line(f.printed()),
        source[0] == 'n' ? "let N; (function(_N) { const k = _N.k = 1; })(N || (N = {}));" : "")
        << source;
  }
}

TEST(TypeScriptNamespace, LocalExportListInABodyIsAParseError) {
  Allocator arena;
  const parser::ParserReturn parsed =
      parser::parse_source(arena, "namespace N { const a = 1; export { a }; }", testing::kTsModule);
  ASSERT_EQ(parsed.errors.size(), 1u);
  EXPECT_EQ(parsed.errors[0].message(), "Export declarations are not permitted in a namespace.");
}

TEST(TypeScriptNamespace, DeepDottedNames) {
  // Each name of a dotted namespace nests one more function.
  std::string source = "namespace N0";
  // As many names as the analysis takes (it refuses 100,000 as too deep).
  constexpr int kParts = 19000;
  for (int i = 1; i < kParts; ++i) source += ".N" + std::to_string(i);
  source += " { export const x = 1; }";
  testing::TransformFixture f(source, testing::kTsModule);
  TransformerOptions options;
  TypeScriptNamespace namespaces(options.typescript);
  namespaces.enter_program(f.program(), f.ctx);
  ASSERT_EQ(f.program().body.len(), 2u);  // let N0; and the call
  // The innermost body holds the exported constant.
  const ast::Statement* at = &f.program().body[1];
  int depth = 0;
  while (true) {
    const ast::CallExpression* call =
        at->as_expression_statement()->expression.as_call_expression();
    const ast::Function* function =
        call->callee.as_parenthesized_expression()->expression.as_function_expression();
    const ArenaVec<ast::Statement>& body = function->body->statements;
    ++depth;
    if (body.len() == 1) {
      EXPECT_NE(body[0].as_variable_declaration(), nullptr);
      break;
    }
    ASSERT_EQ(body.len(), 2u);
    at = &body[1];
  }
  EXPECT_EQ(depth, kParts);
  // Walked and printed as well: code or the printer's nesting diagnostic,
  // never a crash.
  EXPECT_FALSE(lower_typescript(source).code.empty());
}

TEST(TypeScriptNamespace, MissingIdsAreInternalErrors) {
  for (const bool scope : {true, false}) {
    testing::TransformFixture f("namespace N { export const x = 1; }", testing::kTsModule);
    ast::TSNamespaceDeclaration* ns = f.program().body[0].as_ts_namespace_declaration();
    ASSERT_NE(ns, nullptr);
    if (scope) {
      ns->scope_id = ScopeId::none();
    } else {
      ns->id.symbol_id = SymbolId::none();
    }
    TypeScriptNamespace namespaces(TypeScriptOptions{});
    EXPECT_THROW(namespaces.enter_program(f.program(), f.ctx), InternalError) << scope;
  }
}

}  // namespace
}  // namespace nuv::transformer
