// The child-scope collector: which scopes are the outermost ones inside a
// statement, a list of statements or an expression, and in which order.

#include "nuv_traverse/generated/scopes_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_ast/generated/visitor.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_traverse/traverse_scoping.h"

namespace nuv::traverse {
namespace {

// Every scope-bearing node of a program, by the order its visit meets it,
// with a short name of its type.
struct Scopes : ast::GeneratedVisitor<Scopes, false> {
  std::vector<std::pair<std::string, ScopeId>> found;
  template <typename T>
  void enter_node(const T& node) {
    // Decided at compile time for each node type, so a type without a `scope_id` member adds
    // nothing.
    if constexpr (requires { node.scope_id; }) {
      // The program's scope encloses all the statements and so can never be one of the scopes
      // below them.
      if constexpr (!std::is_same_v<T, ast::Program>) {
        found.emplace_back(std::string(T::kTypeName), node.scope_id);
      }
    }
  }
};

// The type names of the collected scopes.
std::vector<std::string> collected(std::string_view source, bool typescript = false) {
  Allocator arena;
  SourceType type;
  type.language = typescript ? Language::TypeScript : Language::JavaScript;
  type.module_kind = ModuleKind::Module;
  parser::ParserReturn parsed = parser::parse_source(arena, source, type);
  EXPECT_TRUE(parsed.errors.empty()) << source;
  // The builder gives the nodes their scope ids, so it has to run before both visits below.
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(*parsed.program);
  EXPECT_TRUE(built.errors.empty()) << source;
  Scopes all;
  all.visit_program(*parsed.program);
  ChildScopesCollector collector;
  for (const ast::Statement& statement : parsed.program->body) {
    // One collector takes all the statements, so its list runs on from one to the next in source
    // order.
    collector.visit_statement(statement);
  }
  std::vector<std::string> out;
  for (ScopeId id : collector.take()) {
    std::string name = "?";
    // Turns an id back into the type name of its node. An id that belongs to no visited node stays
    // "?", which makes the comparison in the test fail.
    for (const auto& [type_name, scope] : all.found) {
      if (scope == id) name = type_name;
    }
    out.push_back(name);
  }
  return out;
}

using Names = std::vector<std::string>;

TEST(ChildScopesCollectorTest, OutermostScopesInVisitOrder) {
  // A scope hides those nested in it: the block inside `f` is not listed, and a type alias stands
  // for all the scopes in its type. Parts evaluated outside a scope come before it as entries of
  // their own, such as a class decorator or the value a `switch` tests. The false branch of a
  // conditional type lies outside the conditional's scope too, so its function type is listed
  // separately. A `catch` has a scope even without a parameter.
  struct Case {
    const char* source;
    Names expected;
    bool typescript = false;
  } cases[] = {
      {"a; b;", {}},
      {"{ x } function f() { { y } }", {"BlockStatement", "Function"}},
      {"x = () => 1; for (;;) {}", {"ArrowFunctionExpression", "ForStatement"}},
      {"@dec(() => 1) class C { m() {} }", {"ArrowFunctionExpression", "Class"}},
      {"switch ((() => 1)()) { case 1: }", {"ArrowFunctionExpression", "SwitchStatement"}},
      {"try {} catch (e) {} finally {}", {"BlockStatement", "CatchClause", "BlockStatement"}},
      {"try {} catch {}", {"BlockStatement", "CatchClause"}},
      {"type X<T> = T extends (infer U)[] ? A : (() => B);",
       {"TSTypeAliasDeclaration"}, true},
      {"let x: T extends (infer U)[] ? A : (() => B);", {"TSConditionalType", "TSFunctionType"},
       true},
      {"let v = [x => x, { m() {} }, class {}];",
       {"ArrowFunctionExpression", "Function", "Class"}},
      {"enum E { A } namespace N {} interface I {}",
       {"TSEnumBody", "TSNamespaceDeclaration", "TSInterfaceDeclaration"}, true},
      {"if (a) { } else for (x of y) {}", {"BlockStatement", "ForOfStatement"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collected(c.source, c.typescript), c.expected) << c.source;
  }
}

// The scoping operations that wrap code in a new scope re-parent exactly the
// collected scopes.
TEST(ChildScopesCollectorTest, NewScopesAdoptTheCollectedOnes) {
  Allocator arena;
  SourceType type;
  type.module_kind = ModuleKind::Module;
  parser::ParserReturn parsed =
      parser::parse_source(arena, "{ x } function f() { { y } } a = [() => 1];", type);
  ASSERT_TRUE(parsed.errors.empty());
  ast::Program& program = *parsed.program;
  semantic::SemanticBuilderReturn built = semantic::SemanticBuilder::new_().build(program);
  ASSERT_TRUE(built.errors.empty());
  TraverseScoping scoping(std::move(built.semantic).into_scoping());
  // The two calls below that name no parent attach their new scope here.
  scoping.set_current_scope_id(program.scope_id);
  const ScopeId block = program.body[0].as_block_statement()->scope_id;
  const ast::Function* f = program.body[1].as_function_declaration();
  const ScopeId inner = f->body->statements[0].as_block_statement()->scope_id;
  auto parent = [&](ScopeId id) { return scoping.scoping().scope_parent_id(id); };

  ArenaVec<ast::Statement> first_two = ArenaVec<ast::Statement>::new_in(arena);
  first_two.push(program.body[0]);
  first_two.push(program.body[1]);
  // The block and `f` are the outermost scopes of the two statements, so both move under the
  // wrapper, while the block inside `f` is left alone.
  const ScopeId wrapper = scoping.insert_scope_below_statements(first_two, ScopeFlags::None);
  EXPECT_EQ(parent(wrapper), program.scope_id);
  EXPECT_EQ(parent(block), wrapper);
  EXPECT_EQ(parent(f->scope_id), wrapper);
  EXPECT_EQ(parent(inner), f->scope_id) << "a nested scope keeps its parent";

  // The parent is passed here, so the current scope plays no part. The chain is now program,
  // wrapper, `below_f`, `f`.
  const ScopeId below_f = scoping.insert_scope_below_statement_from(program.body[1], wrapper,
                                                                    ScopeFlags::None);
  EXPECT_EQ(parent(below_f), wrapper);
  EXPECT_EQ(parent(f->scope_id), below_f);

  const ast::Expression& assignment = program.body[2].as_expression_statement()->expression;
  const ScopeId arrow = assignment.as_assignment_expression()
                            ->right.as_array_expression()
                            ->elements[0]
                            .to_expression()
                            .as_arrow_function_expression()
                            ->scope_id;
  // The arrow function sits inside an array on the right of an assignment. Neither of those has a
  // scope, so the arrow is the outermost one and gets adopted.
  const ScopeId around = scoping.insert_scope_below_expression(assignment, ScopeFlags::None);
  EXPECT_EQ(parent(around), program.scope_id);
  EXPECT_EQ(parent(arrow), around);
  // Undoes the adoption: the arrow goes back to the parent of `around`, which is the program's
  // scope.
  scoping.move_child_scopes_to_parent_of(around, assignment);
  EXPECT_EQ(parent(arrow), program.scope_id);
}

TEST(ChildScopesCollectorTest, AScopeWithoutItsIdIsAnInternalError) {
  Allocator arena;
  SourceType type;
  type.module_kind = ModuleKind::Module;
  // The program is parsed but not analysed, so its block has no scope id yet. The collector must
  // fail on it rather than hand out an empty id that would later be given a parent.
  parser::ParserReturn parsed = parser::parse_source(arena, "x; { y }", type);
  ChildScopesCollector collector;
  collector.visit_statement(parsed.program->body[0]);  // nothing to collect
  try {
    collector.visit_statement(parsed.program->body[1]);
    ADD_FAILURE() << "a block without its scope id was collected";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), kUnwrapNone);
  }
}

}  // namespace
}  // namespace nuv::traverse
