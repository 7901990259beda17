#include "nuv_transformer/es2021/logical_assignment.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

using namespace nuv::ast;  // NOLINT: node vocabulary

namespace {

// A function or class without a name of its own, which an assignment to a
// plain name would name.
bool is_anonymous_definition(const Expression& value) {
  Expression at = value;
  while (const ParenthesizedExpression* paren = at.as_parenthesized_expression()) {
    at = paren->expression;
  }
  if (const Function* function = at.as_function_expression()) return !function->id.has_value();
  if (const Class* klass = at.as_class_expression()) return !klass->id.has_value();
  return at.as_arrow_function_expression() != nullptr;
}

// `(0, value)`: the same value, no longer a definition that takes a name.
Expression unnamed(Expression value, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  NumericLiteral zero;
  zero.value = 0;
  SequenceExpression sequence;
  sequence.expressions = ArenaVec<Expression>::with_capacity_in(2, allocator);
  sequence.expressions.push(Expression::from_numeric_literal(alloc_node(allocator, zero)));
  sequence.expressions.push(value);
  return Expression::from_sequence_expression(alloc_node(allocator, sequence));
}

}  // namespace

void LogicalAssignmentOperators::transform_assignment_expression(Expression& expr,
                                                                 LogicalOperator op,
                                                                 TraverseCtx& ctx) {
  AssignmentExpression* assignment = expr.as_assignment_expression();
  NUV_CHECK(assignment != nullptr, kUnreachable);
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();

  Expression left;
  AssignmentTarget target;
  Expression right = assignment->right;
  if (IdentifierReference* id = assignment->left.as_assignment_target_identifier()) {
    // A parenthesized name, `(a) ??= function () {}`, names no function; the
    // plain assignment it becomes would.
    const bool parenthesized =
        assignment->span.end > assignment->span.start && assignment->span.start < id->span.start;
    if (parenthesized && is_anonymous_definition(right)) right = unnamed(right, ctx);
    NUV_CHECK(id->reference_id.is_some(), kUnwrapNone);
    semantic::Reference& reference = scoping.get_reference_mut(id->reference_id);
    reference.flags = ReferenceFlags::Read;
    IdentifierReference* read = ctx.ast.alloc_identifier_reference(id->span, id->name);
    read->reference_id = id->reference_id;
    left = Expression::from_identifier_reference(read);
    IdentifierReference* write = ctx.ast.alloc_identifier_reference(Span(), id->name);
    write->reference_id =
        reference.symbol_id.is_some()
            ? ctx.scoping.create_bound_reference(reference.symbol_id, ReferenceFlags::Write)
            : ctx.scoping.create_unbound_reference(id->name, ReferenceFlags::Write);
    target = AssignmentTarget::from_simple_assignment_target(
        SimpleAssignmentTarget::from_assignment_target_identifier(write));
  } else if (StaticMemberExpression* member = assignment->left.as_static_member_expression()) {
    auto [object1, object2] = duplicate_expression(member->object, true, ctx);
    member->object = object1;
    left = Expression::from_static_member_expression(member);
    StaticMemberExpression inner = *member;
    inner.node_id = kUnassignedNodeId;
    inner.object = object2;
    target = AssignmentTarget::from_simple_assignment_target(
        SimpleAssignmentTarget::from_static_member_expression(alloc_node(allocator, inner)));
  } else if (ComputedMemberExpression* member = assignment->left.as_computed_member_expression()) {
    auto [object1, object2] = duplicate_expression(member->object, true, ctx);
    auto [key1, key2] = duplicate_expression(member->expression, true, ctx);
    member->object = object1;
    member->expression = key1;
    left = Expression::from_computed_member_expression(member);
    ComputedMemberExpression inner = *member;
    inner.node_id = kUnassignedNodeId;
    inner.object = object2;
    inner.expression = key2;
    target = AssignmentTarget::from_simple_assignment_target(
        SimpleAssignmentTarget::from_computed_member_expression(alloc_node(allocator, inner)));
  } else {
    // Private fields belong to the class lowering; wrapped targets stay.
    return;
  }

  const Expression value = Expression::from_assignment_expression(
      ctx.ast.alloc_assignment_expression(Span(), AssignmentOperator::Assign, target, right));
  LogicalExpression logical;
  logical.span = assignment->span;
  logical.left = left;
  logical.operator_ = op;
  logical.right = value;
  expr = Expression::from_logical_expression(alloc_node(allocator, logical));
}

}  // namespace nuv::transformer
