// Explicit resource management on hand-built trees: the `switch` rule
// (the parser refuses `using` directly in a case, so the kinds are set on a
// parsed tree) and the internal errors no input reaches.

#include "nuv_transformer/es2026/explicit_resource_management/explicit_resource_management.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

using ast::VariableDeclarationKind;

// Passes only if the call throws an InternalError whose message matches exactly; another exception
// type is not caught here and reaches the test framework. FAIL() returns from this helper alone,
// so the calling test goes on to its next block.
void expect_internal_error(const std::function<void()>& run, std::string_view message) {
  try {
    run();
    FAIL() << "no internal error: " << message;
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), message);
  }
}

// Needs the switch to be still the first statement of the program, so it is called before the
// lowering, which puts a `try` in that slot. It looks only at the first statement of the chosen
// case.
ast::VariableDeclaration* case_declaration(ast::Program& program, uint32_t index) {
  ast::SwitchStatement* statement = program.body[0].as_switch_statement();
  return statement->cases[index].consequent[0].as_variable_declaration();
}

// Each declaration registers by its own kind: a `using` after an
// `await using` still needs a sync disposer; the disposal is awaited.
TEST(ExplicitResourceManagementTest, SwitchCasesRegisterByTheirOwnKind) {
  // The expected texts read `const` because a lowered resource declaration is printed that way,
  // whichever of the two kinds it had. `registered` spans both cases, so one search checks both
  // registrations and their order.
  struct Case {
    VariableDeclarationKind first;
    VariableDeclarationKind second;
    const char* registered;
    const char* dispose;
  };
  // One `await using` in either case is enough to make the shared disposal awaited. In the last
  // row g() stays unwrapped, since a plain `const` is no resource. The leading tab in its dispose
  // text matters: without it the search would also match inside `await _usingCtx.d();`.
  const Case cases[] = {
      {VariableDeclarationKind::AwaitUsing, VariableDeclarationKind::Using,
       "const a = _usingCtx.a(f());\n\t\tcase 2: const b = _usingCtx.u(g());",
       "await _usingCtx.d();"},
      {VariableDeclarationKind::Using, VariableDeclarationKind::AwaitUsing,
       "const a = _usingCtx.u(f());\n\t\tcase 2: const b = _usingCtx.a(g());",
       "await _usingCtx.d();"},
      {VariableDeclarationKind::Using, VariableDeclarationKind::Const,
       "const a = _usingCtx.u(f());\n\t\tcase 2: const b = g();", "\t_usingCtx.d();"},
  };
  for (const Case& c : cases) {
    testing::TransformFixture fixture(
        "switch (k) { case 1: const a = f(); case 2: const b = g(); }");
    case_declaration(fixture.program(), 0)->kind = c.first;
    case_declaration(fixture.program(), 1)->kind = c.second;
    // Read before lowering, while the slot still holds the switch; the id is used afterwards to
    // look up the new parent.
    const ScopeId switch_scope = fixture.program().body[0].as_switch_statement()->scope_id;
    ExplicitResourceManagement lowering;
    lowering.transform_statement(fixture.program().body[0], fixture.ctx);
    const std::string code = fixture.printed();
    // The context and the helper need different names: `var _usingCtx = _usingCtx();` would call
    // the hoisted variable while it is still undefined.
    EXPECT_NE(code.find("try {\n\tvar _usingCtx = _usingCtx2();\n\tswitch (k) {"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find(c.registered), std::string::npos) << code;
    EXPECT_NE(code.find(c.dispose), std::string::npos) << code;
    // The switch's scope hangs below the new block's scope.
    const ScopeId block_scope = fixture.scoping().scope_parent_id(switch_scope);
    // Had no scope been inserted, the parent of this top-level switch would still be the root. The
    // next check allows exactly one scope in between.
    EXPECT_NE(block_scope, semantic::Scoping::root_scope_id());
    EXPECT_EQ(fixture.scoping().scope_parent_id(block_scope), semantic::Scoping::root_scope_id());
    // Lowered once: a second call finds nothing to do.
    lowering.transform_statement(fixture.program().body[0], fixture.ctx);
    EXPECT_EQ(fixture.printed(), code);
  }
}

// Every block parses valid source, breaks one property of the tree and calls the lowering
// directly. A fresh fixture for each keeps the damage from spreading.
TEST(ExplicitResourceManagementTest, InternalErrorsOfBrokenTrees) {
  {
    testing::TransformFixture fixture("class C {}");
    ast::Class* klass = fixture.program().body[0].as_class_declaration();
    klass->id.reset();
    ExplicitResourceManagement lowering;
    expect_internal_error([&] { lowering.split_class_binding(*klass, fixture.ctx); },
                          "ClassDeclaration should have an id");
  }
  {
    testing::TransformFixture fixture("class C {}");
    ast::Class* klass = fixture.program().body[0].as_class_declaration();
    // The class keeps its name and loses only its symbol, so the error comes from the symbol check
    // and not from a missing id.
    klass->id->symbol_id = SymbolId();
    ExplicitResourceManagement lowering;
    expect_internal_error([&] { lowering.class_declaration_to_var(klass, fixture.ctx); },
                          "class always has a symbol id");
  }
  {
    testing::TransformFixture fixture("for (const x of y);");
    ast::ForOfStatement* loop = fixture.program().body[0].as_for_of_statement();
    ast::VariableDeclaration* head = loop->left.as_variable_declaration();
    // The kind must be a resource kind, as a plain `const` head gives the lowering nothing to do.
    head->kind = VariableDeclarationKind::Using;
    head->declarations.clear();
    ExplicitResourceManagement lowering;
    expect_internal_error([&] { lowering.transform_for_of_statement(*loop, fixture.ctx); },
                          "a for-of head declaration has no declarator");
  }
  {
    testing::TransformFixture fixture("{ let a; }");
    // The block declares only a `let`, so the scope id is required even where no resource needs
    // lowering.
    fixture.program().body[0].as_block_statement()->scope_id = ScopeId();
    ExplicitResourceManagement lowering;
    expect_internal_error(
        [&] { lowering.transform_statement(fixture.program().body[0], fixture.ctx); }, kUnwrapNone);
  }
  {
    testing::TransformFixture fixture("switch (k) {}");
    // Likewise for a switch with no cases at all.
    fixture.program().body[0].as_switch_statement()->scope_id = ScopeId();
    ExplicitResourceManagement lowering;
    expect_internal_error(
        [&] { lowering.transform_statement(fixture.program().body[0], fixture.ctx); }, kUnwrapNone);
  }
}

}  // namespace
}  // namespace nuv::transformer
