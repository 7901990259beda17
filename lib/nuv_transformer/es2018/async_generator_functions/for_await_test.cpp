// The `for await` loop lowering on parsed trees: the statement-list and
// nested positions, labels, assignment heads and empty bodies, and the
// internal error of a head without a declarator.

#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/es2018/async_generator_functions/async_generator_functions.h"
#include "nuv_transformer/testing/transform_fixture.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

// Lowers the program's first statement as the walk's statement entry does
// at the top level, then places the queued statements.
std::string lower_first(testing::TransformFixture& fixture) {
  ast::Program& program = fixture.program();
  // The lowering looks at the innermost ancestor to learn whether it stands in a statement list.
  // `ProgramBody` selects the path that queues the declarations in place of building a block.
  fixture.ctx.ancestry.push_stack(traverse::AncestorType::ProgramBody, &program);
  AsyncGeneratorFunctions::transform_for_await_statement(program.body[0], fixture.ctx);
  fixture.ctx.ancestry.pop_stack();
  // Until this call the three leading declarations exist just in the injector, and the printed
  // code would lack them.
  fixture.state.statement_injector.apply(program.body, fixture.arena());
  return fixture.printed();
}

// Starts with the brace that closes the outer `try`, so a case's loop text has to end right before
// it. The text is the same for the cases below, because none of them changes the catch clause or
// the finalizer.
constexpr const char* kFinally =
    "} catch (err) {\n"
    "\t_didIteratorError = true;\n"
    "\t_iteratorError = err;\n"
    "} finally {\n"
    "\ttry {\n"
    "\t\tif (_iteratorAbruptCompletion && _iterator.return != null) {\n"
    "\t\t\tawait _iterator.return();\n"
    "\t\t}\n"
    "\t} finally {\n"
    "\t\tif (_didIteratorError) {\n"
    "\t\t\tthrow _iteratorError;\n"
    "\t\t}\n"
    "\t}\n"
    "}\n";

// Expected before the `try` in each list case; the error variable has no initializer.
constexpr const char* kLeading =
    "var _iteratorAbruptCompletion = false;\n"
    "var _didIteratorError = false;\n"
    "var _iteratorError;\n";

TEST(ForAwaitTest, LowersInAStatementList) {
  struct Case {
    const char* source;
    const char* loop;
  };
  // Each source is paired with the text from `try {` to the end of the loop. The first case shows
  // that a block body stays a nested block next to the new `const x`.
  const Case cases[] = {
      {"for await (const x of y) { f(x); }",
       "try {\n"
       "\tfor (var _iterator = _asyncIterator(y), _step; _iteratorAbruptCompletion = !(_step = "
       "await _iterator.next()).done; _iteratorAbruptCompletion = false) {\n"
       "\t\tconst x = _step.value;\n"
       "\t\t{\n"
       "\t\t\tf(x);\n"
       "\t\t}\n"
       "\t}\n"},
      // An empty body is dropped; an assignment head is assigned.
      {"for await (o.p of y) {}",
       "try {\n"
       "\tfor (var _iterator = _asyncIterator(y), _step; _iteratorAbruptCompletion = !(_step = "
       "await _iterator.next()).done; _iteratorAbruptCompletion = false) {\n"
       "\t\to.p = _step.value;\n"
       "\t}\n"},
      // Every label of the chain stays on the loop.
      {"a: b: for await (const x of y) { continue a; }",
       "try {\n"
       "\ta: b: for (var _iterator = _asyncIterator(y), _step; _iteratorAbruptCompletion = "
       "!(_step = await _iterator.next()).done; _iteratorAbruptCompletion = false) {\n"
       "\t\tconst x = _step.value;\n"
       "\t\t{\n"
       "\t\t\tcontinue a;\n"
       "\t\t}\n"
       "\t}\n"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case restarts the generated names, so the expected text can use
    // `_step` without a number.
    testing::TransformFixture fixture(c.source);
    EXPECT_EQ(lower_first(fixture), std::string(kLeading) + c.loop + kFinally) << c.source;
  }
}

// Covers a loop as the direct consequent of an `if`, where no statement list can take the
// declarations.
TEST(ForAwaitTest, OutsideAStatementListGetsItsOwnBlock) {
  testing::TransformFixture fixture("if (c) for await (const x of y) g(x);");
  ast::IfStatement* statement = fixture.program().body[0].as_if_statement();
  // Read before the lowering, because the slot holds a block and no longer the loop afterwards.
  const ScopeId loop_scope = statement->consequent.as_for_of_statement()->scope_id;
  fixture.ctx.ancestry.push_stack(traverse::AncestorType::IfStatementConsequent, statement);
  AsyncGeneratorFunctions::transform_for_await_statement(statement->consequent, fixture.ctx);
  fixture.ctx.ancestry.pop_stack();
  ast::BlockStatement* block = statement->consequent.as_block_statement();
  ASSERT_NE(block, nullptr);
  // Three declarations and the `try`, in that order.
  ASSERT_EQ(block->body.len(), 4u);
  EXPECT_NE(block->body[3].as_try_statement(), nullptr);
  const std::string code = fixture.printed();
  // `rfind` with position 0 can match just at the start, so this is a prefix test.
  EXPECT_EQ(code.rfind("if (c) {\n\tvar _iteratorAbruptCompletion = false;\n", 0), 0u) << code;
  // `g(x);` is no block, so it stands beside the binding without braces of its own.
  EXPECT_NE(code.find("\t\t\tconst x = _step.value;\n\t\t\tg(x);\n"), std::string::npos) << code;
  // The loop's scope now hangs below the new `for` and its `try` block,
  // and those below the new block's scope.
  semantic::Scoping& scoping = fixture.scoping();
  const ScopeId for_scope = scoping.scope_parent_id(loop_scope);
  const ScopeId try_scope = scoping.scope_parent_id(for_scope);
  EXPECT_EQ(scoping.scope_parent_id(try_scope), block->scope_id);
  EXPECT_EQ(scoping.scope_parent_id(block->scope_id), semantic::Scoping::root_scope_id());
}

// Both loops are lowered in one fixture before the queued declarations are placed. The second must
// get numbered names, since both sets of `var` temporaries live in the same hoist scope.
TEST(ForAwaitTest, TwoLoopsGetTheirOwnTemporaries) {
  testing::TransformFixture fixture("for await (const x of y) {} for await (const z of w) {}");
  ast::Program& program = fixture.program();
  fixture.ctx.ancestry.push_stack(traverse::AncestorType::ProgramBody, &program);
  AsyncGeneratorFunctions::transform_for_await_statement(program.body[0], fixture.ctx);
  AsyncGeneratorFunctions::transform_for_await_statement(program.body[1], fixture.ctx);
  fixture.ctx.ancestry.pop_stack();
  fixture.state.statement_injector.apply(program.body, fixture.arena());
  const std::string code = fixture.printed();
  // The second loop reads `w`, so finding the numbered names next to it proves which loop they
  // belong to.
  EXPECT_NE(code.find("for (var _iterator2 = _asyncIterator(w), _step2; "
                      "_iteratorAbruptCompletion2 = !(_step2 = await _iterator2.next()).done;"),
            std::string::npos)
      << code;
}

// Empties the parsed head by hand to reach a state that the grammar does not allow, then expects
// the lowering's own check to throw with its message.
TEST(ForAwaitTest, HeadWithoutDeclaratorIsAnInternalError) {
  testing::TransformFixture fixture("for await (const x of y);");
  ast::Program& program = fixture.program();
  program.body[0].as_for_of_statement()->left.as_variable_declaration()->declarations.clear();
  fixture.ctx.ancestry.push_stack(traverse::AncestorType::ProgramBody, &program);
  try {
    AsyncGeneratorFunctions::transform_for_await_statement(program.body[0], fixture.ctx);
    // Reached just when nothing was thrown; `FAIL` then ends the test.
    FAIL() << "no internal error";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "a for-await head declaration has no declarator");
  }
  fixture.ctx.ancestry.pop_stack();
}

}  // namespace
}  // namespace nuv::transformer
