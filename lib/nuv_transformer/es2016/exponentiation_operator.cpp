/*
 * Rewrites exponentiation nodes in place. `transform_expression` picks the binary or assignment
 * form, and for an assignment one of the `lower_*` methods splits the target into a place that is
 * written and a second copy that is read. Both copies must mean the same place, so an object or
 * key that may not be evaluated twice goes through `cache_in_temp`, which collects assignments in
 * a `Temporaries` list. `finish` runs last: it turns the node into a plain assignment of the
 * `Math.pow` call and puts the collected assignments ahead of it, so the list's order is the
 * evaluation order at run time.
 */
#include "nuv_transformer/es2016/exponentiation_operator.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// Parentheses are peeled off first, so `((2n))` counts just as `2n` does.
bool is_bigint_literal(Expression expr) {
  while (const ParenthesizedExpression* paren = expr.as_parenthesized_expression()) {
    expr = paren->expression;
  }
  return expr.as_bigint_literal() != nullptr;
}

// `expr` must already hold an `**=` assignment; `transform_expression` checks this before it
// dispatches, and a direct caller of a `lower_*` method has to do the same.
AssignmentExpression* pow_assignment(Expression& expr) {
  AssignmentExpression* assignment = expr.as_assignment_expression();
  NUV_CHECK(assignment != nullptr && assignment->operator_ == AssignmentOperator::Exponentiation,
            kUnreachable);
  return assignment;
}

// `target = Math.pow(base, right)`, after the temporaries' assignments.
void finish(Expression& expr, AssignmentExpression* assignment, Expression base,
            ExponentiationOperator::Temporaries& temporaries, TraverseCtx& ctx) {
  // The old right side becomes the exponent before the field is overwritten with the call that
  // contains it.
  assignment->right =
      ExponentiationOperator::build_math_pow(assignment->span, base, assignment->right, ctx);
  assignment->operator_ = AssignmentOperator::Assign;
  if (temporaries.empty()) return;
  Allocator& allocator = ctx.ast.allocator();
  SequenceExpression sequence;
  sequence.span = assignment->span;
  // The assignment itself goes last, because a sequence yields its last value and the whole
  // expression must still yield the assigned result. With an unstable object, `f().b **= 2`
  // becomes `(_t = f(), _t["b"] = Math.pow(_t["b"], 2))`: one temporary, so a capacity of 2.
  sequence.expressions = ArenaVec<Expression>::with_capacity_in(temporaries.size() + 1, allocator);
  for (const Expression& temporary : temporaries) sequence.expressions.push(temporary);
  sequence.expressions.push(expr);
  expr = Expression::from_sequence_expression(alloc_node(allocator, sequence));
}

StringLiteral* property_string(const IdentifierName& property, TraverseCtx& ctx) {
  return ctx.ast.alloc_string_literal(property.span, Atom(property.name.as_str()));
}

}  // namespace

void ExponentiationOperator::transform_expression(Expression& expr, TraverseCtx& ctx) {
  if (BinaryExpression* binary = expr.as_binary_expression()) {
    if (binary->operator_ != BinaryOperator::Exponentiation) return;
    // One literal on either side is enough to leave the operator alone. An assignment needs the
    // test on its right side only, as its left side is a target and cannot be a literal.
    if (is_bigint_literal(binary->left) || is_bigint_literal(binary->right)) return;
    expr = build_math_pow(binary->span, binary->left, binary->right, ctx);
    return;
  }
  AssignmentExpression* assignment = expr.as_assignment_expression();
  if (assignment == nullptr || assignment->operator_ != AssignmentOperator::Exponentiation) return;
  if (is_bigint_literal(assignment->right)) return;
  switch (assignment->left.kind()) {
    case AssignmentTargetKind::AssignmentTargetIdentifier:
      lower_identifier_target(expr, ctx);
      return;
    case AssignmentTargetKind::StaticMemberExpression:
      lower_static_member_target(expr, ctx);
      return;
    case AssignmentTargetKind::ComputedMemberExpression:
      lower_computed_member_target(expr, ctx);
      return;
    case AssignmentTargetKind::PrivateFieldExpression:
      lower_private_field_target(expr, ctx);
      return;
    // A target of any other kind keeps its `**=` unchanged.
    default:
      return;
  }
}

Expression ExponentiationOperator::build_math_pow(Span span, Expression base, Expression exponent,
                                                  TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const Ident math("Math");
  // The lookup starts at the current scope, so when the program declares its own `Math` there, the
  // new reference is tied to that symbol and the semantic data stays in step with the tree.
  const SymbolId symbol = ctx.scoping.scoping().find_binding(ctx.current_scope_id(), math);
  IdentifierName pow;
  pow.name = Ident("pow");
  CallExpression call;
  call.span = span;
  call.callee = build_static_member_expression(
      span, Expression::from_identifier_reference(ctx.create_ident_reference(math, symbol)), false,
      pow, allocator);
  call.arguments = ArenaVec<Argument>::with_capacity_in(2, allocator);
  call.arguments.push(Argument::from_expression(base));
  call.arguments.push(Argument::from_expression(exponent));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

BoundIdentifier ExponentiationOperator::cache_in_temp(Expression expr, Temporaries& temporaries,
                                                      TraverseCtx& ctx) {
  const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(expr);
  VariableDeclarator declarator;
  declarator.id = temp.create_binding_pattern(ctx.ast);
  // The declarator carries no initializer. The value is assigned inside the expression, so `expr`
  // still runs at its original point and again on each pass through a loop.
  ctx.state->var_declarations.insert_var(declarator, ctx.ast.allocator());
  temporaries.push_back(build_assignment_to_binding(temp, expr, ctx));
  return temp;
}

Expression ExponentiationOperator::duplicate_member_object(Expression& object,
                                                           Temporaries& temporaries,
                                                           TraverseCtx& ctx) {
  if (const IdentifierReference* id = object.as_identifier_reference()) {
    const SymbolId symbol = id->reference_id.is_some()
                                ? ctx.scoping.scoping().get_reference(id->reference_id).symbol_id
                                : SymbolId();
    // A name with a known symbol can be read twice without a temporary, through a new reference to
    // the same symbol. An unresolved name falls through to the temporary, since reading a global
    // may run a getter.
    if (symbol.is_some()) {
      return Expression::from_identifier_reference(ctx.create_ident_reference(id->name, symbol));
    }
  }
  // `super` is not a value and cannot be stored in a variable, so the node is repeated instead.
  if (const Super* self = object.as_super()) {
    Super again;
    again.span = self->span;
    return Expression::from_super(alloc_node(ctx.ast.allocator(), again));
  }
  const BoundIdentifier temp = cache_in_temp(object, temporaries, ctx);
  // The slot and the return value get separate read expressions, so each place in the tree owns
  // its own node and reference.
  object = temp.create_read_expression(ctx.scoping, ctx.ast);
  return temp.create_read_expression(ctx.scoping, ctx.ast);
}

void ExponentiationOperator::lower_identifier_target(Expression& expr, TraverseCtx& ctx) {
  AssignmentExpression* assignment = pow_assignment(expr);
  IdentifierReference* id = assignment->left.as_assignment_target_identifier();
  NUV_CHECK(id != nullptr && id->reference_id.is_some(), kUnreachable);
  semantic::Reference& reference = ctx.scoping.scoping().get_reference_mut(id->reference_id);
  // The target no longer reads the variable. The read now belongs to the separate reference made
  // for the base, so this one is marked as a write alone.
  reference.flags = ReferenceFlags::Write;
  const SymbolId symbol = reference.symbol_id;
  Temporaries temporaries;
  Expression base;
  if (symbol.is_some()) {
    base = Expression::from_identifier_reference(ctx.create_ident_reference(id->name, symbol));
  } else {
    // An unresolved name is read once into a temporary: `x **= 2` becomes `_t = x, x =
    // Math.pow(_t, 2)`.
    const BoundIdentifier temp =
        cache_in_temp(ctx.create_unbound_ident_expression(id->name), temporaries, ctx);
    base = temp.create_read_expression(ctx.scoping, ctx.ast);
  }
  finish(expr, assignment, base, temporaries, ctx);
}

void ExponentiationOperator::lower_static_member_target(Expression& expr, TraverseCtx& ctx) {
  AssignmentExpression* assignment = pow_assignment(expr);
  StaticMemberExpression* member = assignment->left.as_static_member_expression();
  NUV_CHECK(member != nullptr, kUnreachable);
  Temporaries temporaries;
  // This has to run before `member->object` is used for the new target, because it may replace
  // that field with a read of the temporary.
  const Expression second = duplicate_member_object(member->object, temporaries, ctx);
  Allocator& allocator = ctx.ast.allocator();
  // Both sides use a string key: `a.b **= 2` with a declared `a` becomes `a["b"] =
  // Math.pow(a["b"], 2)`. Each side gets its own literal node.
  ComputedMemberExpression* target = ctx.ast.alloc_computed_member_expression(
      member->span, member->object,
      Expression::from_string_literal(property_string(member->property, ctx)), false);
  assignment->left = AssignmentTarget::from_computed_member_expression(target);
  const Expression base = build_computed_member_expression(
      Span(), second, false,
      Expression::from_string_literal(property_string(member->property, ctx)), allocator);
  finish(expr, assignment, base, temporaries, ctx);
}

void ExponentiationOperator::lower_computed_member_target(Expression& expr, TraverseCtx& ctx) {
  AssignmentExpression* assignment = pow_assignment(expr);
  ComputedMemberExpression* member = assignment->left.as_computed_member_expression();
  NUV_CHECK(member != nullptr, kUnreachable);
  Temporaries temporaries;
  // The object is cached before the key, which keeps the left-to-right order of evaluation.
  const Expression second = duplicate_member_object(member->object, temporaries, ctx);
  Expression key;
  switch (member->expression.kind()) {
    case ExpressionKind::BooleanLiteral:
    case ExpressionKind::NullLiteral:
    case ExpressionKind::NumericLiteral:
    case ExpressionKind::BigIntLiteral:
    case ExpressionKind::RegExpLiteral:
    case ExpressionKind::StringLiteral:
      // A literal key has no side effects, so it is copied, and the copy gets fresh ids.
      key = clone_in_with_mask(member->expression, kCloneFreshIds, ctx.ast.allocator());
      break;
    default: {
      // Any other key may have effects and must run once: `o[i++] **= 2` becomes `_t = i++, o[_t]
      // = Math.pow(o[_t], 2)` for a declared `o`.
      const BoundIdentifier temp = cache_in_temp(member->expression, temporaries, ctx);
      member->expression = temp.create_read_expression(ctx.scoping, ctx.ast);
      key = temp.create_read_expression(ctx.scoping, ctx.ast);
      break;
    }
  }
  const Expression base =
      build_computed_member_expression(Span(), second, false, key, ctx.ast.allocator());
  finish(expr, assignment, base, temporaries, ctx);
}

void ExponentiationOperator::lower_private_field_target(Expression& expr, TraverseCtx& ctx) {
  AssignmentExpression* assignment = pow_assignment(expr);
  PrivateFieldExpression* member = assignment->left.as_private_field_expression();
  NUV_CHECK(member != nullptr, kUnreachable);
  Temporaries temporaries;
  // The private target stays where it is, with at most its object replaced; only the node that
  // reads the field is new.
  const Expression second = duplicate_member_object(member->object, temporaries, ctx);
  PrivateFieldExpression base;
  base.object = second;
  base.field.span = member->field.span;
  base.field.name = member->field.name;
  finish(expr, assignment,
         Expression::from_private_field_expression(alloc_node(ctx.ast.allocator(), base)),
         temporaries, ctx);
}

}  // namespace nuv::transformer
