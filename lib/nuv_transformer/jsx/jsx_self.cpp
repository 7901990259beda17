// The `__self` test and the attribute form of the `__self` and `__source`
// aids (JSX kept, the lowering off).

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/jsx/jsx_impl.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

bool has_plain_attribute(const JSXOpeningElement& element, std::string_view name) {
  for (const JSXAttributeItem& item : element.attributes) {
    const JSXAttribute* attribute = item.as_attribute();
    if (attribute == nullptr) continue;
    const JSXIdentifier* id = attribute->name.as_identifier();
    if (id != nullptr && id->name == name) return true;
  }
  return false;
}

void append_attribute(JSXOpeningElement& element, std::string_view name, Expression value,
                      Allocator& allocator) {
  JSXIdentifier id;
  id.name = Atom(name);
  JSXExpressionContainer container;
  container.expression = JSXExpression::from_expression(value);
  JSXAttribute attribute;
  attribute.name = JSXAttributeName::from_identifier(alloc_node(allocator, id));
  attribute.value = JSXAttributeValue::from_expression_container(alloc_node(allocator, container));
  if (element.attributes.allocator() == nullptr) {
    // A list built without an arena: move it into one.
    auto attributes =
        ArenaVec<JSXAttributeItem>::with_capacity_in(element.attributes.len() + 1, allocator);
    for (const JSXAttributeItem& item : element.attributes) attributes.push(item);
    element.attributes = attributes;
  }
  element.attributes.push(JSXAttributeItem::from_attribute(alloc_node(allocator, attribute)));
}

}  // namespace

bool self_reference_allowed(const TraverseCtx& ctx) {
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  // The nearest function (not an arrow) or the program. Block-like scopes
  // (plain blocks, catch clauses, `with` bodies, blocks holding a direct
  // `eval`) do not count.
  ScopeId scope = ctx.current_scope_id();
  for (;;) {
    NUV_CHECK(scope.is_some(), kUnreachable);
    const ScopeFlags flags = scoping.scope_flags(scope);
    if (intersects(flags, ScopeFlags::Var) && !intersects(flags, ScopeFlags::Arrow)) break;
    scope = scoping.scope_parent_id(scope);
  }
  if (!intersects(scoping.scope_flags(scope), ScopeFlags::Constructor)) return true;
  const std::span<const traverse::Ancestor> ancestors = ctx.ancestry.ancestors();
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (ancestors[i].type == AncestorType::ClassBody) {
      return !static_cast<const Class*>(ancestors[i].node)->super_class.has_value();
    }
  }
  return true;
}

void JsxImpl::jsx_self_and_source_enter_element(JSXOpeningElement& element, TraverseCtx& ctx) {
  if (options_.jsx_lowering) return;
  Allocator& allocator = ctx.ast.allocator();
  if (options_.self_attribute && self_reference_allowed(ctx) &&
      !has_plain_attribute(element, "__self")) {
    ThisExpression self;
    append_attribute(element, "__self",
                     Expression::from_this_expression(alloc_node(allocator, self)), allocator);
  }
  if (options_.source_attribute) {
    // A generated element has no position.
    if (element.span.start == 0 && element.span.end == 0) return;
    if (has_plain_attribute(element, "__source")) return;
    append_attribute(element, "__source", position_of(element.span, ctx), allocator);
  }
}

}  // namespace nuv::transformer
