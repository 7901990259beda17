/*
 * Lowers legacy decorators to calls of the `Decorate` helper. Entering a class pushes a record,
 * the exits of its members add decoration statements to it, and `transform_class` pops it and adds
 * the class's own decoration. The statements go into a static block or wait in
 * `pending_by_statement_` until `drain` passes them to the statement injector. For a decorated
 * class, `exit_statement` then replaces the declaration by a `let` holding a class expression.
 * `drain` has to come before that, because pending statements are keyed by the old statement's
 * address.
 */
#include "nuv_transformer/decorators/legacy/legacy_decorator.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_diagnostics/diagnostic/nesting_too_deep.h"
#include "nuv_ecmascript/to_js_string/to_js_string.h"
#include "nuv_transformer/common/accessor_storage.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/common/transformer_diagnostics.h"
#include "nuv_traverse/ancestor_queries.h"
#include "nuv_traverse/gather_node_parts.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

constexpr std::string_view kNoClassBinding =
    "internal error: entered unreachable code: Always has a class binding because there are "
    "decorators in class elements,\n                so that it has been added in "
    "`handle_decorated_class_element`";
constexpr std::string_view kGrandparentNotClass =
    "internal error: entered unreachable code: The grandparent of a class element is always a "
    "class.";

ScopeId required_scope(ScopeId id) {
  NUV_CHECK(id.is_some(), kUnwrapNone);
  return id;
}

Expression call_of(Expression callee, std::initializer_list<Expression> arguments,
                   Allocator& allocator) {
  CallExpression call;
  call.callee = callee;
  call.arguments = ArenaVec<Argument>::with_capacity_in(arguments.size(), allocator);
  for (const Expression& argument : arguments)
    call.arguments.push(Argument::from_expression(argument));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

Expression assign(AssignmentTarget target, Expression value, Allocator& allocator) {
  AssignmentExpression assignment;
  assignment.operator_ = AssignmentOperator::Assign;
  assignment.left = target;
  assignment.right = value;
  return Expression::from_assignment_expression(alloc_node(allocator, assignment));
}

Statement expression_statement(Expression expression, Allocator& allocator) {
  ExpressionStatement statement;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(allocator, statement));
}

Expression number(double value, Allocator& allocator) {
  NumericLiteral literal;
  literal.value = value;
  return Expression::from_numeric_literal(alloc_node(allocator, literal));
}

Expression null_literal(Allocator& allocator) {
  return Expression::from_null_literal(alloc_node(allocator, NullLiteral{}));
}

// Counts decorators, not decorated parameters: `(@A @B x, @C y)` gives 3. The method's own
// decorators are not included, and a method without a function or parameter list gives 0.
size_t parameter_decorator_count(const MethodDefinition& method) {
  size_t count = 0;
  if (method.value != nullptr && method.value->params != nullptr) {
    for (const FormalParameter& param : method.value->params->items)
      count += param.decorators.len();
  }
  return count;
}

// Whether a decorator's expression holds `#x in o`.
class PrivateInExpressionDetector : public GeneratedVisitor<PrivateInExpressionDetector, false> {
 public:
  explicit PrivateInExpressionDetector(NestingBudget& budget) : budget_(budget) {}
  void visit_private_in_expression(const PrivateInExpression&) { found = true; }
  template <typename F>
  void nest(F&& fn) {
    // One match settles the answer, so later visits are skipped. A refused level leaves its
    // subtree unread, which means `found` can stay false for a very deep expression.
    if (found) return;
    NestingLevel level(budget_);
    if (level.refused()) {
      refused = refused || level.first_refusal();
      return;
    }
    if (budget_.stack_low()) return level.again(fn);
    fn();
  }
  bool found = false;
  bool refused = false;

 private:
  NestingBudget& budget_;
};

// Redirects every reference to the class's outer binding inside its body
// to an alias that holds the same class.
class ClassReferenceReplacer : public GeneratedVisitor<ClassReferenceReplacer, true> {
 public:
  ClassReferenceReplacer(const BoundIdentifier& class_binding, TraverseCtx& ctx,
                         NestingBudget& budget)
      : class_binding_(class_binding), ctx_(ctx), budget_(budget) {}

  void walk_class_element(ClassElement& element) { visit_class_element(element); }

  void visit_identifier_reference(IdentifierReference& reference) {
    if (reference.reference_id.is_none()) return;
    const SymbolId symbol = ctx_.scoping.scoping().get_reference(reference.reference_id).symbol_id;
    // Comparing symbols and not names leaves a local variable that shadows the class name alone.
    if (symbol != class_binding_.symbol_id) return;
    // The replaced reference's record stays; the new one is a read.
    const BoundIdentifier& alias = get_class_alias();
    reference = *alias.create_reference(ReferenceFlags::Read, ctx_.scoping, ctx_.ast);
  }

  template <typename F>
  void nest(F&& fn) {
    NestingLevel level(budget_);
    if (level.refused()) {
      refused = refused || level.first_refusal();
      return;
    }
    if (budget_.stack_low()) return level.again(fn);
    fn();
  }

  std::optional<BoundIdentifier> alias;
  bool refused = false;

 private:
  const BoundIdentifier& get_class_alias() {
    // The alias is made at the first matching reference, so a class whose body does not mention
    // itself gets none, and callers must handle the empty optional. It is declared as a `var`
    // without a value; the assignments are built in the class transform and in `exit_statement`.
    if (!alias.has_value()) {
      const Ident name = ctx_.generate_uid_name(class_binding_.name.as_str());
      alias = ctx_.generate_binding(name, ctx_.current_hoist_scope_id(),
                                    SymbolFlags::FunctionScopedVariable);
      VariableDeclarator declarator;
      declarator.id = alias->create_binding_pattern(ctx_.ast);
      ctx_.state->var_declarations.insert_var(declarator, ctx_.ast.allocator());
    }
    return *alias;
  }

  const BoundIdentifier& class_binding_;
  TraverseCtx& ctx_;
  NestingBudget& budget_;
};

}  // namespace

LegacyDecorator::LegacyDecorator(bool class_properties_on, LegacyDecoratorMetadata* metadata)
    : class_properties_on_(class_properties_on), metadata_(metadata) {
  // The base record stays for the life of the object, so `class_records_.back()` is valid even
  // outside a class. `pop_record` refuses to remove it.
  class_records_.emplace_back();
}

DecoratedClassRecord LegacyDecorator::pop_record() {
  if (class_records_.size() <= 1) internal_error("Cannot pop all entries");
  DecoratedClassRecord top = std::move(class_records_.back());
  class_records_.pop_back();
  return top;
}

// --- Entry and decorators

void LegacyDecorator::enter_class(Class& klass, TraverseCtx& ctx) {
  lower_accessor_properties(klass, AccessorStorageOptions{}, ctx);
  DecoratedClassRecord record;
  // Only a class declaration without `declare` is lowered. A class expression gets an error for
  // decorated members instead. A `declare` class has both flags off, so it is neither lowered nor
  // reported.
  record.is_eligible = klass.type == ClassType::ClassDeclaration && !klass.declare;
  record.refuses_member_decorators = klass.type == ClassType::ClassExpression && !klass.declare;
  class_records_.push_back(std::move(record));
}

void LegacyDecorator::enter_decorator(Decorator& decorator, TraverseCtx&) {
  DecoratedClassRecord& record = class_records_.back();
  // `#x in o` is legal only inside the body of a class that declares `#x`. One such decorator is
  // enough to force the class's member decorations into a static block, so the search stops once
  // the flag is set.
  if (!record.is_eligible || record.has_private_in_decorator) return;
  NestingBudget budget;
  PrivateInExpressionDetector detector(budget);
  detector.visit_expression(decorator.expression);
  // Too deep to look into: the walk of the decorator reports it.
  record.has_private_in_decorator = detector.found;
}

bool LegacyDecorator::refuse_member_decorators(const ArenaVec<Decorator>& decorators,
                                               TraverseCtx& ctx) {
  DecoratedClassRecord& record = class_records_.back();
  if (!record.refuses_member_decorators || decorators.empty()) return false;
  // One error per class: the first decorated member gets the label, and later ones are refused
  // silently. The result is true for them as well, so callers skip the lowering each time.
  if (!record.refused) {
    record.refused = true;
    ctx.state->errors.push_back(NuvDiagnostic::error(kLegacyDecoratorsOnClassExpressionMembers)
                                    .with_label(decorators[0].span));
  }
  return true;
}

// The method's own decorators are checked before those of its parameters, and the first hit ends
// the search. A method decorated only on a parameter is therefore refused too.
bool LegacyDecorator::refuse_member_decorators(const MethodDefinition& method, TraverseCtx& ctx) {
  if (refuse_member_decorators(method.decorators, ctx)) return true;
  if (method.value == nullptr || method.value->params == nullptr) return false;
  for (const FormalParameter& param : method.value->params->items) {
    if (refuse_member_decorators(param.decorators, ctx)) return true;
  }
  return false;
}

// --- Member and parameter decorations

Expression LegacyDecorator::collect_decorator_expressions(ArenaVec<Decorator>& decorators,
                                                          Allocator& allocator) {
  ArrayExpression array;
  array.elements = ArenaVec<ArrayExpressionElement>::with_capacity_in(decorators.len(), allocator);
  for (const Decorator& decorator : decorators) {
    array.elements.push(ArrayExpressionElement::from_expression(decorator.expression));
  }
  // The expressions now hang from the array. Emptying the list keeps the same nodes from appearing
  // in the tree twice and removes the decorator syntax from the member.
  decorators.clear();
  return Expression::from_array_expression(alloc_node(allocator, array));
}

std::optional<Expression> LegacyDecorator::transform_parameter_decorators(MethodDefinition& method,
                                                                          TraverseCtx& ctx) {
  const size_t count = method.decorators.len() + parameter_decorator_count(method);
  // Nothing is popped from the metadata on this path. For a constructor, `transform_class` sees
  // that the entry was not taken and drops it itself.
  if (count == 0) return std::nullopt;
  Allocator& allocator = ctx.ast.allocator();
  ArrayExpression array;
  array.elements = ArenaVec<ArrayExpressionElement>::with_capacity_in(count + 3, allocator);
  for (const Decorator& decorator : method.decorators) {
    array.elements.push(ArrayExpressionElement::from_expression(decorator.expression));
  }
  method.decorators.clear();
  if (method.value != nullptr && method.value->params != nullptr) {
    // The index counts every parameter, decorated or not, since it must match the position in the
    // signature. `@A m(@B x, y, @C @D z)` gives A, then helper calls for (0, B), (2, C) and (2,
    // D).
    size_t index = 0;
    for (FormalParameter& param : method.value->params->items) {
      for (const Decorator& decorator : param.decorators) {
        array.elements.push(ArrayExpressionElement::from_expression(
            call_of(HelperLoader::load(Helper::DecorateParam, ctx),
                    {number(double(index), allocator), decorator.expression}, allocator)));
      }
      param.decorators.clear();
      ++index;
    }
  }
  // Metadata calls go after all written decorators. For a constructor the flag records that its
  // entry has been used, so `transform_class` does not pop a second one.
  if (metadata_ != nullptr) {
    if (method.kind == MethodDefinitionKind::Constructor) {
      metadata_->pop_constructor_call(&array.elements);
      constructor_metadata_taken_ = true;
    } else {
      metadata_->pop_method_calls(array.elements);
    }
  }
  return Expression::from_array_expression(alloc_node(allocator, array));
}

void LegacyDecorator::exit_method_definition(MethodDefinition& method, TraverseCtx& ctx) {
  if (method.kind == MethodDefinitionKind::Constructor) {
    // A constructor's parameter decorators belong to the decoration of the class. Lowering them
    // here would clear them before `transform_class_decorations` counts them, so this exit only
    // reports the refused case.
    if (class_records_.back().refuses_member_decorators) refuse_member_decorators(method, ctx);
    return;
  }
  if (refuse_member_decorators(method, ctx)) {
    // The metadata entry of the method is dropped with it.
    if (metadata_ != nullptr) {
      ArenaVec<ArrayExpressionElement> dropped(ctx.ast.allocator());
      metadata_->pop_method_calls(dropped);
    }
    return;
  }
  std::optional<Expression> array = transform_parameter_decorators(method, ctx);
  if (!array.has_value()) return;
  // Methods and accessors pass `null` as the descriptor argument, whereas fields pass `void 0`.
  // The two must not be mixed up, since this argument is what sets a field's call apart.
  handle_decorated_class_element(method.static_, method.key, null_literal(ctx.ast.allocator()),
                                 *array, ctx);
}

void LegacyDecorator::exit_property_definition(PropertyDefinition& property, TraverseCtx& ctx) {
  // The refusal is tested before the decorators are collected, because collecting empties the list
  // and the error needs the span of its first entry.
  if (property.decorators.empty() || refuse_member_decorators(property.decorators, ctx)) return;
  Allocator& allocator = ctx.ast.allocator();
  const Expression array = collect_decorator_expressions(property.decorators, allocator);
  handle_decorated_class_element(property.static_, property.key, build_void_zero(ctx.ast), array,
                                 ctx);
}

void LegacyDecorator::exit_accessor_property(AccessorProperty& property, TraverseCtx& ctx) {
  if (property.decorators.empty() || refuse_member_decorators(property.decorators, ctx)) return;
  Allocator& allocator = ctx.ast.allocator();
  const Expression array = collect_decorator_expressions(property.decorators, allocator);
  handle_decorated_class_element(property.static_, property.key, null_literal(allocator), array,
                                 ctx);
}

// Builds one decoration statement for a member and appends it to the record, so statements follow
// the order in which members are left. For `class C { @A m() {} }` the call takes `[A]`,
// `C.prototype`, `"m"` and `null`; a static member passes `C` itself as the target.
void LegacyDecorator::handle_decorated_class_element(bool is_static, PropertyKey& key,
                                                     Expression descriptor, Expression array,
                                                     TraverseCtx& ctx) {
  DecoratedClassRecord& record = class_records_.back();
  if (!record.is_eligible) return;
  Allocator& allocator = ctx.ast.allocator();
  // The binding is made at the first decorated member and reused by the rest. A nameless class
  // gets a generated name in the scope around the class, so that statements placed after it can
  // see the name. The class itself is given that name later, and only if it has no class
  // decoration.
  if (!record.class_binding.has_value()) {
    // The element's exit runs with the body's list on top of the class.
    const traverse::Ancestor& grandparent = ctx.ancestry.ancestor(1);
    if (grandparent.type != AncestorType::ClassBody) internal_error(kGrandparentNotClass);
    Class& klass = *static_cast<Class*>(grandparent.address());
    if (klass.id.has_value()) {
      record.class_binding = BoundIdentifier::from_binding_identifier(*klass.id);
    } else {
      const ScopeId parent = ctx.scoping.scoping().scope_parent_id(required_scope(klass.scope_id));
      record.class_binding = ctx.generate_binding(ctx.generate_uid_name("default"),
                                                  required_scope(parent), SymbolFlags::Class);
    }
  }
  const BoundIdentifier& binding = *record.class_binding;
  IdentifierReference* class_reference =
      binding.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast);
  // Remembered so that `drain` can point these references at the class's inner binding if the
  // decorations end up staying inside the body.
  record.target_references.push_back(class_reference->reference_id);
  Expression target = Expression::from_identifier_reference(class_reference);
  if (!is_static) {
    IdentifierName prototype;
    prototype.name = Ident("prototype");
    target = build_static_member_expression(Span(), target, false, prototype, allocator);
  }
  // The call needs a key node of its own, because the original stays in the class. Names become
  // strings and constant keys are cloned, as repeating them has no side effect.
  Expression key_argument;
  if (const IdentifierName* name = key.as_static_identifier()) {
    key_argument = Expression::from_string_literal(
        ctx.ast.alloc_string_literal(Span(), Atom(name->name.as_str())));
  } else if (key.as_private_identifier() != nullptr) {
    key_argument = Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), Atom("")));
  } else if (key.as_string_literal() != nullptr || key.as_numeric_literal() != nullptr ||
             key.as_null_literal() != nullptr || key.as_bigint_literal() != nullptr) {
    // A BigInt key is a literal as much as a numeric one: copied, not named.
    key_argument = clone_in(key.to_expression(), allocator);
  } else if (const TemplateLiteral* tpl = key.as_template_literal();
             tpl != nullptr && tpl->expressions.empty()) {
    key_argument = clone_in(key.to_expression(), allocator);
  } else {
    // Other keys must be evaluated just once. `[f()]` becomes `[temp = f()]` in the class, and the
    // decoration reads `temp`. The temporary is a hoisted `var`, which keeps it visible to a
    // decoration placed after the class.
    const Expression expression = key.to_expression();
    const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(expression);
    VariableDeclarator declarator;
    declarator.id = temp.create_binding_pattern(ctx.ast);
    ctx.state->var_declarations.insert_var(declarator, allocator);
    key = PropertyKey::from_expression(
        assign(temp.create_write_target(ctx.scoping, ctx.ast), expression, allocator));
    key_argument = temp.create_read_expression(ctx.scoping, ctx.ast);
  }
  const Expression call = call_of(HelperLoader::load(Helper::Decorate, ctx),
                                  {array, target, key_argument, descriptor}, allocator);
  record.decorations.push_back(expression_statement(call, allocator));
}

// --- Class exit

Expression LegacyDecorator::wrap_in_alias_assignment(Expression expression,
                                                     const std::optional<BoundIdentifier>& alias,
                                                     TraverseCtx& ctx) {
  // With an alias the result reads `alias = expression`, whose value is still the expression, so
  // it can sit inside another assignment or an initialiser.
  if (!alias.has_value()) return expression;
  return assign(alias->create_write_target(ctx.scoping, ctx.ast), expression, ctx.ast.allocator());
}

StaticBlock* LegacyDecorator::append_static_block_with_decorations(
    ScopeId class_scope, ClassBody& body, std::vector<Statement> statements, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  StaticBlock block;
  block.body = ArenaVec<Statement>::with_capacity_in(statements.size(), allocator);
  for (const Statement& statement : statements) block.body.push(statement);
  // The decorators' own scopes (arrows, functions) move under the block.
  const ScopeId saved = ctx.current_scope_id();
  // The new scope is inserted relative to the current one, so the class scope is made current for
  // that call and the previous scope is restored right after.
  ctx.scoping.set_current_scope_id(class_scope);
  block.scope_id = ctx.scoping.insert_scope_below_statements(block.body, ScopeFlags::StaticBlock);
  ctx.scoping.set_current_scope_id(saved);
  StaticBlock* added = alloc_node(allocator, block);
  // The block goes last so that the static fields and blocks before it have already run. `drain`
  // later recognises it by the returned address.
  body.body.push(ClassElement::from_static_block(added));
  return added;
}

void LegacyDecorator::add_pending(Statement key, std::vector<Statement> statements) {
  for (auto& [at, list] : pending_by_statement_) {
    // Statements for the same target are joined into one list in the order they were queued. Two
    // targets are the same when their node addresses match.
    if (at.address() == key.address()) {
      list.insert(list.end(), statements.begin(), statements.end());
      return;
    }
  }
  pending_by_statement_.emplace_back(key, std::move(statements));
}

// Finishes one class and tells the caller whether a static block was added to its body. The state
// reset here describes a single class, so `drain` must use `private_in_block_` before the next
// call discards it. The metadata entry is popped even when the class is not eligible, which keeps
// that stack in step with the classes.
bool LegacyDecorator::transform_class(Class& klass, TraverseCtx& ctx) {
  constructor_metadata_taken_ = false;
  added_static_block_ = false;
  private_in_block_.reset();
  transform_class_decorations(klass, ctx);
  // Every class pushed one constructor metadata entry.
  if (metadata_ != nullptr && !constructor_metadata_taken_)
    metadata_->pop_constructor_call(nullptr);
  return added_static_block_;
}

void LegacyDecorator::transform_class_decorations(Class& klass, TraverseCtx& ctx) {
  // The record is popped before any early return, matching the push in `enter_class`. Otherwise an
  // enclosing class would find the wrong record on top.
  DecoratedClassRecord record = pop_record();
  if (!record.is_eligible) return;
  Allocator& allocator = ctx.ast.allocator();
  MethodDefinition* constructor = nullptr;
  // A constructor without a body is an overload signature; only the implementation counts.
  for (ClassElement& element : klass.body->body) {
    if (MethodDefinition* method = element.as_method_definition();
        method != nullptr && method->kind == MethodDefinitionKind::Constructor &&
        method->value != nullptr && method->value->body != nullptr) {
      constructor = method;
      break;
    }
  }
  // A decorated constructor parameter is enough to make the class decorated: `class C {
  // constructor(@A x) {} }` takes the full path below although `C` has no decorator of its own.
  const bool class_decorated =
      !klass.decorators.empty() ||
      (constructor != nullptr && parameter_decorator_count(*constructor) > 0);
  const ScopeId class_scope = required_scope(klass.scope_id);
  // With member decorations only, the class stays a declaration and keeps its single binding. No
  // alias is needed and nothing is handed to `exit_statement`. A nameless class receives the
  // generated name here, because the decorations already refer to it.
  if (!class_decorated) {
    if (record.decorations.empty()) return;
    if (!record.class_binding.has_value()) internal_error(kNoClassBinding);
    if (!klass.id.has_value()) klass.id = record.class_binding->create_binding_identifier();
    if (record.has_private_in_decorator) {
      added_static_block_ = true;
      append_static_block_with_decorations(class_scope, *klass.body, std::move(record.decorations),
                                           ctx);
    } else {
      add_pending(traverse::class_declaration_statement(klass, ctx.ancestry.parent()),
                  std::move(record.decorations));
    }
    return;
  }

  // The class binding, and an alias for the body's references to the class.
  BoundIdentifier binding;
  std::optional<BoundIdentifier> alias;
  if (klass.id.has_value()) {
    BindingIdentifier& id = *klass.id;
    // The name is split into two symbols. The existing one becomes the outer variable that the
    // decoration reassigns; a new one in the class scope names the class expression. Body
    // references resolve to the old symbol but, if printed as the same name, would reach the
    // inner, undecorated class. The replacer therefore sends them to the alias, which also
    // receives the decorated value. Decorations already in the record lie outside the body and
    // keep the outer symbol.
    const SymbolId previous = id.symbol_id;
    if (previous.is_none()) internal_error("class always has a symbol id");
    const BoundIdentifier inner =
        ctx.generate_binding_with_span(id.name, id.span, class_scope, SymbolFlags::Class);
    id.symbol_id = inner.symbol_id;
    ctx.scoping.scoping().symbol_flags_mut(previous) = SymbolFlags::BlockScopedVariable;
    binding = BoundIdentifier{id.name, previous};
    NestingBudget budget;
    ClassReferenceReplacer replacer(binding, ctx, budget);
    for (ClassElement& element : klass.body->body) replacer.walk_class_element(element);
    if (replacer.refused) ctx.state->errors.push_back(nesting_too_deep_error(klass.span));
    alias = replacer.alias;
  } else if (record.class_binding.has_value()) {
    binding = *record.class_binding;
  } else {
    binding = ctx.generate_binding(ctx.generate_uid_name("default"), ctx.current_scope_id(),
                                   SymbolFlags::Class);
  }

  // The decorator array: the class's decorators, then the constructor's
  // parameter decorators.
  Expression array;
  if (constructor != nullptr) {
    // Lending the class's decorators to the constructor lets one routine build the whole array.
    // `@A class C { constructor(@B x) {} }` gives A followed by the parameter call for (0, B). The
    // class is known to be decorated, so an empty result would be an internal error.
    std::swap(klass.decorators, constructor->decorators);
    std::optional<Expression> built = transform_parameter_decorators(*constructor, ctx);
    if (!built.has_value()) internal_error("At least one decorator");
    array = *built;
  } else {
    array = collect_decorator_expressions(klass.decorators, allocator);
  }
  const Expression decorate =
      call_of(HelperLoader::load(Helper::Decorate, ctx),
              {array, binding.create_read_expression(ctx.scoping, ctx.ast)}, allocator);
  // Gives `C = alias = Decorate([...], C)`, or the same without the alias. Both names must receive
  // the result, as the helper may return a different class.
  const Statement decoration =
      expression_statement(assign(binding.create_write_target(ctx.scoping, ctx.ast),
                                  wrap_in_alias_assignment(decorate, alias, ctx), allocator),
                           allocator);

  // With no class-properties lowering, static initialisers run inside the
  // class before the `let` initialiser could assign the alias.
  bool alias_block = false;
  if (alias.has_value() && !class_properties_on_) {
    for (const ClassElement& element : klass.body->body) {
      const PropertyDefinition* property = element.as_property_definition();
      if ((property != nullptr && property->static_) || element.as_static_block() != nullptr) {
        alias_block = true;
        break;
      }
    }
  }
  // The block assigns `this` to the alias and is inserted at index 0, ahead of every static
  // initialiser that might read it.
  if (alias_block) {
    StaticBlock block;
    block.scope_id = ctx.scoping.create_child_scope(class_scope, ScopeFlags::StaticBlock);
    block.body = ArenaVec<Statement>::with_capacity_in(1, allocator);
    block.body.push(expression_statement(
        assign(alias->create_write_target(ctx.scoping, ctx.ast),
               Expression::from_this_expression(alloc_node(allocator, ThisExpression{})),
               allocator),
        allocator));
    klass.body->body.insert(0, ClassElement::from_static_block(alloc_node(allocator, block)));
    added_static_block_ = true;
  }
  const Statement key = traverse::class_declaration_statement(klass, ctx.ancestry.parent());
  if (record.has_private_in_decorator) {
    // The member decorations need the class body; the class decoration
    // still follows the class, so none is lost. Inside the body the outer
    // binding is not assigned yet: the decorations name the inner one,
    // unless the block is moved after the class (see `drain`).
    std::vector<ReferenceId> references = std::move(record.target_references);
    added_static_block_ = true;
    const StaticBlock* block = append_static_block_with_decorations(
        class_scope, *klass.body, std::move(record.decorations), ctx);
    // Only a named class has an inner binding to move the references to. For a nameless one the
    // recorded references keep the generated binding.
    if (klass.id.has_value()) {
      private_in_block_ =
          PrivateInBlock{block, std::move(references), binding.symbol_id, klass.id->symbol_id};
    }
    add_pending(key, {decoration});
  } else {
    // Member decorations run before the class decoration. In the other order `C` could already be
    // a replacement class, and `C.prototype` would miss the original members.
    record.decorations.push_back(decoration);
    add_pending(key, std::move(record.decorations));
  }
  handed_over_binding_ = binding;
  // A set binding is the signal for `exit_statement`. When the body's first block already assigns
  // the alias, it is left out here so the `let` initialiser does not assign it again.
  handed_over_alias_ = alias_block ? std::nullopt : alias;
}

void LegacyDecorator::drain(const Class& klass, TraverseCtx& ctx) {
  if (private_in_block_.has_value()) {
    PrivateInBlock taken = std::move(*private_in_block_);
    private_in_block_.reset();
    // The block counts as kept if class properties are not lowered or if it is still found in the
    // body by address. If the lowering moved it out, its statements run after the class, where the
    // outer binding is assigned, and the references stay as they are.
    bool kept = !class_properties_on_;
    for (const ClassElement& element : klass.body->body) {
      if (element.as_static_block() == taken.block) kept = true;
    }
    if (kept) {
      semantic::Scoping& scoping = ctx.scoping.scoping();
      for (const ReferenceId reference : taken.references) {
        // The symbol's reference list and the reference's own symbol must agree, so the reference
        // leaves the outer list, is changed, and joins the inner list.
        scoping.delete_resolved_reference(taken.outer, reference);
        scoping.get_reference_mut(reference).symbol_id = taken.inner;
        scoping.add_resolved_reference(taken.inner, reference);
      }
    }
  }
  // Flushes every waiting entry, not just those of `klass`. The lists are moved out, so the
  // container is cleared to keep emptied entries from being queued again.
  for (auto& [key, statements] : pending_by_statement_) {
    ctx.state->statement_injector.insert_many_after(key, std::move(statements));
  }
  pending_by_statement_.clear();
}

// --- Declarations and exports

Statement LegacyDecorator::transform_exported_class(Class& klass, const BoundIdentifier& binding,
                                                    const std::optional<BoundIdentifier>& alias,
                                                    TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // The class node is reused, not copied: only its type changes before it becomes the initialiser.
  klass.type = ClassType::ClassExpression;
  BindingIdentifier* id = alloc_node(allocator, binding.create_binding_identifier());
  id->span = ctx.scoping.scoping().symbol_span(binding.symbol_id);
  VariableDeclarator declarator;
  declarator.id = BindingPatternKind::from_binding_identifier(id);
  declarator.init = wrap_in_alias_assignment(Expression::from_class_expression(&klass), alias, ctx);
  VariableDeclaration declaration;
  declaration.span = klass.span;
  // It has to be `let`, since the decoration statement assigns to the variable afterwards.
  declaration.kind = VariableDeclarationKind::Let;
  declaration.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declaration.declarations.push(declarator);
  return Statement::from_variable_declaration(alloc_node(allocator, declaration));
}

Statement LegacyDecorator::create_export_named(const BoundIdentifier& binding, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  IdentifierName exported;
  exported.name = binding.name;
  ExportSpecifier specifier;
  // The local side is a resolved reference and the exported side a plain name. `export { C }`
  // exposes the variable itself, so importers see the value assigned by the decoration.
  specifier.local = ModuleExportName::from_identifier_reference(
      *binding.create_reference(ReferenceFlags::Read, ctx.scoping, ctx.ast));
  specifier.exported = ModuleExportName::from_identifier_name(exported);
  ExportSpecifiersDeclaration declaration;
  declaration.specifiers = ArenaVec<ExportSpecifier>::with_capacity_in(1, allocator);
  declaration.specifiers.push(specifier);
  return Statement::from_export_specifiers_declaration(alloc_node(allocator, declaration));
}

void LegacyDecorator::exit_statement(Statement& statement, TraverseCtx& ctx) {
  if (!handed_over_binding_.has_value()) return;
  Class* klass = statement.as_class_declaration();
  ExportNamedDeclaration* named = statement.as_export_named_declaration();
  ExportDefaultDeclaration* default_ = statement.as_export_default_declaration();
  if (named != nullptr) klass = named->declaration.as_class_declaration();
  if (default_ != nullptr) klass = default_->declaration.as_class_declaration();
  // Other statements can be left while a class is waiting; they return here without using up the
  // hand-over.
  if (klass == nullptr) return;
  // Copied out before the reset, because the calls below still need both values. Clearing them
  // keeps a later class statement from being rewritten with this class's binding.
  const BoundIdentifier binding = *handed_over_binding_;
  const std::optional<BoundIdentifier> alias = handed_over_alias_;
  handed_over_binding_.reset();
  handed_over_alias_.reset();
  const Statement declaration = transform_exported_class(*klass, binding, alias, ctx);
  // Moves the insertions queued for the old statement to the new one. Without it they would stay
  // tied to a node that is no longer in the list.
  ctx.state->statement_injector.retarget(statement, declaration);
  statement = declaration;
  if (named != nullptr) {
    ctx.state->statement_injector.insert_after(declaration, create_export_named(binding, ctx));
  } else if (default_ != nullptr) {
    // `export default C` takes the value at the moment it runs. It is therefore queued after the
    // decorations, which `drain` has already handed over.
    ExportDefaultDeclaration exported;
    exported.declaration = ExportDefaultDeclarationKind::from_expression(
        binding.create_read_expression(ctx.scoping, ctx.ast));
    ctx.state->statement_injector.insert_after(
        declaration,
        Statement::from_export_default_declaration(alloc_node(ctx.ast.allocator(), exported)));
  }
}

}  // namespace nuv::transformer
