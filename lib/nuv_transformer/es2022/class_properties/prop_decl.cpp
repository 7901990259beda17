// Field initialisers and computed keys.

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/generated/clone_in.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

// Tells whether a key can be evaluated later, or more than once, without a visible difference. An
// identifier passes if it resolves to a symbol that is not mutated; an unresolved name may be a
// global whose value changes or whose read throws, so it fails. A template passes only without
// substitutions.
bool key_is_side_effect_free(const Expression& key, const TraverseCtx& ctx) {
  switch (key.kind()) {
    case ExpressionKind::BooleanLiteral:
    case ExpressionKind::NullLiteral:
    case ExpressionKind::NumericLiteral:
    case ExpressionKind::BigIntLiteral:
    case ExpressionKind::RegExpLiteral:
    case ExpressionKind::StringLiteral:
      return true;
    case ExpressionKind::TemplateLiteral:
      return key.as_template_literal()->expressions.empty();
    case ExpressionKind::IdentifierReference: {
      const IdentifierReference* reference = key.as_identifier_reference();
      if (reference->reference_id.is_none()) return false;
      const semantic::Scoping& scoping = ctx.scoping.scoping();
      const SymbolId symbol = scoping.get_reference(reference->reference_id).symbol_id;
      return symbol.is_some() && !scoping.symbol_is_mutated(symbol);
    }
    default:
      return false;
  }
}

Expression build_loose_private_key_call(Ident name, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  auto arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  arguments.push(Argument::from_expression(Expression::from_string_literal(
      ctx.ast.alloc_string_literal(Span(), Atom(name.as_str())))));
  return build_call(HelperLoader::load(Helper::ClassPrivateFieldLooseKey, ctx), arguments, true,
                    Span(), allocator);
}

// Returns an expression that gives the key's value outside the class. A key without side effects
// is returned as it stands and no temp is made. Otherwise the key is evaluated once into a temp
// and the result reads that temp.
Expression ClassProperties::computed_key_to_temp(PropertyKey& key, bool is_static,
                                                 TraverseCtx& ctx) {
  const Expression expression = key.to_expression();
  if (key_is_side_effect_free(expression, ctx)) return expression;
  auto [assignment, read] = assign_expression_to_temp_var(expression, ctx);
  if (is_static) {
    // For a static field, `[f()]` puts `_f = f()` among the expressions that run before the class,
    // and the key becomes a second read of the temp.
    pre_class_exprs.push_back(assignment);
    key = PropertyKey::from_expression(read_again(read, ctx));
  } else {
    // For an instance field the assignment itself becomes the key, so the temp has no value until
    // that key has been evaluated.
    key = PropertyKey::from_expression(assignment);
  }
  return read;
}

namespace {

Expression key_as_string(const IdentifierName& name, TraverseCtx& ctx) {
  return Expression::from_string_literal(
      ctx.ast.alloc_string_literal(name.span, Atom(name.name.as_str())));
}

// Matches `name` as well as `"name"`. It looks at the kind of the key and not at the `computed`
// flag, so `["name"]` matches too.
bool is_length_or_name(const PropertyKey& key) {
  std::string_view text;
  if (const IdentifierName* name = key.as_static_identifier()) {
    text = name->name.as_str();
  } else if (const StringLiteral* literal = key.as_string_literal()) {
    text = literal->value.as_str();
  } else {
    return false;
  }
  return text == "length" || text == "name";
}

}  // namespace

// Gives an anonymous function or class the name it would have taken from the field; other values
// come back unchanged. The `key` argument is used only for literal and computed keys, which is why
// callers with an identifier or private key may pass an empty expression. For the others the key
// must have gone through computed_key_to_temp first, since it is read again here.
Expression ClassProperties::name_field_value(PropertyDefinition& field, Expression key,
                                             Expression value, TraverseCtx& ctx) {
  if (!is_anonymous_function_definition(value)) return value;
  Allocator& allocator = ctx.ast.allocator();
  if (const IdentifierName* name = field.key.as_static_identifier()) {
    return build_named_value(value, PropertyKey::from_static_identifier(alloc_node(allocator, *name)),
                             false, Expression(), ctx);
  }
  if (const PrivateIdentifier* name = field.key.as_private_identifier()) {
    // The name of a function in a private field includes the hash, so `#x = () => {}` is named
    // "#x". The text is built in a local string and handed over through the arena, because the
    // nodes outlive this call.
    std::string text = "#";
    text += name->name.as_str();
    const Atom atom = Atom::from_in(text, allocator);
    return build_named_value(
        value,
        PropertyKey::from_expression(
            Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), atom))),
        false, Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), atom)), ctx);
  }
  // A literal key names the value as written; any other is read again from
  // its temp or its never-written binding.
  const Expression read = key.as_identifier_reference() != nullptr ? read_again(key, ctx)
                                                                   : clone_in(key, allocator);
  const bool literal = !field.computed;
  return build_named_value(value, PropertyKey::from_expression(literal ? clone_in(key, allocator) : key),
                           !literal, read, ctx);
}

// Builds `_defineProperty(object, key, value)`, which creates an own property and does not run
// setters. The key is settled before the value is named, because naming may read the key's temp.
// Private keys are dealt with by both callers before they get here.
Expression ClassProperties::build_define_property_call(PropertyDefinition& field, Expression value,
                                                       Expression object, bool is_static,
                                                       TraverseCtx& ctx) {
  Expression key;
  if (const IdentifierName* name = field.key.as_static_identifier()) {
    key = key_as_string(*name, ctx);
  } else if (field.key.as_private_identifier() != nullptr) {
    NUV_UNREACHABLE();
  } else {
    key = computed_key_to_temp(field.key, is_static, ctx);
  }
  value = name_field_value(field, key, value, ctx);
  Allocator& allocator = ctx.ast.allocator();
  auto arguments = ArenaVec<Argument>::with_capacity_in(3, allocator);
  arguments.push(Argument::from_expression(object));
  arguments.push(Argument::from_expression(key));
  arguments.push(Argument::from_expression(value));
  return build_call(HelperLoader::load(Helper::DefineProperty, ctx), arguments, false, Span(),
                    allocator);
}

// Builds `object.key = value`, which, unlike a definition, can run an inherited setter. As in the
// define form, the key goes to its temp before the value is named.
Expression ClassProperties::build_field_assignment(PropertyDefinition& field, Expression value,
                                                   Expression object, bool is_static,
                                                   TraverseCtx& ctx) {
  // A class already has own `length` and, usually, `name` properties that are not writable, so an
  // assignment such as `C.name = "a"` would fail. Defining the property works because both are
  // configurable.
  if (is_static && is_length_or_name(field.key)) {
    return build_define_property_call(field, value, object, is_static, ctx);
  }
  Allocator& allocator = ctx.ast.allocator();
  AssignmentTarget target;
  if (IdentifierName* name = field.key.as_static_identifier()) {
    StaticMemberExpression member;
    member.object = object;
    member.property = *name;
    target = AssignmentTarget::from_static_member_expression(alloc_node(allocator, member));
    value = name_field_value(field, Expression(), value, ctx);
  } else if (field.key.as_private_identifier() != nullptr) {
    NUV_UNREACHABLE();
  } else {
    ComputedMemberExpression member;
    member.object = object;
    member.expression = computed_key_to_temp(field.key, is_static, ctx);
    value = name_field_value(field, member.expression, value, ctx);
    target = AssignmentTarget::from_computed_member_expression(alloc_node(allocator, member));
  }
  return Expression::from_assignment_expression(
      ctx.ast.alloc_assignment_expression(field.span, AssignmentOperator::Assign, target, value));
}

// Builds `Object.defineProperty(object, _x, { writable: true, value: v })`. The attributes left
// out default to false, so the property is neither enumerable nor configurable. The key is a read
// of the binding that holds the generated property name. The name must be declared by `details`
// itself; outer classes are not searched, and a missing entry is an internal error.
Expression ClassProperties::build_loose_private_field_definition(ClassDetails& details,
                                                                 PropertyDefinition& field,
                                                                 Ident name, Expression value,
                                                                 Expression object, Span span,
                                                                 TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  PrivateNameEntry* entry =
      details.private_names.has_value() ? details.private_names->find(name) : nullptr;
  if (entry == nullptr) internal_error("no entry found for key");
  value = name_field_value(field, Expression(), value, ctx);
  auto properties = ArenaVec<ObjectPropertyKind>::with_capacity_in(2, allocator);
  properties.push(init_property("writable", Expression::from_boolean_literal(alloc_node(
                                                allocator, BooleanLiteral{Span(), {}, true})),
                                ctx));
  properties.push(init_property("value", value, ctx));
  ObjectExpression descriptor;
  descriptor.properties = properties;
  auto arguments = ArenaVec<Argument>::with_capacity_in(3, allocator);
  arguments.push(Argument::from_expression(object));
  arguments.push(Argument::from_expression(entry->binding.create_read_expression(ctx.scoping, ctx.ast)));
  arguments.push(Argument::from_expression(
      Expression::from_object_expression(alloc_node(allocator, descriptor))));
  return build_call(object_define_property(ctx), arguments, false, span, allocator);
}

// Used when a field is dropped but its key must still run. `static [f()];` moves `f()` to the
// expressions before the class and leaves `void 0` as the key, so the call happens once.
// Identifier and private keys, and keys without side effects, are left alone.
void ClassProperties::extract_computed_key_side_effects(PropertyDefinition& field,
                                                        TraverseCtx& ctx) {
  if (!field.key.is_expression()) return;
  const Expression key = field.key.to_expression();
  if (key_is_side_effect_free(key, ctx)) return;
  pre_class_exprs.push_back(key);
  field.key = PropertyKey::from_expression(build_void_zero(ctx.ast));
}

// Returns the expression that sets up one field on `this`. It takes the value out of the field, so
// the same node does not remain in two places. A field without a value gets `void 0`, because `x;`
// still creates a property holding undefined.
Expression ClassProperties::build_instance_field_initializer(PropertyDefinition& field,
                                                             TraverseCtx& ctx) {
  Expression value = field.value.is_some() ? field.value : build_void_zero(ctx.ast);
  field.value = Expression();
  const Expression self = this_expression(ctx);
  if (const PrivateIdentifier* name = field.key.as_private_identifier()) {
    ClassDetails& details = current_class();
    if (loose_private_fields) {
      return build_loose_private_field_definition(details, field, name->name, value, self,
                                                  field.span, ctx);
    }
    // The entry's binding goes to the helper as its second argument: `#x = 1` becomes
    // `_classPrivateFieldInitSpec(this, _x, 1)`. The entry has to exist by now, as the name is
    // declared in this very class.
    PrivateNameEntry* entry =
        details.private_names.has_value() ? details.private_names->find(name->name) : nullptr;
    if (entry == nullptr) internal_error("no entry found for key");
    Allocator& allocator = ctx.ast.allocator();
    auto arguments = ArenaVec<Argument>::with_capacity_in(3, allocator);
    arguments.push(Argument::from_expression(self));
    arguments.push(
        Argument::from_expression(entry->binding.create_read_expression(ctx.scoping, ctx.ast)));
    arguments.push(Argument::from_expression(name_field_value(field, Expression(), value, ctx)));
    return build_call(HelperLoader::load(Helper::ClassPrivateFieldInitSpec, ctx), arguments, false,
                      field.span, allocator);
  }
  if (assign_public_fields) return build_field_assignment(field, value, self, false, ctx);
  return build_define_property_call(field, value, self, false, ctx);
}

// Moves one static field behind the class. The value is rewritten for its new place first and
// wrapped afterwards, so the rewriter does not see the class references and key reads added here.
void ClassProperties::convert_static_field(PropertyDefinition& field, TraverseCtx& ctx) {
  // Under assignment semantics `static x;` may vanish altogether. Private fields are excluded,
  // because their storage has to exist before it can be read or written.
  if (field.value.is_none() && assign_public_fields && drop_uninitialized_fields &&
      field.key.as_private_identifier() == nullptr) {
    extract_computed_key_side_effects(field, ctx);
    return;
  }
  Expression value = field.value;
  if (value.is_some()) {
    rewrite_static_code(value, *this, false, ctx);
  } else {
    value = build_void_zero(ctx.ast);
  }
  field.value = Expression();
  ClassDetails& details = current_class();
  Expression item;
  if (const PrivateIdentifier* name = field.key.as_private_identifier()) {
    if (loose_private_fields) {
      item = build_loose_private_field_definition(details, field, name->name, value,
                                                  static_object(ctx), field.span, ctx);
    } else {
      PrivateNameEntry* entry =
          details.private_names.has_value() ? details.private_names->find(name->name) : nullptr;
      if (entry == nullptr) internal_error("no entry found for key");
      Allocator& allocator = ctx.ast.allocator();
      // The value is kept in a one-property object, so `static #x = 1` gives `_x = { _: 1 }` and
      // later writes change the property, not the binding.
      Expression storage = Expression::from_object_expression(ctx.ast.alloc_object_expression_single(
          init_property("_", name_field_value(field, Expression(), value, ctx), ctx)));
      // A class declaration can be followed by statements, so the binding is declared right there.
      // Behind a class expression there is room for expressions only, hence the plain assignment.
      // Both forms add to the lists themselves and return, since the shared emit step takes a
      // finished expression.
      if (details.is_declaration) {
        post_class_stmts.push_back(
            build_variable_declaration_statement(entry->binding, storage, allocator));
      } else {
        post_class_exprs.push_back(build_assignment_to_binding(entry->binding, storage, ctx));
      }
      return;
    }
  } else if (assign_public_fields) {
    item = build_field_assignment(field, value, static_object(ctx), true, ctx);
  } else {
    item = build_define_property_call(field, value, static_object(ctx), true, ctx);
  }
  emit_post_class_item(item, ctx);
}

// The object that static fields are put on: the name binding of a class declaration, or the temp
// of a class expression. The binding must exist before the first static field is converted, or the
// check fails. Each call makes a new reference.
Expression ClassProperties::static_object(TraverseCtx& ctx) {
  ClassBindings& bindings = current_class().bindings;
  const std::optional<BoundIdentifier>& binding =
      current_class().is_declaration ? bindings.name : bindings.temp;
  NUV_CHECK(binding.has_value(), kUnreachable);
  return binding->create_read_expression(ctx.scoping, ctx.ast);
}

// Items are appended, so the order in which the elements are converted is the order they keep in
// the list. Static fields and blocks can see each other's effects and should therefore be
// converted in source order.
void ClassProperties::emit_post_class_item(Expression expression, TraverseCtx& ctx) {
  if (current_class().is_declaration) {
    post_class_stmts.push_back(expression_statement(expression, ctx));
  } else {
    post_class_exprs.push_back(expression);
  }
}

}  // namespace nuv::transformer
