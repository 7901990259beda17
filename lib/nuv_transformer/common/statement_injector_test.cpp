/*
 * Checks the order in which queued statements are placed and how temporaries are declared for each
 * level. The injector tests queue against statements of a parsed program, call apply on the list
 * that holds them and compare the printed text. The last two tests use the store of variable
 * declarations, which yields at most one `var` and one `let` statement per level and closes the
 * level when they are taken.
 */
#include "nuv_transformer/common/statement_injector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/var_declarations.h"
#include "nuv_transformer/testing/transform_fixture.h"

namespace nuv::transformer {
namespace {

using testing::TransformFixture;

// `name;` as a new statement.
ast::Statement statement(TransformFixture& f, std::string_view name) {
  // Each call allocates a new node, so two statements with the same name still have different
  // addresses and count as different targets.
  ast::ExpressionStatement s;
  s.expression = ast::Expression::from_identifier_reference(
      f.ctx.ast.alloc_identifier_reference(Span(), Ident::from_in(name, f.arena())));
  return ast::Statement::from_expression_statement(ast::alloc_node(f.arena(), s));
}

TEST(StatementInjector, OrderAroundOneTarget) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the fixture,
    // injector and target come in as arguments.
    void (*queue)(TransformFixture&, StatementInjector&, ast::Statement);
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"two before, two after in call order",
       [](TransformFixture& f, StatementInjector& i, ast::Statement t) {
         // The calls alternate between the sides on purpose: `b` must land behind `a` but ahead of
         // `x`, which is already in the list.
         i.insert_before(t, statement(f, "a"));
         i.insert_after(t, statement(f, "x"));
         i.insert_before(t, statement(f, "b"));
         i.insert_after(t, statement(f, "y"));
       },
       "a;\nb;\ntarget;\nx;\ny;\nlast;\n"},
      {"a batch goes ahead of earlier batches",
       [](TransformFixture& f, StatementInjector& i, ast::Statement t) {
         i.insert_many_before(t, {statement(f, "a"), statement(f, "b")});
         // The later batch comes out first, yet `a` and `b` keep their order within their own
         // batch.
         i.insert_many_before(t, {statement(f, "c")});
       },
       "c;\na;\nb;\ntarget;\nlast;\n"},
      {"a batch goes ahead of a single one",
       [](TransformFixture& f, StatementInjector& i, ast::Statement t) {
         i.insert_before(t, statement(f, "x"));
         i.insert_many_before(t, {statement(f, "y")});
       },
       "y;\nx;\ntarget;\nlast;\n"},
      {"many after in order, behind single ones",
       [](TransformFixture& f, StatementInjector& i, ast::Statement t) {
         i.insert_after(t, statement(f, "x"));
         i.insert_many_after(t, {statement(f, "y"), statement(f, "z")});
       },
       "target;\nx;\ny;\nz;\nlast;\n"},
  };
  for (const Case& c : cases) {
    // The second statement, `last`, shows that the After records stay directly behind their target
    // and do not drift to the end of the list.
    TransformFixture f("target; last;");
    StatementInjector injector;
    c.queue(f, injector, f.program().body[0]);
    injector.apply(f.program().body, f.arena());
    EXPECT_EQ(f.printed(), c.expected) << c.name;
    // Applying consumes the target's record list, so nothing may remain once its statement has
    // been met.
    EXPECT_FALSE(injector.has_pending()) << c.name;
  }
}

TEST(StatementInjector, RetargetFollowsTheNewTargetsRecords) {
  TransformFixture f("S; T;");
  StatementInjector injector;
  const ast::Statement s = f.program().body[0];
  const ast::Statement t = f.program().body[1];
  // The two records have different sides, so the result shows what happens when a Before record is
  // appended behind an After record.
  injector.insert_before(s, statement(f, "beforeS"));
  injector.insert_after(t, statement(f, "afterT"));
  injector.retarget(s, t);
  // From a statement without insertions: nothing happens.
  injector.retarget(s, t);
  // T's list is now [After afterT, Before beforeS]. The first After record is at index 0, so both
  // statements are placed behind T.
  injector.apply(f.program().body, f.arena());
  EXPECT_EQ(f.printed(), "S;\nT;\nafterT;\nbeforeS;\n");

  // Onto a target without records the list moves unchanged.
  TransformFixture g("S; T;");
  // The same injector serves a second program, which works because the first apply left it with
  // nothing pending.
  injector.insert_before(g.program().body[0], statement(g, "b"));
  injector.insert_after(g.program().body[0], statement(g, "a"));
  injector.retarget(g.program().body[0], g.program().body[1]);
  injector.apply(g.program().body, g.arena());
  // T had no list, so it receives [Before b, After a] whole and both sides are kept around it.
  EXPECT_EQ(g.printed(), "S;\nb;\nT;\na;\n");
}

TEST(StatementInjector, DrainingARangeOfAList) {
  TransformFixture f("target; a; b; c;");
  StatementInjector injector;
  ArenaVec<ast::Statement>& body = f.program().body;
  const ast::Statement target = body[0];
  // The half-open range 1 to 3 covers `a` and `b`. They leave the list at once, so it holds two
  // statements until apply puts them back behind the target.
  injector.insert_many_after(target, body, 1, 3);
  EXPECT_EQ(body.len(), 2u);
  injector.apply(body, f.arena());
  EXPECT_EQ(f.printed(), "target;\na;\nb;\nc;\n");
}

TEST(StatementInjector, InsertionsForStatementsNotInTheList) {
  TransformFixture f("a; b;");
  StatementInjector injector;
  // This statement is never put into the body, so apply cannot meet its address there.
  const ast::Statement removed = statement(f, "gone");
  injector.insert_before(removed, statement(f, "never"));
  // The data pointer is kept to tell an untouched list from one rebuilt with the same contents.
  const ast::Statement* before = f.program().body.data();
  injector.apply(f.program().body, f.arena());
  // Nothing for this list: it is not rebuilt, and the insertion waits.
  EXPECT_EQ(f.program().body.data(), before);
  EXPECT_EQ(f.printed(), "a;\nb;\n");
  // The insertion for the absent statement is still in the map; the second apply below leaves it
  // there as well.
  EXPECT_TRUE(injector.has_pending());

  // A queued statement's own insertions are not placed with it.
  const ast::Statement queued = statement(f, "queued");
  injector.insert_after(f.program().body[0], queued);
  injector.insert_after(queued, statement(f, "nested"));
  injector.apply(f.program().body, f.arena());
  // `queued` is placed, but `nested` is not: apply looks up the statements that were in the list
  // when it started, and `queued` was not among them.
  EXPECT_EQ(f.printed(), "a;\nqueued;\nb;\n");
}

TEST(VarDeclarationsStore, VarThenLetAheadOfInjectedStatements) {
  TransformFixture f("{ first; }");
  auto* block = f.program().body[0].as_block_statement();
  ASSERT_NE(block, nullptr);
  VarDeclarationsStore& store = f.state.var_declarations;
  store.push_level();  // the block's list
  // Binds a generated name in the block's scope and wraps it in a declarator without an
  // initializer.
  auto declarator = [&](std::string_view base, SymbolFlags flags) {
    const BoundIdentifier binding =
        f.ctx.generate_binding(f.ctx.generate_uid_name(base), block->scope_id, flags);
    ast::VariableDeclarator d;
    d.id = binding.create_binding_pattern(f.ctx.ast);
    return d;
  };
  store.insert_var(declarator("a", SymbolFlags::FunctionScopedVariable), f.arena());
  store.insert_let(declarator("b", SymbolFlags::BlockScopedVariable), f.arena());
  // `c` arrives after the `let`, yet it joins `a` in the level's single `var` statement, printed
  // as `var _a, _c;`.
  store.insert_var(declarator("c", SymbolFlags::FunctionScopedVariable), f.arena());
  f.state.statement_injector.insert_before(block->body[0], statement(f, "injected"));

  // What leaving the block's list does.
  std::optional<LevelStatements> level = store.take_statements(f.arena());
  ASSERT_TRUE(level.has_value());
  // Both insertions are at index 0, so the `let` goes first in order to end up second.
  block->body.insert(0, level->let_statement);
  block->body.insert(0, level->var_statement);
  // Applied after the declarations are in place. The injected statement goes directly before its
  // target `first`, and therefore behind both declarations.
  f.state.statement_injector.apply(block->body, f.arena());
  EXPECT_EQ(f.printed(), "{\n\tvar _a, _c;\n\tlet _b;\n\tinjected;\n\tfirst;\n}\n");
}

TEST(VarDeclarationsStore, LevelsAndTheirStatements) {
  Allocator arena;
  VarDeclarationsStore store;
  // Two levels are opened above the store's base level; insertions go to the innermost one.
  store.push_level();
  store.push_level();
  ast::VariableDeclarator d;
  d.id = ast::BindingPatternKind::from_binding_identifier(
      ast::alloc_node(arena, ast::BindingIdentifier{}));
  store.insert_let(d, arena);
  // Taking the statements closes the inner level, so the next call answers for the outer one.
  std::optional<LevelStatements> inner = store.take_statements(arena);
  ASSERT_TRUE(inner.has_value());
  EXPECT_TRUE(inner->var_statement.is_none());
  ASSERT_TRUE(inner->let_statement.is_some());
  const auto* let = inner->let_statement.as_variable_declaration();
  EXPECT_EQ(let->kind, ast::VariableDeclarationKind::Let);
  EXPECT_EQ(let->declarations.len(), 1u);
  // The statement is generated, so it carries the default span instead of a source position.
  EXPECT_EQ(let->span, Span());
  // The outer level got nothing.
  EXPECT_FALSE(store.take_statements(arena).has_value());
  try {
    // Both pushed levels have been taken by now, so this call reaches the base level, which must
    // not be popped.
    store.take_statements(arena);
    ADD_FAILURE() << "took the base level";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "Cannot pop all entries");
  }
}

}  // namespace
}  // namespace nuv::transformer
