/*
 * Turns each static block of a class into a static private field whose value is the block's lone
 * expression or, for other bodies, a strict arrow called at once. A first pass over the members
 * collects the private names that could collide, and a second replaces the blocks. The collection
 * has to finish first, because a field declared after a block can already own the name that block
 * would get.
 */
#include "nuv_transformer/es2022/class_static_block/class_static_block.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

Ident ClassStaticBlock::UsedNames::pick(Allocator& allocator) {
  std::string text;
  for (;; ++cursor_) {
    text = std::to_string(cursor_);
    if (!suffixes_.contains(std::string_view(text))) break;
  }
  ++cursor_;
  // The set keeps views and `text` dies with this call, so the digits are copied into the arena
  // before they are inserted.
  const std::string_view suffix = allocator.alloc_str(text);
  suffixes_.insert(suffix);
  return Ident::from_in("_" + text, allocator);
}

namespace {

const PropertyKey* private_key_of(const ClassElement& element) {
  if (const PropertyDefinition* field = element.as_property_definition()) return &field->key;
  if (const MethodDefinition* method = element.as_method_definition()) return &method->key;
  if (const AccessorProperty* accessor = element.as_accessor_property()) return &accessor->key;
  return nullptr;
}

}  // namespace

void ClassStaticBlock::transform_class_body(Class& klass, TraverseCtx& ctx) {
  ArenaVec<ClassElement>& members = klass.body->body;
  UsedNames used;
  bool bare_taken = false;
  bool has_block = false;
  for (const ClassElement& element : members) {
    if (element.as_static_block() != nullptr) {
      has_block = true;
      continue;
    }
    const PropertyKey* key = private_key_of(element);
    if (key == nullptr) continue;
    const PrivateIdentifier* name = key->as_private_identifier();
    if (name == nullptr) continue;
    const std::string_view text = name->name.as_str();
    // Generated names are `_` or `_` plus a number from 2 up, so names such as `foo`, `_x` or
    // `_02` cannot collide and are not collected.
    if (text.empty() || text.front() != '_') continue;
    if (text.size() == 1) {
      bare_taken = true;
    } else if (text[1] >= '1' && text[1] <= '9') {
      used.add(text.substr(1));
    }
  }
  if (!has_block) return;

  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  for (ClassElement& element : members) {
    StaticBlock* block = element.as_static_block();
    if (block == nullptr) continue;
    NUV_CHECK(block->scope_id.is_some(), kUnreachable);
    const ScopeId scope = block->scope_id;
    Expression value;
    // A lone expression needs no function around it. The block's scope then goes away, so scopes
    // inside the expression are attached to its parent.
    const ExpressionStatement* single =
        block->body.size() == 1 ? block->body[0].as_expression_statement() : nullptr;
    if (single != nullptr) {
      value = single->expression;
      ctx.scoping.move_child_scopes_to_parent_of(scope, value);
    } else {
      // The arrow reuses the block's scope id, so the old flags are replaced, not extended.
      scoping.scope_flags_mut(scope) =
          ScopeFlags::StrictMode | ScopeFlags::Function | ScopeFlags::Arrow;
      value = build_arrow_iife(block->body, scope, block->span, allocator);
    }
    Ident name;
    // With `#_` and `#_3` already in the class, two blocks become `#_2` and `#_4`.
    if (!bare_taken) {
      name = Ident("_");
      bare_taken = true;
    } else {
      name = pick_private_name(used, allocator);
    }
    PrivateIdentifier key;
    key.name = name;
    PropertyDefinition field;
    field.span = block->span;
    field.decorators = ArenaVec<Decorator>(allocator);
    field.key = PropertyKey::from_private_identifier(alloc_node(allocator, key));
    field.value = value;
    field.static_ = true;
    element = ClassElement::from_property_definition(alloc_node(allocator, field));
  }
}

}  // namespace nuv::transformer
