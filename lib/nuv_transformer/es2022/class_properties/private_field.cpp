// Uses of private names outside the element that declares them: reads,
// `#x in obj`, assignments and targets, updates, calls and tagged templates
// become helper calls on the class's storage, brand and functions.

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"
#include "nuv_traverse/gather_node_parts.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

namespace {

// Rewrites private-name syntax in place during the walk: transform_expression picks a lowering by
// node kind, and transform_assignment_target takes the private targets that are left over. The
// lowerings resolve the name, then choose an output shape by loose mode, static or instance, field
// or method, and accessor or not. The object is moved out of the field node first; where the
// output needs it twice it goes through duplicate_expression, and the first copy is placed where
// the output evaluates first. The free functions above and below build the small output pieces,
// and split_private_callee serves both calls and tags.
Expression read_of(const BoundIdentifier& binding, TraverseCtx& ctx) {
  return binding.create_read_expression(ctx.scoping, ctx.ast);
}

ArenaVec<Argument> argument_list(std::initializer_list<Expression> items, TraverseCtx& ctx) {
  auto arguments = ArenaVec<Argument>::with_capacity_in(uint32_t(items.size()), ctx.ast.allocator());
  for (const Expression item : items) arguments.push(Argument::from_expression(item));
  return arguments;
}

Expression helper_call(Helper helper, std::initializer_list<Expression> arguments, Span span,
                       TraverseCtx& ctx) {
  return build_call(HelperLoader::load(helper, ctx), argument_list(arguments, ctx), false, span,
                    ctx.ast.allocator());
}

Expression member_named(Expression object, std::string_view name, Span span, TraverseCtx& ctx) {
  IdentifierName property;
  property.name = Ident(name);
  return build_static_member_expression(span, object, false, property, ctx.ast.allocator());
}

// `object._`, the slot of a static private field.
Expression value_slot(Expression object, Span span, TraverseCtx& ctx) {
  return member_named(object, "_", span, ctx);
}

Expression method_call(Expression object, std::string_view method,
                       std::initializer_list<Expression> arguments, Span span, TraverseCtx& ctx) {
  return build_call(member_named(object, method, Span(), ctx), argument_list(arguments, ctx),
                    false, span, ctx.ast.allocator());
}

Expression sequence_of(std::initializer_list<Expression> items, Span span, TraverseCtx& ctx) {
  SequenceExpression sequence;
  sequence.span = span;
  sequence.expressions = ArenaVec<Expression>::from_list_in(items, ctx.ast.allocator());
  return Expression::from_sequence_expression(alloc_node(ctx.ast.allocator(), sequence));
}

Expression binary_of(Expression left, BinaryOperator op, Expression right, Span span,
                     TraverseCtx& ctx) {
  return Expression::from_binary_expression(ctx.ast.alloc_binary_expression(span, left, op, right));
}

Expression logical_of(Expression left, LogicalOperator op, Expression right, Span span,
                      TraverseCtx& ctx) {
  LogicalExpression node;
  node.span = span;
  node.left = left;
  node.operator_ = op;
  node.right = right;
  return Expression::from_logical_expression(alloc_node(ctx.ast.allocator(), node));
}

// Only a member expression can be stored into here, so a builder whose result becomes a target has
// to end in a member access. This is why the read-only error form gets a trailing `._` when it has
// no value.
AssignmentTarget target_of(Expression member) {
  NUV_CHECK(member.is_member_expression(), kUnreachable);
  return AssignmentTarget::from_member_expression(member.to_member_expression());
}

// Relies on the logical assignment operators being the last ones in the enum, starting at
// LogicalOr.
bool is_logical(AssignmentOperator op) { return op >= AssignmentOperator::LogicalOr; }

// Maps by position, so the operators from Addition on have to stand in the same order in both
// enums. `+=` has offset 0 and gives `+`; the operator three places after `+=` gives the one three
// places after `+`. Plain `=` and the logical operators have no counterpart, so callers sort those
// out first.
BinaryOperator binary_of_assignment(AssignmentOperator op) {
  return BinaryOperator(uint8_t(op) - uint8_t(AssignmentOperator::Addition) +
                        uint8_t(BinaryOperator::Addition));
}

// `||=` has offset 0 and becomes the enumerator with value 0, so LogicalOperator has to start at 0
// and keep the order of the logical assignments. Meaningful only when is_logical(op) holds.
LogicalOperator logical_of_assignment(AssignmentOperator op) {
  return LogicalOperator(uint8_t(op) - uint8_t(AssignmentOperator::LogicalOr));
}

// The object of a private field expression with parentheses and TypeScript
// wrappers removed, taken out of it.
Expression take_unwrapped_object(PrivateFieldExpression& field) {
  Expression* inner = inner_expression_slot(&field.object);
  // Copied out before the slot is cleared. Any wrappers stay attached to the field with nothing
  // inside them, so the caller has to replace the field node or its parent.
  const Expression object = *inner;
  *inner = Expression::none();
  return object;
}

// Keeps parentheses and wrappers around the object, unlike take_unwrapped_object. The field is
// left without an object, so it must not stay in the tree.
Expression take_object(PrivateFieldExpression& field) {
  const Expression object = field.object;
  field.object = Expression::none();
  return object;
}

// The object is the declaring class's own name, so a static private name
// needs no brand check.
bool is_class_name(bool is_static, const ClassBindings& bindings, bool is_declaration,
                   Expression object, TraverseCtx& ctx) {
  if (!is_static || !is_declaration || !bindings.name.has_value()) return false;
  const IdentifierReference* id = object.as_identifier_reference();
  // An identifier without a reference cannot be tied to a symbol, so it gets the checked form.
  if (id == nullptr || id->reference_id.is_none()) return false;
  // Compares symbols, not spelling: where a local variable has the same name as the class, the
  // identifier resolves to the local and the brand check is kept.
  return ctx.scoping.scoping().get_reference(id->reference_id).symbol_id ==
         bindings.name->symbol_id;
}

// The class name is no longer read where the shortcut drops it.
void drop_reference(Expression object, TraverseCtx& ctx) {
  // The callers run this after is_class_name has returned true, which guarantees an identifier
  // with a reference, so there is no null test. Where the output keeps the class name as a
  // receiver, the reference has to stay and this is not called.
  const IdentifierReference* id = object.as_identifier_reference();
  ctx.scoping.delete_reference(id->reference_id, id->name);
}

// Meant for instance methods and accessors; asking for the brand of a class that has none stops at
// the check.
const BoundIdentifier& brand_of(const ClassBindings& bindings) {
  NUV_CHECK(bindings.brand.has_value(), kUnreachable);
  return *bindings.brand;
}

// The class binding a method, getter or setter is checked against: the
// brand of an instance member, the class of a static one.
BoundIdentifier method_class(bool is_static, ClassBindings& bindings, TraverseCtx& ctx) {
  return is_static ? bindings.class_reference_binding(ctx) : brand_of(bindings);
}

Expression string_of_name(Ident name, TraverseCtx& ctx) {
  std::string text = "#";
  text += name.as_str();
  // `text` is a local string, so its characters are copied into the arena for the literal to
  // outlive this function.
  return Expression::from_string_literal(
      ctx.ast.alloc_string_literal(Span(), Atom::from_in(text, ctx.ast.allocator())));
}

// The base name of update temporaries: the object's name parts, then the
// private name.
std::string update_base_name(Expression object, Ident name) {
  traverse::GatherBuffer buffer;
  traverse::gather_node_parts(object, buffer);
  buffer.push(name.as_str());
  return buffer.empty() ? std::string("ref") : traverse::to_valid_identifier_base(buffer.as_str());
}

// Declares a `var` in the current hoist scope. A postfix update calls this twice with the same
// base, and generate_uid_name keeps the two names apart.
BoundIdentifier update_temp(const std::string& base, TraverseCtx& ctx) {
  const Ident name = ctx.generate_uid_name(base);
  const BoundIdentifier binding =
      ctx.generate_binding(name, ctx.current_hoist_scope_id(), SymbolFlags::FunctionScopedVariable);
  declare_var(binding, ctx);
  return binding;
}

// Rewrites `update` to act on `temp`, with no span of its own.
Expression update_on(UpdateExpression& update, const BoundIdentifier& temp, TraverseCtx& ctx) {
  // The node is reused, so its operator and prefix flag survive and callers can still read
  // `update.prefix` afterwards. The old argument is overwritten, so the object must have been
  // taken out of it before.
  update.span = Span();
  update.argument = SimpleAssignmentTarget::from_assignment_target_identifier(
      temp.create_reference(ReferenceFlags::Read | ReferenceFlags::Write, ctx.scoping, ctx.ast));
  return Expression::from_update_expression(&update);
}

Expression* unwrapped_callee(CallExpression& call) { return inner_expression_slot(&call.callee); }

// The walk is in a parameter list, where no statement list can take the
// declaration of a temporary.
bool in_parameters(TraverseCtx& ctx) {
  const auto ancestors = ctx.ancestry.ancestors();
  // Searches from the innermost ancestor outwards, so the nearest function part decides. In `(a =
  // o().#x++) => a` the parameter list is met first and gives true. In `(a = () => { o().#x++ })
  // => a` the inner body is met first and gives false, because that body can hold the declaration.
  for (size_t i = ancestors.size(); i-- > 0;) {
    switch (ancestors[i].type) {
      case traverse::AncestorType::FunctionParams:
      case traverse::AncestorType::ArrowFunctionExpressionParams:
        return true;
      case traverse::AncestorType::FunctionBody:
      case traverse::AncestorType::FunctionBodyStatements:
      case traverse::AncestorType::ArrowFunctionExpressionBody:
      case traverse::AncestorType::ClassBody:
      case traverse::AncestorType::StaticBlockBody:
        return false;
      default:
        break;
    }
  }
  return false;
}

// An object read twice without a temporary.
bool is_plain_object(Expression object) {
  // `object` is a local copy of the handle, so looking through parentheses here leaves the tree as
  // it is.
  object = *inner_expression_slot(&object);
  return object.kind() == ExpressionKind::ThisExpression ||
         object.kind() == ExpressionKind::IdentifierReference;
}

// A private member on the spine of a chain.
bool chain_has_private_link(const ChainExpression& chain) {
  // Follows objects and callees from the end of the chain inwards; arguments and computed keys are
  // not looked at. `a?.#x.b()` has a private link, while `a?.[b.#x]` has none, because there the
  // private field sits in the key and is an ordinary read.
  Expression at = chain.expression.to_expression();
  for (;;) {
    if (at.as_private_field_expression() != nullptr) return true;
    if (StaticMemberExpression* member = at.as_static_member_expression()) {
      at = *inner_expression_slot(&member->object);
    } else if (ComputedMemberExpression* member = at.as_computed_member_expression()) {
      at = *inner_expression_slot(&member->object);
    } else if (CallExpression* call = at.as_call_expression()) {
      at = *inner_expression_slot(&call->callee);
    } else if (TSNonNullExpression* non_null = at.as_ts_non_null_expression()) {
      at = non_null->expression;
    } else {
      return false;
    }
  }
}

// The lowering of `expression` may need a temporary.
bool may_need_temporary(Expression expression) {
  // A needless true costs just an extra arrow function around the expression, but a false for a
  // lowering that does need a temporary would leave its declaration with no place to go.
  switch (expression.kind()) {
    case ExpressionKind::AssignmentExpression: {
      const AssignmentExpression& assignment = *expression.as_assignment_expression();
      const PrivateFieldExpression* field = assignment.left.as_private_field_expression();
      // Plain `=` uses the object once, so it needs no copy; the compound forms read and then
      // write, and use it twice.
      return field != nullptr && assignment.operator_ != AssignmentOperator::Assign &&
             !is_plain_object(field->object);
    }
    case ExpressionKind::CallExpression: {
      CallExpression& call = *expression.as_call_expression();
      const PrivateFieldExpression* field = unwrapped_callee(call)->as_private_field_expression();
      return field != nullptr && !is_plain_object(field->object);
    }
    case ExpressionKind::TaggedTemplateExpression: {
      TaggedTemplateExpression& tagged = *expression.as_tagged_template_expression();
      const PrivateFieldExpression* field =
          inner_expression_slot(&tagged.tag)->as_private_field_expression();
      return field != nullptr && !is_plain_object(field->object);
    }
    case ExpressionKind::ChainExpression:
      return chain_has_private_link(*expression.as_chain_expression());
    case ExpressionKind::UnaryExpression: {
      const UnaryExpression& unary = *expression.as_unary_expression();
      const ChainExpression* chain = unary.argument.as_chain_expression();
      return unary.operator_ == UnaryOperator::Delete && chain != nullptr &&
             chain_has_private_link(*chain);
    }
    case ExpressionKind::UpdateExpression:
      // Outside loose fields, an update keeps the value itself in a temporary, so even `this.#x++`
      // counts.
      return expression.as_update_expression()->argument.as_private_field_expression() != nullptr;
    default:
      return false;
  }
}

}  // namespace

// --- Builders

Expression build_private_name_error(Helper helper, Ident name, TraverseCtx& ctx) {
  return helper_call(helper, {string_of_name(name, ctx)}, Span(), ctx);
}

// With two arguments the helper returns the object when the check passes, so this call can stand
// directly as a receiver. The three-argument form below returns its third argument instead.
Expression build_brand_check(Expression klass, Expression object, TraverseCtx& ctx) {
  return helper_call(Helper::AssertClassBrand, {klass, object}, Span(), ctx);
}

// JavaScript evaluates all arguments before the helper runs, so `third` has already been computed
// by the time the check can throw.
Expression build_brand_check_with_value(Expression first, Expression second, Expression third,
                                        TraverseCtx& ctx) {
  return helper_call(Helper::AssertClassBrand, {first, second, third}, Span(), ctx);
}

// The check returns `property`, the storage object, and `_` is read from that and not from
// `object`. A failing check throws before the slot is touched.
Expression build_brand_checked_slot(Expression klass, Expression object, Expression property,
                                    Span span, TraverseCtx& ctx) {
  return value_slot(build_brand_check_with_value(klass, object, property, ctx), span, ctx);
}

// Gives `base(object, key)[key]`, where the helper checks for the key and returns the object. The
// object appears once, so the result can take `+=` or `++` directly without a temporary. The key
// is read twice, and each read gets a reference of its own.
Expression build_loose_private_member(Expression object, const BoundIdentifier& binding, Span span,
                                      TraverseCtx& ctx) {
  const Expression base =
      helper_call(Helper::ClassPrivateFieldLooseBase, {object, read_of(binding, ctx)}, Span(), ctx);
  return build_computed_member_expression(span, base, false, read_of(binding, ctx),
                                          ctx.ast.allocator());
}

// Storing v into the result calls `function` with `receiver` as `this` and v as its argument. It
// turns a setter call into something that can stand on the left of `=` or inside a destructuring
// pattern.
Expression build_setter_slot_from_bind(Expression function, Expression receiver, Span span,
                                       TraverseCtx& ctx) {
  const Expression bound = method_call(function, "bind", {receiver}, Span(), ctx);
  return value_slot(helper_call(Helper::ToSetter, {bound}, Span(), ctx), span, ctx);
}

// The operands come before the error, so their side effects still happen before the throw. With a
// value the result is an expression, `(object, value, error)`; without one it is a member,
// `(object, error)._`, which target_of accepts.
Expression build_read_only_error_sequence(Ident name, Expression object, Expression value,
                                          Span span, TraverseCtx& ctx) {
  const Expression error = build_private_name_error(Helper::ReadOnlyError, name, ctx);
  if (value.is_some()) return sequence_of({object, value, error}, span, ctx);
  return value_slot(sequence_of({object, error}, Span(), ctx), span, ctx);
}

// Gives `test ? void 0 : expression`, because an optional chain that stops early has the value
// undefined.
Expression build_void_guard(Expression test, Expression expression, TraverseCtx& ctx) {
  ConditionalExpression conditional;
  conditional.test = test;
  conditional.consequent = build_void_zero(ctx.ast);
  conditional.alternate = expression;
  return Expression::from_conditional_expression(alloc_node(ctx.ast.allocator(), conditional));
}

// --- The hook

void ClassProperties::transform_expression(Expression& expression, TraverseCtx& ctx) {
  // Has to come before the switch, since the lowerings declare their temporaries as they go. In
  // the arrow's body in_parameters answers false, so the second visit goes on to the switch and
  // does not wrap again.
  if (may_need_temporary(expression) && in_parameters(ctx)) {
    // Lowered when the walk reaches it again in the arrow's body.
    expression = wrap_expression_in_arrow_iife(expression, ctx);
    return;
  }
  switch (expression.kind()) {
    case ExpressionKind::AssignmentExpression:
      if (expression.as_assignment_expression()->left.as_private_field_expression() != nullptr) {
        transform_private_assignment(expression, ctx);
      }
      return;
    case ExpressionKind::CallExpression: {
      // Parentheses around the callee keep `this` in a call, so they are
      // looked through.
      CallExpression& call = *expression.as_call_expression();
      Expression* callee = unwrapped_callee(call);
      PrivateFieldExpression* field = callee->as_private_field_expression();
      if (field == nullptr) return;
      // lower_private_call requires a private field directly in the callee, so the wrappers are
      // dropped first.
      call.callee = *callee;
      lower_private_call(call, ctx);
      return;
    }
    case ExpressionKind::ChainExpression: {
      const Span span = expression.span();
      const auto lowered = with_nesting_budget(
          chain_budget_, [&] { return lower_private_chain(expression, ctx); });
      // No result means there is nothing to guard, and the chain node keeps its place.
      if (!lowered.has_value()) return;
      expression = build_void_guard(lowered->first, lowered->second, ctx);
      expression.as_conditional_expression()->span = span;
      return;
    }
    case ExpressionKind::TaggedTemplateExpression: {
      TaggedTemplateExpression& tagged = *expression.as_tagged_template_expression();
      Expression* tag = inner_expression_slot(&tagged.tag);
      PrivateFieldExpression* field = tag->as_private_field_expression();
      if (field == nullptr) return;
      tagged.tag = *tag;
      lower_private_tag(tagged, ctx);
      return;
    }
    case ExpressionKind::UnaryExpression: {
      UnaryExpression& unary = *expression.as_unary_expression();
      // `delete a?.#x.b` is handled at the `delete`. If the chain were lowered by itself, `delete`
      // would apply to the value of a conditional and remove nothing.
      if (unary.operator_ != UnaryOperator::Delete ||
          unary.argument.as_chain_expression() == nullptr) {
        return;
      }
      const auto lowered = with_nesting_budget(
          chain_budget_, [&] { return lower_private_chain(unary.argument, ctx); });
      if (!lowered.has_value()) return;
      // Only the part after the test stays under `delete`. The result is `test ? true : delete
      // rest`, since deleting through a chain that stops early gives true.
      unary.argument = lowered->second;
      BooleanLiteral yes;
      yes.value = true;
      ConditionalExpression conditional;
      conditional.span = unary.span;
      conditional.test = lowered->first;
      conditional.consequent = Expression::from_boolean_literal(alloc_node(ctx.ast.allocator(), yes));
      // `expression` still refers to the `delete` node here, so it has to be stored before the
      // next statement overwrites it.
      conditional.alternate = expression;
      expression =
          Expression::from_conditional_expression(alloc_node(ctx.ast.allocator(), conditional));
      return;
    }
    case ExpressionKind::UpdateExpression:
      if (expression.as_update_expression()->argument.as_private_field_expression() != nullptr) {
        transform_private_update(expression, ctx);
      }
      return;
    case ExpressionKind::PrivateInExpression:
      transform_private_in(expression, ctx);
      return;
    case ExpressionKind::PrivateFieldExpression:
      // The cases above consume the private field of a call, tag, update or compound assignment
      // together with its parent, so what arrives here is a read that needs no receiver
      // afterwards.
      expression = transform_private_field_read(*expression.as_private_field_expression(), false, ctx);
      return;
    default:
      return;
  }
}

void ClassProperties::transform_assignment_target(AssignmentTarget& target, TraverseCtx& ctx) {
  // Handles targets that come without a value to store, such as an element of `[obj.#x] = list`,
  // and also the left side of a setter assignment that transform_private_assignment returns from
  // unchanged.
  PrivateFieldExpression* field = target.as_private_field_expression();
  if (field == nullptr) return;
  target = target_of(transform_private_field_read(*field, true, ctx));
}

// --- Reads and targets

Expression ClassProperties::transform_private_field_read(PrivateFieldExpression& field,
                                                         bool for_write, TraverseCtx& ctx) {
  const Ident name = field.field.name;
  const Span span = field.span;
  // The object is needed in the error forms as well: `f().#x` still has to call `f` before it
  // throws.
  const Expression object = take_object(field);
  const std::optional<ResolvedPrivateName> resolved =
      for_write ? lookup_private_name_for_set(name) : lookup_private_name(name);
  if (!resolved.has_value()) {
    if (for_write) return build_read_only_error_sequence(name, object, Expression(), span, ctx);
    return sequence_of(
        {object, build_private_name_error(Helper::WriteOnlyError, name, ctx)}, span, ctx);
  }
  const BoundIdentifier& binding = resolved->binding;
  ClassBindings& bindings = *resolved->class_bindings;
  // Loose mode changes the shape of fields only; methods and accessors go on to the brand forms
  // below.
  if (loose_private_fields && !resolved->is_method) {
    return build_loose_private_member(object, binding, span, ctx);
  }
  const bool shortcut =
      is_class_name(resolved->is_static, bindings, resolved->is_declaration, object, ctx);
  // For a field this reads the storage variable; for a method or accessor it reads the function
  // itself.
  const Expression function = read_of(binding, ctx);
  if (for_write) {
    if (resolved->is_static) {
      if (shortcut) {
        // The class name stays in the output as the setter's receiver, so its reference is kept.
        // The field form below drops the name, and the reference with it.
        if (resolved->is_method) return build_setter_slot_from_bind(function, object, span, ctx);
        drop_reference(object, ctx);
        return value_slot(function, span, ctx);
      }
      const Expression klass = read_of(bindings.class_reference_binding(ctx), ctx);
      if (resolved->is_method) {
        return build_setter_slot_from_bind(function, build_brand_check(klass, object, ctx), span,
                                           ctx);
      }
      return build_brand_checked_slot(klass, object, function, span, ctx);
    }
    if (resolved->is_method) {
      const Expression brand = read_of(brand_of(bindings), ctx);
      return build_setter_slot_from_bind(function, build_brand_check(brand, object, ctx), span,
                                         ctx);
    }
    // `[obj.#x] = list` gets a target of the form `toSetter(set, [_x, obj])._`. Storing v there
    // calls the set helper with `_x`, `obj` and v, so the array has to list the storage first and
    // the object second.
    const Expression array = Expression::from_array_expression(ctx.ast.alloc_array_expression(
        Span(), ArenaVec<ArrayExpressionElement>::from_list_in(
                    {ArrayExpressionElement::from_expression(function),
                     ArrayExpressionElement::from_expression(object)},
                    ctx.ast.allocator())));
    const Expression setter = helper_call(
        Helper::ToSetter, {HelperLoader::load(Helper::ClassPrivateFieldSet2, ctx), array}, Span(),
        ctx);
    return value_slot(setter, span, ctx);
  }
  if (resolved->is_static) {
    if (shortcut) {
      // A getter still needs the class as `this`, so the name is kept. Reading a method or a field
      // no longer mentions it.
      if (resolved->is_method && resolved->is_accessor) {
        return method_call(function, "call", {object}, span, ctx);
      }
      drop_reference(object, ctx);
      return resolved->is_method ? function : value_slot(function, span, ctx);
    }
    const Expression klass = read_of(bindings.class_reference_binding(ctx), ctx);
    if (!resolved->is_method) return build_brand_checked_slot(klass, object, function, span, ctx);
    if (!resolved->is_accessor) return build_brand_check_with_value(klass, object, function, ctx);
    return method_call(function, "call", {build_brand_check(klass, object, ctx)}, span, ctx);
  }
  if (!resolved->is_method) {
    return helper_call(Helper::ClassPrivateFieldGet2, {function, object}, span, ctx);
  }
  const Expression brand = read_of(brand_of(bindings), ctx);
  if (!resolved->is_accessor) return build_brand_check_with_value(brand, object, function, ctx);
  // The checked object becomes the getter's receiver, so a failing check throws before the getter
  // can run.
  return method_call(function, "call", {build_brand_check(brand, object, ctx)}, span, ctx);
}

// --- `#x in obj`

void ClassProperties::transform_private_in(Expression& expression, TraverseCtx& ctx) {
  PrivateInExpression& test = *expression.as_private_in_expression();
  const Span span = test.span;
  const auto [entry, details] = find_private_name(test.left.name);
  // `#x in 5` has to throw a TypeError and not give false; the helper does that and otherwise
  // returns the right side.
  const Expression checked = helper_call(Helper::CheckInRHS, {test.right}, Span(), ctx);
  const bool is_field = !entry->method_kind.has_value();
  // A static member belongs to one object, the class, so an identity test replaces a lookup:
  // `checked === C`. Loose static fields are own properties of the class and take the
  // hasOwnProperty form further down.
  if (entry->is_static && !(is_field && loose_private_fields)) {
    const Expression is_class =
        binary_of(checked, BinaryOperator::StrictEquality,
                  read_of(details->bindings.class_reference_binding(ctx), ctx),
                  is_field ? Span() : span, ctx);
    if (!is_field) {
      expression = is_class;
      return;
    }
    // The class has a static field only once its initialiser has run: one
    // that throws before it leaves the storage unset.
    expression = logical_of(is_class, LogicalOperator::And,
                            binary_of(read_of(entry->binding, ctx), BinaryOperator::StrictInequality,
                                      build_void_zero(ctx.ast), Span(), ctx),
                            span, ctx);
    return;
  }
  if (is_field) {
    const Expression storage = read_of(entry->binding, ctx);
    if (loose_private_fields) {
      // A loose key is an own property of every object that has the field.
      const Ident object_name("Object");
      const SymbolId symbol =
          ctx.scoping.scoping().find_binding(ctx.current_scope_id(), object_name);
      const Expression object =
          Expression::from_identifier_reference(ctx.create_ident_reference(object_name, symbol));
      // Goes through `Object.prototype` so that an object without a prototype, or with a
      // `hasOwnProperty` of its own, still gets the right answer.
      const Expression has_own =
          member_named(member_named(object, "prototype", Span(), ctx), "hasOwnProperty", Span(), ctx);
      expression = method_call(has_own, "call", {checked, storage}, span, ctx);
      return;
    }
    // A field asks its own storage, so the answer turns true when that field has been set up on
    // the object. Instance methods and accessors share the class brand, which is asked below.
    expression = method_call(storage, "has", {checked}, span, ctx);
    return;
  }
  expression = method_call(read_of(brand_of(details->bindings), ctx), "has", {checked}, span, ctx);
}

// --- Assignments

Expression ClassProperties::build_private_get(Ident name, const std::optional<BoundIdentifier>& klass,
                                              const std::optional<BoundIdentifier>& get_binding,
                                              Expression object, bool plain_method,
                                              TraverseCtx& ctx) {
  // An accessor with only a setter has nothing to read: the object is evaluated, then the error is
  // thrown.
  if (!get_binding.has_value()) {
    return sequence_of(
        {object, build_private_name_error(Helper::WriteOnlyError, name, ctx)}, Span(), ctx);
  }
  const Expression function = read_of(*get_binding, ctx);
  // A missing class binding marks an instance field. The assignment and update lowerings have
  // dealt with static and loose fields before they call this, so no other kind of field gets here.
  if (!klass.has_value()) {
    return helper_call(Helper::ClassPrivateFieldGet2, {function, object}, Span(), ctx);
  }
  // A method is read as its function; calling it here would run user code
  // before the write fails.
  if (plain_method) return build_brand_check_with_value(read_of(*klass, ctx), object, function, ctx);
  return method_call(function, "call", {build_brand_check(read_of(*klass, ctx), object, ctx)},
                     Span(), ctx);
}

Expression ClassProperties::build_private_set(Ident name, const std::optional<BoundIdentifier>& klass,
                                              const std::optional<BoundIdentifier>& set_binding,
                                              Expression object, Expression value, Span span,
                                              TraverseCtx& ctx) {
  if (!set_binding.has_value()) {
    // The value is passed along so that `obj.#m = f()` still calls `f` before it throws.
    return build_read_only_error_sequence(name, object, value, span, ctx);
  }
  const Expression function = read_of(*set_binding, ctx);
  if (!klass.has_value()) {
    return helper_call(Helper::ClassPrivateFieldSet2, {function, object, value}, span, ctx);
  }
  // Written through the setter slot, so that the expression's value is the
  // value assigned, not what the setter returns.
  const Expression slot = build_setter_slot_from_bind(
      function, build_brand_check(read_of(*klass, ctx), object, ctx), Span(), ctx);
  return Expression::from_assignment_expression(
      ctx.ast.alloc_assignment_expression(span, AssignmentOperator::Assign, target_of(slot), value));
}

void ClassProperties::transform_private_assignment(Expression& expression, TraverseCtx& ctx) {
  AssignmentExpression& assignment = *expression.as_assignment_expression();
  PrivateFieldExpression& field = *assignment.left.as_private_field_expression();
  const Ident name = field.field.name;
  const AssignmentOperator op = assignment.operator_;
  // Compound operators both read and write, so both halves are looked up together. Either binding
  // may be absent, as with a getter that has no setter, and build_private_get and
  // build_private_set turn the absent half into an error.
  const ResolvedPrivateNamePair pair = lookup_private_name_get_set(name);
  ClassBindings& bindings = *pair.class_bindings;

  if (loose_private_fields && !pair.is_method) {
    const std::optional<BoundIdentifier>& key =
        pair.get_binding.has_value() ? pair.get_binding : pair.set_binding;
    NUV_CHECK(key.has_value(), kUnreachable);
    // An ordinary member accepts any assignment operator, so the operator and the right side stay
    // as they are. `a().#x += 1` becomes `base(a(), _x)[_x] += 1`, and `a()` is evaluated once.
    assignment.left = target_of(build_loose_private_member(take_object(field), *key, field.span, ctx));
    return;
  }

  if (pair.is_static && !pair.is_method) {
    const BoundIdentifier klass = bindings.class_reference_binding(ctx);
    NUV_CHECK(pair.get_binding.has_value(), kUnreachable);
    const BoundIdentifier& storage = *pair.get_binding;
    const Span span = assignment.span;
    // With the class's own name the object disappears from the output. `C.#x += 1` becomes `_x._ =
    // _x._ + 1`, and `C.#x ||= v` becomes `_x._ || (_x._ = v)`.
    if (is_class_name(true, bindings, pair.is_declaration, field.object, ctx)) {
      drop_reference(field.object, ctx);
      assignment.left = target_of(value_slot(read_of(storage, ctx), field.span, ctx));
      if (op == AssignmentOperator::Assign) return;
      assignment.operator_ = AssignmentOperator::Assign;
      const Expression current = value_slot(read_of(storage, ctx), Span(), ctx);
      if (!is_logical(op)) {
        assignment.right =
            binary_of(current, binary_of_assignment(op), assignment.right, Span(), ctx);
        return;
      }
      // The existing assignment node becomes the right operand, so the store happens only if the
      // current value does not settle the result. The new logical node takes over the source span.
      assignment.span = Span();
      expression = logical_of(current, logical_of_assignment(op), expression, span, ctx);
      return;
    }
    const Expression object = take_unwrapped_object(field);
    assignment.left = target_of(value_slot(read_of(storage, ctx), Span(), ctx));
    const Expression value = assignment.right;
    // The check goes around the value because the target no longer mentions the object: `obj.#x =
    // v` becomes `_x._ = check(C, obj, v)`, and a failing check throws before the store.
    if (op == AssignmentOperator::Assign) {
      assignment.right = build_brand_check_with_value(read_of(klass, ctx), object, value, ctx);
      return;
    }
    auto [o1, o2] = duplicate_expression(object, false, ctx);
    assignment.operator_ = AssignmentOperator::Assign;
    if (!is_logical(op)) {
      // `obj.#x += 1` becomes `_x._ = check(C, o1, check(C, o2, _x)._ + 1)`. `o1` is an earlier
      // argument than the read that holds `o2`, so it is evaluated first.
      const Expression current =
          build_brand_checked_slot(read_of(klass, ctx), o2, read_of(storage, ctx), Span(), ctx);
      assignment.right = build_brand_check_with_value(
          read_of(klass, ctx), o1, binary_of(current, binary_of_assignment(op), value, Span(), ctx),
          ctx);
      return;
    }
    assignment.span = Span();
    assignment.right = build_brand_check_with_value(read_of(klass, ctx), o2, value, ctx);
    const Expression current =
        build_brand_checked_slot(read_of(klass, ctx), o1, read_of(storage, ctx), Span(), ctx);
    expression = logical_of(current, logical_of_assignment(op), expression, span, ctx);
    return;
  }

  // Stays empty for an instance field; build_private_get and build_private_set tell fields from
  // methods by that.
  std::optional<BoundIdentifier> klass;
  if (pair.is_method) {
    // A setter written with `=` is left to the target hook.
    if (pair.set_binding.has_value() && op == AssignmentOperator::Assign) return;
    klass = method_class(pair.is_static, bindings, ctx);
  }
  const bool plain_method = pair.is_method && !pair.is_accessor;
  const Span span = assignment.span;
  // What is left for `=` is an instance field, which becomes a set helper call, or a method or
  // getter without a setter, which becomes the error sequence.
  if (op == AssignmentOperator::Assign) {
    expression = build_private_set(name, klass, pair.set_binding, take_object(field),
                                   assignment.right, span, ctx);
    return;
  }
  auto [o1, o2] = duplicate_expression(take_unwrapped_object(field), false, ctx);
  if (!is_logical(op)) {
    // The write encloses the read: `a().#x += 1` on a field becomes `set(_x, o1, get(_x, o2) +
    // 1)`. With 4 stored, the read gives 4, and 5 is written and is the value of the expression.
    const Expression current = build_private_get(name, klass, pair.get_binding, o2, plain_method, ctx);
    expression = build_private_set(
        name, klass, pair.set_binding, o1,
        binary_of(current, binary_of_assignment(op), assignment.right, Span(), ctx), span, ctx);
    return;
  }
  // The read comes first and takes `o1`. `a().#x &&= v` on a field becomes `get(_x, o1) && set(_x,
  // o2, v)`; with 0 stored, the result is 0 and neither `v` nor the write is evaluated.
  const Expression current = build_private_get(name, klass, pair.get_binding, o1, plain_method, ctx);
  const Expression write =
      build_private_set(name, klass, pair.set_binding, o2, assignment.right, Span(), ctx);
  expression = logical_of(current, logical_of_assignment(op), write, span, ctx);
}

// --- Updates

void ClassProperties::transform_private_update(Expression& expression, TraverseCtx& ctx) {
  UpdateExpression& update = *expression.as_update_expression();
  PrivateFieldExpression& field = *update.argument.as_private_field_expression();
  const Ident name = field.field.name;
  const Span span = update.span;

  if (loose_private_fields) {
    const auto [entry, details] = find_private_name(name);
    // The loose form is an ordinary member that `++` and `--` can act on, so just the argument is
    // replaced and no temporary is declared.
    if (!entry->method_kind.has_value()) {
      update.argument = SimpleAssignmentTarget::from_member_expression(
          build_loose_private_member(take_object(field), entry->binding, field.span, ctx)
              .to_member_expression());
      return;
    }
  }

  const ResolvedPrivateNamePair pair = lookup_private_name_get_set(name);
  ClassBindings& bindings = *pair.class_bindings;
  // Has to run before the object is taken, because afterwards the field has no object to gather
  // name parts from.
  const std::string base = update_base_name(field.object, name);
  const Expression object = take_unwrapped_object(field);

  if (pair.is_static && !pair.is_method) {
    NUV_CHECK(pair.get_binding.has_value(), kUnreachable);
    const BoundIdentifier& storage = *pair.get_binding;
    const bool shortcut = is_class_name(true, bindings, pair.is_declaration, object, ctx);
    // `o1` stays empty for the class's own name, where `wrap` returns its input and does not use
    // it.
    Expression o1;
    Expression current;
    if (shortcut) {
      drop_reference(object, ctx);
      current = value_slot(read_of(storage, ctx), Span(), ctx);
    } else {
      auto [first, second] = duplicate_expression(object, false, ctx);
      o1 = first;
      current = build_brand_checked_slot(read_of(bindings.class_reference_binding(ctx), ctx),
                                         second, read_of(storage, ctx), Span(), ctx);
    }
    const BoundIdentifier temp = update_temp(base, ctx);
    // The value goes through a temporary and the real `++` or `--`, which convert it to a number
    // or keep a BigInt. A plain `+ 1` would join it to a string and throw for a BigInt.
    const Expression assign_temp = build_assignment_to_binding(temp, current, ctx);
    const Expression updated = update_on(update, temp, ctx);
    // The first copy is an earlier argument than `inner`, so it is evaluated before the read in
    // `inner` uses the second copy.
    const auto wrap = [&](Expression inner) {
      if (shortcut) return inner;
      return build_brand_check_with_value(read_of(bindings.class_reference_binding(ctx), ctx), o1,
                                          inner, ctx);
    };
    const auto store = [&](Expression value, Span store_span) {
      AssignmentExpression* node = ctx.ast.alloc_assignment_expression(
          store_span, AssignmentOperator::Assign,
          target_of(value_slot(read_of(storage, ctx), Span(), ctx)), value);
      return Expression::from_assignment_expression(node);
    };
    // The prefix result is the new value, which is also what is stored, so one temporary is
    // enough: `++C.#x` becomes `_x._ = (t = _x._, ++t)`.
    if (update.prefix) {
      expression = store(wrap(sequence_of({assign_temp, updated}, Span(), ctx)), span);
      return;
    }
    // The postfix result differs from what is stored, so it needs a second temporary. With the
    // string "5" stored, `temp` is "5", `old_value = temp++` gives the number 5 and leaves 6 in
    // `temp`; 6 is stored and the whole sequence gives 5.
    const BoundIdentifier old_value = update_temp(base, ctx);
    const Expression inner = sequence_of(
        {assign_temp, build_assignment_to_binding(old_value, updated, ctx), read_of(temp, ctx)},
        Span(), ctx);
    expression = sequence_of({store(wrap(inner), Span()), read_of(old_value, ctx)}, span, ctx);
    return;
  }

  std::optional<BoundIdentifier> klass;
  if (pair.is_method) klass = method_class(pair.is_static, bindings, ctx);
  // The write encloses the read, so `o1` goes to the write and `o2` to the read: `++obj.#x` on a
  // field becomes `set(_x, o1, (t = get(_x, o2), ++t))`.
  auto [o1, o2] = duplicate_expression(object, false, ctx);
  const Expression current =
      build_private_get(name, klass, pair.get_binding, o2, pair.is_method && !pair.is_accessor, ctx);
  const BoundIdentifier temp = update_temp(base, ctx);
  const Expression assign_temp = build_assignment_to_binding(temp, current, ctx);
  const Expression updated = update_on(update, temp, ctx);
  if (update.prefix) {
    expression = build_private_set(name, klass, pair.set_binding, o1,
                                   sequence_of({assign_temp, updated}, Span(), ctx), span, ctx);
    return;
  }
  const BoundIdentifier old_value = update_temp(base, ctx);
  const Expression inner = sequence_of(
      {assign_temp, build_assignment_to_binding(old_value, updated, ctx), read_of(temp, ctx)},
      Span(), ctx);
  // The write has the new value as its result, so the old one is read last to become the value of
  // the expression.
  expression = sequence_of(
      {build_private_set(name, klass, pair.set_binding, o1, inner, span, ctx),
       read_of(old_value, ctx)},
      span, ctx);
}

// --- Calls and tagged templates

std::pair<Expression, Expression> ClassProperties::split_private_callee(
    PrivateFieldExpression& field, TraverseCtx& ctx) {
  const Ident name = field.field.name;
  const Span span = field.span;
  // Results are a callee and the receiver to call it with. Callers place the callee first in the
  // output, so it gets the first copy of the object and the receiver gets the second.
  const Expression object = take_unwrapped_object(field);
  const std::optional<ResolvedPrivateName> resolved = lookup_private_name(name);
  if (!resolved.has_value()) {
    // Still returns a pair, so callers need no special case. The error sits in the callee and
    // throws before the call's arguments are evaluated.
    auto [o1, o2] = duplicate_expression(object, false, ctx);
    return {sequence_of({o1, build_private_name_error(Helper::WriteOnlyError, name, ctx)}, span,
                        ctx),
            o2};
  }
  ClassBindings& bindings = *resolved->class_bindings;
  if (loose_private_fields && !resolved->is_method) {
    auto [o1, o2] = duplicate_expression(object, false, ctx);
    return {build_loose_private_member(o1, resolved->binding, span, ctx), o2};
  }
  const Expression function = read_of(resolved->binding, ctx);
  // Most forms here mention the class name once, as the receiver, so it is returned without a copy
  // and its reference is kept: `C.#m(1)` becomes `_m.call(C, 1)`.
  if (resolved->is_static &&
      is_class_name(true, bindings, resolved->is_declaration, object, ctx)) {
    if (resolved->is_method && resolved->is_accessor) {
      // A getter uses the name twice: once as its own `this`, and once as `this` for the function
      // it returns.
      auto [c1, c2] = duplicate_expression(object, false, ctx);
      return {method_call(function, "call", {c1}, Span(), ctx), c2};
    }
    if (resolved->is_method) return {function, object};
    return {value_slot(function, span, ctx), object};
  }
  auto [o1, o2] = duplicate_expression(object, false, ctx);
  if (resolved->is_static) {
    const Expression klass = read_of(bindings.class_reference_binding(ctx), ctx);
    if (!resolved->is_method) return {build_brand_checked_slot(klass, o1, function, span, ctx), o2};
    if (!resolved->is_accessor) return {build_brand_check_with_value(klass, o1, function, ctx), o2};
    return {method_call(function, "call", {build_brand_check(klass, o1, ctx)}, Span(), ctx), o2};
  }
  // `obj.#f(1)` with a function stored in an instance field becomes `get(_f, o1).call(o2, 1)`.
  if (!resolved->is_method) {
    return {helper_call(Helper::ClassPrivateFieldGet2, {function, o1}, Span(), ctx), o2};
  }
  const Expression brand = read_of(brand_of(bindings), ctx);
  if (!resolved->is_accessor) return {build_brand_check_with_value(brand, o1, function, ctx), o2};
  return {method_call(function, "call", {build_brand_check(brand, o1, ctx)}, Span(), ctx), o2};
}

void ClassProperties::lower_private_call(CallExpression& call, TraverseCtx& ctx) {
  PrivateFieldExpression* field = call.callee.as_private_field_expression();
  NUV_CHECK(field != nullptr, kUnreachable);
  if (loose_private_fields) {
    const auto [entry, details] = find_private_name(field->field.name);
    if (!entry->method_kind.has_value()) {
      // A member call keeps its `this`.
      call.callee = build_loose_private_member(take_object(*field), entry->binding, field->span, ctx);
      return;
    }
  }
  auto [callee, receiver] = split_private_callee(*field, ctx);
  IdentifierName property;
  property.name = Ident("call");
  // The optional mark moves from the call to the `.call` member. In `obj.#f?.(1)` it is the
  // function that may be nullish, so the test has to come before `.call` is read from it; the call
  // itself is then no longer optional.
  call.callee = build_static_member_expression(Span(), callee, call.optional, property,
                                               ctx.ast.allocator());
  call.optional = false;
  // One more place for the receiver, which `call` takes ahead of the original arguments:
  // `obj.#m(1, 2)` becomes `check(_brand, o1, _m).call(o2, 1, 2)`. Spread arguments are carried
  // over as they are.
  auto arguments = ArenaVec<Argument>::with_capacity_in(call.arguments.len() + 1, ctx.ast.allocator());
  arguments.push(Argument::from_expression(receiver));
  for (const Argument& argument : call.arguments) arguments.push(argument);
  call.arguments = arguments;
}

Expression ClassProperties::build_bound_private_callee(PrivateFieldExpression& field,
                                                       TraverseCtx& ctx) {
  const Span span = field.span;
  auto [callee, receiver] = split_private_callee(field, ctx);
  // A tag has no argument slot for a receiver, so `this` is fixed beforehand with `bind`.
  return method_call(callee, "bind", {receiver}, span, ctx);
}

void ClassProperties::lower_private_tag(TaggedTemplateExpression& tagged, TraverseCtx& ctx) {
  PrivateFieldExpression* field = tagged.tag.as_private_field_expression();
  NUV_CHECK(field != nullptr, kUnreachable);
  // A loose field becomes a member expression, and a member used as a tag gets its object as
  // `this`, so no `bind` is needed.
  if (loose_private_fields) {
    const auto [entry, details] = find_private_name(field->field.name);
    if (!entry->method_kind.has_value()) {
      tagged.tag = build_loose_private_member(take_object(*field), entry->binding, field->span, ctx);
      return;
    }
  }
  // Only the tag is replaced and the template stays a tagged template, so the function still
  // receives the usual strings array with its `raw` property.
  tagged.tag = build_bound_private_callee(*field, ctx);
}

}  // namespace nuv::transformer
