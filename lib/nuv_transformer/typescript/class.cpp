/*
 * Rewrites TypeScript class features, chiefly parameter properties and fields, into plain class
 * members and constructor statements. transform_class works on the whole class and chooses by two
 * flags: it leaves the class alone when class lowering is active, turns field initializers into
 * assignments under the fields assumption, or otherwise just declares a field per parameter
 * property. The `this.x = x` statements come either from transform_class_with_assignments or from
 * enter_class_element, whose conditions exclude each other, so they are written once. exit_class
 * has the last word on which fields remain, and the fields added or emptied earlier pass through
 * it too.
 */
#include "nuv_transformer/typescript/class.h"

#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_transformer/common/ast_builders.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// One modifier suffices: `private x`, `readonly x` and `override x` each make the parameter a
// property.
bool is_parameter_property(const FormalParameter& param) {
  return param.accessibility.has_value() || param.readonly || param.override;
}

// The identifier of a parameter property, directly or under a default
// value; null for patterns, which get no field.
const BindingIdentifier* parameter_property_id(const FormalParameter& param) {
  if (const BindingIdentifier* id = param.pattern.as_binding_identifier()) return id;
  if (const AssignmentPattern* assignment = param.pattern.as_assignment_pattern()) {
    // Null again when the default belongs to a pattern, as in `{ a } = {}`.
    return assignment->left.as_binding_identifier();
  }
  return nullptr;
}

// The field's name is the parameter's name as written.
Ident property_name(const BindingIdentifier& id, const TraverseCtx& ctx) {
  // The binding may carry another name than the source. If `x` is now bound as `_x`, the result is
  // `this.x = _x`, which keeps the public property name intact.
  const std::string_view text = ctx.state->source_text;
  // An empty span or one past the end of the text cannot be sliced, as for a generated parameter,
  // so the binding's name is used instead.
  if (id.span.end > id.span.start && id.span.end <= text.size()) {
    return Ident(text.substr(id.span.start, id.span.end - id.span.start));
  }
  return id.name;
}

MethodDefinition* find_constructor(ClassBody& body) {
  for (ClassElement& element : body.body) {
    MethodDefinition* method = element.as_method_definition();
    // Overload signatures of the constructor have no body and are skipped. Null means the class
    // has no constructor that statements could be put into.
    if (method != nullptr && method->kind == MethodDefinitionKind::Constructor &&
        method->value != nullptr && method->value->body != nullptr) {
      return method;
    }
  }
  return nullptr;
}

Expression this_expression(Allocator& allocator) {
  return Expression::from_this_expression(alloc_node(allocator, ThisExpression{}));
}

Statement expression_statement(Expression expression, Allocator& allocator) {
  ExpressionStatement statement;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, statement));
}

Statement assignment_statement(AssignmentTarget target, Expression value, TraverseCtx& ctx) {
  return expression_statement(
      Expression::from_assignment_expression(
          ctx.ast.alloc_assignment_expression(Span(), AssignmentOperator::Assign, target, value)),
      ctx.ast.allocator());
}

AssignmentTarget this_member(Ident name, Allocator& allocator) {
  StaticMemberExpression member;
  member.object = this_expression(allocator);
  member.property.name = name;
  return AssignmentTarget::from_static_member_expression(alloc_node(allocator, member));
}

// `this.x = x;` per parameter property, in order.
std::vector<Statement> parameter_property_assignments(const Function& constructor,
                                                      TraverseCtx& ctx) {
  std::vector<Statement> statements;
  for (const FormalParameter& param : constructor.params->items) {
    if (!is_parameter_property(param)) continue;
    const BindingIdentifier* id = parameter_property_id(param);
    // No assignment for a pattern, in line with transform_class, which declares no field for it.
    if (id == nullptr) continue;
    // The read on the right-hand side is bound to this symbol, so the parameter must have been
    // resolved.
    NUV_CHECK(id->symbol_id.is_some(), kUnwrapNone);
    const BoundIdentifier binding{id->name, id->symbol_id};
    statements.push_back(
        assignment_statement(this_member(property_name(*id, ctx), ctx.ast.allocator()),
                             binding.create_read_expression(ctx.scoping, ctx.ast), ctx));
  }
  return statements;
}

// After the first top-level `super(...)` statement, else at the start.
void insert_into_constructor(FunctionBody& body, const std::vector<Statement>& statements) {
  if (statements.empty()) return;
  // In a derived class `this` cannot be used until `super(...)` has returned. For `f(); super();
  // g();` the match is at 1, so `at` becomes 2 and the statements land between `super()` and
  // `g()`.
  size_t at = 0;
  for (size_t i = 0; i < body.statements.len(); ++i) {
    const ExpressionStatement* statement = body.statements[i].as_expression_statement();
    if (statement == nullptr) continue;
    const CallExpression* call = statement->expression.as_call_expression();
    if (call != nullptr && call->callee.as_super() != nullptr) {
      at = i + 1;
      break;
    }
  }
  // The range from `at` to `at` is empty, so this inserts without replacing anything.
  body.statements.splice(at, at, statements);
}

bool is_literal_key(const PropertyKey& key) {
  switch (key.kind()) {
    case PropertyKeyKind::BooleanLiteral:
    case PropertyKeyKind::NullLiteral:
    case PropertyKeyKind::NumericLiteral:
    case PropertyKeyKind::BigIntLiteral:
    case PropertyKeyKind::RegExpLiteral:
    case PropertyKeyKind::StringLiteral:
      return true;
    case PropertyKeyKind::TemplateLiteral:
      // A template with no substitutions has a fixed value; one such as `a${b}` could differ on a
      // second read.
      return key.as_template_literal()->expressions.empty();
    default:
      return false;
  }
}

// A computed key that may be read again without a temporary: a literal, a
// template without substitutions or a name never written.
bool is_static_computed_key(const PropertyKey& key, const TraverseCtx& ctx) {
  if (is_literal_key(key)) return true;
  const IdentifierReference* ident = key.as_identifier_reference();
  // Other expressions, such as a call, could have effects or a new value the second time.
  if (ident == nullptr || ident->reference_id.is_none()) return false;
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  const SymbolId symbol = scoping.get_reference(ident->reference_id).symbol_id;
  // A name without a symbol is refused because writes to it cannot be ruled out from the tables.
  // `const k` passes, a `let k` assigned later does not.
  return symbol.is_some() && !scoping.symbol_is_mutated(symbol);
}

// A static block holding `statement`, in a new scope under the class
// scope that takes the scopes inside it.
ClassElement static_block(Statement statement, ScopeId class_scope, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  StaticBlock block;
  // An initializer can bring scopes of its own, for instance an arrow function's; they have to
  // hang below the new block once the statement sits inside it.
  block.scope_id = ctx.scoping.insert_scope_below_statement_from(statement, class_scope,
                                                                 ScopeFlags::StaticBlock);
  block.body = ArenaVec<Statement>::with_capacity_in(1, allocator);
  block.body.push(statement);
  return ClassElement::from_static_block(alloc_node(allocator, block));
}

Expression sequence_of(ArenaVec<Expression> expressions, Allocator& allocator) {
  // A single expression needs no sequence around it. The list must not be empty, which both
  // callers make sure of beforehand.
  if (expressions.len() == 1) return expressions[0];
  SequenceExpression sequence;
  sequence.expressions = expressions;
  return Expression::from_sequence_expression(alloc_node(allocator, sequence));
}

}  // namespace

void TypeScriptClass::transform_class(Class& cls, TraverseCtx& ctx) {
  // With class lowering active the fields are left as they are; enter_class_element still adds the
  // parameter property assignments.
  if (class_lowering_active_) return;
  if (class_fields_assumption_) {
    transform_class_with_assignments(cls, ctx);
    return;
  }
  MethodDefinition* constructor = find_constructor(*cls.body);
  if (constructor == nullptr) return;
  bool any = false;
  for (const FormalParameter& param : constructor->value->params->items) {
    any = any || is_parameter_property(param);
  }
  // Without a parameter property there is no field to declare, so the name set is not built.
  if (!any) return;

  // Names that already have a field or an accessor.
  FastHashSet<std::string_view> names;
  for (const ClassElement& element : cls.body->body) {
    if (const PropertyDefinition* property = element.as_property_definition()) {
      // A static field lives on the class and not on the instance, a `declare` field will be
      // removed, and a computed key has no name known here, so none of them counts as an existing
      // field.
      if (property->static_ || property->declare || property->computed) continue;
      if (const IdentifierName* key = property->key.as_static_identifier()) {
        names.insert(key->name.as_str());
      }
    } else if (const AccessorProperty* accessor = element.as_accessor_property()) {
      if (accessor->static_ || accessor->computed) continue;
      if (const IdentifierName* key = accessor->key.as_static_identifier()) {
        names.insert(key->name.as_str());
      }
    }
  }

  Allocator& allocator = ctx.ast.allocator();
  std::vector<ClassElement> fields;
  for (const FormalParameter& param : constructor->value->params->items) {
    if (!is_parameter_property(param)) continue;
    const BindingIdentifier* id = parameter_property_id(param);
    if (id == nullptr) continue;
    const Ident name = property_name(*id, ctx);
    // insert reports false for a name already present. With `x: string; constructor(private x)`
    // the written field serves and no second one is made.
    if (!names.insert(name.as_str()).second) continue;
    IdentifierName key;
    key.span = id->span;
    key.name = name;
    PropertyDefinition field;
    field.span = id->span;
    field.type = PropertyDefinitionType::PropertyDefinition;
    field.decorators = ArenaVec<Decorator>(allocator);
    field.key = PropertyKey::from_static_identifier(alloc_node(allocator, key));
    fields.push_back(ClassElement::from_property_definition(alloc_node(allocator, field)));
  }
  // Placed ahead of the written members in parameter order: `private a, private b` with `c = 1`
  // gives `a; b; c = 1`. The new fields have no value, so exit_class takes them out again when
  // drop_uninitialized_fields_ is set.
  cls.body->body.splice(0, 0, fields);
}

void TypeScriptClass::enter_class_element(MethodDefinition& method, TraverseCtx& ctx) {
  method.accessibility = OptionalByte<TSAccessibility, 255>::none();
  method.override = false;
  method.optional = false;
  if (method.kind != MethodDefinitionKind::Constructor || method.value == nullptr ||
      method.value->body == nullptr) {
    return;
  }
  // In this mode transform_class_with_assignments inserts the assignments itself; going on would
  // write them twice.
  if (class_fields_assumption_ && !class_lowering_active_) return;
  insert_into_constructor(*method.value->body, parameter_property_assignments(*method.value, ctx));
}

// Answers true for whatever has to stay, which includes elements that are not fields and fields
// with a value. Callers ask this just when dropping is enabled.
bool TypeScriptClass::keep_uninitialized_field(const ClassElement& element,
                                               const TraverseCtx& ctx) {
  const PropertyDefinition* property = element.as_property_definition();
  if (property == nullptr || property->value.is_some()) return true;
  const PropertyKey& key = property->key;
  // `#x;` has to remain because `this.#x` is a syntax error in a class that does not declare it.
  if (key.as_private_identifier() != nullptr) return true;
  if (!property->computed) return false;
  // A key that may have effects must still be evaluated, so `[f()];` stays while `["a"];` goes.
  return !is_static_computed_key(key, ctx) && key.as_static_identifier() == nullptr;
}

void TypeScriptClass::exit_class(Class& cls, TraverseCtx& ctx) {
  ArenaVec<ClassElement>& elements = cls.body->body;
  // When this is false, `declare` fields are still removed, but the rest are kept.
  const bool drop = !class_lowering_active_ && drop_uninitialized_fields_;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < elements.len(); ++i) {
    const ClassElement element = elements[i];
    const PropertyDefinition* property = element.as_property_definition();
    if (property != nullptr && property->declare) continue;
    if (drop && !keep_uninitialized_field(element, ctx)) continue;
    elements[kept++] = element;
  }
  elements.truncate(kept);
}

// Moves waiting key evaluations into the next computed key, so that keys run in source order. With
// `_a = f()` pending and the key `g()`, the key becomes `(_a = f(), g())`, whose value is still
// that of `g()`.
void TypeScriptClass::prepend_pending_key_temps(PropertyKey& key,
                                                ArenaVec<Expression>& pending_key_temps,
                                                TraverseCtx& ctx) {
  // If the key cannot take them, the temporaries stay pending for a later key or for the static
  // block at the front.
  if (pending_key_temps.empty() || !key.is_expression()) return;
  Allocator& allocator = ctx.ast.allocator();
  auto expressions = ArenaVec<Expression>::with_capacity_in(pending_key_temps.len() + 1, allocator);
  for (const Expression& temp : pending_key_temps) expressions.push(temp);
  expressions.push(key.to_expression());
  key = PropertyKey::from_expression(sequence_of(expressions, allocator));
  // Emptied so that the same assignments are not written a second time.
  pending_key_temps = ArenaVec<Expression>(allocator);
}

void TypeScriptClass::transform_class_with_assignments(Class& cls, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const ScopeId class_scope = cls.scope_id;
  // Static blocks and a generated constructor get their scopes below this one.
  NUV_CHECK(class_scope.is_some(), kUnwrapNone);
  ArenaVec<ClassElement>& elements = cls.body->body;

  // Tells whether private instance fields may keep their initializers. In `a = 1; #b = this.a;`
  // the first moves into the constructor; if `#b` stayed behind, it would be initialized before
  // `a` is assigned. One public instance field with a value is thus enough to make the private
  // ones move too.
  bool all_simple = true;
  for (const ClassElement& element : elements) {
    const PropertyDefinition* property = element.as_property_definition();
    if (property != nullptr && !property->static_ && !property->declare &&
        property->value.is_some() && property->key.as_private_identifier() == nullptr) {
      all_simple = false;
    }
  }

  std::vector<Statement> constructor_assignments;
  auto pending_key_temps = ArenaVec<Expression>(allocator);
  MethodDefinition* constructor = nullptr;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < elements.len(); ++i) {
    ClassElement element = elements[i];
    if (MethodDefinition* method = element.as_method_definition()) {
      if (method->kind == MethodDefinitionKind::Constructor) {
        // Takes the first constructor with a body, so signatures are passed over.
        if (constructor == nullptr && method->value != nullptr && method->value->body != nullptr) {
          constructor = method;
        }
      } else if (method->computed) {
        prepend_pending_key_temps(method->key, pending_key_temps, ctx);
      }
    } else if (AccessorProperty* accessor = element.as_accessor_property()) {
      if (accessor->computed) prepend_pending_key_temps(accessor->key, pending_key_temps, ctx);
    } else if (PropertyDefinition* property = element.as_property_definition();
               property != nullptr && !property->declare) {
      const PrivateIdentifier* private_key = property->key.as_private_identifier();
      // Static private fields are left whole, and so are instance ones when no public initializer
      // moves.
      if (private_key != nullptr && (all_simple || property->static_)) {
        elements[kept++] = element;
        continue;
      }
      if (property->value.is_some()) {
        // The value is taken out before the definition is emptied. What remains is a bare `x;`,
        // which exit_class may drop.
        const Expression value = property->value;
        property->value = Expression();
        AssignmentTarget target;
        bool keep_definition = true;
        // Gives `this.#b = value`. The bare `#b;` stays in the class, as the assignment needs the
        // declaration.
        if (private_key != nullptr) {
          PrivateFieldExpression field;
          field.object = this_expression(allocator);
          field.field = *private_key;
          target = AssignmentTarget::from_private_field_expression(alloc_node(allocator, field));
        } else if (!property->computed && property->key.as_static_identifier() != nullptr) {
          target = this_member(property->key.as_static_identifier()->name, allocator);
        } else {
          Expression key;
          // Also the way for uncomputed keys that are not identifiers: `"a-b" = 1` becomes
          // `this["a-b"] = 1`.
          if (!property->computed || is_static_computed_key(property->key, ctx)) {
            // Read again as written; the definition keeps its own key.
            key = clone_in_with_mask(property->key.to_expression(), kCloneFreshIds, allocator);
            if (IdentifierReference* ident = key.as_identifier_reference()) {
              const semantic::Scoping& scoping = ctx.scoping.scoping();
              const SymbolId symbol = scoping.get_reference(ident->reference_id).symbol_id;
              // The cloned identifier is a second use of the name, so it gets a reference of its
              // own in the tables, bound or unbound like the one it was copied from.
              ident->reference_id =
                  symbol.is_some()
                      ? ctx.scoping.create_bound_reference(symbol, ReferenceFlags::Read)
                      : ctx.scoping.create_unbound_reference(ident->name, ReferenceFlags::Read);
            }
          } else {
            // Evaluated once, in order, through a temporary; the field
            // without its key would define the wrong name, so it goes.
            auto [assignment, temp] =
                assign_expression_to_temp_var(property->key.to_expression(), ctx);
            // `[f()] = 1` leaves `_a = f()` pending, assigns `this[_a] = 1` in the constructor and
            // loses its field. `f()` thus runs once when the class is defined, not once per
            // instance.
            pending_key_temps.push(assignment);
            key = temp;
            keep_definition = false;
          }
          target = AssignmentTarget::from_computed_member_expression(
              ctx.ast.alloc_computed_member_expression(Span(), this_expression(allocator), key,
                                                       false));
        }
        const Statement statement = assignment_statement(target, value, ctx);
        // `static x = 1` becomes `static { this.x = 1; }` in the same position, where `this` is
        // the class. Keeping the position preserves the order among static members.
        if (property->static_) {
          elements[kept++] = static_block(statement, class_scope, ctx);
          continue;
        }
        constructor_assignments.push_back(statement);
        if (keep_definition) elements[kept++] = element;
        continue;
      }
      if (drop_uninitialized_fields_ && property->computed &&
          !is_static_computed_key(property->key, ctx)) {
        // The key is still evaluated once the field is gone.
        auto [assignment, temp] = assign_expression_to_temp_var(property->key.to_expression(), ctx);
        (void)temp;
        // For `[f()];` just the effect of the key matters, so the temporary is assigned but not
        // read.
        pending_key_temps.push(assignment);
        continue;
      }
    }
    // Methods, accessors, static blocks and fields without a value arrive here, as do `declare`
    // fields, which exit_class removes.
    elements[kept++] = element;
  }
  elements.truncate(kept);

  std::vector<ClassElement> leading;
  // These temporaries found no later computed key. Static blocks run after the keys of the class
  // have been evaluated, so the order still holds, and at the front this block runs before the
  // other static code.
  if (!pending_key_temps.empty()) {
    leading.push_back(
        static_block(expression_statement(sequence_of(pending_key_temps, allocator), allocator),
                     class_scope, ctx));
  }
  if (constructor != nullptr) {
    // Parameter properties come first so that an initializer can read them: with `private x` and
    // `y = this.x`, `this.x = x` has to run before `this.y = this.x`.
    std::vector<Statement> statements = parameter_property_assignments(*constructor->value, ctx);
    statements.insert(statements.end(), constructor_assignments.begin(),
                      constructor_assignments.end());
    insert_into_constructor(*constructor->value->body, statements);
  } else if (!constructor_assignments.empty()) {
    // The class has no constructor with a body, so one is built to hold the assignments. If there
    // are none, the class goes without.
    const ScopeId scope = ctx.scoping.create_child_scope(
        class_scope, ScopeFlags::StrictMode | ScopeFlags::Function | ScopeFlags::Constructor);
    FormalParameters* params = alloc_node(allocator, FormalParameters{});
    params->kind = FormalParameterKind::UniqueFormalParameters;
    params->items = ArenaVec<FormalParameter>(allocator);
    auto body = ArenaVec<Statement>(allocator);
    // A derived class has to pass its arguments on: the generated constructor takes a rest
    // parameter and calls `super` with it spread, and this call is pushed first because the
    // assignments after it use `this`.
    if (cls.super_class.has_value()) {
      const Ident name = ctx.generate_uid_name("args");
      const BoundIdentifier args =
          ctx.generate_binding(name, scope, SymbolFlags::FunctionScopedVariable);
      FormalParameterRest rest;
      rest.decorators = ArenaVec<Decorator>(allocator);
      rest.rest.argument = args.create_binding_pattern(ctx.ast);
      params->rest = alloc_node(allocator, rest);
      body.push(expression_statement(build_super_call_with_spread(args, ctx), allocator));
    }
    for (const Statement& statement : constructor_assignments) body.push(statement);
    IdentifierName key;
    key.name = Ident("constructor");
    const ClassElement method = build_method_definition(
        ArenaVec<Decorator>(allocator),
        PropertyKey::from_static_identifier(alloc_node(allocator, key)),
        MethodDefinitionKind::Constructor, false, false, params, nullptr, body, scope, allocator);
    // Goes before the static block, if there is one, so the new constructor becomes the first
    // member.
    leading.insert(leading.begin(), method);
  }
  elements.splice(0, 0, leading);
}

}  // namespace nuv::transformer
