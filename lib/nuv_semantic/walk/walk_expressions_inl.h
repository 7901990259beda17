// The walk of expressions, binding patterns and assignment targets, with the
// pending reference flags of assignment targets.
// One family of the semantic walk (walk.h); included only by walk.cpp.
#pragma once

#include "nuv_semantic/walk/walk.h"

// The expression kinds walked as links of a chain (`chain`), not by
// recursion; one list for the dispatch and for `is_chain_link`.
#define NUV_WALK_CHAIN_LINK_CASES         \
  case K::BinaryExpression:               \
  case K::CallExpression:                 \
  case K::ChainExpression:                \
  case K::LogicalExpression:              \
  case K::TaggedTemplateExpression:       \
  case K::TSAsExpression:                 \
  case K::TSSatisfiesExpression:          \
  case K::TSNonNullExpression:            \
  case K::TSInstantiationExpression:      \
  case K::ComputedMemberExpression:       \
  case K::StaticMemberExpression:         \
  case K::PrivateFieldExpression:

namespace nuv::semantic {

template <WalkMode kMode>
void Walk<kMode>::binding_pattern(ast::BindingPatternKind pattern) {
  NUV_WALK_LEVEL(pattern.span(), 1, binding_pattern(pattern))
  using K = ast::BindingPatternKindKind;
  switch (pattern.kind()) {
    case K::BindingIdentifier:
      binding_identifier(node_of<ast::BindingIdentifier>(pattern));
      break;
    case K::ObjectPattern: {
      auto& object = node_of<ast::ObjectPattern>(pattern);
      enter(object);
      for (ast::BindingProperty& property : object.properties) {
        enter(property);
        property_key(property.key, false);
        binding_pattern(property.value);
        leave();
      }
      if (object.rest) binding_rest_element(*object.rest);
      leave();
      break;
    }
    case K::ArrayPattern: {
      auto& array = node_of<ast::ArrayPattern>(pattern);
      enter(array);
      for (ast::BindingPatternKind element : array.elements) {
        if (element.is_some()) binding_pattern(element);
      }
      if (array.rest) binding_rest_element(*array.rest);
      leave();
      break;
    }
    case K::AssignmentPattern: {
      auto& assignment = node_of<ast::AssignmentPattern>(pattern);
      enter(assignment);
      binding_pattern(assignment.left);
      expression(assignment.right);
      leave();
      break;
    }
  }
}

template <WalkMode kMode>
void Walk<kMode>::binding_rest_element(ast::BindingRestElement& rest) {
  enter(rest);
  binding_pattern(rest.argument);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::assignment_target(ast::AssignmentTarget target) {
  NUV_WALK_LEVEL(target.span(), 1, assignment_target(target))
  switch (target.tag()) {
    case uint8_t(ast::AssignmentTargetKind::ArrayAssignmentTarget): {
      auto& array = node_of<ast::ArrayAssignmentTarget>(target);
      enter(array);
      for (ast::AssignmentTargetMaybeDefault element : array.elements) {
        if (element.is_some()) assignment_target_maybe_default(element);
      }
      if (array.rest) assignment_target_rest(*array.rest);
      leave();
      break;
    }
    case uint8_t(ast::AssignmentTargetKind::ObjectAssignmentTarget): {
      auto& object = node_of<ast::ObjectAssignmentTarget>(target);
      enter(object);
      for (ast::AssignmentTargetProperty property : object.properties) {
        if (property.kind() ==
            ast::AssignmentTargetPropertyKind::AssignmentTargetPropertyIdentifier) {
          auto& shorthand = node_of<ast::AssignmentTargetPropertyIdentifier>(property);
          enter(shorthand);
          pending() = ReferenceFlags::Write;
          identifier_reference(shorthand.binding);
          if (shorthand.init.is_some()) expression(shorthand.init);
          leave();
        } else {
          auto& keyed = node_of<ast::AssignmentTargetPropertyProperty>(property);
          enter(keyed);
          property_key(keyed.name, false);
          assignment_target_maybe_default(keyed.binding);
          leave();
        }
      }
      if (object.rest) assignment_target_rest(*object.rest);
      leave();
      break;
    }
    default:
      simple_assignment_target(
          ast::SimpleAssignmentTarget::from_raw_parts(target.tag(), target.address()));
      break;
  }
}

template <WalkMode kMode>
void Walk<kMode>::assignment_target_rest(ast::AssignmentTargetRest& rest) {
  enter(rest);
  assignment_target(rest.target);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::assignment_target_maybe_default(ast::AssignmentTargetMaybeDefault target) {
  if (target.tag() == uint8_t(ast::AssignmentTargetMaybeDefaultKind::AssignmentTargetWithDefault)) {
    auto& with_default = node_of<ast::AssignmentTargetWithDefault>(target);
    enter(with_default);
    assignment_target(with_default.binding);
    expression(with_default.init);
    leave();
  } else {
    assignment_target(ast::AssignmentTarget::from_raw_parts(target.tag(), target.address()));
  }
}

template <WalkMode kMode>
void Walk<kMode>::simple_assignment_target(ast::SimpleAssignmentTarget target) {
  // A compound assignment or an update already asked for Read and Write.
  if (!intersects(pending(), ReferenceFlags::Write)) pending() = ReferenceFlags::Write;
  using K = ast::SimpleAssignmentTargetKind;
  switch (target.kind()) {
    case K::AssignmentTargetIdentifier:
      identifier_reference(node_of<ast::IdentifierReference>(target));
      break;
    case K::TSTypeAssertion:
      ts_type_assertion(node_of<ast::TSTypeAssertion>(target));
      break;
    case K::TSAsExpression:
      chain(ast::Expression::from_ts_as_expression(&node_of<ast::TSAsExpression>(target)));
      break;
    case K::TSSatisfiesExpression:
      chain(ast::Expression::from_ts_satisfies_expression(
          &node_of<ast::TSSatisfiesExpression>(target)));
      break;
    case K::TSNonNullExpression:
      chain(
          ast::Expression::from_ts_non_null_expression(&node_of<ast::TSNonNullExpression>(target)));
      break;
    case K::ComputedMemberExpression:
    case K::StaticMemberExpression:
    case K::PrivateFieldExpression:
      // The member expressions keep their expression tags.
      chain(ast::Expression::from_raw_parts(target.tag(), target.address()));
      break;
  }
}

template <WalkMode kMode>
void Walk<kMode>::expression(ast::Expression e) {
  NUV_WALK_LEVEL(e.span(), 1, expression(e))
  using K = ast::ExpressionKind;
  switch (e.kind()) {
    case K::BooleanLiteral:
      leaf(node_of<ast::BooleanLiteral>(e));
      break;
    case K::NullLiteral:
      leaf(node_of<ast::NullLiteral>(e));
      break;
    case K::NumericLiteral:
      numeric_literal(node_of<ast::NumericLiteral>(e));
      break;
    case K::BigIntLiteral:
      leaf(node_of<ast::BigIntLiteral>(e));
      break;
    case K::RegExpLiteral:
      leaf(node_of<ast::RegExpLiteral>(e));
      break;
    case K::StringLiteral:
      string_literal(node_of<ast::StringLiteral>(e), true);
      break;
    case K::TemplateLiteral:
      template_literal(node_of<ast::TemplateLiteral>(e));
      break;
    case K::IdentifierReference:
      identifier_reference(node_of<ast::IdentifierReference>(e));
      break;
    case K::Super: {
      auto& node = node_of<ast::Super>(e);
      enter(node);
      if (checks()) check_super(*b_, node);
      leave();
      break;
    }
    case K::ArrayExpression: {
      auto& node = node_of<ast::ArrayExpression>(e);
      enter(node);
      for (ast::ArrayExpressionElement element : node.elements) {
        switch (element.tag()) {
          case uint8_t(ast::ArrayExpressionElementKind::SpreadElement):
            spread_element(node_of<ast::SpreadElement>(element));
            break;
          case uint8_t(ast::ArrayExpressionElementKind::Elision):
            leaf(node_of<ast::Elision>(element));
            break;
          default:
            expression(as_expression(element));
            break;
        }
      }
      leave();
      break;
    }
    case K::ArrowFunctionExpression:
      arrow(node_of<ast::ArrowFunctionExpression>(e));
      break;
    case K::AssignmentExpression: {
      auto& node = node_of<ast::AssignmentExpression>(e);
      enter(node);
      if (node.operator_ != ast::AssignmentOperator::Assign) {
        pending() = ReferenceFlags::Read | ReferenceFlags::Write;
      }
      assignment_target(node.left);
      expression(node.right);
      leave();
      break;
    }
    case K::AwaitExpression: {
      auto& node = node_of<ast::AwaitExpression>(e);
      enter(node);
      expression(node.argument);
      if (checks()) check_await_expression(*b_, node);
      leave();
      break;
    }
    NUV_WALK_CHAIN_LINK_CASES
      chain(e);
      break;
    case K::ClassExpression:
      class_(node_of<ast::Class>(e));
      break;
    case K::ConditionalExpression: {
      auto& node = node_of<ast::ConditionalExpression>(e);
      enter(node);
      // In `(a ? b : c).x = 1` the branches are the written objects; the
      // test is only read.
      const ReferenceFlags on_entry = pending();
      pending() = on_entry & ~ReferenceFlags::MemberWrite;
      expression(node.test);
      pending() = on_entry;
      expression(node.consequent);
      expression(node.alternate);
      leave();
      break;
    }
    case K::FunctionExpression:
      function(node_of<ast::Function>(e), ScopeFlags::Function);
      break;
    case K::ImportExpression: {
      auto& node = node_of<ast::ImportExpression>(e);
      enter(node);
      expression(node.source);
      if (node.options.is_some()) expression(node.options);
      leave();
      break;
    }
    case K::NewExpression: {
      auto& node = node_of<ast::NewExpression>(e);
      enter(node);
      expression(node.callee);
      if (node.type_arguments) type_parameter_instantiation(*node.type_arguments);
      arguments(node.arguments);
      leave();
      break;
    }
    case K::ObjectExpression:
      object_expression(node_of<ast::ObjectExpression>(e));
      break;
    case K::ParenthesizedExpression: {
      auto& node = node_of<ast::ParenthesizedExpression>(e);
      enter(node);
      expression(node.expression);
      leave();
      break;
    }
    case K::SequenceExpression: {
      auto& node = node_of<ast::SequenceExpression>(e);
      enter(node);
      for (ast::Expression expression : node.expressions) this->expression(expression);
      leave();
      break;
    }
    case K::ThisExpression:
      leaf(node_of<ast::ThisExpression>(e));
      break;
    case K::UnaryExpression:
      unary_expression(node_of<ast::UnaryExpression>(e));
      break;
    case K::UpdateExpression: {
      auto& node = node_of<ast::UpdateExpression>(e);
      enter(node);
      pending() = ReferenceFlags::Read | ReferenceFlags::Write;
      simple_assignment_target(node.argument);
      leave();
      break;
    }
    case K::YieldExpression: {
      auto& node = node_of<ast::YieldExpression>(e);
      enter(node);
      if (node.argument.is_some()) expression(node.argument);
      if (checks()) check_yield_in_parameters(*b_, node);
      leave();
      break;
    }
    case K::PrivateInExpression: {
      auto& node = node_of<ast::PrivateInExpression>(e);
      enter(node);
      private_identifier_use(node.left);
      expression(node.right);
      leave();
      break;
    }
    case K::ImportMeta:
      leaf(node_of<ast::ImportMeta>(e));
      break;
    case K::NewTarget:
      leaf(node_of<ast::NewTarget>(e));
      break;
    case K::JSXElement:
      jsx_element(node_of<ast::JSXElement>(e));
      break;
    case K::JSXFragment:
      jsx_fragment(node_of<ast::JSXFragment>(e));
      break;
    case K::TSTypeAssertion:
      ts_type_assertion(node_of<ast::TSTypeAssertion>(e));
      break;
    case K::V8IntrinsicExpression: {
      auto& node = node_of<ast::V8IntrinsicExpression>(e);
      enter(node);
      identifier_name(node.name);
      arguments(node.arguments);
      leave();
      break;
    }
  }
}

template <WalkMode kMode>
bool Walk<kMode>::is_chain_link(ast::Expression e) {
  using K = ast::ExpressionKind;
  switch (e.kind()) {
    NUV_WALK_CHAIN_LINK_CASES
      return true;
    default:
      return false;
  }
}

template <WalkMode kMode>
void Walk<kMode>::chain(ast::Expression top) {
  // Down the chain: each link is entered and does what comes before its
  // left-most child, exactly as the recursive walk would; then the bottom
  // expression is walked; then, back up, each link walks what follows its
  // left-most child and is left.
  // The links wait on one stack shared by every chain of the walk: a chain
  // nested in a link's later children pushes above this one's entries and
  // is done before they are taken again.
  const size_t base = chain_links_.size();
  using K = ast::ExpressionKind;
  // A link whose only child before the rest of the chain is `expression`.
  auto enter_wrapper = [&](auto& node) -> ast::Expression {
    enter(node);
    return node.expression;
  };
  // A member access link: its object is the rest of the chain.
  auto enter_member = [&](auto& member, bool& target) -> ast::Expression {
    enter(member);
    target = member_target();
    return member.object;
  };
  ast::Expression at = top;
  while (is_chain_link(at)) {
    bool target = false;
    ast::Expression next;
    switch (at.kind()) {
      case K::BinaryExpression: {
        auto& node = node_of<ast::BinaryExpression>(at);
        enter(node);
        next = node.left;
        break;
      }
      case K::LogicalExpression: {
        auto& node = node_of<ast::LogicalExpression>(at);
        enter(node);
        next = node.left;
        break;
      }
      case K::CallExpression: {
        auto& call = node_of<ast::CallExpression>(at);
        enter(call);
        if constexpr (kBuild) {
          if (!call.optional && is_eval(call.callee)) {
            b_->scoping_.scope_flags_mut(b_->current_scope_id_) |= ScopeFlags::DirectEval;
          }
        }
        next = call.callee;
        break;
      }
      case K::ChainExpression: {
        auto& node = node_of<ast::ChainExpression>(at);
        enter(node);
        next = chain_element_expression(node.expression);
        break;
      }
      case K::TaggedTemplateExpression: {
        auto& node = node_of<ast::TaggedTemplateExpression>(at);
        enter(node);
        next = node.tag;
        break;
      }
      // The TypeScript wrappers: the chain goes on through their expression.
      case K::TSAsExpression:
        next = enter_wrapper(node_of<ast::TSAsExpression>(at));
        break;
      case K::TSSatisfiesExpression:
        next = enter_wrapper(node_of<ast::TSSatisfiesExpression>(at));
        break;
      case K::TSNonNullExpression:
        next = enter_wrapper(node_of<ast::TSNonNullExpression>(at));
        break;
      case K::TSInstantiationExpression:
        next = enter_wrapper(node_of<ast::TSInstantiationExpression>(at));
        break;
      case K::ComputedMemberExpression:
        next = enter_member(node_of<ast::ComputedMemberExpression>(at), target);
        break;
      case K::StaticMemberExpression:
        next = enter_member(node_of<ast::StaticMemberExpression>(at), target);
        break;
      case K::PrivateFieldExpression:
        next = enter_member(node_of<ast::PrivateFieldExpression>(at), target);
        break;
      default:
        NUV_UNREACHABLE();
    }
    chain_links_.push_back(ChainLink{at, target});
    at = next;
  }
  expression(at);
  while (chain_links_.size() > base) {
    const ChainLink link = chain_links_.back();
    chain_links_.pop_back();
    switch (link.node.kind()) {
      case K::BinaryExpression:
        expression(node_of<ast::BinaryExpression>(link.node).right);
        break;
      case K::LogicalExpression:
        expression(node_of<ast::LogicalExpression>(link.node).right);
        break;
      case K::CallExpression: {
        auto& call = node_of<ast::CallExpression>(link.node);
        if (call.type_arguments) type_parameter_instantiation(*call.type_arguments);
        arguments(call.arguments);
        break;
      }
      case K::TaggedTemplateExpression: {
        auto& node = node_of<ast::TaggedTemplateExpression>(link.node);
        if (node.type_arguments) type_parameter_instantiation(*node.type_arguments);
        template_literal(node.quasi);
        break;
      }
      case K::TSAsExpression:
        ts_type(node_of<ast::TSAsExpression>(link.node).type_annotation);
        break;
      case K::TSSatisfiesExpression:
        ts_type(node_of<ast::TSSatisfiesExpression>(link.node).type_annotation);
        break;
      case K::TSInstantiationExpression:
        type_parameter_instantiation(
            *node_of<ast::TSInstantiationExpression>(link.node).type_arguments);
        break;
      case K::ComputedMemberExpression:
        pending() &= ~ReferenceFlags::MemberWrite;
        expression(node_of<ast::ComputedMemberExpression>(link.node).expression);
        if (link.target) pending() = ReferenceFlags::None;
        break;
      case K::StaticMemberExpression:
        identifier_name(node_of<ast::StaticMemberExpression>(link.node).property);
        if (link.target) pending() = ReferenceFlags::None;
        break;
      case K::PrivateFieldExpression:
        private_identifier_use(node_of<ast::PrivateFieldExpression>(link.node).field);
        if (link.target) pending() = ReferenceFlags::None;
        break;
      default:  // ChainExpression, TSNonNullExpression: nothing after the child
        break;
    }
    leave();
  }
}

template <WalkMode kMode>
void Walk<kMode>::spread_element(ast::SpreadElement& spread) {
  enter(spread);
  expression(spread.argument);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::arguments(ArenaVec<ast::Argument>& list) {
  for (ast::Argument argument : list) {
    if (argument.tag() == uint8_t(ast::ArgumentKind::SpreadElement)) {
      spread_element(node_of<ast::SpreadElement>(argument));
    } else {
      expression(as_expression(argument));
    }
  }
}

template <WalkMode kMode>
ast::Expression Walk<kMode>::chain_element_expression(ast::ChainElement element) {
  using K = ast::ChainElementKind;
  switch (element.kind()) {
    case K::CallExpression:
      return ast::Expression::from_call_expression(&node_of<ast::CallExpression>(element));
    case K::TSNonNullExpression:
      return ast::Expression::from_ts_non_null_expression(
          &node_of<ast::TSNonNullExpression>(element));
    case K::ComputedMemberExpression:
    case K::StaticMemberExpression:
    case K::PrivateFieldExpression:
      break;
  }
  // The member expressions keep their expression tags.
  return as_expression(element);
}

template <WalkMode kMode>
void Walk<kMode>::object_expression(ast::ObjectExpression& object) {
  enter(object);
  for (ast::ObjectPropertyKind property : object.properties) {
    if (property.kind() == ast::ObjectPropertyKindKind::ObjectProperty) {
      auto& node = node_of<ast::ObjectProperty>(property);
      enter(node);
      property_key(node.key, false);
      expression(node.value);
      leave();
    } else {
      spread_element(node_of<ast::SpreadElement>(property));
    }
  }
  if (checks()) check_duplicate_proto(*b_, object);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::unary_expression(ast::UnaryExpression& node) {
  enter(node);
  const bool is_delete = node.operator_ == ast::UnaryOperator::Delete;
  if (is_delete && is_member_expression_tag(node.argument.tag())) {
    pending() = ReferenceFlags::Write;
  }
  expression(node.argument);
  if (is_delete && checks()) check_delete(*b_, node);
  leave();
}

template <WalkMode kMode>
bool Walk<kMode>::member_target() {
  if (!intersects(pending(), ReferenceFlags::Write)) return false;
  pending() = ReferenceFlags::Read | ReferenceFlags::MemberWrite;
  return true;
}

template <WalkMode kMode>
void Walk<kMode>::ts_type_assertion(ast::TSTypeAssertion& node) {
  enter(node);
  // The type is written first; the wrapped expression keeps what is
  // pending for it.
  const ReferenceFlags for_expression = pending();
  pending() = ReferenceFlags::None;
  ts_type(node.type_annotation);
  pending() = for_expression;
  expression(node.expression);
  leave();
}

}  // namespace nuv::semantic
