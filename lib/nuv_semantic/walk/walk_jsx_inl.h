// The walk of JSX elements and fragments.
// One family of the semantic walk (walk.h); included only by walk.cpp.
#pragma once

#include "nuv_semantic/walk/walk.h"

namespace nuv::semantic {

// The element is entered, then its opening tag as a node of its own, then the children, then the
// closing tag. Each enter() here is matched by one leave() on the same path, so a new early return
// must not skip it. NUV_WALK_LEVEL comes before enter() and is given the same call again as its
// last argument.
template <WalkMode kMode>
void Walk<kMode>::jsx_element(ast::JSXElement& element) {
  NUV_WALK_LEVEL(element.span, 1, jsx_element(element))
  enter(element);
  ast::JSXOpeningElement& opening = *element.opening_element;
  enter(opening);
  jsx_element_name(opening.name);
  if (opening.type_arguments) type_parameter_instantiation(*opening.type_arguments);
  for (ast::JSXAttributeItem item : opening.attributes) jsx_attribute_item(item);
  // Leaves the opening tag before the children are walked, so that they sit under the element and
  // not under its opening tag.
  leave();
  jsx_children(element.children);
  // A self-closing `<A />` has no closing element. For `<A></A>` the name goes through
  // jsx_element_name() a second time, so `A` is visited as two separate identifier references.
  if (element.closing_element) {
    ast::JSXClosingElement& closing = *element.closing_element;
    enter(closing);
    jsx_element_name(closing.name);
    leave();
  }
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::jsx_fragment(ast::JSXFragment& fragment) {
  NUV_WALK_LEVEL(fragment.span, 1, jsx_fragment(fragment))
  enter(fragment);
  leaf(fragment.opening_fragment);
  jsx_children(fragment.children);
  leaf(fragment.closing_fragment);
  leave();
}

// Elements and fragments call back into jsx_element() and jsx_fragment(), which take one walk
// level each; text, containers and spreads take none here.
template <WalkMode kMode>
void Walk<kMode>::jsx_children(ArenaVec<ast::JSXChild>& children) {
  for (ast::JSXChild child : children) {
    using K = ast::JSXChildKind;
    switch (child.kind()) {
      case K::Text:
        leaf(node_of<ast::JSXText>(child));
        break;
      case K::Element:
        jsx_element(node_of<ast::JSXElement>(child));
        break;
      case K::Fragment:
        jsx_fragment(node_of<ast::JSXFragment>(child));
        break;
      case K::ExpressionContainer:
        jsx_expression_container(node_of<ast::JSXExpressionContainer>(child));
        break;
      case K::Spread: {
        auto& spread = node_of<ast::JSXSpreadChild>(child);
        enter(spread);
        expression(spread.expression);
        leave();
        break;
      }
    }
  }
}

template <WalkMode kMode>
void Walk<kMode>::jsx_expression_container(ast::JSXExpressionContainer& container) {
  enter(container);
  // `{}` holds an empty expression, which is not among the kinds that as_expression() can stand
  // for, so it is picked out by tag before the conversion.
  if (container.expression.tag() == uint8_t(ast::JSXExpressionKind::EmptyExpression)) {
    leaf(node_of<ast::JSXEmptyExpression>(container.expression));
  } else {
    expression(as_expression(container.expression));
  }
  leave();
}

// Only the IdentifierReference and MemberExpression forms can lead to a reference; a plain
// JSXIdentifier and both halves of `a:b` are walked as leaves and name no binding.
template <WalkMode kMode>
void Walk<kMode>::jsx_element_name(ast::JSXElementName name) {
  using K = ast::JSXElementNameKind;
  switch (name.kind()) {
    case K::Identifier:
      leaf(node_of<ast::JSXIdentifier>(name));
      break;
    case K::IdentifierReference:
      identifier_reference(node_of<ast::IdentifierReference>(name));
      break;
    case K::NamespacedName:
      jsx_namespaced_name(node_of<ast::JSXNamespacedName>(name));
      break;
    case K::MemberExpression:
      jsx_member_expression(node_of<ast::JSXMemberExpression>(name));
      break;
    case K::ThisExpression:
      leaf(node_of<ast::ThisExpression>(name));
      break;
  }
}

template <WalkMode kMode>
void Walk<kMode>::jsx_namespaced_name(ast::JSXNamespacedName& name) {
  enter(name);
  leaf(name.namespace_);
  leaf(name.name);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::jsx_member_expression(ast::JSXMemberExpression& member) {
  // `a.b.c` nests to the left: walked in a loop, outermost first.
  using K = ast::JSXMemberExpressionObjectKind;
  ast::WorkStack<ast::JSXMemberExpression*, 8> members;
  ast::JSXMemberExpression* at = &member;
  for (;;) {
    enter(*at);
    members.push(at);
    // For `a.b.c` the loop enters `a.b.c`, then `a.b`, and stops with `at` on `a.b`, whose object
    // `a` is not a member expression.
    if (at->object.kind() != K::MemberExpression) break;
    at = &node_of<ast::JSXMemberExpression>(at->object);
  }
  switch (at->object.kind()) {
    case K::IdentifierReference:
      identifier_reference(node_of<ast::IdentifierReference>(at->object));
      break;
    case K::ThisExpression:
      leaf(node_of<ast::ThisExpression>(at->object));
      break;
    // Cannot occur after the loop above, which goes on as long as the object is a member
    // expression.
    case K::MemberExpression:
      break;
  }
  // Unwinds innermost first: for `a.b.c` it visits `b` and leaves `a.b`, then visits `c` and
  // leaves the whole. One leave() per pushed node balances the enter() calls of the loop.
  while (!members.empty()) {
    leaf(members.pop()->property);
    leave();
  }
}

template <WalkMode kMode>
void Walk<kMode>::jsx_attribute_item(ast::JSXAttributeItem item) {
  if (item.kind() == ast::JSXAttributeItemKind::SpreadAttribute) {
    auto& spread = node_of<ast::JSXSpreadAttribute>(item);
    enter(spread);
    expression(spread.argument);
    leave();
    return;
  }
  auto& attribute = node_of<ast::JSXAttribute>(item);
  enter(attribute);
  if (attribute.name.kind() == ast::JSXAttributeNameKind::Identifier) {
    leaf(node_of<ast::JSXIdentifier>(attribute.name));
  } else {
    jsx_namespaced_name(node_of<ast::JSXNamespacedName>(attribute.name));
  }
  // An attribute such as `disabled` in `<input disabled />` has no value, and kind() is read only
  // once a value is known to be present.
  if (attribute.value.is_some()) {
    using K = ast::JSXAttributeValueKind;
    switch (attribute.value.kind()) {
      case K::StringLiteral:
        string_literal(node_of<ast::StringLiteral>(attribute.value), false);
        break;
      case K::ExpressionContainer:
        jsx_expression_container(node_of<ast::JSXExpressionContainer>(attribute.value));
        break;
      case K::Element:
        jsx_element(node_of<ast::JSXElement>(attribute.value));
        break;
      case K::Fragment:
        jsx_fragment(node_of<ast::JSXFragment>(attribute.value));
        break;
    }
  }
  leave();
}

}  // namespace nuv::semantic
