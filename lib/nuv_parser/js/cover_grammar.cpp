// The cover grammar: an expression already parsed becomes an assignment
// target once an `=` (or `++`, a compound operator ...) shows what it was.
// Array and object literals turn into patterns element by element.
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// The shared test for what may sit under a TypeScript wrapper or a rest element. Callers strip
// wrappers first, because a parenthesized or `as` expression fails this check by its own kind.
bool is_identifier_or_member(Expression expression) {
  return expression.kind() == ExpressionKind::IdentifierReference ||
         expression.is_member_expression();
}

}  // namespace

// Peels parentheses one layer per turn of the loop until some other kind decides the result; every
// other case returns. On failure it reports at the current expression's span and hands back a
// dummy target, so callers still get a node of the right type.
SimpleAssignmentTarget ParserImpl::expression_to_simple_assignment_target(Expression expression) {
  for (;;) {
    switch (expression.kind()) {
      case ExpressionKind::IdentifierReference:
      case ExpressionKind::ComputedMemberExpression:
      case ExpressionKind::StaticMemberExpression:
      case ExpressionKind::PrivateFieldExpression:
        return SimpleAssignmentTarget::from_expression(expression);
      // Parentheses leave no node in the target: `((a)) = 1` loops twice and yields plain `a`. A
      // literal directly inside them is refused, because `({a}) = 1` is not a valid pattern.
      // Testing here makes the error cover the parentheses too.
      case ExpressionKind::ParenthesizedExpression: {
        const Expression inner = expression.as_parenthesized_expression()->expression;
        if (inner.kind() == ExpressionKind::ArrayExpression ||
            inner.kind() == ExpressionKind::ObjectExpression) {
          fatal_at(DeferredErrorKind::CannotAssign, expression.span());
          return dummy<SimpleAssignmentTarget>(allocator);
        }
        expression = inner;
        continue;
      }
      // The check looks through the wrappers, but the target is built from the wrapped expression,
      // so `(a as T) = 1` keeps its `as` node.
      case ExpressionKind::TSAsExpression:
      case ExpressionKind::TSSatisfiesExpression:
      case ExpressionKind::TSNonNullExpression:
      case ExpressionKind::TSTypeAssertion:
        if (is_identifier_or_member(without_wrappers(expression))) {
          return SimpleAssignmentTarget::from_expression(expression);
        }
        fatal_at(DeferredErrorKind::CannotAssign, expression.span());
        return dummy<SimpleAssignmentTarget>(allocator);
      case ExpressionKind::TSInstantiationExpression:
        fatal_at(DeferredErrorKind::InvalidAssignmentLeftHandSide, expression.span());
        return dummy<SimpleAssignmentTarget>(allocator);
      // Bare array and object literals land here as well, since a simple target is never a
      // pattern. Callers that accept patterns must go through expression_to_assignment_target.
      default:
        fatal_at(DeferredErrorKind::CannotAssign, expression.span());
        return dummy<SimpleAssignmentTarget>(allocator);
    }
  }
}

// Literals are matched before any parentheses are removed, so `[a]` becomes a pattern while
// `([a])` falls through to the simple path and is refused. The array and object converters call
// back into this method, which is how nested patterns are handled.
AssignmentTarget ParserImpl::expression_to_assignment_target(Expression expression) {
  if (ArrayExpression* array = expression.as_array_expression()) {
    return array_expression_to_assignment_target(array);
  }
  if (ObjectExpression* object = expression.as_object_expression()) {
    return object_expression_to_assignment_target(object);
  }
  return AssignmentTarget::from_simple_assignment_target(
      expression_to_simple_assignment_target(expression));
}

AssignmentTargetMaybeDefault ParserImpl::expression_to_assignment_target_maybe_default(
    Expression expression) {
  // In element position `a = 1` was parsed as an assignment, and here it is reread as target `a`
  // with default `1`. The left side is reused as it stands because an assignment already holds a
  // target there.
  if (AssignmentExpression* assignment = expression.as_assignment_expression()) {
    // `[a += 1] = x` is reported, yet the node is still built, so conversion carries on with the
    // remaining elements.
    if (assignment->operator_ != AssignmentOperator::Assign) {
      error_at(DeferredErrorKind::InvalidDefaultValueOperator, expression.span());
    }
    AssignmentTargetWithDefault* with_default = make<AssignmentTargetWithDefault>();
    with_default->span = assignment->span;
    with_default->binding = assignment->left;
    with_default->init = assignment->right;
    return AssignmentTargetMaybeDefault::from_assignment_target_with_default(with_default);
  }
  return AssignmentTargetMaybeDefault::from_assignment_target(
      expression_to_assignment_target(expression));
}

AssignmentTarget ParserImpl::array_expression_to_assignment_target(ArrayExpression* array) {
  ArrayAssignmentTarget* target = make<ArrayAssignmentTarget>();
  target->span = array->span;
  // The literal's length is an upper bound: `[a, , ...b]` reserves three slots but fills two, as
  // the rest element is stored apart in `rest`.
  target->elements =
      ArenaVec<AssignmentTargetMaybeDefault>::with_capacity_in(array->elements.len(), allocator);
  const uint32_t count = array->elements.len();
  for (uint32_t i = 0; i < count; ++i) {
    const ArrayExpressionElement element = array->elements[i];
    // A hole must keep its slot, or later targets would bind to the wrong index: in `[, b]`, `b`
    // has to stay at position 1.
    if (element.kind() == ArrayExpressionElementKind::Elision) {
      target->elements.push(AssignmentTargetMaybeDefault::none());
      continue;
    }
    if (SpreadElement* spread = element.as_spread_element()) {
      // For `[...a, b]`, i is 0 and count is 2, so 1 != 2 and the whole pattern is replaced by an
      // empty one. Past this check the spread is the last element, so `rest` is set at most once.
      if (i + 1 != count) {
        fatal_at(DeferredErrorKind::SpreadNotLast, spread->span);
        ArrayAssignmentTarget* empty = make<ArrayAssignmentTarget>();
        empty->span = array->span;
        empty->elements = new_vec<AssignmentTargetMaybeDefault>();
        return AssignmentTarget::from_array_assignment_target(empty);
      }
      // An array rest may itself be a pattern, as in `[...[a, b]] = x`, so literals are accepted
      // here, unlike in an object rest.
      const Expression inner = without_wrappers(spread->argument);
      if (!is_identifier_or_member(inner) && inner.kind() != ExpressionKind::ArrayExpression &&
          inner.kind() != ExpressionKind::ObjectExpression) {
        error_at(DeferredErrorKind::InvalidRestAssignmentTarget, spread->argument.span());
      }
      // `[...a,]` is a legal literal but not a legal pattern, so the comma can be judged only now.
      // It is looked up by the literal's start offset, which must match the key it was stored
      // under.
      if (auto comma = trailing_comma_after_spread.extract(array->span.start)) {
        error_at(DeferredErrorKind::TrailingCommaNotAllowed, comma.mapped(),
                 "A rest parameter or binding pattern");
      }
      AssignmentTargetRest* rest = make<AssignmentTargetRest>();
      rest->span = spread->span;
      rest->target = expression_to_assignment_target(spread->argument);
      target->rest = rest;
      continue;
    }
    target->elements.push(expression_to_assignment_target_maybe_default(element.to_expression()));
  }
  return AssignmentTarget::from_array_assignment_target(target);
}

AssignmentTarget ParserImpl::object_expression_to_assignment_target(ObjectExpression* object) {
  ObjectAssignmentTarget* target = make<ObjectAssignmentTarget>();
  target->span = object->span;
  target->properties =
      ArenaVec<AssignmentTargetProperty>::with_capacity_in(object->properties.len(), allocator);
  const uint32_t count = object->properties.len();
  for (uint32_t i = 0; i < count; ++i) {
    const ObjectPropertyKind member = object->properties[i];
    if (SpreadElement* spread = member.as_spread_property()) {
      if (i + 1 != count) {
        fatal_at(DeferredErrorKind::SpreadNotLast, spread->span);
        ObjectAssignmentTarget* empty = make<ObjectAssignmentTarget>();
        empty->span = object->span;
        empty->properties = new_vec<AssignmentTargetProperty>();
        return AssignmentTarget::from_object_assignment_target(empty);
      }
      // Object rest is narrower than array rest: `{...{a}} = x` is reported here because a nested
      // pattern is not allowed.
      if (!is_identifier_or_member(without_wrappers(spread->argument))) {
        error_at(DeferredErrorKind::InvalidRestAssignmentTarget, spread->argument.span());
      }
      if (auto comma = trailing_comma_after_spread.extract(object->span.start)) {
        error_at(DeferredErrorKind::TrailingCommaNotAllowed, comma.mapped(),
                 "A rest parameter or binding pattern");
      }
      AssignmentTargetRest* rest = make<AssignmentTargetRest>();
      rest->span = spread->span;
      rest->target = expression_to_assignment_target(spread->argument);
      target->rest = rest;
      continue;
    }
    ObjectProperty* property = member.as_object_property();
    if (property->shorthand) {
      // Shorthand needs a plain identifier key, since the key doubles as the binding. Without one
      // the property is dropped and the loop goes on.
      const IdentifierName* name = property->key.as_static_identifier();
      if (!name) {
        unexpected_token();
        continue;
      }
      AssignmentTargetPropertyIdentifier* identifier = make<AssignmentTargetPropertyIdentifier>();
      identifier->span = property->span;
      identifier->binding.span = name->span;
      identifier->binding.name = name->name;
      // `{a = 1}` is not a valid object literal, so its initializer waits in
      // cover_initialized_names under the name's start offset. In `({a = 1} = x)` that offset is 2
      // if the source begins there, and the stored `1` becomes the default of `a`.
      if (auto pending = cover_initialized_names.extract(name->span.start)) {
        identifier->init = pending.mapped().initializer;
      }
      target->properties.push(
          AssignmentTargetProperty::from_assignment_target_property_identifier(identifier));
      continue;
    }
    AssignmentTargetPropertyProperty* named = make<AssignmentTargetPropertyProperty>();
    named->span = property->span;
    named->name = property->key;
    named->computed = property->computed;
    // The value, not the key, is the target: `{a: b = 1}` keeps `a` as the name and binds `b` with
    // default `1`. Nested patterns such as `{a: [b]}` recurse through the same call.
    named->binding = expression_to_assignment_target_maybe_default(property->value);
    target->properties.push(
        AssignmentTargetProperty::from_assignment_target_property_property(named));
  }
  return AssignmentTarget::from_object_assignment_target(target);
}

}  // namespace nuv::parser
