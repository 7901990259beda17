// Private members inside optional chains: the chain is split into a null
// test of the optional links below the private member and a plain
// expression, since a helper call cannot stay inside the chain. The steps
// recurse along the links and move to a fresh stack segment when the
// current one runs low.

#include <string_view>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

namespace {

constexpr std::string_view kChainWithoutOptional =
    "The ChainExpression must contain at least one optional expression, so it can never be "
    "`None` here.";

// Some link on the spine of `expression` is optional.
bool has_optional_link(Expression expression) {
  // Walks down through member objects, callees and non-null assertions until it meets an optional
  // link. A node of some other kind ends the spine with false, so links inside call arguments or
  // computed keys don't count.
  Expression at = expression;
  for (;;) {
    if (at.is_member_expression()) {
      if (*member_optional(at)) return true;
      at = *member_object(at);
    } else if (CallExpression* call = at.as_call_expression()) {
      if (call->optional) return true;
      at = *inner_expression_slot(&call->callee);
    } else if (TSNonNullExpression* non_null = at.as_ts_non_null_expression()) {
      at = non_null->expression;
    } else {
      return false;
    }
  }
}

// The chain's parent is the callee of a call, through parentheses.
bool chain_is_callee(TraverseCtx& ctx) {
  // The loop skips the parentheses, and `level > 0` demands at least one pair: `(a?.#m)()` gives
  // true at level 1, while a chain with no parentheses around it gives false.
  size_t level = 0;
  while (ctx.ancestry.ancestor(level).type == AncestorType::ParenthesizedExpressionExpression) {
    ++level;
  }
  return level > 0 && ctx.ancestry.ancestor(level).type == AncestorType::CallExpressionCallee;
}

Expression static_member(Expression object, std::string_view name, bool optional,
                         TraverseCtx& ctx) {
  IdentifierName property;
  property.name = Ident(name);
  return build_static_member_expression(Span(), object, optional, property, ctx.ast.allocator());
}

void prepend_argument(CallExpression& call, Expression first, TraverseCtx& ctx) {
  // The argument list is rebuilt one slot larger so that the receiver comes first, as `.call`
  // expects: arguments `(1, 2)` with receiver `a` become `(a, 1, 2)`.
  auto arguments =
      ArenaVec<Argument>::with_capacity_in(call.arguments.len() + 1, ctx.ast.allocator());
  arguments.push(Argument::from_expression(first));
  for (const Argument& argument : call.arguments) arguments.push(argument);
  call.arguments = arguments;
}

}  // namespace

// Runs `fn` here, or on a fresh stack segment when this one runs low.
#define NUV_CHAIN_STEP(call)                                                       \
  if (chain_budget_ == nullptr) {                                                  \
    return with_nesting_budget(chain_budget_, [&] { return call; });               \
  }                                                                                \
  if (chain_budget_->stack_low()) [[unlikely]] {                                   \
    return chain_budget_->on_fresh_segment([&] { return call; });                  \
  }

// Returns the null test and the plain expression that holds when the test is false, and leaves
// `chain` empty for the caller to fill. On nullopt the chain stays in its slot, though private
// members inside it may already be rewritten.
std::optional<std::pair<Expression, Expression>> ClassProperties::lower_private_chain(
    Expression& chain, TraverseCtx& ctx) {
  ChainExpression* node = chain.as_chain_expression();
  NUV_CHECK(node != nullptr, kUnreachable);
  Expression element = node->expression.to_expression();
  Expression test;
  if (PrivateFieldExpression* field = element.as_private_field_expression();
      field != nullptr) {
    // In `a?.#x` the optional link is the field's own, so `a` itself is tested. In `a?.b.#x` it
    // sits lower: the link is cleared, `a` is tested, and `a.b` remains as the object.
    test = field->optional ? build_nullish_test(field->object, ctx)
                           : detach_optional_link(field->object, ctx);
    if (test.is_none()) internal_error(kChainWithoutOptional);
    field->optional = false;
    // As a parenthesized callee, `(a?.#m)()` still has to pass `a` as `this`, which a plain read
    // would lose, so a bound function is built instead.
    const Expression plain = chain_is_callee(ctx) ? build_bound_private_callee(*field, ctx)
                                                  : transform_private_field_read(*field, false, ctx);
    chain = Expression::none();
    return std::make_pair(test, plain);
  }
  if (element.is_member_expression()) {
    Expression* object = inner_expression_slot(member_object(element));
    test = lower_chain_link(*object, ctx);
    // No test to lift out: either there is no private member below, or the code below already put
    // its guard inside, or, as in `a.#x?.b`, the private read has no optional link under it and
    // simply becomes the object of the native chain.
    if (test.is_none()) return std::nullopt;
    if (*member_optional(element)) {
      // The chain stays native, with the guard inside.
      *object = build_void_guard(test, *object, ctx);
      return std::nullopt;
    }
  } else if (CallExpression* call = element.as_call_expression()) {
    test = lower_chain_call(*call, ctx);
    if (test.is_none()) return std::nullopt;
  } else if (TSNonNullExpression* non_null = element.as_ts_non_null_expression()) {
    test = lower_chain_link(non_null->expression, ctx);
    if (test.is_none()) return std::nullopt;
    // The assertion node is dropped and its operand becomes the plain expression, so the callee
    // check below sees the member inside it.
    element = non_null->expression;
  } else {
    return std::nullopt;
  }
  if (chain_is_callee(ctx) && element.is_member_expression()) {
    // `(a?.#x.m)()` calls `m` with the member's object as `this`.
    Expression* object = member_object(element);
    // The object is needed twice, for the member read and as the argument of `bind`. The first
    // copy goes where it is evaluated first, and the receiver is evaluated after it.
    auto [first, receiver] = duplicate_expression(*object, false, ctx);
    *object = first;
    CallExpression bind;
    bind.callee = static_member(element, "bind", false, ctx);
    bind.arguments = ArenaVec<Argument>::with_capacity_in(1, ctx.ast.allocator());
    bind.arguments.push(Argument::from_expression(receiver));
    element = Expression::from_call_expression(alloc_node(ctx.ast.allocator(), bind));
  }
  chain = Expression::none();
  return std::make_pair(test, element);
}

// Lowers the topmost private member found down the links of `slot`. A returned test must be placed
// by the caller around whatever contains `slot`; none means nothing is left to place, not that
// `slot` is unchanged.
Expression ClassProperties::lower_chain_link(Expression& slot, TraverseCtx& ctx) {
  NUV_CHAIN_STEP(lower_chain_link(slot, ctx))
  PrivateFieldExpression* field = slot.as_private_field_expression();
  if (field != nullptr) {
    const Expression test = field->optional ? build_nullish_test(field->object, ctx)
                                            : detach_optional_link(field->object, ctx);
    field->optional = false;
    slot = transform_private_field_read(*field, false, ctx);
    return test;
  }
  if (slot.is_member_expression()) {
    Expression* object = inner_expression_slot(member_object(slot));
    const Expression test = lower_chain_link(*object, ctx);
    // If this link is not optional, the test travels up, since reading a property of a guarded
    // `void 0` would throw. If it is optional, as in `a?.#x?.b`, the guard can stay in the object,
    // because `?.b` stops on `void 0`.
    if (test.is_none() || !*member_optional(slot)) return test;
    *object = build_void_guard(test, *object, ctx);
    return Expression::none();
  }
  if (CallExpression* call = slot.as_call_expression()) return lower_chain_call(*call, ctx);
  return Expression::none();
}

// Clears the nearest optional link at or below `slot` and returns the null test of what stood
// before it, or none when the spine has no such link. Links further down are left to
// build_nullish_test: for `a?.b?.c`, `?.c` is cleared and `a?.b` becomes the tested value.
Expression ClassProperties::detach_optional_link(Expression& slot, TraverseCtx& ctx) {
  NUV_CHAIN_STEP(detach_optional_link(slot, ctx))
  if (slot.is_member_expression()) {
    bool* optional = member_optional(slot);
    if (*optional) {
      *optional = false;
      return build_nullish_test(*member_object(slot), ctx);
    }
    return detach_optional_link(*member_object(slot), ctx);
  }
  if (TSNonNullExpression* non_null = slot.as_ts_non_null_expression()) {
    return detach_optional_link(non_null->expression, ctx);
  }
  CallExpression* call = slot.as_call_expression();
  if (call == nullptr) return Expression::none();
  if (!call->optional) return detach_optional_link(call->callee, ctx);
  call->optional = false;
  Expression* callee = inner_expression_slot(&call->callee);
  // A callee that is no member has no receiver to keep, so `f?.()` becomes a test of `f` and a
  // direct call.
  if (!callee->is_member_expression()) return build_nullish_test(*callee, ctx);
  Expression* object = inner_expression_slot(member_object(*callee));
  const Expression test = lower_chain_link(*object, ctx);
  const bool optional_member = *member_optional(*callee);
  if (test.is_some() && optional_member) *object = build_void_guard(test, *object, ctx);
  // The test below replaces the callee by a re-read that may be a temp, which loses `this`. The
  // receiver is therefore copied first: `a.m?.()` tests `_m = a.m` and then calls `_m.call(a)`.
  auto [first, receiver] = duplicate_expression(*object, false, ctx);
  *object = first;
  // For `a?.#x.m?.()` the guard must enclose the whole callee, as `.m` cannot be read from `void
  // 0`. It comes after the duplication, which needs the bare member; a guarded `void 0` then makes
  // the callee test true, so the receiver is not evaluated.
  if (test.is_some() && !optional_member) *callee = build_void_guard(test, *callee, ctx);
  const Expression cached_test = build_nullish_test(*callee, ctx);
  *callee = static_member(*callee, "call", false, ctx);
  prepend_argument(*call, receiver, ctx);
  return cached_test;
}

Expression ClassProperties::lower_chain_call(CallExpression& call, TraverseCtx& ctx) {
  NUV_CHAIN_STEP(lower_chain_call(call, ctx))
  Expression* callee = inner_expression_slot(&call.callee);
  if (PrivateFieldExpression* field = callee->as_private_field_expression();
      field != nullptr) {
    // The optional link is detached without turning the field into a read, because
    // lower_private_call still needs the member and its object to make the call with the right
    // `this`.
    const Expression test = detach_optional_link(*callee, ctx);
    call.callee = *callee;
    lower_private_call(call, ctx);
    return test;
  }
  Expression test;
  if (callee->is_member_expression()) {
    Expression* object = inner_expression_slot(member_object(*callee));
    test = lower_chain_link(*object, ctx);
    if (test.is_some() && *member_optional(*callee)) {
      *object = build_void_guard(test, *object, ctx);
      test = Expression::none();
    }
  } else if (CallExpression* inner = callee->as_call_expression()) {
    test = lower_chain_call(*inner, ctx);
  }
  // Without an optional call the test goes on up to the caller; without a test, the call stays
  // native.
  if (!call.optional || test.is_none()) return test;
  NUV_CHECK(callee->is_member_expression(), kUnreachable);
  Expression* object = member_object(*callee);
  auto [first, receiver] = duplicate_expression(*object, false, ctx);
  *object = first;
  // `a?.#x.m?.()` becomes a guarded `m` followed by `?.call(receiver)`. The optional link moves
  // from the call to the `.call` member, so a `void 0` from the guard or a nullish `m` still ends
  // the chain, and no test is left to return.
  call.callee = static_member(build_void_guard(test, *callee, ctx), "call", true, ctx);
  call.optional = false;
  prepend_argument(call, receiver, ctx);
  return Expression::none();
}

// Returns an expression that is true when the value in `slot` is null or undefined, and puts a
// re-read of that value in `slot`. The test has to run before `slot` is used, since it may be what
// assigns the temp.
Expression ClassProperties::build_nullish_test(Expression& slot, TraverseCtx& ctx) {
  NUV_CHAIN_STEP(build_nullish_test(slot, ctx))
  Expression* place = inner_expression_slot(&slot);
  Expression value = *place;
  Allocator& allocator = ctx.ast.allocator();
  bool needs_temp = false;
  const Expression below = lower_chain_link(value, ctx);
  if (below.is_some()) {
    value = build_void_guard(below, value, ctx);
    needs_temp = true;
  } else if (has_optional_link(value)) {
    // The value is cut out of its old chain, so optional links left in it need a chain node of
    // their own: `a?.b` is tested as `(_temp = a?.b) === null || _temp === void 0`.
    ChainExpression chain;
    chain.expression = ChainElement::from_expression(value);
    value = Expression::from_chain_expression(alloc_node(allocator, chain));
    needs_temp = true;
  }
  Expression first;
  Expression second;
  if (!needs_temp) {
    switch (value.kind()) {
      case ExpressionKind::BooleanLiteral:
      case ExpressionKind::NullLiteral:
      case ExpressionKind::NumericLiteral:
      case ExpressionKind::BigIntLiteral:
      case ExpressionKind::RegExpLiteral:
      case ExpressionKind::StringLiteral:
      case ExpressionKind::Super:
      case ExpressionKind::ThisExpression:
        // These values can be repeated without a temp. The original node goes into the test, and
        // the other two places get clones, so no node is shared.
        first = value;
        *place = clone_in_with_mask(value, kCloneFreshIds, allocator);
        second = clone_in_with_mask(value, kCloneFreshIds, allocator);
        break;
      case ExpressionKind::TemplateLiteral:
        if (value.as_template_literal()->expressions.empty()) {
          first = value;
          *place = duplicate_expression(value, false, ctx).second;
          second = duplicate_expression(value, false, ctx).second;
        } else {
          needs_temp = true;
        }
        break;
      case ExpressionKind::IdentifierReference: {
        const IdentifierReference* id = value.as_identifier_reference();
        // Only an identifier resolved to a symbol is read again. An unresolved one may be a global
        // whose read runs a getter, so it goes through a temp and is read once.
        if (id->reference_id.is_some() &&
            ctx.scoping.scoping().get_reference(id->reference_id).symbol_id.is_some()) {
          first = value;
          *place = reread_identifier(*id, Span(), ctx);
          second = reread_identifier(*id, Span(), ctx);
        } else {
          needs_temp = true;
        }
        break;
      }
      default:
        needs_temp = true;
        break;
    }
  }
  if (needs_temp) {
    BoundIdentifier temp;
    if (const IdentifierReference* id = value.as_identifier_reference()) {
      temp = ctx.generate_binding(ctx.generate_uid_name(id->name.as_str()),
                                  ctx.current_hoist_scope_id(), SymbolFlags::FunctionScopedVariable);
    } else {
      temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(value);
    }
    declare_var(temp, ctx);
    // The assignment becomes the left operand, which is evaluated first; the second comparison and
    // the read left in `slot` rely on that order.
    first = build_assignment_to_binding(temp, value, ctx);
    second = temp.create_read_expression(ctx.scoping, ctx.ast);
    *place = temp.create_read_expression(ctx.scoping, ctx.ast);
  }
  const Expression null_value = Expression::from_null_literal(alloc_node(allocator, NullLiteral{}));
  // `== null` covers null and undefined in one comparison, but is also true for `document.all`, so
  // it needs this assumption; `second` is then not used.
  if (ctx.state->assumptions.no_document_all) {
    return Expression::from_binary_expression(
        ctx.ast.alloc_binary_expression(Span(), first, BinaryOperator::Equality, null_value));
  }
  // Otherwise `a` gives `a === null || a === void 0`, with `first` on the left because it may hold
  // the assignment.
  LogicalExpression either;
  either.left = Expression::from_binary_expression(
      ctx.ast.alloc_binary_expression(Span(), first, BinaryOperator::StrictEquality, null_value));
  either.operator_ = LogicalOperator::Or;
  either.right = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
      Span(), second, BinaryOperator::StrictEquality, build_void_zero(ctx.ast)));
  return Expression::from_logical_expression(alloc_node(allocator, either));
}

#undef NUV_CHAIN_STEP

}  // namespace nuv::transformer
