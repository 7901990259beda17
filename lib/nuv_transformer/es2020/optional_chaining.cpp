/*
 * Turns an optional chain into a conditional that yields `void 0`, or `true` under `delete`, when
 * a tested link is null or undefined, and the plain chain otherwise. `enter_expression` picks out
 * chains and wraps those in parameter lists in an arrow. `transform_chain_expression` has
 * `transform_chain_element` clear the `?.` flags from the inside out, with `link` adding one null
 * test per flag to a growing `||` expression. Two pieces of state run from link to link:
 * `temp_binding`, the temporary that can be used again, and `call_context`, the `this` value for a
 * following call. Both are reset once a chain is done, so the next chain does not inherit them.
 */
#include "nuv_transformer/es2020/optional_chaining.h"

#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

constexpr std::string_view kChainWithoutOptional =
    "internal error: entered unreachable code: Given chain expression certainly contains at "
    "least one optional expression,\n                 so it must return a transformed expression";

// Peels one layer, a pair of parentheses or a TypeScript type wrapper, and returns null when there
// is none. The result points into the wrapper node, so writing through it changes the operand and
// leaves the wrapper in place.
Expression* wrapped_slot(Expression& expr) {
  switch (expr.kind()) {
    case ExpressionKind::ParenthesizedExpression:
      return &expr.as_parenthesized_expression()->expression;
    case ExpressionKind::TSAsExpression:
      return &expr.as_ts_as_expression()->expression;
    case ExpressionKind::TSSatisfiesExpression:
      return &expr.as_ts_satisfies_expression()->expression;
    case ExpressionKind::TSTypeAssertion:
      return &expr.as_ts_type_assertion()->expression;
    case ExpressionKind::TSNonNullExpression:
      return &expr.as_ts_non_null_expression()->expression;
    case ExpressionKind::TSInstantiationExpression:
      return &expr.as_ts_instantiation_expression()->expression;
    default:
      return nullptr;
  }
}

// `transform_chain_element` dereferences the result without a test, so `expr` must be a call or a
// member expression.
bool* optional_flag(Expression& expr) {
  if (CallExpression* call = expr.as_call_expression()) return &call->optional;
  return ast::member_optional(expr);
}

// The chain's outermost link as an expression.
Expression element_expression(const ChainElement& element) {
  if (CallExpression* call = element.as_call_expression()) {
    return Expression::from_call_expression(call);
  }
  // The non-null wrapper is dropped: `a?.b!` continues as its operand `a?.b`.
  if (TSNonNullExpression* non_null = element.as_ts_non_null_expression()) {
    return non_null->expression;
  }
  return Expression::from_member_expression(element.to_member_expression());
}

// Returns an empty symbol both when the identifier carries no reference and when its reference
// resolved to nothing, as for a global. Callers take an empty symbol as a name that may be
// unsuitable for reading twice.
SymbolId symbol_of(const IdentifierReference& id, TraverseCtx& ctx) {
  if (id.reference_id.is_none()) return SymbolId();
  return ctx.scoping.scoping().get_reference(id.reference_id).symbol_id;
}

Expression binary(BinaryOperator op, Expression left, Expression right, TraverseCtx& ctx) {
  return Expression::from_binary_expression(
      ctx.ast.alloc_binary_expression(Span(), left, op, right));
}

Expression logical_or(Expression left, Expression right, TraverseCtx& ctx) {
  LogicalExpression node;
  node.left = left;
  node.operator_ = LogicalOperator::Or;
  node.right = right;
  return Expression::from_logical_expression(alloc_node(ctx.ast.allocator(), node));
}

Expression null_literal(TraverseCtx& ctx) {
  return Expression::from_null_literal(alloc_node(ctx.ast.allocator(), NullLiteral{}));
}

Expression this_expression(Span span, TraverseCtx& ctx) {
  ThisExpression node;
  node.span = span;
  return Expression::from_this_expression(alloc_node(ctx.ast.allocator(), node));
}

Expression static_member(Expression object, std::string_view property, TraverseCtx& ctx) {
  IdentifierName name;
  name.name = Ident(property);
  return build_static_member_expression(Span(), object, false, name, ctx.ast.allocator());
}

// `callee(first, ...arguments)` with `first` put in front.
void prepend_argument(CallExpression& call, Expression first, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // A new vector is filled because the added argument has to come first. Spread arguments are
  // carried over as they are, so `f(...xs)` can become `f.call(t, ...xs)`.
  auto arguments = ArenaVec<Argument>::with_capacity_in(call.arguments.len() + 1, allocator);
  arguments.push(Argument::from_expression(first));
  for (const Argument& argument : call.arguments) arguments.push(argument);
  call.arguments = arguments;
}

Expression call_with_one_argument(Expression callee, Expression argument, TraverseCtx& ctx) {
  CallExpression call;
  call.callee = callee;
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, ctx.ast.allocator());
  call.arguments.push(Argument::from_expression(argument));
  return Expression::from_call_expression(alloc_node(ctx.ast.allocator(), call));
}

// Expressions that can be evaluated again without calling anything. They end a member chain in
// `pure_read_spine` and are the accepted keys of computed members: `a[b]` qualifies, `a[b.c]` does
// not.
bool is_pure_leaf(Expression expr) {
  switch (expr.kind()) {
    case ExpressionKind::IdentifierReference:
    case ExpressionKind::ThisExpression:
    case ExpressionKind::Super:
    case ExpressionKind::BooleanLiteral:
    case ExpressionKind::NullLiteral:
    case ExpressionKind::NumericLiteral:
    case ExpressionKind::BigIntLiteral:
    case ExpressionKind::StringLiteral:
      return true;
    default:
      return false;
  }
}

// An identifier needs a reference of its own for each place it is read, so it is rebuilt with its
// symbol; the other leaves are cloned.
Expression copy_leaf(Expression expr, TraverseCtx& ctx) {
  if (const IdentifierReference* id = expr.as_identifier_reference()) {
    return reread_identifier(*id, id->span, ctx);
  }
  return clone_in_with_mask(expr, kCloneFreshIds, ctx.ast.allocator());
}

// `previous || first === null || second === void 0` (left-nested), or
// `previous || first == null` with loose null tests.
template <typename Second>
Expression extend_test(Expression previous, Expression first, Second second, TraverseCtx& ctx) {
  // `== null` matches null and undefined in one comparison. `second` is a callable so that the
  // second read is not built at all in this form.
  if (ctx.state->assumptions.no_document_all) {
    return logical_or(previous, binary(BinaryOperator::Equality, first, null_literal(ctx), ctx),
                      ctx);
  }
  const Expression head = logical_or(
      previous, binary(BinaryOperator::StrictEquality, first, null_literal(ctx), ctx), ctx);
  return logical_or(
      head, binary(BinaryOperator::StrictEquality, second(), build_void_zero(ctx.ast), ctx), ctx);
}

}  // namespace

// --- Shared helpers

Expression* inner_expression_slot(Expression* slot) {
  // Goes through any number of layers, so `((a as T))` ends at the slot of `a`. Without a wrapper
  // the given slot comes back. Callers assign through the result to replace the operand while
  // keeping its wrappers.
  for (Expression* inner = wrapped_slot(*slot); inner != nullptr; inner = wrapped_slot(*slot)) {
    slot = inner;
  }
  return slot;
}

// Makes a new reference with the name and symbol of `id`, so that one source identifier can stand
// in several places of the output without its node being shared.
Expression reread_identifier(const IdentifierReference& id, Span span, TraverseCtx& ctx) {
  IdentifierReference* again = ctx.create_ident_reference(id.name, symbol_of(id, ctx));
  again->span = span;
  return Expression::from_identifier_reference(again);
}

// Declares a `var` without initializer in the current hoist scope, named after `expr`. The caller
// has to put the assignment where the value is first evaluated, usually with `assign_to`. Chains
// in parameter lists must be moved into an arrow before this runs.
BoundIdentifier declare_temporary(Expression expr, TraverseCtx& ctx) {
  const BoundIdentifier binding = ctx.generate_uid_in_current_hoist_scope_based_on_node(expr);
  VariableDeclarator declarator;
  declarator.id = binding.create_binding_pattern(ctx.ast);
  ctx.state->var_declarations.insert_var(declarator, ctx.ast.allocator());
  return binding;
}

Expression assign_to(const BoundIdentifier& binding, Expression value, TraverseCtx& ctx) {
  return build_assignment_to_binding(binding, value, ctx);
}

namespace {

// The chain is the callee of a call through one or more parentheses; with
// none, the call is part of the chain itself.
bool is_parenthesized_callee(const TraverseCtx& ctx) {
  size_t level = 0;
  // Level 0 is the nearest ancestor. For `((a?.b))()` the loop passes two parentheses and stops at
  // the call, whose callee position confirms the match.
  while (ctx.ancestry.ancestor(level).type == AncestorType::ParenthesizedExpressionExpression) {
    ++level;
  }
  return level > 0 && ctx.ancestry.ancestor(level).type == AncestorType::CallExpressionCallee;
}

// The members from `expr` down to its innermost object, outermost first, and
// that object; false when `expr` does more than read names and members.
bool pure_read_spine(Expression expr, std::vector<Expression>* spine, Expression* leaf) {
  Expression at = expr;
  for (;;) {
    if (is_pure_leaf(at)) break;
    // Parentheses are stepped over without being recorded, so a copy made from the spine does not
    // have them. TypeScript wrappers are not stepped over and make the walk return false.
    if (ParenthesizedExpression* paren = at.as_parenthesized_expression()) {
      at = paren->expression;
      continue;
    }
    if (ComputedMemberExpression* member = at.as_computed_member_expression()) {
      if (!is_pure_leaf(member->expression)) return false;
    } else if (!at.is_member_expression()) {
      return false;
    }
    // For `a.b[c].d` the spine receives `a.b[c].d`, `a.b[c]` and `a.b`, and the leaf is `a`.
    if (spine != nullptr) spine->push_back(at);
    at = *ast::member_object(at);
  }
  if (leaf != nullptr) *leaf = at;
  return true;
}

}  // namespace

bool is_pure_reads(Expression expr) { return pure_read_spine(expr, nullptr, nullptr); }

// Returns none when `expr` does more than read, which callers take as the signal to use a
// temporary. The copy is rebuilt from the leaf outwards, hence the reverse walk over the spine.
// Each member is a new node with an unassigned id, the copied object beneath it and its `?.` flag
// cleared.
Expression copy_pure_reads(Expression expr, TraverseCtx& ctx) {
  std::vector<Expression> spine;
  Expression at;
  if (!pure_read_spine(expr, &spine, &at)) return Expression::none();
  Allocator& allocator = ctx.ast.allocator();
  Expression copy = copy_leaf(at, ctx);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    if (const StaticMemberExpression* member = it->as_static_member_expression()) {
      StaticMemberExpression node = *member;
      node.node_id = kUnassignedNodeId;
      node.object = copy;
      node.optional = false;
      copy = Expression::from_static_member_expression(alloc_node(allocator, node));
    } else if (const ComputedMemberExpression* member = it->as_computed_member_expression()) {
      ComputedMemberExpression node = *member;
      node.node_id = kUnassignedNodeId;
      node.object = copy;
      node.expression = copy_leaf(member->expression, ctx);
      node.optional = false;
      copy = Expression::from_computed_member_expression(alloc_node(allocator, node));
    } else {
      // Static and computed members are handled above, so the spine entry left here is a private
      // field access.
      PrivateFieldExpression node = *it->as_private_field_expression();
      node.node_id = kUnassignedNodeId;
      node.object = copy;
      node.optional = false;
      copy = Expression::from_private_field_expression(alloc_node(allocator, node));
    }
  }
  return copy;
}

// --- The in-parameters flag

void OptionalChaining::enter_formal_parameters() {
  // The enter and exit methods share this condition, which keeps pushes and pops paired. It
  // includes the nullish setting because that lowering reads the flag too.
  if (!optional_chaining_enabled && !nullish_coalescing_enabled) return;
  saved_in_formal_parameters_.push_back(in_formal_parameters);
  in_formal_parameters = true;
}

// A body nested in a parameter list, as in `(x = () => { ... }) => {}`, can hold its own `var`, so
// the flag goes off here. Leaving the body restores the saved value, which is true in this
// example.
void OptionalChaining::enter_function_body() {
  if (!optional_chaining_enabled && !nullish_coalescing_enabled) return;
  saved_in_formal_parameters_.push_back(in_formal_parameters);
  in_formal_parameters = false;
}

void OptionalChaining::exit_formal_parameters() {
  if (!optional_chaining_enabled && !nullish_coalescing_enabled) return;
  // An exit without a matching enter is an internal error.
  NUV_CHECK(!saved_in_formal_parameters_.empty(), kUnwrapNone);
  in_formal_parameters = saved_in_formal_parameters_.back();
  saved_in_formal_parameters_.pop_back();
}

// Parameters and bodies push onto the same stack, so leaving either is the same restore.
void OptionalChaining::exit_function_body() { exit_formal_parameters(); }

// --- Entry

void OptionalChaining::enter_expression(Expression& expr, TraverseCtx& ctx) {
  if (!optional_chaining_enabled) return;
  bool is_delete = false;
  if (expr.as_chain_expression() == nullptr) {
    // `delete a?.b` is taken as a whole. Lowering just the chain would leave `delete` applied to a
    // conditional instead of to the member.
    const UnaryExpression* unary = expr.as_unary_expression();
    if (unary == nullptr || unary->operator_ != UnaryOperator::Delete ||
        unary->argument.as_chain_expression() == nullptr) {
      return;
    }
    is_delete = true;
  }
  if (in_formal_parameters) {
    // Lowered inside the arrow's body, where its temporaries can live.
    expr = wrap_expression_in_arrow_iife(expr, ctx);
    return;
  }
  expr = transform_chain_expression(is_delete, expr, ctx);
}

// Both kinds of input give a conditional: `a?.b` becomes `a === null || a === void 0 ? void 0 :
// a.b`, and `delete a?.b` becomes `a === null || a === void 0 ? true : delete a.b`. `expr` must
// hold a chain, or a unary expression over one when `is_delete` is set.
Expression OptionalChaining::transform_chain_expression(bool is_delete, Expression& expr,
                                                        TraverseCtx& ctx) {
  UnaryExpression* unary = is_delete ? expr.as_unary_expression() : nullptr;
  ChainExpression* chain =
      is_delete ? (unary != nullptr ? unary->argument.as_chain_expression() : nullptr)
                : expr.as_chain_expression();
  NUV_CHECK(chain != nullptr, kUnreachable);
  const Span span = chain->span;
  Expression element = element_expression(chain->expression);

  // Rewrites `element` in place into the chain without `?.` and returns the condition under which
  // it is skipped. None means that no link was optional.
  const Expression test = transform_chain_element(element, ctx);
  if (test.is_none()) internal_error(kChainWithoutOptional);

  if (is_delete) {
    // The existing `delete` node is kept and now takes the plain member as its argument.
    unary->argument = element;
    element = Expression::from_unary_expression(unary);
  } else if (is_parenthesized_callee(ctx)) {
    // `(a?.b)()` calls with `a` as `this`, behind any number of parentheses.
    Expression receiver;
    // The receiver is the object of the last member. With a resolved `a`, `(a?.b.c)()` gets the
    // branch `(_a$b = a.b).c.bind(_a$b)`: the object is evaluated and stored as part of the
    // callee, before the argument of `bind` reads it.
    if (Expression* object = element.is_member_expression() ? ast::member_object(element) : nullptr) {
      Expression* inner = inner_expression_slot(object);
      // With pure getters the object can be read twice, giving `a.b.c.bind(a.b)`. A none result,
      // for example when the object contains a call, falls through to the branches below.
      if (ctx.state->assumptions.pure_getters) receiver = copy_pure_reads(*inner, ctx);
      if (receiver.is_some()) {
      } else if (const IdentifierReference* id = inner->as_identifier_reference()) {
        receiver = reread_identifier(*id, Span(), ctx);
      } else {
        const BoundIdentifier temp = declare_temporary(*inner, ctx);
        *inner = assign_to(temp, *inner, ctx);
        receiver = temp.create_read_expression(ctx.scoping, ctx.ast);
      }
    } else {
      receiver = call_context_expression(ctx);
    }
    element = call_with_one_argument(static_member(element, "bind", ctx), receiver, ctx);
  }

  // The reset comes after the receiver above has been built, since that may read `call_context`. A
  // binding left in `temp_binding` would make a later chain assign to this chain's temporary.
  call_context = CallContext::none();
  temp_binding.reset();

  Expression alternate = element;
  Expression consequent;
  if (is_delete) {
    BooleanLiteral yes;
    yes.value = true;
    consequent = Expression::from_boolean_literal(alloc_node(ctx.ast.allocator(), yes));
  } else {
    consequent = build_void_zero(ctx.ast);
  }
  ConditionalExpression conditional;
  conditional.span = span;
  conditional.test = test;
  conditional.consequent = consequent;
  conditional.alternate = alternate;
  return Expression::from_conditional_expression(alloc_node(ctx.ast.allocator(), conditional));
}

// Strips the `?.` flags from the chain in `expr` and returns the joined null test, or none if no
// flag was set. The collected slots point into the tree, so each rewrite of an inner link is
// already visible when an outer link is handled.
Expression OptionalChaining::transform_chain_element(Expression& expr, TraverseCtx& ctx) {
  // A loop over the object and callee slots, so chains of any length cost
  // heap and not stack: first down to the innermost link, then the links
  // are lowered from the inside out.
  std::vector<Expression*> links;
  Expression* slot = &expr;
  for (;;) {
    slot = inner_expression_slot(slot);
    if (slot->is_member_expression()) {
      links.push_back(slot);
      slot = ast::member_object(*slot);
    } else if (CallExpression* call = slot->as_call_expression()) {
      links.push_back(slot);
      slot = &call->callee;
    } else if (ChainExpression* chain = slot->as_chain_expression()) {
      *slot = element_expression(chain->expression);
    } else {
      break;
    }
  }

  const bool pure = ctx.state->assumptions.pure_getters;
  Expression test;
  // `links` runs from the outermost link inwards, so it is read backwards. For `a?.b.c?.d` the
  // order is `.b`, `.c`, `.d`; `.c` has no flag and stays part of the object tested for `.d`.
  for (auto it = links.rbegin(); it != links.rend(); ++it) {
    Expression& link_expr = **it;
    bool* optional = optional_flag(link_expr);
    if (!*optional) continue;
    *optional = false;
    if (link_expr.as_call_expression() == nullptr) {
      // A member link tests its object, not itself: `a?.b` tests `a`.
      test = link(false, false, test, *ast::member_object(link_expr), ctx);
      continue;
    }
    CallExpression* call = link_expr.as_call_expression();
    Expression* callee = inner_expression_slot(&call->callee);
    // With pure member reads a member callee is read again in place, which
    // keeps its receiver; a callee whose object does more than read goes
    // through temporaries as without the assumption.
    const bool keep_callee = pure && callee->is_member_expression() && is_pure_reads(*callee);
    // A call without a member callee needs no receiver, and a kept member callee supplies its own,
    // so under pure getters both stay plain calls.
    const bool pure_link = pure && (keep_callee || !callee->is_member_expression());
    test = link(true, keep_callee, test, *callee, ctx);
    if (pure_link || call_context.kind == CallContext::Kind::None) continue;
    // After `link` the callee slot holds a read of a temporary, the original name, or `(0, eval)`.
    // The last is no identifier and is left as an ordinary call.
    const IdentifierReference* id = callee->as_identifier_reference();
    if (id == nullptr) continue;
    // A context that names the callee itself marks a plain call: `a?.()` with a resolved `a` stays
    // `a()`. If either symbol is missing, the equal names decide.
    if (call_context.kind == CallContext::Kind::Binding && call_context.name == id->name) {
      const SymbolId symbol = symbol_of(*id, ctx);
      if (call_context.symbol.is_none() || symbol.is_none() || call_context.symbol == symbol) {
        continue;
      }
    }
    *callee = static_member(*callee, "call", ctx);
    // The callee was detached from its object by the temporary, so the receiver is passed
    // explicitly. With a resolved `a`, `a.b?.(x)` ends in `_a$b.call(a, x)`.
    prepend_argument(*call, call_context_expression(ctx), ctx);
  }
  return test;
}

// Builds the test for one optional link and joins it to `previous`, which is none for the
// innermost one. `expr` is the object or callee slot being tested; unless it can be read again, it
// is replaced by a read of the temporary that the test assigns. For calls this also settles
// `call_context`, which `transform_chain_element` consults straight afterwards.
Expression OptionalChaining::link(bool is_call, bool keep_callee, Expression previous,
                                  Expression& expr, TraverseCtx& ctx) {
  const bool pure =
      ctx.state->assumptions.pure_getters &&
      (keep_callee || !is_call || !inner_expression_slot(&expr)->is_member_expression());
  Expression* inner = inner_expression_slot(&expr);
  const bool loose = ctx.state->assumptions.no_document_all;
  if (keep_callee) {
    // Tested on copies; the callee stays as written.
    const Expression first = copy_pure_reads(*inner, ctx);
    if (previous.is_none()) {
      return build_null_or_undefined_test(
          first, loose ? Expression::none() : copy_pure_reads(*inner, ctx), ctx);
    }
    return extend_test(
        previous, first, [&] { return copy_pure_reads(*inner, ctx); }, ctx);
  }

  if (previous.is_none()) {
    if (IdentifierReference* id = inner->as_identifier_reference()) {
      const SymbolId symbol = symbol_of(*id, ctx);
      const bool is_eval = symbol.is_none() && id->name.as_str() == "eval";
      // A name resolved to a symbol is tested directly. An unresolved one may be a getter on the
      // global object, so it is read once into a temporary unless pure getters are assumed.
      if (symbol.is_some() || pure || is_eval) {
        if (id->name.as_str() == "eval") {
          // `(0, eval)` keeps the call indirect.
          Allocator& allocator = ctx.ast.allocator();
          NumericLiteral zero;
          zero.base = NumberBase::Decimal;
          SequenceExpression sequence;
          sequence.expressions = ArenaVec<Expression>::with_capacity_in(2, allocator);
          sequence.expressions.push(Expression::from_numeric_literal(alloc_node(allocator, zero)));
          sequence.expressions.push(*inner);
          *inner = Expression::from_sequence_expression(alloc_node(allocator, sequence));
        }
        // `id` still points at the identifier node even where its slot now holds the sequence.
        // Recording the callee's own name here is what keeps `a?.()` from gaining a `.call`.
        call_context = CallContext::binding(id->name, symbol);
        const Expression first = reread_identifier(*id, Span(), ctx);
        return build_null_or_undefined_test(
            first, loose ? Expression::none() : reread_identifier(*id, Span(), ctx), ctx);
      }
    }
    // The temporary is named from `expr` before the next step can put an assignment inside its
    // object.
    const BoundIdentifier temp = declare_temporary(expr, ctx);
    if (is_call && !pure) {
      // For `a.b?.()` with an unresolved `a`, this stores the object as well: the test assigns
      // `(_a = a).b` to the callee's temporary, and the call later receives `_a` as `this`.
      set_member_call_context(*inner, ctx);
      // A callee that is no member is called with an undefined `this`.
      if (!inner->is_member_expression()) call_context = CallContext::none();
    }
    // The value is taken before the slot is overwritten with the read; the other order would
    // assign the temporary to itself.
    const Expression value = expr;
    expr = temp.create_read_expression(ctx.scoping, ctx.ast);
    // Kept so that a following member link can use the same temporary.
    temp_binding = temp;
    const Expression assigned = assign_to(temp, value, ctx);
    return build_null_or_undefined_test(
        assigned, loose ? Expression::none() : temp.create_read_expression(ctx.scoping, ctx.ast),
        ctx);
  }

  if (is_call) {
    // The temporary may still hold the receiver of this call. Dropping the binding makes the code
    // below declare a new one for the callee, so that storing the callee does not overwrite the
    // receiver.
    if (temp_binding.has_value()) {
      call_context = CallContext::binding(temp_binding->name, temp_binding->symbol_id);
      temp_binding.reset();
    }
    set_member_call_context(*inner, ctx);
    if (!inner->is_member_expression()) call_context = CallContext::none();
  }
  // Successive member links share one temporary. For `a?.b?.c` with an unresolved `a` the second
  // test is `(_a = _a.b) === null || _a === void 0`, and the result reads `_a.c`.
  if (!temp_binding.has_value()) temp_binding = declare_temporary(expr, ctx);
  const BoundIdentifier temp = *temp_binding;
  const Expression value = expr;
  expr = temp.create_read_expression(ctx.scoping, ctx.ast);
  const Expression assigned = assign_to(temp, value, ctx);
  return extend_test(
      previous, assigned, [&] { return temp.create_read_expression(ctx.scoping, ctx.ast); }, ctx);
}

// Chooses the `this` value for a call through a member and, where the object cannot be read twice,
// rewrites it to store itself in a temporary. A callee that is no member leaves `call_context`
// untouched, which is why `link` sets it to none afterwards.
void OptionalChaining::set_member_call_context(Expression& callee, TraverseCtx& ctx) {
  Expression* member = inner_expression_slot(&callee);
  Expression* object = ast::member_object(*member);
  if (object == nullptr) return;
  Expression* inner = inner_expression_slot(object);
  // A method found through `super` is called with the current `this`, and `super` cannot be passed
  // as a value.
  if (inner->as_this_expression() != nullptr || inner->as_super() != nullptr) {
    call_context = CallContext::this_();
    return;
  }
  if (const IdentifierReference* id = inner->as_identifier_reference()) {
    const SymbolId symbol = symbol_of(*id, ctx);
    if (symbol.is_some() || ctx.state->assumptions.pure_getters || id->name.as_str() == "eval") {
      call_context = CallContext::binding(id->name, symbol);
      return;
    }
  }
  const BoundIdentifier temp = declare_temporary(*object, ctx);
  *object = assign_to(temp, *object, ctx);
  call_context = CallContext::binding(temp.name, temp.symbol_id);
}

// Gives a new node on each call. Without a recorded binding the result is `this`.
Expression OptionalChaining::call_context_expression(TraverseCtx& ctx) {
  if (call_context.kind == CallContext::Kind::Binding) {
    return Expression::from_identifier_reference(
        ctx.create_ident_reference(call_context.name, call_context.symbol));
  }
  return this_expression(Span(), ctx);
}

// `expr` is evaluated first and may be the assignment whose result `id` reads, so the two must not
// be swapped. `id` is unused when the loose comparison is chosen, and callers pass none in that
// case.
Expression OptionalChaining::build_null_or_undefined_test(Expression expr, Expression id,
                                                          TraverseCtx& ctx) {
  if (ctx.state->assumptions.no_document_all) {
    return binary(BinaryOperator::Equality, expr, null_literal(ctx), ctx);
  }
  return logical_or(binary(BinaryOperator::StrictEquality, expr, null_literal(ctx), ctx),
                    build_undefined_test(id, ctx), ctx);
}

// Compares with `void 0` because the name `undefined` can be shadowed by a local binding.
Expression OptionalChaining::build_undefined_test(Expression id, TraverseCtx& ctx) {
  return binary(BinaryOperator::StrictEquality, id, build_void_zero(ctx.ast), ctx);
}

}  // namespace nuv::transformer
