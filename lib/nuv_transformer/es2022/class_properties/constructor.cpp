// Instance initialisers into the constructor: a created constructor, the
// start of a base constructor's body, after a derived constructor's plain
// `super(...)` statement, or behind a `_super` function that every
// `super(...)` call goes through.

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/es2022/class_properties/class_properties.h"
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"
#include "nuv_traverse/generated/scopes_collector.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

namespace {

// Matches the call `super(a)` itself. In `super.m()` the callee is a member expression, so that is
// no match.
bool is_super_call(const Expression& expression) {
  const CallExpression* call = expression.as_call_expression();
  return call != nullptr && call->callee.as_super() != nullptr;
}

// The `super(...)` calls of one constructor, outside nested functions and
// class bodies; `super_binding` is created on the first one met.
template <typename Derived>
class SuperCallReplacer : public GeneratedVisitor<Derived, true> {
  using Base = GeneratedVisitor<Derived, true>;

 public:
  // `binding_scope` is where `_super` gets declared. The body replacer passes the constructor's
  // scope; the parameter replacer passes the block around the class, because parameters cannot see
  // a `var` of the body.
  SuperCallReplacer(ScopeId binding_scope, SymbolFlags flags, TraverseCtx& ctx)
      : binding_scope_(binding_scope), flags_(flags), ctx_(ctx) {}

  // Still empty after a walk means that no `super(...)` was met. `insert_instance_initializers`
  // picks its strategy by this, so `binding()` must not be called before that test.
  std::optional<BoundIdentifier> super_binding;

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  // Later calls return the same binding, so all rewritten calls of one constructor share one
  // function.
  const BoundIdentifier& binding() {
    if (!super_binding.has_value()) {
      const Ident name = ctx_.generate_uid_name("super");
      super_binding = ctx_.generate_binding(name, binding_scope_, flags_);
    }
    return *super_binding;
  }

  // Functions keep their own `super`; arrows share the constructor's.
  void visit_function(Function&) {}
  // A nested class: only what is evaluated in the constructor's context.
  void visit_class(Class& klass) {
    for (Decorator& decorator : klass.decorators) this->visit_decorator(decorator);
    // In `class B extends f(super()) {}` the heritage runs while the constructor runs, so its
    // `super()` is the constructor's own and has to be rewritten.
    if (klass.super_class.has_value()) this->visit_expression(klass.super_class->expression);
    for (ClassElement& element : klass.body->body) {
      PropertyKey* key = nullptr;
      bool computed = false;
      if (MethodDefinition* method = element.as_method_definition()) {
        key = &method->key;
        computed = method->computed;
      } else if (PropertyDefinition* field = element.as_property_definition()) {
        key = &field->key;
        computed = field->computed;
      } else if (AccessorProperty* accessor = element.as_accessor_property()) {
        key = &accessor->key;
        computed = accessor->computed;
      }
      // A plain key such as `x` is a name and evaluates nothing. Static blocks have no key and
      // leave the pointer null. Method bodies and field values are passed over, as they do not run
      // in the constructor's context.
      if (key != nullptr && computed && key->is_expression()) this->visit_property_key(*key);
    }
  }

 protected:
  ScopeId binding_scope_;
  SymbolFlags flags_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

// In the body: `super(args)` becomes `_super(args)`.
class ConstructorBodySuperReplacer : public SuperCallReplacer<ConstructorBodySuperReplacer> {
 public:
  using SuperCallReplacer::SuperCallReplacer;

  void visit_expression(Expression& slot) {
    // The callee is swapped first and the walk then goes on into the arguments, so
    // `super(super())` becomes `_super(_super())`.
    if (is_super_call(slot)) replace_super_callee(*slot.as_call_expression());
    GeneratedVisitor::visit_expression(slot);
  }

  void replace_super_callee(CallExpression& call) {
    const Span span = call.callee.span();
    // The new reference takes the span of the `super` it replaces, which keeps its source
    // position.
    call.callee = Expression::from_identifier_reference(
        binding().create_reference(ReferenceFlags::Read, ctx_.scoping, ctx_.ast, span));
  }
};

// In the parameters (and then the body): `super(args)` becomes
// `_super.call(super(args))`, inner calls first.
class ConstructorParamsSuperReplacer : public SuperCallReplacer<ConstructorParamsSuperReplacer> {
 public:
  using SuperCallReplacer::SuperCallReplacer;

  void visit_expression(Expression& slot) {
    // Children must come first: after the wrap the slot still contains the original `super(...)`,
    // and a walk into it would wrap that call again without end. `super(super(1))` becomes
    // `_super.call(super(_super.call(super(1))))`.
    GeneratedVisitor::visit_expression(slot);
    if (!is_super_call(slot)) return;
    const Span span = slot.span();
    // The real `super(...)` stays in the constructor, because the `_super` made for this form is a
    // plain function outside the class. The result of `super(...)` becomes that function's `this`,
    // and the function returns it, so the whole expression keeps its value.
    slot = build_call_with_call_member(
        binding().create_reference(ReferenceFlags::Read, ctx_.scoping, ctx_.ast),
        Argument::from_expression(slot), span, ctx_.ast.allocator());
  }
};

// Whether a constructor binding named like a reference of the initialisers
// would capture it: the reference is free in the initialisers (unresolved,
// or bound outside them).
class InstanceInitializerVisitor : public GeneratedVisitor<InstanceInitializerVisitor, false> {
 public:
  InstanceInitializerVisitor(ScopeId clash_scope, const FastHashSet<ScopeId>& top_scopes,
                             std::vector<std::pair<SymbolId, Ident>>& clashes, TraverseCtx& ctx)
      : clash_scope_(clash_scope), top_scopes_(top_scopes), clashes_(clashes), ctx_(ctx) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  // In `class A { x = y; constructor(y) {} }` the initialiser's `y` means an outer one, but inside
  // the constructor it would read the parameter. The constructor's scope has a `y`, the reference
  // is not bound within the initialiser, and so the parameter's symbol is recorded for renaming.
  void visit_identifier_reference(const IdentifierReference& reference) {
    const semantic::Scoping& scoping = ctx_.scoping.scoping();
    const SymbolId constructor_symbol = scoping.get_binding(clash_scope_, reference.name);
    if (constructor_symbol.is_none()) return;
    NUV_CHECK(reference.reference_id.is_some(), kUnwrapNone);
    const SymbolId symbol = scoping.get_reference(reference.reference_id).symbol_id;
    // In `x = (y) => y` the reference is bound by the arrow, which moves along with it, so a
    // constructor binding `y` cannot capture it.
    if (symbol.is_some() && declared_inside(scoping.symbol_scope_id(symbol))) return;
    // One entry for each constructor symbol: the rename makes a fresh name per entry, and a second
    // entry would rename the same symbol twice.
    for (const auto& [recorded, name] : clashes_) {
      if (recorded == constructor_symbol) return;
    }
    clashes_.emplace_back(constructor_symbol, reference.name);
  }

 private:
  // Climbs the scope chain from the declaring scope; meeting one of the initialiser's outermost
  // scopes proves that the symbol moves with the initialiser.
  bool declared_inside(ScopeId scope) const {
    const semantic::Scoping& scoping = ctx_.scoping.scoping();
    for (ScopeId at = scope; at.is_some(); at = scoping.scope_parent_id(at)) {
      if (top_scopes_.contains(at)) return true;
    }
    return false;
  }

  ScopeId clash_scope_;
  const FastHashSet<ScopeId>& top_scopes_;
  std::vector<std::pair<SymbolId, Ident>>& clashes_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

// Brings the names in the tree into line with the names in the scoping tables, which are changed
// separately. Identifiers are matched by symbol and not by text, so an inner binding that happens
// to have the same name is left alone.
class ConstructorSymbolRenamer : public GeneratedVisitor<ConstructorSymbolRenamer, true> {
 public:
  ConstructorSymbolRenamer(const FastHashMap<SymbolId, Ident>& names, TraverseCtx& ctx)
      : names_(names), ctx_(ctx) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  void visit_binding_identifier(BindingIdentifier& binding) {
    NUV_CHECK(binding.symbol_id.is_some(), kUnwrapNone);
    if (const auto found = names_.find(binding.symbol_id); found != names_.end()) {
      binding.name = found->second;
    }
  }
  void visit_identifier_reference(IdentifierReference& reference) {
    NUV_CHECK(reference.reference_id.is_some(), kUnwrapNone);
    const SymbolId symbol = ctx_.scoping.scoping().get_reference(reference.reference_id).symbol_id;
    // An unresolved reference belongs to no symbol of the constructor and keeps its name.
    if (symbol.is_none()) return;
    if (const auto found = names_.find(symbol); found != names_.end()) {
      reference.name = found->second;
    }
  }

 private:
  const FastHashMap<SymbolId, Ident>& names_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

// Keeps the order of the initialisers, which is the order in which the fields are set up. `extra`
// reserves room for statements the caller pushes afterwards, such as a final `return`; it adds
// none itself.
ArenaVec<Statement> initializer_statements(std::vector<Expression>& initializers,
                                           size_t extra, TraverseCtx& ctx) {
  auto statements =
      ArenaVec<Statement>::with_capacity_in(uint32_t(initializers.size() + extra), ctx.ast.allocator());
  for (Expression initializer : initializers) {
    statements.push(expression_statement(initializer, ctx));
  }
  return statements;
}

void insert_statements_at(ArenaVec<Statement>& body, uint32_t position,
                          std::vector<Expression>& initializers, TraverseCtx& ctx) {
  if (position > body.len()) internal_error("assertion failed: end <= len");
  ArenaVec<Statement> inserted = initializer_statements(initializers, 0, ctx);
  // Equal start and end replace an empty range, so nothing is removed. A position equal to the
  // length appends.
  body.splice(position, position, inserted);
}

FormalParameters* empty_parameters(FormalParameterKind kind, Allocator& allocator) {
  FormalParameters params;
  params.kind = kind;
  params.items = ArenaVec<FormalParameter>(allocator);
  return alloc_node(allocator, params);
}

FormalParameterRest* rest_of(const BoundIdentifier& binding, TraverseCtx& ctx) {
  FormalParameterRest rest;
  rest.decorators = ArenaVec<Decorator>(ctx.ast.allocator());
  rest.rest.argument = binding.create_binding_pattern(ctx.ast);
  return alloc_node(ctx.ast.allocator(), rest);
}

// The `super` members of instance initialisers bound for the `_super`
// function made before the class, a plain function where `super` is an
// early error: they read through the helpers, the instance being that
// function's `this`. Arrows share the initialiser's `super`; functions and
// the members of nested classes have their own or none.
class InitializerSuperRewriter : public GeneratedVisitor<InitializerSuperRewriter, true> {
  using Base = GeneratedVisitor<InitializerSuperRewriter, true>;

 public:
  InitializerSuperRewriter(ClassProperties& transform, ScopeId function_scope, TraverseCtx& ctx)
      : transform_(transform), ctx_(ctx), scopes_{function_scope} {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  template <typename T>
  void enter_node(T& node) {
    if constexpr (requires { node.scope_id; }) {
      // Nodes without a scope id of their own push the enclosing one again, so that each push here
      // has its pop in `leave_node` and `back()` is the scope the current code sits in.
      scopes_.push_back(node.scope_id.is_some() ? node.scope_id : scopes_.back());
    }
  }
  template <typename T>
  void leave_node(T&) {
    if constexpr (requires { T::scope_id; }) scopes_.pop_back();
  }

  void visit_expression(Expression& slot) {
    // The delete form has to be tried before its operand is reached: the operand `super.x` is
    // itself a super member and would otherwise be turned into a read. The walk below then covers
    // what the rewritten slot holds, such as a computed key with another `super` in it.
    if (!convert_super_delete(slot, scopes_.back(), ctx_)) {
      convert_super_expression(slot, transform_, 1, ctx_);
    }
    Base::visit_expression(slot);
  }
  void visit_for_in_statement(ForInStatement& loop) {
    // Done before the walk, because the head is a target being assigned and the generic rewrite of
    // expressions would treat it as a read.
    convert_super_loop_head(loop, transform_, 1, ctx_);
    Base::visit_for_in_statement(loop);
  }
  void visit_for_of_statement(ForOfStatement& loop) {
    convert_super_loop_head(loop, transform_, 1, ctx_);
    Base::visit_for_of_statement(loop);
  }
  void visit_function(Function&) {}
  void walk_class(Class& klass) {
    for (Decorator& decorator : klass.decorators) visit_decorator(decorator);
    if (klass.super_class.has_value()) visit_expression(klass.super_class->expression);
    for (ClassElement& element : klass.body->body) {
      if (MethodDefinition* method = element.as_method_definition()) {
        for (Decorator& decorator : method->decorators) visit_decorator(decorator);
        if (method->computed) visit_property_key(method->key);
      } else if (PropertyDefinition* field = element.as_property_definition()) {
        for (Decorator& decorator : field->decorators) visit_decorator(decorator);
        if (field->computed) visit_property_key(field->key);
      } else if (AccessorProperty* accessor = element.as_accessor_property()) {
        for (Decorator& decorator : accessor->decorators) visit_decorator(decorator);
        if (accessor->computed) visit_property_key(accessor->key);
      }
    }
  }
  void visit_ts_type_annotation(TSTypeAnnotation&) {}

 private:
  ClassProperties& transform_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
  // The scopes entered, innermost last.
  std::vector<ScopeId> scopes_;
};

// Whether evaluating the parameters runs code: a default value or a
// computed key anywhere in them.
class ParameterExpressionFinder : public GeneratedVisitor<ParameterExpressionFinder, false> {
 public:
  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  bool found = false;
  // Does not descend, as one expression settles the answer: `(a, {b})` has none, `(a = 1)` and
  // `({[k]: b})` each have one.
  void visit_expression(const Expression&) { found = true; }
  void visit_ts_type_annotation(const TSTypeAnnotation&) {}

 private:
  NestingBudget nesting_;
};

// Whether `new.target` appears anywhere in a function, nested code too.
class NewTargetFinder : public GeneratedVisitor<NewTargetFinder, false> {
  using Base = GeneratedVisitor<NewTargetFinder, false>;

 public:
  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  bool found = false;
  void visit_expression(const Expression& expression) {
    if (expression.kind() == ExpressionKind::NewTarget) found = true;
    // Stops going deeper once something was found.
    if (!found) Base::visit_expression(expression);
  }

 private:
  NestingBudget nesting_;
};

// Parameters whose evaluation may read the instance, and nothing another
// transform reads from the constructor's own parameters later (decorators,
// parameter properties).
// A lowered arrow would lose the constructor's `new.target`.
bool uses_new_target(const Function& function) {
  NewTargetFinder finder;
  // The walk starts at the function and enters nested ones too, so a `new.target` belonging to an
  // inner function also counts. That errs towards leaving the constructor's parameters where they
  // are.
  finder.visit_function(function);
  return finder.found;
}

// `(a, b)` gives false, since evaluating it runs no code; `(a = f())` gives true. `(private a =
// f())` gives false, because a parameter property or decorator has to stay on the constructor's
// own parameter list.
bool parameters_need_initialized_instance(const Class& klass, const FormalParameters& params) {
  if (!klass.decorators.empty()) return false;
  for (const FormalParameter& item : params.items) {
    if (!item.decorators.empty() || item.accessibility.has_value() || item.readonly ||
        item.override) {
      return false;
    }
  }
  if (params.rest != nullptr && !params.rest->decorators.empty()) return false;
  ParameterExpressionFinder finder;
  finder.visit_formal_parameters(params);
  return finder.found;
}

}  // namespace

// Must run before the initialisers are placed in their new function: the scopes of arrows,
// functions and classes inside them get `target` as parent. With a `clash_scope`, constructor
// bindings that would capture a free name are also gathered in `clashing_constructor_symbols`, for
// `rename_clashing_constructor_symbols` to act on.
void ClassProperties::reparent_instance_initializers(const std::vector<Expression>& initializers,
                                                     ScopeId target,
                                                     std::optional<ScopeId> clash_scope,
                                                     TraverseCtx& ctx) {
  semantic::Scoping& scoping = ctx.scoping.scoping();
  // A scope without bindings can capture nothing, so the second walk over the initialisers is
  // skipped.
  const bool full = clash_scope.has_value() && !scoping.get_bindings(*clash_scope).empty();
  for (const Expression& initializer : initializers) {
    traverse::ChildScopesCollector collector;
    collector.visit_expression(initializer);
    FastHashSet<ScopeId> top_scopes;
    for (const ScopeId scope : collector.scope_ids()) {
      scoping.set_scope_parent_id(scope, target);
      // The set has to be complete before the visitor below runs, as it decides by these scopes
      // whether a name is bound inside the initialiser.
      if (full) top_scopes.insert(scope);
    }
    if (full) {
      InstanceInitializerVisitor visitor(*clash_scope, top_scopes, clashing_constructor_symbols,
                                         ctx);
      visitor.visit_expression(initializer);
    }
  }
}

void ClassProperties::rename_clashing_constructor_symbols(Function& constructor,
                                                          TraverseCtx& ctx) {
  if (clashing_constructor_symbols.empty()) return;
  NUV_CHECK(constructor.scope_id.is_some(), kUnwrapNone);
  const ScopeId scope = constructor.scope_id;
  FastHashMap<SymbolId, Ident> names;
  for (auto& [symbol, name] : clashing_constructor_symbols) {
    // Overwrites the recorded name with the fresh one, for example `y` with `_y`. The scoping
    // tables are updated first and the identifiers in the tree by the walk after the loop.
    name = ctx.generate_uid_name(name.as_str());
    ctx.scoping.scoping().rename_symbol(symbol, scope, name);
    names.emplace(symbol, name);
  }
  ConstructorSymbolRenamer renamer(names, ctx);
  renamer.visit_function(constructor);
  // The list belongs to the transform and not to one class; entries left here would be applied to
  // the next constructor.
  clashing_constructor_symbols.clear();
}

void ClassProperties::create_constructor(Class& klass, std::vector<Expression>& initializers,
                                         TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const ScopeId scope = ctx.scoping.create_child_scope(
      klass.scope_id, ScopeFlags::StrictMode | ScopeFlags::Function | ScopeFlags::Constructor);
  // No clash scope is needed: the new constructor's one possible binding is the generated rest
  // parameter, whose name is unique.
  reparent_instance_initializers(initializers, scope, std::nullopt, ctx);
  const bool derived = klass.super_class.has_value();
  FormalParameters* params = empty_parameters(FormalParameterKind::FormalParameter, allocator);
  ArenaVec<Statement> statements = initializer_statements(initializers, derived ? 1 : 0, ctx);
  if (derived) {
    const BoundIdentifier args = ctx.generate_binding(ctx.generate_uid_name("args"), scope,
                                                      SymbolFlags::FunctionScopedVariable);
    auto with_super = ArenaVec<Statement>::with_capacity_in(statements.len() + 1, allocator);
    with_super.push(expression_statement(build_super_call_with_spread(args, ctx), ctx));
    for (Statement statement : statements) with_super.push(statement);
    statements = with_super;
    params->rest = rest_of(args, ctx);
  }
  IdentifierName key;
  key.name = Ident("constructor");
  const ClassElement method = build_method_definition(
      ArenaVec<Decorator>(allocator),
      PropertyKey::from_static_identifier(alloc_node(allocator, key)),
      MethodDefinitionKind::Constructor, false, false, params, nullptr, statements, scope,
      allocator);
  klass.body->body.insert(0, method);
}

// Puts `_super = (..._args) => (super(..._args), init1, init2, this)` at the head of the body. An
// arrow is needed because it shares the constructor's `super` and `this`; whichever rewritten call
// runs, the initialisers follow directly after the real one.
void ClassProperties::insert_super_arrow_function(Function& constructor,
                                                  std::vector<Expression>& initializers,
                                                  const BoundIdentifier& super_binding,
                                                  ScopeId arrow_scope, TraverseCtx& ctx) {
  rename_clashing_constructor_symbols(constructor, ctx);
  Allocator& allocator = ctx.ast.allocator();
  const BoundIdentifier args = ctx.generate_binding(ctx.generate_uid_name("args"), arrow_scope,
                                                    SymbolFlags::FunctionScopedVariable);
  auto items = ArenaVec<Expression>::with_capacity_in(uint32_t(initializers.size() + 2), allocator);
  items.push(build_super_call_with_spread(args, ctx));
  for (Expression initializer : initializers) items.push(initializer);
  // `super(...)` evaluates to the instance, so the sequence ends in `this` to give `_super(...)`
  // the same value.
  items.push(this_expression(ctx));
  SequenceExpression sequence;
  sequence.expressions = items;
  ArrowFunctionExpression arrow;
  arrow.scope_id = arrow_scope;
  arrow.params = empty_parameters(FormalParameterKind::ArrowFormalParameters, allocator);
  arrow.params->rest = rest_of(args, ctx);
  arrow.body = ArrowFunctionBody::from_expression(
      Expression::from_sequence_expression(alloc_node(allocator, sequence)));
  const Statement declaration = build_variable_declaration_statement(
      super_binding,
      Expression::from_arrow_function_expression(alloc_node(allocator, arrow)), allocator);
  // The first place in the body, so that the binding is set before a statement can call it.
  constructor.body->statements.insert(0, declaration);
}

// Builds the plain function that `_super.call(super(...))` calls: the initialisers run with the
// instance as `this`, which is then returned. The initialisers must already be reparented to
// `function_scope` and freed of `super` members.
void ClassProperties::create_outer_super_function(std::vector<Expression>& initializers,
                                                  const BoundIdentifier& super_binding,
                                                  ScopeId function_scope, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  // Class code is strict. Outside the class that holds just when the surrounding scope is strict,
  // so in sloppy code the directive keeps the initialisers' behaviour.
  if ((scoping.scope_flags(ctx.current_block_scope_id()) & ScopeFlags::StrictMode) ==
      ScopeFlags::None) {
    Directive directive;
    directive.expression.value = Atom("use strict");
    directive.directive = Atom("use strict");
    body.directives.push(directive);
  }
  body.statements = initializer_statements(initializers, 1, ctx);
  body.statements.push(
      Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), this_expression(ctx))));
  Function function;
  function.scope_id = function_scope;
  function.type = FunctionType::FunctionExpression;
  function.params = empty_parameters(FormalParameterKind::FormalParameter, allocator);
  function.body = alloc_node(allocator, body);
  Expression value = Expression::from_function_expression(alloc_node(allocator, function));
  // Emitted after the walk has passed its place: the initialisers get the
  // other transforms here.
  if (walk_expression_) walk_expression_(value, ctx);
  // A declaration's function is the initialiser of the `let` itself. For a class expression the
  // `let` is left without a value and the assignment is queued among the expressions that go with
  // the class.
  if (current_class().is_declaration) {
    ctx.state->var_declarations.insert_let(declarator(super_binding, value, ctx), allocator);
  } else {
    ctx.state->var_declarations.insert_let(declarator(super_binding, Expression(), ctx),
                                           allocator);
    post_class_exprs.push_back(build_assignment_to_binding(super_binding, value, ctx));
  }
}

// `constructor(a, b = this.x) { body }` becomes `constructor(_a) { initialisers; return ((a, b =
// this.x) => { body })(...arguments); }`, so the default for `b` sees the field already set.
void ClassProperties::run_parameters_after_initializers(Class& klass, Function& constructor,
                                                         std::vector<Expression>& initializers,
                                                         TraverseCtx& ctx) {
  // A base class initialises its fields before the constructor's parameters
  // are evaluated. The parameters and body become an arrow (same `this`,
  // `arguments`, `new.target` and `super`) that a new constructor calls
  // after the initialisers; the new one keeps the length of the old.
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId arrow_scope = constructor.scope_id;
  const ScopeId scope = ctx.scoping.create_child_scope(
      klass.scope_id, ScopeFlags::StrictMode | ScopeFlags::Function | ScopeFlags::Constructor);
  // The old constructor scope stays with the parameters and body it describes and is now the
  // arrow's. Its flags have to change too, or the arrow would still count as a constructor.
  scoping.set_scope_parent_id(arrow_scope, scope);
  scoping.scope_flags_mut(arrow_scope) =
      (scoping.scope_flags(arrow_scope) & ~ScopeFlags::Constructor) | ScopeFlags::Arrow;
  reparent_instance_initializers(initializers, scope, std::nullopt, ctx);

  FormalParameters* params = empty_parameters(FormalParameterKind::UniqueFormalParameters,
                                              allocator);
  for (const FormalParameter& item : constructor.params->items) {
    // A function's `length` counts the parameters before the first default. `(a, b = 1, c)` has
    // length 1, so the loop stops at `b` with `_a` alone; a rest parameter does not count either.
    if (item.initializer != nullptr ||
        item.pattern.kind() == BindingPatternKindKind::AssignmentPattern) {
      break;
    }
    const BindingIdentifier* id = item.pattern.as_binding_identifier();
    const BoundIdentifier binding =
        ctx.generate_binding(ctx.generate_uid_name(id != nullptr ? id->name.as_str() : "param"),
                             scope, SymbolFlags::FunctionScopedVariable);
    FormalParameter param;
    param.decorators = ArenaVec<Decorator>(allocator);
    param.pattern = binding.create_binding_pattern(ctx.ast);
    params->items.push(param);
  }

  ArrowFunctionExpression arrow;
  arrow.scope_id = arrow_scope;
  arrow.params = constructor.params;
  arrow.params->kind = FormalParameterKind::ArrowFormalParameters;
  arrow.body = ArrowFunctionBody::from_function_body(constructor.body);
  SpreadElement spread;
  // Spreading `arguments` passes on the full list, including values beyond the placeholder
  // parameters.
  spread.argument = ctx.create_unbound_ident_expression(Ident("arguments"));
  auto arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  arguments.push(Argument::from_spread_element(alloc_node(allocator, spread)));
  const Expression call =
      build_call(Expression::from_arrow_function_expression(alloc_node(allocator, arrow)),
                 arguments, false, Span(), allocator);

  FunctionBody outer;
  outer.directives = ArenaVec<Directive>(allocator);
  outer.statements = initializer_statements(initializers, 1, ctx);
  // The return matters: a constructor that returns an object replaces the instance with it, and
  // this hands on what the old body returned. When the body returns nothing, `this` is still the
  // result.
  outer.statements.push(
      Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), call)));
  // Swapped last, because the arrow above takes its scope, parameters and body from these same
  // fields. The node itself stays in the class as the constructor.
  constructor.scope_id = scope;
  constructor.params = params;
  constructor.body = alloc_node(allocator, outer);
}

// Chooses the place for the initialisers in a fixed order: no constructor, base class,
// `super(...)` in the parameters, `super(...)` in the body. The parameters are tested before the
// body because a call found there rules out a function declared inside the constructor.
void ClassProperties::insert_instance_initializers(Class& klass, Function* constructor,
                                                   std::vector<Expression> initializers,
                                                   TraverseCtx& ctx) {
  if (constructor == nullptr) {
    create_constructor(klass, initializers, ctx);
    return;
  }
  NUV_CHECK(constructor->scope_id.is_some() && constructor->body != nullptr, kUnwrapNone);
  const ScopeId constructor_scope = constructor->scope_id;
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  const std::optional<ScopeId> clash_scope =
      scoping.get_bindings(constructor_scope).empty() ? std::nullopt
                                                      : std::optional<ScopeId>(constructor_scope);
  ArenaVec<Statement>& body = constructor->body->statements;
  if (!klass.super_class.has_value()) {
    if (parameters_need_initialized_instance(klass, *constructor->params) &&
        !(arrows_lowered && uses_new_target(*constructor))) {
      run_parameters_after_initializers(klass, *constructor, initializers, ctx);
      return;
    }
    // Reparenting collects the clashes and the renaming applies them. Both come before the
    // insertion, so the renamer walks just the constructor's own code.
    reparent_instance_initializers(initializers, constructor_scope, clash_scope, ctx);
    rename_clashing_constructor_symbols(*constructor, ctx);
    insert_statements_at(body, 0, initializers, ctx);
    return;
  }

  ConstructorParamsSuperReplacer params_replacer(ctx.current_block_scope_id(),
                                                 SymbolFlags::BlockScopedVariable, ctx);
  params_replacer.visit_formal_parameters(*constructor->params);
  if (params_replacer.super_binding.has_value()) {
    // The same replacer goes on into the body: a `super(...)` there must run the initialisers too,
    // through the one binding already made for the parameters.
    for (Statement& statement : body) params_replacer.visit_statement(statement);
    const ScopeId function_scope = ctx.scoping.create_child_scope(
        ctx.current_block_scope_id(), ScopeFlags::StrictMode | ScopeFlags::Function);
    // This function stands outside the constructor, whose bindings therefore cannot capture
    // anything.
    reparent_instance_initializers(initializers, function_scope, std::nullopt, ctx);
    InitializerSuperRewriter super_rewriter(*this, function_scope, ctx);
    // Has to be finished before the next call, which moves the initialisers into the function and
    // may run the other transforms over them.
    for (Expression& initializer : initializers) super_rewriter.visit_expression(initializer);
    create_outer_super_function(initializers, *params_replacer.super_binding, function_scope, ctx);
    return;
  }

  ConstructorBodySuperReplacer replacer(constructor_scope, SymbolFlags::FunctionScopedVariable,
                                        ctx);
  // Looks for a `super(...)` that is a whole statement at the top level of the body, rewriting
  // calls met on the way. With `f(); super(a); g();` the match is at i = 1 and the initialisers go
  // in at 2, between `super(a)` and `g()`.
  for (uint32_t i = 0; i < body.len(); ++i) {
    ExpressionStatement* statement = body[i].as_expression_statement();
    if (statement != nullptr && is_super_call(statement->expression)) {
      CallExpression& call = *statement->expression.as_call_expression();
      // Arguments are evaluated before the call, so a `super(...)` hidden in them, as in `super(()
      // => super())`, also rules out the plain insertion.
      for (Argument& argument : call.arguments) replacer.visit_argument(argument);
      if (replacer.super_binding.has_value()) {
        replacer.replace_super_callee(call);
        // After this statement `this` is bound, and a further `super(...)` would throw, so the
        // later statements need no rewriting. The plain insertion below returns without visiting
        // them for the same reason.
        break;
      }
      reparent_instance_initializers(initializers, constructor_scope, clash_scope, ctx);
      rename_clashing_constructor_symbols(*constructor, ctx);
      insert_statements_at(body, i + 1, initializers, ctx);
      return;
    }
    // A call that is part of something else, as in `if (c) super();` or `const t = super();`,
    // creates the binding here and so leads to the arrow form.
    replacer.visit_statement(body[i]);
  }
  // Reached after the `break` or when no statement matched. If the body has no `super(...)` at
  // all, the binding is created at this point and the function is still inserted.
  const BoundIdentifier super_binding = replacer.binding();
  const ScopeId arrow_scope = ctx.scoping.create_child_scope(
      constructor_scope, ScopeFlags::StrictMode | ScopeFlags::Function | ScopeFlags::Arrow);
  // The arrow sits inside the constructor and sees its bindings, so clashes have to be collected
  // here, unlike for the function outside the class.
  reparent_instance_initializers(initializers, arrow_scope, clash_scope, ctx);
  insert_super_arrow_function(*constructor, initializers, super_binding, arrow_scope, ctx);
}

}  // namespace nuv::transformer
