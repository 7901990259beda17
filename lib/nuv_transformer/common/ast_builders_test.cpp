/*
 * Runs the builders on small parsed programs and checks the printed source together with the scope
 * data behind it. A test parses its text into a TransformFixture, puts the returned nodes into the
 * program by hand and then prints it. Queued temporaries show up in the output only after they are
 * taken out, either by insert_module_imports for the program or by take_statements for a single
 * level. Symbols, reference flags and scope parents are checked separately, because the printed
 * text would look the same if they were wrong.
 */
#include "nuv_transformer/common/ast_builders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

using testing::kModule;
using testing::TransformFixture;

// The builders return expressions, while program and block bodies hold statements, so each result
// is wrapped before it is pushed.
ast::Statement expression_statement(TransformFixture& f, ast::Expression e) {
  ast::ExpressionStatement s;
  s.expression = e;
  return ast::Statement::from_expression_statement(ast::alloc_node(f.arena(), s));
}

// The last statement must be an expression statement, as the pointer is used unchecked. It returns
// a reference so that callers can replace the expression in place.
ast::ExpressionStatement& last_statement(TransformFixture& f) {
  return *f.program().body.back().as_expression_statement();
}

// Duplicates the last statement's expression: the first part replaces it,
// the second follows in a statement of its own; then program exit declares
// the temporaries.
std::string duplicated(TransformFixture& f, bool mutated_symbol_needs_temp) {
  auto [first, second] =
      duplicate_expression(last_statement(f).expression, mutated_symbol_needs_temp, f.ctx);
  // The first part has to be stored before the second is pushed, since after the push
  // last_statement would find the new statement instead.
  last_statement(f).expression = first;
  f.program().body.push(expression_statement(f, second));
  // This must come after duplicate_expression, which queues the declarator. The `var` then lands
  // at the top, as in `var _x;` ahead of `let x = 1;`.
  insert_module_imports(f.program(), f.ctx);
  return f.printed();
}

TEST(DuplicateExpression, ByKind) {
  struct Case {
    const char* source;
    bool needs_temp;
    const char* expected;
  };
  // The string case starts with `x;` because a string at the very start of a program would be
  // parsed as a directive and not as an expression statement. The `let y` case shows that what
  // counts is a later write, not the kind of declaration: y is never reassigned, so it is repeated
  // even with needs_temp set.
  const std::vector<Case> cases = {
      {"x;\n\"s\";", true, "x;\n\"s\";\n\"s\";\n"},
      {"1.5;", true, "1.5;\n1.5;\n"},
      {"this;", true, "this;\nthis;\n"},
      {"`a`;", true, "`a`;\n`a`;\n"},
      {"/r/g;", true, "/r/g;\n/r/g;\n"},
      {"const c = 1;\nc;", true, "const c = 1;\nc;\nc;\n"},
      {"let x = 1;\nx = 2;\nx;", true, "var _x;\nlet x = 1;\nx = 2;\n_x = x;\n_x;\n"},
      {"let x = 1;\nx = 2;\nx;", false, "let x = 1;\nx = 2;\nx;\nx;\n"},
      {"let y = 1;\ny;", true, "let y = 1;\ny;\ny;\n"},
      {"g;", false, "var _g;\n_g = g;\n_g;\n"},
      {"foo();", true, "var _foo;\n_foo = foo();\n_foo;\n"},
      {"a.b;", true, "var _a$b;\n_a$b = a.b;\n_a$b;\n"},
      {"`a${b}`;", true, "var _ref;\n_ref = `a${b}`;\n_ref;\n"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps generated names and queued declarators from carrying over
    // into the next one.
    TransformFixture f(c.source, kModule);
    EXPECT_EQ(duplicated(f, c.needs_temp), c.expected) << c.source;
  }
}

TEST(DuplicateExpression, LiteralsAreCopiedWithoutTemporaries) {
  TransformFixture f("x;\n\"s\";", kModule);
  const ast::Expression original = last_statement(f).expression;
  auto [first, second] = duplicate_expression(original, true, f.ctx);
  // The first result is the node passed in and the second is a different node with an equal value.
  EXPECT_EQ(first.address(), original.address());
  EXPECT_NE(second.address(), original.address());
  EXPECT_EQ(second.as_string_literal()->value, "s");
  // Nothing may be queued for a literal, or a stray empty declaration would be printed.
  EXPECT_FALSE(f.state.var_declarations.take_statements(f.arena()).has_value());
}

TEST(DuplicateExpression, ReferencesAndSymbols) {
  TransformFixture f("let x = 1;\nx += 2;\nx;", kModule);
  const ast::IdentifierReference* original = last_statement(f).expression.as_identifier_reference();
  const SymbolId x = f.scoping().get_reference(original->reference_id).symbol_id;
  // Parsing gives a bare `x;` a read reference, so the write flag is added by hand to make the
  // reset to a plain read visible. The earlier `x += 2` is what marks the symbol as mutated and
  // forces the temporary.
  f.scoping().get_reference_mut(original->reference_id).flags =
      semantic::ReferenceFlags::Read | semantic::ReferenceFlags::Write;
  auto [first, second] = duplicate_expression(last_statement(f).expression, true, f.ctx);
  // The given reference becomes a plain read.
  EXPECT_EQ(f.scoping().get_reference(original->reference_id).flags,
            semantic::ReferenceFlags::Read);
  const auto* assignment = first.as_assignment_expression();
  ASSERT_NE(assignment, nullptr);
  const auto* target =
      assignment->left.to_simple_assignment_target().as_assignment_target_identifier();
  const SymbolId temp = f.scoping().get_reference(target->reference_id).symbol_id;
  EXPECT_NE(temp, x);
  EXPECT_EQ(f.scoping().get_reference(target->reference_id).flags, semantic::ReferenceFlags::Write);
  // The write in the assignment and the later read must resolve to the same new symbol, which is
  // neither x nor unbound.
  EXPECT_EQ(f.scoping().get_reference(second.as_identifier_reference()->reference_id).symbol_id,
            temp);
  EXPECT_EQ(f.scoping().symbol_flags(temp), SymbolFlags::FunctionScopedVariable);
  // The statement is at the top level, so the nearest hoist scope is the root.
  EXPECT_EQ(f.scoping().symbol_scope_id(temp), semantic::Scoping::root_scope_id());

  // This identifier was never given a reference id, so the check in duplicate_expression throws.
  ast::IdentifierReference no_id;
  no_id.name = Ident("z");
  EXPECT_THROW(
      duplicate_expression(ast::Expression::from_identifier_reference(&no_id), true, f.ctx),
      InternalError);
}

TEST(AssignExpressionToTempVar, OneLetAtTheStartOfTheBlock) {
  TransformFixture f("{\n\ta.b;\n}", kModule);
  auto* block = f.program().body[0].as_block_statement();
  // Stands in for the walk entering the block: the scope decides where the binding is registered,
  // and the pushed level decides which list gets the `let`. Both must refer to this block.
  f.ctx.scoping.set_current_block_scope_id(block->scope_id);
  f.state.var_declarations.push_level();
  ast::ExpressionStatement& s = *block->body[0].as_expression_statement();
  auto [first, second] = assign_expression_to_temp_var(s.expression, f.ctx);
  s.expression = first;
  block->body.push(expression_statement(f, second));
  std::optional<LevelStatements> level = f.state.var_declarations.take_statements(f.arena());
  ASSERT_TRUE(level.has_value());
  EXPECT_TRUE(level->var_statement.is_none());
  // The declaration goes to the front, because assigning to a `let` before its declaration has run
  // throws at run time.
  block->body.insert(0, level->let_statement);
  EXPECT_EQ(f.printed(), "{\n\tlet _a$b;\n\t_a$b = a.b;\n\t_a$b;\n}\n");
  // Looking the name up in the block's own scope shows that the binding was registered there and
  // not in the root.
  const SymbolId temp = f.scoping().get_binding(block->scope_id, Ident("_a$b"));
  ASSERT_TRUE(temp.is_some());
  EXPECT_EQ(f.scoping().symbol_flags(temp), SymbolFlags::BlockScopedVariable);
}

TEST(NodeBuilders, ShapesAsPrinted) {
  TransformFixture f("class A {}\nx => x;", kModule);
  Allocator& arena = f.arena();
  const ScopeId root = semantic::Scoping::root_scope_id();
  // Neither name occurs in the source; the bindings are generated so that the builders can create
  // references to real symbols.
  const BoundIdentifier args =
      f.ctx.generate_binding(Ident("args"), root, SymbolFlags::FunctionScopedVariable);
  const BoundIdentifier fn =
      f.ctx.generate_binding(Ident("fn"), root, SymbolFlags::FunctionScopedVariable);

  std::vector<ast::Statement> made;
  made.push_back(expression_statement(
      f, build_call_with_call_member(
             fn.create_reference(semantic::ReferenceFlags::Read, f.ctx.scoping, f.ctx.ast),
             ast::Argument::from_expression(ast::Expression::from_this_expression(
                 ast::alloc_node(arena, ast::ThisExpression{}))),
             Span(), arena)));
  made.push_back(expression_statement(f, build_super_call_with_spread(args, f.ctx)));
  made.push_back(expression_statement(
      f,
      build_assignment_to_binding(fn, f.ctx.create_unbound_ident_expression(Ident("v")), f.ctx)));
  auto iife_body = ArenaVec<ast::Statement>::new_in(arena);
  iife_body.push(expression_statement(f, f.ctx.create_unbound_ident_expression(Ident("inner"))));
  made.push_back(expression_statement(
      f, build_arrow_iife(
             iife_body,
             f.ctx.scoping.create_child_scope(root, ScopeFlags::Function | ScopeFlags::Arrow),
             Span(), arena)));
  made.push_back(build_variable_declaration_statement(
      args, f.ctx.create_unbound_ident_expression(Ident("init")), arena));
  ast::IdentifierName property;
  property.name = Ident("prop");
  made.push_back(expression_statement(
      f, build_static_member_expression(Span(), f.ctx.create_unbound_ident_expression(Ident("o")),
                                        true, property, arena)));
  made.push_back(expression_statement(
      f, build_computed_member_expression(Span(), f.ctx.create_unbound_ident_expression(Ident("o")),
                                          false, f.ctx.create_unbound_ident_expression(Ident("k")),
                                          arena)));
  // Pushing at the end leaves the class at index 0 and the arrow at index 1, which the code below
  // relies on.
  for (ast::Statement s : made) f.program().body.push(s);

  // A constructor on the class.
  ast::IdentifierName key;
  key.name = Ident("constructor");
  ast::FormalParameters params;
  params.items = ArenaVec<ast::FormalParameter>::new_in(arena);
  auto body = ArenaVec<ast::Statement>::new_in(arena);
  body.push(expression_statement(f, build_super_call_with_spread(args, f.ctx)));
  f.program().body[0].as_class_declaration()->body->body.push(build_method_definition(
      ArenaVec<ast::Decorator>::new_in(arena),
      ast::PropertyKey::from_static_identifier(ast::alloc_node(arena, key)),
      ast::MethodDefinitionKind::Constructor, false, false, ast::alloc_node(arena, params), nullptr,
      body, f.ctx.scoping.create_child_scope(root, ScopeFlags::Function), arena));

  // The arrow's expression body becomes a block; a block stays as it is.
  auto* arrow =
      f.program().body[1].as_expression_statement()->expression.as_arrow_function_expression();
  ast::FunctionBody* block = wrap_expression_in_block(arrow->body, arena);
  // In `class A {}`, a newline and `x => x`, the arrow starts at offset 11 and its body `x` at 16,
  // so the new block has the span of that one character.
  EXPECT_EQ(block->span, Span(16, 17));
  EXPECT_EQ(wrap_expression_in_block(arrow->body, arena), block);

  EXPECT_EQ(f.printed(),
            "class A {\n\tconstructor() {\n\t\tsuper(...args);\n\t}\n}\n"
            "(x) => {\n\treturn x;\n};\n"
            "fn.call(this);\nsuper(...args);\nfn = v;\n"
            "(() => {\n\tinner;\n})();\n"
            "var args = init;\no?.prop;\no[k];\n");
  // The two reads come from the two `super(...args)` calls, one in the constructor and one at the
  // top level. The `var args = init` pattern declares the name and adds no reference.
  EXPECT_EQ(f.scoping().get_resolved_reference_ids(args.symbol_id).size(), 2u);
}

TEST(NodeBuilders, WrapExpressionInArrowIife) {
  struct Case {
    const char* source;
    SourceType type;
    const char* expected;
    // The number of existing scopes whose parent must change. In the first case these are `() =>
    // 1` and the function, but not the arrow inside it. In the second only the class scope moves,
    // as the method's scope stays below the class.
    uint32_t moved;
  };
  // The expression is the first statement of a block, the walk's current
  // scope; the arrow nested in the function and the sibling arrow stay.
  const std::vector<Case> cases = {
      {"{\n\t[() => 1, function() {\n\t\t() => 2;\n\t}];\n\t() => 3;\n}", kModule,
       "{\n\t(() => {\n\t\treturn [() => 1, function() {\n\t\t\t() => 2;\n\t\t}];\n"
       "\t})();\n\t() => 3;\n}\n",
       2},
      {"{\n\tx = class {\n\t\tm() {}\n\t};\n}", testing::kScript,
       "{\n\t(() => {\n\t\treturn x = class {\n\t\t\tm() {}\n\t\t};\n\t})();\n}\n", 1},
      {"{\n\ta + b;\n}", kModule, "{\n\t(() => {\n\t\treturn a + b;\n\t})();\n}\n", 0},
      {"{\n\ta + b;\n}", testing::kScript, "{\n\t(() => {\n\t\treturn a + b;\n\t})();\n}\n", 0},
  };
  for (const Case& c : cases) {
    TransformFixture f(c.source, c.type);
    auto* block = f.program().body[0].as_block_statement();
    // The new arrow scope is put under the current scope, so the block has to be made current as a
    // walk would have done.
    f.ctx.scoping.set_current_scope_id(block->scope_id);
    std::vector<ScopeId> parents_before;
    // Taken before the call, so that afterwards each old scope can be compared with its former
    // parent by index.
    for (uint32_t i = 0; i < f.scoping().scopes_len(); ++i) {
      parents_before.push_back(f.scoping().scope_parent_id(ScopeId::from_usize(i)));
    }

    ast::ExpressionStatement& s = *block->body[0].as_expression_statement();
    const Span span = s.expression.span();
    s.expression = wrap_expression_in_arrow_iife(s.expression, f.ctx);
    EXPECT_EQ(f.printed(), c.expected) << c.source;

    const auto* call = s.expression.as_call_expression();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->span, span);
    const auto* arrow = call->callee.as_arrow_function_expression();
    ASSERT_NE(arrow, nullptr);
    const ScopeId scope = arrow->scope_id;
    // The new scope gets the next free index, which equals the number of scopes there were before.
    ASSERT_EQ(scope.index(), parents_before.size()) << c.source;
    EXPECT_EQ(f.scoping().scope_parent_id(scope), block->scope_id);
    // Module code is strict, so the new scope carries StrictMode there, while in a script it has
    // just the two flags passed in.
    EXPECT_EQ(f.scoping().scope_flags(scope),
              ScopeFlags::Function | ScopeFlags::Arrow |
                  (c.type == kModule ? ScopeFlags::StrictMode : ScopeFlags::None));
    EXPECT_EQ(arrow->body.as_function_body()->statements[0].as_return_statement()->span, Span());

    // Only scopes that sat directly in the block move, and into the new one.
    uint32_t moved = 0;
    // The loop covers only the scopes that existed before, so the new arrow scope is not counted
    // as moved.
    for (uint32_t i = 0; i < parents_before.size(); ++i) {
      const ScopeId parent = f.scoping().scope_parent_id(ScopeId::from_usize(i));
      if (parent == parents_before[i]) continue;
      ++moved;
      EXPECT_EQ(parent, scope) << c.source;
      EXPECT_EQ(parents_before[i], block->scope_id) << c.source;
    }
    EXPECT_EQ(moved, c.moved) << c.source;
  }
}

}  // namespace
}  // namespace nuv::transformer
