// `super` property accesses in code moved out of a class body become calls
// of the `superPropGet` / `superPropSet` helpers with an explicit home
// object and receiver.

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

namespace {

Expression number(double value, TraverseCtx& ctx) {
  NumericLiteral literal;
  literal.value = value;
  literal.base = NumberBase::Decimal;
  return Expression::from_numeric_literal(alloc_node(ctx.ast.allocator(), literal));
}

// The key of `super.name` or `super[key]`; none when `member` is no super
// member.
std::optional<Expression> super_key(const Expression& member, TraverseCtx& ctx) {
  if (const StaticMemberExpression* node = member.as_static_member_expression()) {
    if (node->object.as_super() == nullptr) return std::nullopt;
    return Expression::from_string_literal(
        ctx.ast.alloc_string_literal(node->property.span, Atom(node->property.name.as_str())));
  }
  if (const ComputedMemberExpression* node = member.as_computed_member_expression()) {
    if (node->object.as_super() == nullptr) return std::nullopt;
    // The key node itself is returned, not a copy, so the caller has to drop the old member
    // expression. The cast is needed for the signature alone: the slot is read here and not
    // changed.
    return *inner_expression_slot(const_cast<Expression*>(&node->expression));
  }
  return std::nullopt;
}

// Wraps the target in an expression that shares its node, so that super_key can serve reads and
// writes alike. Targets that are not member expressions give none.
std::optional<Expression> super_key_of_target(const SimpleAssignmentTarget& target,
                                              TraverseCtx& ctx) {
  if (StaticMemberExpression* node = target.as_static_member_expression()) {
    return super_key(Expression::from_static_member_expression(node), ctx);
  }
  if (ComputedMemberExpression* node = target.as_computed_member_expression()) {
    return super_key(Expression::from_computed_member_expression(node), ctx);
  }
  return std::nullopt;
}

}  // namespace

// The mode says where the code came from. 0 is static code, where the class is both home and
// receiver. 1 is an instance method, with `C.prototype` as home and `this` as receiver. 2 is a
// static method, with `C` as home and `this` as receiver, since it may be called on a subclass.
// The references are created anew on each call and must not be shared between helper calls.
std::pair<Expression, Expression> super_home_and_receiver(ClassProperties& transform,
                                                          uint8_t mode, TraverseCtx& ctx) {
  const BoundIdentifier binding =
      transform.current_class().bindings.class_reference_binding(ctx);
  Expression home = binding.create_read_expression(ctx.scoping, ctx.ast);
  if (mode == 1) {
    IdentifierName prototype;
    prototype.name = Ident("prototype");
    home = build_static_member_expression(Span(), home, false, prototype, ctx.ast.allocator());
  }
  const Expression receiver =
      mode == 0 ? binding.create_read_expression(ctx.scoping, ctx.ast) : this_expression(ctx);
  return {home, receiver};
}

// For `super.x` in static code this gives `_superPropGet(C, "x", C)`. With `is_call` a fourth
// argument, 2, is added; the result is then called with one array, as lower_super_call does, so
// the flag and that calling form belong together.
Expression build_super_get_call(ClassProperties& transform, uint8_t mode, Expression key,
                                bool is_call, TraverseCtx& ctx) {
  auto [home, receiver] = super_home_and_receiver(transform, mode, ctx);
  Allocator& allocator = ctx.ast.allocator();
  auto arguments = ArenaVec<Argument>::with_capacity_in(4, allocator);
  arguments.push(Argument::from_expression(home));
  arguments.push(Argument::from_expression(key));
  arguments.push(Argument::from_expression(receiver));
  if (is_call) arguments.push(Argument::from_expression(number(2, ctx)));
  return build_call(HelperLoader::load(Helper::SuperPropGet, ctx), arguments, false, Span(),
                    allocator);
}

// For `super.x = v` in static code this gives `_superPropSet(C, "x", v, C, 1)`. The key stands
// before the value, so the two are evaluated in the order of the source. The call replaces the
// assignment as an expression, and its result is used as the assignment's value.
Expression build_super_set_call(ClassProperties& transform, uint8_t mode, Expression key,
                                Expression value, TraverseCtx& ctx) {
  auto [home, receiver] = super_home_and_receiver(transform, mode, ctx);
  Allocator& allocator = ctx.ast.allocator();
  auto arguments = ArenaVec<Argument>::with_capacity_in(5, allocator);
  arguments.push(Argument::from_expression(home));
  arguments.push(Argument::from_expression(key));
  arguments.push(Argument::from_expression(value));
  arguments.push(Argument::from_expression(receiver));
  arguments.push(Argument::from_expression(number(1, ctx)));
  return build_call(HelperLoader::load(Helper::SuperPropSet, ctx), arguments, false, Span(),
                    allocator);
}

// `(a, ...b)` becomes `[a, ...b]`, and no arguments become `[]`. The argument nodes are moved into
// the array, so the old list must be replaced afterwards.
Expression wrap_arguments_in_array(ArenaVec<Argument>& arguments, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  auto elements = ArenaVec<ArrayExpressionElement>::with_capacity_in(arguments.len(), allocator);
  for (const Argument& argument : arguments) {
    if (SpreadElement* spread = argument.as_spread_element()) {
      elements.push(ArrayExpressionElement::from_spread_element(spread));
    } else {
      elements.push(ArrayExpressionElement::from_expression(argument.to_expression()));
    }
  }
  return Expression::from_array_expression(ctx.ast.alloc_array_expression(Span(), elements));
}

namespace {

// Changes the call in place: `super.m(1, 2)` in static code becomes `_superPropGet(C, "m", C,
// 2)([1, 2])`. The receiver travels in the inner call, which is why the outer one needs no `this`.
void lower_super_call(CallExpression& call, Expression key, ClassProperties& transform,
                      uint8_t mode, TraverseCtx& ctx) {
  call.callee = build_super_get_call(transform, mode, key, true, ctx);
  const Expression array = wrap_arguments_in_array(call.arguments, ctx);
  auto arguments = ArenaVec<Argument>::with_capacity_in(1, ctx.ast.allocator());
  arguments.push(Argument::from_expression(array));
  call.arguments = arguments;
}

// Handles `=`, the logical assignments and the arithmetic ones. Apart from plain `=`, the key is
// needed for a read and a write but may be evaluated only once, so it is split in two: `k1` goes
// where evaluation comes first, `k2` where it comes second.
Expression lower_super_assignment_core(ClassProperties& transform, uint8_t mode, Span span,
                                       AssignmentOperator op, Expression key, Expression value,
                                       TraverseCtx& ctx) {
  if (op == AssignmentOperator::Assign) {
    return build_super_set_call(transform, mode, key, value, ctx);
  }
  auto [k1, k2] = duplicate_expression(key, false, ctx);
  Allocator& allocator = ctx.ast.allocator();
  // The comparison and the subtraction need the logical operators to stand last in
  // AssignmentOperator and in the same order as in LogicalOperator. `||=` gives offset 0, the
  // first logical operator.
  if (op >= AssignmentOperator::LogicalOr) {
    LogicalExpression logical;
    logical.span = span;
    // The read is on the left, so it runs first and takes `k1`. `super.x ||= v` becomes a read,
    // `||` and a write, and neither `v` nor the write runs when the read is truthy.
    logical.left = build_super_get_call(transform, mode, k1, false, ctx);
    logical.operator_ = LogicalOperator(uint8_t(op) - uint8_t(AssignmentOperator::LogicalOr));
    logical.right = build_super_set_call(transform, mode, k2, value, ctx);
    Expression result = Expression::from_logical_expression(alloc_node(allocator, logical));
    if (logical.operator_ == LogicalOperator::Coalesce && transform.lower_nullish) {
      transform.lower_nullish(result, ctx);
    }
    return result;
  }
  // Here the read is nested in the value of the write, whose key argument is evaluated before it.
  // So the write takes `k1` and the read `k2`: `super.x += 1` becomes `_superPropSet(C, "x",
  // _superPropGet(C, "x", C) + 1, C, 1)`.
  const Expression get = build_super_get_call(transform, mode, k2, false, ctx);
  // Maps by offset from Addition, so the arithmetic operators must have the same order in both
  // enums.
  const BinaryOperator binary = BinaryOperator(uint8_t(op) - uint8_t(AssignmentOperator::Addition) +
                                               uint8_t(BinaryOperator::Addition));
  const Expression combined = Expression::from_binary_expression(
      ctx.ast.alloc_binary_expression(Span(), get, binary, value));
  return build_super_set_call(transform, mode, k1, combined, ctx);
}

Expression sequence_of(std::initializer_list<Expression> items, Span span, TraverseCtx& ctx) {
  SequenceExpression sequence;
  sequence.span = span;
  sequence.expressions = ArenaVec<Expression>::from_list_in(items, ctx.ast.allocator());
  return Expression::from_sequence_expression(alloc_node(ctx.ast.allocator(), sequence));
}

// Reads the member into a temp, applies the original `++` or `--` to that temp and writes the
// result back. Keeping the real operator preserves its conversions: a property holding "5" is
// incremented to 6, and a BigInt stays a BigInt. `original` serves to derive the names of the
// temps.
Expression lower_super_update_core(ClassProperties& transform, uint8_t mode, Expression original,
                                   Expression key, UpdateExpression& update, TraverseCtx& ctx) {
  auto [k1, k2] = duplicate_expression(key, false, ctx);
  const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(original);
  declare_var(temp, ctx);
  const Expression assign_temp = build_assignment_to_binding(
      temp, build_super_get_call(transform, mode, k2, false, ctx), ctx);
  // The span is saved before it is cleared, because the node is reused inside the new expression
  // while the sequence for the postfix form takes over its position.
  const Span span = update.span;
  update.span = Span();
  update.argument = SimpleAssignmentTarget::from_assignment_target_identifier(temp.create_reference(
      ReferenceFlags::Read | ReferenceFlags::Write, ctx.scoping, ctx.ast));
  const Expression updated = Expression::from_update_expression(&update);
  // For `++super.x` with x at 5, the temp gets 5, the update makes it 6, and 6 is both written and
  // passed as the value.
  if (update.prefix) {
    return build_super_set_call(transform, mode, k1,
                                sequence_of({assign_temp, updated}, Span(), ctx), ctx);
  }
  // The postfix form has to yield the value from before the update. For `super.x++` with x at 5,
  // the temp gets 5, `old_value` gets 5 from `temp++`, the temp, now 6, is written, and the
  // sequence ends with 5.
  const BoundIdentifier old_value =
      ctx.generate_uid_in_current_hoist_scope_based_on_node(original);
  declare_var(old_value, ctx);
  const Expression value = sequence_of(
      {assign_temp, build_assignment_to_binding(old_value, updated, ctx),
       temp.create_read_expression(ctx.scoping, ctx.ast)},
      Span(), ctx);
  return sequence_of({build_super_set_call(transform, mode, k1, value, ctx),
                      old_value.create_read_expression(ctx.scoping, ctx.ast)},
                     span, ctx);
}

// `super.m?.(args)`: the method read once into a temp, called with the
// receiver unless it is null or undefined.
bool lower_optional_super_call(Expression& slot, ClassProperties& transform, uint8_t mode,
                               TraverseCtx& ctx) {
  CallExpression* call = slot.as_chain_expression()->expression.as_call_expression();
  // Just the form where the optional call is the whole chain and its callee is a super member is
  // handled. For other chains the slot is left alone, and the caller's walk goes on into the
  // parts.
  if (call == nullptr || !call->optional) return false;
  const std::optional<Expression> key = super_key(call->callee, ctx);
  if (!key.has_value()) return false;
  Allocator& allocator = ctx.ast.allocator();
  const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(call->callee);
  declare_var(temp, ctx);
  // The assignment is placed inside the test below, so the method is read at the moment it is
  // tested and the key is evaluated once.
  const Expression assign = build_assignment_to_binding(
      temp, build_super_get_call(transform, mode, *key, false, ctx), ctx);
  Expression test;
  // `document.all` equals null under `==` without being null, so the short `== null` is used only
  // if the assumptions rule it out. Otherwise the test is `(t = get) === null || t === void 0`.
  if (ctx.state->assumptions.no_document_all) {
    test = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
        Span(), assign, BinaryOperator::Equality,
        Expression::from_null_literal(alloc_node(allocator, NullLiteral{}))));
  } else {
    LogicalExpression either;
    either.left = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
        Span(), assign, BinaryOperator::StrictEquality,
        Expression::from_null_literal(alloc_node(allocator, NullLiteral{}))));
    either.operator_ = LogicalOperator::Or;
    either.right = Expression::from_binary_expression(ctx.ast.alloc_binary_expression(
        Span(), temp.create_read_expression(ctx.scoping, ctx.ast), BinaryOperator::StrictEquality,
        build_void_zero(ctx.ast)));
    test = Expression::from_logical_expression(alloc_node(allocator, either));
  }
  auto [home, receiver] = super_home_and_receiver(transform, mode, ctx);
  (void)home;
  auto arguments = ArenaVec<Argument>::with_capacity_in(call->arguments.len() + 1, allocator);
  // The receiver becomes the first argument of `.call`, so `super.m?.(1)` in static code ends in
  // `t.call(C, 1)`. These arguments are in the alternate branch and are not evaluated when the
  // method is null or undefined.
  arguments.push(Argument::from_expression(receiver));
  for (const Argument& argument : call->arguments) arguments.push(argument);
  IdentifierName call_name;
  call_name.name = Ident("call");
  const Expression callee = build_static_member_expression(
      Span(), temp.create_read_expression(ctx.scoping, ctx.ast), false, call_name, allocator);
  ConditionalExpression conditional;
  conditional.span = slot.span();
  conditional.test = test;
  conditional.consequent = build_void_zero(ctx.ast);
  conditional.alternate = build_call(callee, arguments, false, call->span, allocator);
  slot = Expression::from_conditional_expression(alloc_node(allocator, conditional));
  return true;
}

// Super members among the targets of a destructuring pattern, replaced by
// `var` temporaries; each (temp, key) is stored through `_superPropSet`
// once the pattern has been assigned.
struct PatternSuperTargets {
  std::vector<std::pair<BoundIdentifier, Expression>> stores;

  template <typename Slot>
  bool replace_member(Slot& slot, TraverseCtx& ctx) {
    std::optional<Expression> key;
    Expression member;
    if (StaticMemberExpression* node = slot.as_static_member_expression()) {
      member = Expression::from_static_member_expression(node);
    } else if (ComputedMemberExpression* node = slot.as_computed_member_expression()) {
      member = Expression::from_computed_member_expression(node);
    } else {
      return false;
    }
    key = super_key(member, ctx);
    if (!key.has_value()) return true;
    const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(member);
    declare_var(temp, ctx);
    slot = Slot::from_assignment_target_identifier(
        temp.create_reference(ReferenceFlags::Write, ctx.scoping, ctx.ast));
    stores.emplace_back(temp, *key);
    return true;
  }

  // An explicit work list: patterns nest without bound.
  void collect(AssignmentTarget& root, TraverseCtx& ctx) {
    std::vector<AssignmentTarget*> targets{&root};
    std::vector<AssignmentTargetMaybeDefault*> elements;
    while (!targets.empty() || !elements.empty()) {
      ArrayAssignmentTarget* array = nullptr;
      ObjectAssignmentTarget* object = nullptr;
      if (!elements.empty()) {
        AssignmentTargetMaybeDefault* element = elements.back();
        elements.pop_back();
        if (AssignmentTargetWithDefault* with_default = element->as_assignment_target_with_default()) {
          // An element with a default, such as `super.x = 1` in a pattern, is unwrapped, and its
          // target goes through the other list. The default expression is not searched, as it is
          // not a target.
          targets.push_back(&with_default->binding);
          continue;
        }
        if (replace_member(*element, ctx)) continue;
        array = element->as_array_assignment_target();
        object = element->as_object_assignment_target();
      } else {
        AssignmentTarget* target = targets.back();
        targets.pop_back();
        if (replace_member(*target, ctx)) continue;
        array = target->as_array_assignment_target();
        object = target->as_object_assignment_target();
      }
      if (array != nullptr) {
        // Pushed from the back so that the first element lies on top of the stack and is taken
        // first. Holes, as in `[, super.x]`, are skipped.
        for (size_t i = array->elements.len(); i-- > 0;) {
          if (array->elements[i].is_some()) elements.push_back(&array->elements[i]);
        }
        if (array->rest != nullptr) targets.push_back(&array->rest->target);
      } else if (object != nullptr) {
        for (size_t i = object->properties.len(); i-- > 0;) {
          // The shorthand form `{ x }` can bind only an identifier, so properties of that kind
          // need no visit.
          if (AssignmentTargetPropertyProperty* property =
                  object->properties[i].as_assignment_target_property_property()) {
            elements.push_back(&property->binding);
          }
        }
        if (object->rest != nullptr) targets.push_back(&object->rest->target);
      }
    }
  }
};

// `[super.x] = value`: the pattern assigns temps, which are then stored;
// the whole keeps the value of the assignment.
bool lower_super_pattern_assignment(Expression& slot, ClassProperties& transform, uint8_t mode,
                                    TraverseCtx& ctx) {
  AssignmentExpression& assignment = *slot.as_assignment_expression();
  if (assignment.left.as_array_assignment_target() == nullptr &&
      assignment.left.as_object_assignment_target() == nullptr) {
    return false;
  }
  PatternSuperTargets targets;
  targets.collect(assignment.left, ctx);
  // Without a recorded store the pattern has not been changed, so the slot can stay as it is.
  if (targets.stores.empty()) return false;
  const BoundIdentifier result = ctx.generate_uid_in_current_hoist_scope_based_on_node(slot);
  declare_var(result, ctx);
  Allocator& allocator = ctx.ast.allocator();
  // Room for the assignment, one write per recorded target and the final read of the result.
  auto items =
      ArenaVec<Expression>::with_capacity_in(uint32_t(targets.stores.size() + 2), allocator);
  items.push(build_assignment_to_binding(result, slot, ctx));
  for (auto& [temp, key] : targets.stores) {
    items.push(build_super_set_call(transform, mode, key,
                                    temp.create_read_expression(ctx.scoping, ctx.ast), ctx));
  }
  items.push(result.create_read_expression(ctx.scoping, ctx.ast));
  SequenceExpression sequence;
  sequence.span = assignment.span;
  sequence.expressions = items;
  slot = Expression::from_sequence_expression(alloc_node(allocator, sequence));
  return true;
}

}  // namespace

// Replaces `delete super.x` with a function called on the spot that throws, and returns false for
// everything else. `scope` becomes the parent of that function's scope, so it must be the
// innermost scope around the expression and may not be empty.
bool convert_super_delete(Expression& slot, ScopeId scope, TraverseCtx& ctx) {
  UnaryExpression* unary = slot.as_unary_expression();
  if (unary == nullptr || unary->operator_ != UnaryOperator::Delete) return false;
  Expression* member = inner_expression_slot(&unary->argument);
  if (member->kind() != ExpressionKind::StaticMemberExpression &&
      member->kind() != ExpressionKind::ComputedMemberExpression) {
    return false;
  }
  const std::optional<Expression> key = super_key(*member, ctx);
  if (!key.has_value()) return false;
  // Deleting a super member throws once its key is evaluated; out of the
  // class no `super` is left to throw, so a function throws the same error.
  NUV_CHECK(scope.is_some(), kUnwrapNone);
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  // The new scope takes over the strictness of its parent, as a function without a directive does.
  const ScopeId thrower_scope = ctx.scoping.create_child_scope(
      scope, ScopeFlags::Function | (scoping.scope_flags(scope) & ScopeFlags::StrictMode));
  const Ident error_name("ReferenceError");
  NewExpression error;
  // The name is looked up from the given scope, so if the program declares its own
  // `ReferenceError` there, the reference is tied to that symbol.
  error.callee = Expression::from_identifier_reference(
      ctx.create_ident_reference(error_name, scoping.find_binding(scope, error_name)));
  error.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  error.arguments.push(Argument::from_expression(Expression::from_string_literal(
      ctx.ast.alloc_string_literal(Span(), Atom("Unsupported reference to 'super'")))));
  ThrowStatement thrown;
  thrown.argument = Expression::from_new_expression(alloc_node(allocator, error));
  const Expression thrower = build_function_iife(
      ArenaVec<Statement>::from_list_in(
          {Statement::from_throw_statement(alloc_node(allocator, thrown))}, allocator),
      thrower_scope, Span(), allocator);
  // A plain name has nothing to evaluate. With a computed key, `delete super[f()]` becomes a
  // sequence of `f()` and the throwing call, so the effects of `f` come first.
  if (member->kind() == ExpressionKind::StaticMemberExpression) {
    slot = thrower;
    return true;
  }
  slot = sequence_of({*key, thrower}, unary->span, ctx);
  return true;
}

// `for (super.x of xs) f();` becomes `for (t of xs) { _superPropSet(C, "x", t, C, 1); f(); }`. The
// loop assigns a temp, and the write opens the body, so it happens on each round before the old
// body runs. Heads that declare variables or assign something other than a super member are left
// alone.
template <typename Loop>
void convert_super_loop_head(Loop& loop, ClassProperties& transform, uint8_t mode,
                             TraverseCtx& ctx) {
  Expression member;
  if (StaticMemberExpression* node = loop.left.as_static_member_expression()) {
    member = Expression::from_static_member_expression(node);
  } else if (ComputedMemberExpression* node = loop.left.as_computed_member_expression()) {
    member = Expression::from_computed_member_expression(node);
  } else {
    return;
  }
  const std::optional<Expression> key = super_key(member, ctx);
  if (!key.has_value()) return;
  NUV_CHECK(loop.scope_id.is_some(), kUnwrapNone);
  const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(member);
  declare_var(temp, ctx);
  loop.left = ForStatementLeft::from_assignment_target_identifier(
      temp.create_reference(ReferenceFlags::Write, ctx.scoping, ctx.ast));
  const Statement store = expression_statement(
      build_super_set_call(transform, mode, *key,
                           temp.create_read_expression(ctx.scoping, ctx.ast), ctx),
      ctx);
  // An existing block is extended at the front, which keeps its scope and avoids a second block.
  if (BlockStatement* block = loop.body.as_block_statement()) {
    block->body.insert(0, store);
    return;
  }
  // A body that is no block gets one, its scope between the loop's and the
  // body's own scopes.
  const ScopeId scope =
      ctx.scoping.insert_scope_below_statement_from(loop.body, loop.scope_id, ScopeFlags::None);
  BlockStatement block;
  block.scope_id = scope;
  block.body = ArenaVec<Statement>::from_list_in({store, loop.body}, ctx.ast.allocator());
  loop.body = Statement::from_block_statement(alloc_node(ctx.ast.allocator(), block));
}

// The template is defined in this source file, so the loop types used elsewhere have to be
// instantiated here. Another loop type would need its own line, or linking fails.
template void convert_super_loop_head(ForInStatement&, ClassProperties&, uint8_t, TraverseCtx&);
template void convert_super_loop_head(ForOfStatement&, ClassProperties&, uint8_t, TraverseCtx&);

// Converts the one node in the slot and returns whether it changed; the caller walks the children
// afterwards. This order matters for calls and writes: if the callee of `super.m()` were converted
// first, it would look like a plain read and the receiver would be lost.
bool convert_super_expression(Expression& slot, ClassProperties& transform, uint8_t mode,
                              TraverseCtx& ctx) {
  switch (slot.kind()) {
    case ExpressionKind::StaticMemberExpression:
    case ExpressionKind::ComputedMemberExpression: {
      const std::optional<Expression> key = super_key(slot, ctx);
      if (!key.has_value()) return false;
      slot = build_super_get_call(transform, mode, *key, false, ctx);
      return true;
    }
    case ExpressionKind::CallExpression: {
      CallExpression& call = *slot.as_call_expression();
      const std::optional<Expression> key = super_key(call.callee, ctx);
      if (!key.has_value()) return false;
      // The call node stays in its slot and has its callee and arguments replaced, while the other
      // forms put a new expression into the slot.
      lower_super_call(call, *key, transform, mode, ctx);
      return true;
    }
    case ExpressionKind::AssignmentExpression: {
      AssignmentExpression& assignment = *slot.as_assignment_expression();
      const std::optional<SimpleAssignmentTarget> target =
          assignment.left.try_to_simple_assignment_target();
      // A left side that is no simple target is a destructuring pattern, where super members can
      // be nested at various depths.
      if (!target.has_value()) return lower_super_pattern_assignment(slot, transform, mode, ctx);
      const std::optional<Expression> key = super_key_of_target(*target, ctx);
      if (!key.has_value()) return false;
      slot = lower_super_assignment_core(transform, mode, assignment.span, assignment.operator_,
                                         *key, assignment.right, ctx);
      return true;
    }
    case ExpressionKind::UpdateExpression: {
      UpdateExpression& update = *slot.as_update_expression();
      const std::optional<Expression> key = super_key_of_target(update.argument, ctx);
      if (!key.has_value()) return false;
      // Taken before the lowering, which overwrites `update.argument` with the temp.
      const Expression original = update.argument.to_expression();
      slot = lower_super_update_core(transform, mode, original, *key, update, ctx);
      return true;
    }
    case ExpressionKind::ChainExpression:
      return lower_optional_super_call(slot, transform, mode, ctx);
    default:
      return false;
  }
}

}  // namespace nuv::transformer
