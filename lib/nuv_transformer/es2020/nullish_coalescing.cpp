#include "nuv_transformer/es2020/nullish_coalescing.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

Expression not_equal(Expression left, Expression right, TraverseCtx& ctx) {
  return Expression::from_binary_expression(
      ctx.ast.alloc_binary_expression(Span(), left, BinaryOperator::StrictInequality, right));
}

bool never_written(SymbolId symbol, const semantic::Scoping& scoping) {
  for (const ReferenceId reference : scoping.get_resolved_reference_ids(symbol)) {
    if (scoping.get_reference(reference).is_write()) return false;
  }
  return true;
}

}  // namespace

// `e1`, `e2` and `e3` are three separate nodes for the same value, evaluated in that order. When a
// temporary is used, `e1` must be the assignment to it, since `e2` and `e3` read what it stored.
Expression NullishCoalescingOperator::build_conditional(Expression e1, Expression e2, Expression e3,
                                                        Expression right, Span span,
                                                        TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  LogicalExpression test;
  test.left =
      not_equal(e1, Expression::from_null_literal(alloc_node(allocator, NullLiteral{})), ctx);
  test.operator_ = LogicalOperator::And;
  test.right = not_equal(e2, build_void_zero(ctx.ast), ctx);
  ConditionalExpression conditional;
  conditional.span = span;
  conditional.test = Expression::from_logical_expression(alloc_node(allocator, test));
  conditional.consequent = e3;
  conditional.alternate = right;
  return Expression::from_conditional_expression(alloc_node(allocator, conditional));
}

void NullishCoalescingOperator::transform_logical_expression(Expression& expr, TraverseCtx& ctx) {
  LogicalExpression* logical = expr.as_logical_expression();
  NUV_CHECK(logical != nullptr && logical->operator_ == LogicalOperator::Coalesce, kUnreachable);
  // The operands and the span are taken out first, because `expr` is overwritten with the result.
  const Span span = logical->span;
  const Expression left = logical->left;
  const Expression right = logical->right;
  Allocator& allocator = ctx.ast.allocator();

  if (const IdentifierReference* id = left.as_identifier_reference()) {
    const SymbolId symbol = id->reference_id.is_some()
                                ? ctx.scoping.scoping().get_reference(id->reference_id).symbol_id
                                : SymbolId();
    if (symbol.is_some() && never_written(symbol, ctx.scoping.scoping())) {
      expr = build_conditional(left, reread_identifier(*id, id->span, ctx),
                               reread_identifier(*id, id->span, ctx), right, span, ctx);
      return;
    }
  }
  if (const ThisExpression* self = left.as_this_expression()) {
    // Builds a new `this` node on each call, so that no node appears twice in the tree.
    auto again = [&] {
      ThisExpression node;
      node.span = self->span;
      return Expression::from_this_expression(alloc_node(allocator, node));
    };
    expr = build_conditional(left, again(), again(), right, span, ctx);
    return;
  }

  // In a parameter list the enclosing statement list belongs to the outer
  // function, so the temporary becomes the parameter of an arrow called in
  // place instead of a `var`.
  const bool in_parameters =
      ctx.ancestry.parent().type == traverse::AncestorType::FormalParameterInitializer ||
      es2020_.in_formal_parameters;
  const ScopeId scope =
      in_parameters ? ctx.scoping.insert_scope_below_expression(
                          expr, semantic::ScopeFlags::Function | semantic::ScopeFlags::Arrow)
                    : ctx.current_hoist_scope_id();
  const BoundIdentifier temp =
      ctx.generate_uid_based_on_node(left, scope, semantic::SymbolFlags::FunctionScopedVariable);
  // The new references belong to the scope the temporary lives in.
  const ScopeId saved_scope = ctx.current_scope_id();
  // The assignment and both reads of the temporary are created with the arrow's scope as the
  // current one. The previous scope must be put back before returning, or later nodes would be
  // registered in the arrow.
  if (in_parameters) ctx.scoping.set_current_scope_id(scope);
  const Expression conditional =
      build_conditional(build_assignment_to_binding(temp, left, ctx),
                        temp.create_read_expression(ctx.scoping, ctx.ast),
                        temp.create_read_expression(ctx.scoping, ctx.ast), right, span, ctx);
  ctx.scoping.set_current_scope_id(saved_scope);

  if (!in_parameters) {
    // The declarator has no initializer; the value arrives through the assignment in the first
    // test.
    VariableDeclarator declarator;
    declarator.id = temp.create_binding_pattern(ctx.ast);
    ctx.state->var_declarations.insert_var(declarator, allocator);
    expr = conditional;
    return;
  }
  FormalParameter param;
  param.decorators = ArenaVec<Decorator>(allocator);
  param.pattern = temp.create_binding_pattern(ctx.ast);
  FormalParameters params;
  params.kind = FormalParameterKind::ArrowFormalParameters;
  params.items = ArenaVec<FormalParameter>::with_capacity_in(1, allocator);
  params.items.push(param);
  ArrowFunctionExpression arrow;
  arrow.scope_id = scope;
  arrow.params = alloc_node(allocator, params);
  arrow.body = ArrowFunctionBody::from_expression(conditional);
  CallExpression call;
  call.span = span;
  call.callee = Expression::from_arrow_function_expression(alloc_node(allocator, arrow));
  // The call passes no argument, so the parameter starts out undefined and is assigned inside the
  // body: `((_a) => (_a = a()) !== null && _a !== void 0 ? _a : b)()`.
  call.arguments = ArenaVec<Argument>(allocator);
  expr = Expression::from_call_expression(alloc_node(allocator, call));
}

}  // namespace nuv::transformer
