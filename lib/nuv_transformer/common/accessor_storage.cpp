/*
 * Rewrites each selected `accessor` property of a class into a private storage field, a getter and
 * a setter, put where the property stood. A first scan finds out whether there is work and whether
 * the class must be referred to by name; a second builds a new element list, which replaces the
 * old one at the end. For each accessor the two keys and the storage name are settled first, then
 * the field, which takes over the initial value, and then both methods. New scopes and bindings
 * are created through `ctx`, new nodes in its allocator.
 */
#include "nuv_transformer/common/accessor_storage.h"

#include <optional>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ecmascript/to_js_string/to_js_string.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_traverse/gather_node_parts.h"

namespace nuv::transformer {

using namespace nuv::ast;  // NOLINT: node vocabulary

namespace {

// Accessors of another type than AccessorProperty stay in the class as they are. With
// `private_only` set, `accessor #x` is taken and `accessor x` is not.
bool is_selected_accessor(const ClassElement& element, const AccessorStorageOptions& options) {
  const AccessorProperty* property = element.as_accessor_property();
  if (property == nullptr || property->type != AccessorPropertyType::AccessorProperty) return false;
  return !options.private_only || property->key.as_private_identifier() != nullptr;
}

// The base of the storage's name: the key's own name, else the name parts
// gathered from it, else "ref".
std::string storage_base(const PropertyKey& key, bool computed) {
  // `x` and `#x` both give "x", since a private name is held without its `#`.
  if (!computed) {
    if (const IdentifierName* name = key.as_static_identifier())
      return std::string(name->name.as_str());
    if (const PrivateIdentifier* name = key.as_private_identifier()) {
      return std::string(name->name.as_str());
    }
  }
  if (computed) {
    if (const IdentifierReference* reference = key.as_identifier_reference()) {
      return std::string(reference->name.as_str());
    }
  }
  if (!computed && (key.as_string_literal() != nullptr || key.as_numeric_literal() != nullptr)) {
    // The literal's text; the whole storage name is made valid later.
    if (std::optional<CowStr> text = to_js_string(key.to_expression())) {
      return std::string(text->as_str());
    }
  }
  traverse::GatherBuffer buffer;
  traverse::gather_node_parts_of_property_key(key, buffer);
  return traverse::to_valid_identifier_base(buffer.empty() ? std::string_view("ref")
                                                           : buffer.as_str());
}

// The getter or setter of the storage. `binding` is the class a static one
// reads the storage on; without it, `this`.
ClassElement build_storage_accessor(ArenaVec<Decorator> decorators, PropertyKey key,
                                    MethodDefinitionKind kind, bool computed, bool is_static,
                                    Ident storage, const std::optional<BoundIdentifier>& binding,
                                    ScopeId class_scope, TSTypeAnnotation* return_type,
                                    TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const bool getter = kind == MethodDefinitionKind::Get;
  const ScopeFlags flags = ScopeFlags::StrictMode | ScopeFlags::Function |
                           (getter ? ScopeFlags::GetAccessor : ScopeFlags::SetAccessor);
  // The method gets a function scope of its own under the class scope, so that the setter's
  // parameter is bound there and not in the class. Class code is strict, hence the flag.
  const ScopeId scope = ctx.scoping.create_child_scope(class_scope, flags);
  // A static accessor with a binding goes through `C.#s`, any other through `this.#s`. An instance
  // accessor ignores the binding even when the class has one for its static members.
  const bool on_class = is_static && binding.has_value();
  auto storage_member = [&]() {
    PrivateFieldExpression member;
    member.object = on_class
                        ? binding->create_read_expression(ctx.scoping, ctx.ast)
                        : Expression::from_this_expression(alloc_node(allocator, ThisExpression{}));
    member.field.name = storage;
    return member;
  };
  FormalParameters* params = alloc_node(allocator, FormalParameters{});
  params->kind = FormalParameterKind::UniqueFormalParameters;
  params->items = ArenaVec<FormalParameter>(allocator);
  ArenaVec<Statement> body = ArenaVec<Statement>::with_capacity_in(1, allocator);
  if (getter) {
    const Expression read =
        Expression::from_private_field_expression(alloc_node(allocator, storage_member()));
    body.push(Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), read)));
  } else {
    // "value", unless a static setter would then shadow the class it names.
    const Ident name = on_class && binding->name.as_str() == "value"
                           ? ctx.generate_uid_name("value")
                           : Ident("value");
    // In a class named `value`, a static setter with a parameter of that name would have the body
    // `value.#s = value`, where both names mean the parameter.
    const BoundIdentifier value =
        ctx.generate_binding(name, scope, SymbolFlags::FunctionScopedVariable);
    FormalParameter param;
    param.decorators = ArenaVec<Decorator>(allocator);
    param.pattern = value.create_binding_pattern(ctx.ast);
    params->items.push(param);
    AssignmentExpression assignment;
    assignment.operator_ = AssignmentOperator::Assign;
    assignment.left =
        AssignmentTarget::from_private_field_expression(alloc_node(allocator, storage_member()));
    assignment.right = value.create_read_expression(ctx.scoping, ctx.ast);
    ExpressionStatement statement;
    statement.expression =
        Expression::from_assignment_expression(alloc_node(allocator, assignment));
    body.push(Statement::from_expression_statement(alloc_node(allocator, statement)));
  }
  return build_method_definition(decorators, key, kind, computed, is_static, params, return_type,
                                 body, scope, allocator);
}

// The initial value, named by the accessor's key where it is an anonymous
// function or class: the storage field would give it the storage's name.
Expression named_like_accessor(const AccessorProperty& property, TraverseCtx& ctx) {
  // Only an anonymous function or class under a non-computed key needs a name; a missing value, a
  // computed key or another kind of value goes back unchanged.
  if (property.value.is_none() || property.computed ||
      !is_anonymous_function_definition(property.value)) {
    return property.value;
  }
  Allocator& allocator = ctx.ast.allocator();
  if (const IdentifierName* name = property.key.as_static_identifier()) {
    return build_named_value(property.value,
                             PropertyKey::from_static_identifier(alloc_node(allocator, *name)),
                             false, Expression(), ctx);
  }
  std::string text;
  if (const PrivateIdentifier* name = property.key.as_private_identifier()) {
    text.push_back('#');
    text.append(name->name.as_str());
  } else if (std::optional<CowStr> literal = to_js_string(property.key.to_expression())) {
    text = std::string(literal->as_str());
  } else {
    return property.value;
  }
  const Atom atom = Atom::from_in(text, allocator);
  // Makes a new literal for each use: the string stands both as the key and as the name
  // expression, and the two places must not share a node.
  const auto string = [&] {
    return Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), atom));
  };
  return build_named_value(property.value, PropertyKey::from_expression(string()), false, string(),
                           ctx);
}

}  // namespace

// With access through the class name, `class A { static accessor x = 1 }` gets the body `static #s
// = 1; static get x() { return A.#s; } static set x(value) { A.#s = value; }`, where `#s` stands
// for the generated storage name.
void lower_accessor_properties(Class& klass, AccessorStorageOptions options, TraverseCtx& ctx) {
  ArenaVec<ClassElement>& elements = klass.body->body;
  const ClassElement* first_static = nullptr;
  bool any = false;
  for (const ClassElement& element : elements) {
    if (!is_selected_accessor(element, options)) continue;
    any = true;
    // A static accessor settles both questions, so the scan can stop here; without one it runs to
    // the end. The pointer is later only tested for null.
    if (element.as_accessor_property()->static_) {
      first_static = &element;
      break;
    }
  }
  if (!any) return;
  Allocator& allocator = ctx.ast.allocator();
  NUV_CHECK(klass.scope_id.is_some(), kUnwrapNone);
  const ScopeId class_scope = klass.scope_id;
  std::optional<BoundIdentifier> binding;
  bool named_here = false;
  // The binding is needed only when a static accessor will name the class. An anonymous class gets
  // a generated name bound in its own scope, and `named_here` makes sure that name is written into
  // the class at the end.
  if (first_static != nullptr && options.static_through_class_name) {
    if (klass.id.has_value()) {
      binding = BoundIdentifier::from_binding_identifier(*klass.id);
    } else {
      binding =
          ctx.generate_binding(ctx.generate_uid_name("class"), class_scope, SymbolFlags::Class);
      named_here = true;
    }
  }
  // An accessor turns into three elements and anything else stays one, so three times the length
  // is enough: four elements reserve room for twelve.
  ArenaVec<ClassElement> rebuilt =
      ArenaVec<ClassElement>::with_capacity_in(elements.len() * 3, allocator);
  for (const ClassElement& element : elements) {
    if (!is_selected_accessor(element, options)) {
      rebuilt.push(element);
      continue;
    }
    AccessorProperty& property = *element.as_accessor_property();
    const std::string base = property.computed ? std::string() : storage_base(property.key, false);
    std::pair<PropertyKey, PropertyKey> keys;
    if (property.computed) {
      // Both methods need the computed key. The first form goes to the getter, which stands
      // earlier in the class, and the second to the setter. Computed keys are evaluated in class
      // order, so a temporary set by the first is ready for the second.
      auto [first, second] = duplicate_expression(property.key.to_expression(), true, ctx);
      keys = {PropertyKey::from_expression(first), PropertyKey::from_expression(second)};
    } else {
      keys = {clone_in(property.key, allocator), clone_in(property.key, allocator)};
    }
    // The computed storage is named after the setter's key: `_k` when the
    // key went through a temporary.
    std::string name = "_";
    name += property.computed ? storage_base(keys.second, true) : base;
    name += property.computed ? "_computed_accessor_storage" : "_accessor_storage";
    const Ident storage = Ident::from_in(traverse::to_valid_identifier_base(name), allocator);
    PropertyDefinition field;
    field.type = PropertyDefinitionType::PropertyDefinition;
    field.decorators = ArenaVec<Decorator>(allocator);
    PrivateIdentifier* key = alloc_node(allocator, PrivateIdentifier{});
    key->name = storage;
    field.key = PropertyKey::from_private_identifier(key);
    field.value = named_like_accessor(property, ctx);
    field.static_ = property.static_;
    rebuilt.push(ClassElement::from_property_definition(alloc_node(allocator, field)));
    // The decorators and the type annotation go to the getter alone; the setter gets an empty list
    // and no return type.
    rebuilt.push(build_storage_accessor(property.decorators, keys.first, MethodDefinitionKind::Get,
                                        property.computed, property.static_, storage, binding,
                                        class_scope, property.type_annotation, ctx));
    rebuilt.push(build_storage_accessor(
        ArenaVec<Decorator>(allocator), keys.second, MethodDefinitionKind::Set, property.computed,
        property.static_, storage, binding, class_scope, nullptr, ctx));
  }
  // `elements` refers to the list in the class body, so this replaces it; it must wait until the
  // loop has read the old elements.
  elements = rebuilt;
  if (named_here) klass.id = binding->create_binding_identifier();
}

}  // namespace nuv::transformer
