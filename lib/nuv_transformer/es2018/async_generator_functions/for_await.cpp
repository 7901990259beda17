/*
 * Lowers a `for await` loop to a plain `for` loop inside a `try` statement. `Builder` makes the
 * nodes, while the method creates the scopes and generated bindings and joins the parts from the
 * inside out: loop body, loop, catch clause, finalizer, outer `try`. Three flags tie the parts
 * together at run time: the loop keeps track of whether it was left early, the catch clause stores
 * the error, and the finalizer reads both to close the iterator and rethrow. The slot is written
 * last, so a statement that is no such loop comes back untouched.
 */
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/es2018/async_generator_functions/async_generator_functions.h"
#include "nuv_traverse/ancestor_queries.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

// Fails the internal check when the node has no scope yet, so the scope tree must be built before
// the lowering runs.
ScopeId required_scope(ScopeId id) {
  NUV_CHECK(id.is_some(), kUnwrapNone);
  return id;
}

// Holds just a reference to the context, so it must not outlive it. `read` and `write` build a new
// node at each call, and callers ask again for each use, so that no node ends up with two parents.
struct Builder {
  TraverseCtx& ctx;

  Allocator& allocator() { return ctx.ast.allocator(); }
  Expression read(const BoundIdentifier& binding) {
    return binding.create_read_expression(ctx.scoping, ctx.ast);
  }
  AssignmentTarget write(const BoundIdentifier& binding) {
    return binding.create_write_target(ctx.scoping, ctx.ast);
  }
  Expression member(Expression object, std::string_view name) {
    IdentifierName property;
    property.name = Ident(name);
    return build_static_member_expression(Span(), object, false, property, allocator());
  }
  Expression call(Expression callee, std::vector<Expression> arguments) {
    CallExpression node;
    node.callee = callee;
    node.arguments = ArenaVec<Argument>::with_capacity_in(arguments.size(), allocator());
    for (const Expression& argument : arguments)
      node.arguments.push(Argument::from_expression(argument));
    return Expression::from_call_expression(alloc_node(allocator(), node));
  }
  Expression boolean(bool value) {
    BooleanLiteral literal;
    literal.value = value;
    return Expression::from_boolean_literal(alloc_node(allocator(), literal));
  }
  Expression assign(AssignmentTarget target, Expression value) {
    return Expression::from_assignment_expression(
        ctx.ast.alloc_assignment_expression(Span(), AssignmentOperator::Assign, target, value));
  }
  Expression await_(Expression argument) {
    return Expression::from_await_expression(ctx.ast.alloc_await_expression(Span(), argument));
  }
  Statement expression_statement(Expression expression) {
    ExpressionStatement node;
    node.expression = expression;
    return Statement::from_expression_statement(alloc_node(allocator(), node));
  }
  // The scope must already exist; the block just records its id.
  BlockStatement* block(std::vector<Statement> body, ScopeId scope) {
    BlockStatement node;
    node.scope_id = scope;
    node.body = ArenaVec<Statement>::with_capacity_in(body.size(), allocator());
    for (const Statement& statement : body) node.body.push(statement);
    return alloc_node(allocator(), node);
  }
  Statement if_(Expression test, Statement consequent) {
    IfStatement node;
    node.test = test;
    node.consequent = consequent;
    return Statement::from_if_statement(alloc_node(allocator(), node));
  }
  Statement var(const BoundIdentifier& binding, Expression init) {
    VariableDeclarator declarator;
    declarator.id = binding.create_binding_pattern(ctx.ast);
    declarator.init = init;
    VariableDeclaration node;
    node.kind = VariableDeclarationKind::Var;
    node.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator());
    node.declarations.push(declarator);
    return Statement::from_variable_declaration(alloc_node(allocator(), node));
  }
  // `handler` may be null, as it is for the inner `try` of the finalizer, which has no catch
  // clause.
  Statement try_(BlockStatement* block, CatchClause* handler, BlockStatement* finalizer,
                 Span span = Span()) {
    TryStatement node;
    node.span = span;
    node.block = block;
    node.handler = handler;
    node.finalizer = finalizer;
    return Statement::from_try_statement(alloc_node(allocator(), node));
  }
};

}  // namespace

void AsyncGeneratorFunctions::transform_for_await_statement(Statement& slot, TraverseCtx& ctx) {
  std::vector<LabeledStatement*> labels;
  Statement current = slot;
  // For `a: b: for await (...)` this leaves `a` and `b` in `labels`, outermost first, and the loop
  // in `current`.
  while (LabeledStatement* labeled = current.as_labeled_statement()) {
    labels.push_back(labeled);
    current = labeled->body;
  }
  ForOfStatement* loop = current.as_for_of_statement();
  if (loop == nullptr || !loop->await) return;
  const ScopeId loop_scope = required_scope(loop->scope_id);
  const Span span = loop->span;
  Builder b{ctx};
  semantic::Scoping& scoping = ctx.scoping.scoping();

  const bool in_list = traverse::is_statement_list_parent(ctx.ancestry.parent().type);
  // Three declarations have to stand before the `try`. In a statement list they can join their
  // neighbours in the current scope; elsewhere, as in `if (c) for await ...`, a new block must
  // hold them, and this is its scope.
  const ScopeId container = in_list ? ctx.current_scope_id()
                                    : ctx.scoping.create_child_scope_of_current(ScopeFlags::None);
  const ScopeId hoist = ctx.current_hoist_scope_id();
  // The temporaries are declared with `var`, so they are bound in the hoist scope and not in
  // `container`. The generated names are numbered when taken: a second loop gets `_step2`.
  const auto temporary = [&](std::string_view base) {
    return ctx.generate_binding(ctx.generate_uid_name(base), hoist,
                                SymbolFlags::FunctionScopedVariable);
  };

  // The binding of each value, then the loop's own body.
  const BoundIdentifier step = temporary("step");
  const Expression value = b.member(b.read(step), "value");
  Statement binding;
  if (VariableDeclaration* head = loop->left.as_variable_declaration()) {
    NUV_CHECK(!head->declarations.empty(), "a for-await head declaration has no declarator");
    // The head's declarator gets `_step.value` as its initializer and keeps its pattern and kind,
    // so `const x` becomes `const x = _step.value`.
    VariableDeclarator declarator = head->declarations[0];
    declarator.init = value;
    VariableDeclaration declaration;
    declaration.kind = head->kind;
    declaration.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, b.allocator());
    declaration.declarations.push(declarator);
    binding = Statement::from_variable_declaration(alloc_node(b.allocator(), declaration));
  } else {
    binding = b.expression_statement(b.assign(loop->left.to_assignment_target(), value));
  }
  std::vector<Statement> body{binding};
  const BlockStatement* old_block = loop->body.as_block_statement();
  // A block body goes in whole as a nested block and so keeps its own scope; a single statement
  // such as `g(x);` is added directly. An empty block would add nothing and is dropped.
  if (old_block == nullptr || !old_block->body.empty()) body.push_back(loop->body);
  BlockStatement* loop_body = b.block(std::move(body), loop_scope);

  const Expression iterable = b.call(HelperLoader::load(Helper::AsyncIterator, ctx), {loop->right});
  const BoundIdentifier did_error = temporary("didIteratorError");
  const BoundIdentifier abrupt = temporary("iteratorAbruptCompletion");
  const BoundIdentifier error = temporary("iteratorError");
  const BoundIdentifier iterator = temporary("iterator");
  std::vector<Statement> leading{b.var(abrupt, b.boolean(false)),
                                 b.var(did_error, b.boolean(false)),
                                 b.var(error, Expression::none())};

  const ScopeId try_scope = ctx.scoping.create_child_scope(container, ScopeFlags::None);
  const ScopeId for_scope = ctx.scoping.create_child_scope(try_scope, ScopeFlags::None);
  // The old loop scope now belongs to the new body block, because the head's names are declared
  // there. Its chain upwards becomes body, `for`, `try`, `container`.
  scoping.set_scope_parent_id(loop_scope, for_scope);

  // for (var _iterator = asyncIterator(y), _step; _iteratorAbruptCompletion =
  //      !(_step = await _iterator.next()).done; _iteratorAbruptCompletion = false)
  VariableDeclaration init;
  init.kind = VariableDeclarationKind::Var;
  init.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(2, b.allocator());
  VariableDeclarator iterator_declarator;
  iterator_declarator.id = iterator.create_binding_pattern(ctx.ast);
  // The iterator is fetched inside the `try`, so an error from this call reaches the catch clause
  // as well. The abrupt flag is still false then, which keeps the finalizer from reading `return`
  // on an unset `_iterator`.
  iterator_declarator.init = iterable;
  init.declarations.push(iterator_declarator);
  VariableDeclarator step_declarator;
  step_declarator.id = step.create_binding_pattern(ctx.ast);
  init.declarations.push(step_declarator);
  // The assignment needs parentheses, since `.done` is read from its result.
  ParenthesizedExpression next;
  next.expression =
      b.assign(b.write(step), b.await_(b.call(b.member(b.read(iterator), "next"), {})));
  const Expression done =
      b.member(Expression::from_parenthesized_expression(alloc_node(b.allocator(), next)), "done");
  ForStatement for_;
  for_.span = span;
  for_.scope_id = for_scope;
  for_.init = ForStatementInit::from_variable_declaration(alloc_node(b.allocator(), init));
  // The flag is true just while the body runs. A `break` or a throw in the body skips the update
  // and leaves it true, so the iterator gets closed. When `done` is true the test sets it to
  // false, and when `next()` fails it is still false from the update or the first declaration, so
  // neither case closes the iterator.
  for_.test =
      b.assign(b.write(abrupt), Expression::from_unary_expression(ctx.ast.alloc_unary_expression(
                                    Span(), UnaryOperator::LogicalNot, done)));
  for_.update = b.assign(b.write(abrupt), b.boolean(false));
  for_.body = Statement::from_block_statement(loop_body);
  Statement lowered_loop = Statement::from_for_statement(alloc_node(b.allocator(), for_));
  if (!labels.empty()) {
    // Every label of the chain stays on the loop, so `continue outer` still
    // continues it.
    labels.back()->body = lowered_loop;
    // The label nodes are reused: the innermost one takes the new loop as its body, and the
    // outermost one stands for the whole chain inside the `try`.
    lowered_loop = Statement::from_labeled_statement(labels.front());
  }

  // catch (err) { _didIteratorError = true; _iteratorError = err; }
  const ScopeId catch_scope = ctx.scoping.create_child_scope(container, ScopeFlags::CatchClause);
  const ScopeId catch_body_scope = ctx.scoping.create_child_scope(catch_scope, ScopeFlags::None);
  // A fixed name is enough, because the catch body holds generated code alone and no name from the
  // source can be shadowed there.
  const BoundIdentifier err =
      ctx.generate_binding(Ident("err"), catch_body_scope,
                           SymbolFlags::FunctionScopedVariable | SymbolFlags::CatchVariable);
  CatchClause clause;
  clause.scope_id = catch_scope;
  CatchParameter param;
  param.pattern = err.create_binding_pattern(ctx.ast);
  clause.param = param;
  // The error is stored and not thrown again here, so that the finalizer can close the iterator
  // first.
  clause.body = b.block({b.expression_statement(b.assign(b.write(did_error), b.boolean(true))),
                         b.expression_statement(b.assign(b.write(error), b.read(err)))},
                        catch_body_scope);

  // finally { try { if (abrupt && _iterator.return != null) { await _iterator.return(); } }
  //           finally { if (_didIteratorError) { throw _iteratorError; } } }
  const ScopeId finally_scope = ctx.scoping.create_child_scope(container, ScopeFlags::None);
  const ScopeId inner_try_scope = ctx.scoping.create_child_scope(finally_scope, ScopeFlags::None);
  const ScopeId first_if_scope = ctx.scoping.create_child_scope(inner_try_scope, ScopeFlags::None);
  const ScopeId inner_finally_scope =
      ctx.scoping.create_child_scope(finally_scope, ScopeFlags::None);
  const ScopeId second_if_scope =
      ctx.scoping.create_child_scope(inner_finally_scope, ScopeFlags::None);
  LogicalExpression test;
  test.left = b.read(abrupt);
  test.operator_ = LogicalOperator::And;
  // The loose `!=` covers both `null` and `undefined`, so an iterator without a `return` method is
  // skipped.
  test.right = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
      Span(), b.member(b.read(iterator), "return"), BinaryOperator::Inequality,
      Expression::from_null_literal(alloc_node(b.allocator(), NullLiteral{}))));
  const Statement close = b.if_(
      Expression::from_logical_expression(alloc_node(b.allocator(), test)),
      Statement::from_block_statement(b.block(
          {b.expression_statement(b.await_(b.call(b.member(b.read(iterator), "return"), {})))},
          first_if_scope)));
  ThrowStatement rethrow;
  // The test below uses the flag and not the error itself, since `throw undefined` is a valid
  // throw and would look like no error.
  rethrow.argument = b.read(error);
  const Statement check = b.if_(
      b.read(did_error),
      Statement::from_block_statement(b.block(
          {Statement::from_throw_statement(alloc_node(b.allocator(), rethrow))}, second_if_scope)));
  // The inner `finally` runs even when closing fails, and a throw in it replaces the failure of
  // the close. The loop's own error therefore wins; without one, the error from `return()` goes on
  // to the caller.
  BlockStatement* finalizer = b.block(
      {b.try_(b.block({close}, inner_try_scope), nullptr, b.block({check}, inner_finally_scope))},
      finally_scope);

  const Statement lowered = b.try_(b.block({lowered_loop}, try_scope),
                                   alloc_node(b.allocator(), clause), finalizer, span);
  if (in_list) {
    slot = lowered;
    // The injector is given the new `try` as its anchor, so the declarations land before the
    // statement that now fills the slot.
    ctx.state->statement_injector.insert_many_before(lowered, std::move(leading));
  } else {
    leading.push_back(lowered);
    // Outside a list the slot takes one statement, so the declarations and the `try` share a block
    // with the scope made for it above.
    slot = Statement::from_block_statement(b.block(std::move(leading), container));
  }
}

}  // namespace nuv::transformer
