/*
 * Builds small syntax trees in the arena and hands back nodes for a transform to place. A builder
 * fills a node on the stack and then places it with alloc_node, inner nodes first, since an outer
 * node stores the pointer to the inner one. Several functions also change state reached through
 * TraverseCtx: they create references, insert or reflag scopes, or queue a declarator in
 * ctx.state->var_declarations. The functions that make temporaries return only the assignment and
 * the read; the declaration appears once the queued declarators are taken out as statements.
 */
#include "nuv_transformer/common/ast_builders.h"

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// The declarator gets no initialiser, because the value is assigned where the expression stood.
// That keeps the evaluation order even though the declaration ends up elsewhere.
VariableDeclarator declarator_without_init(const BoundIdentifier& binding, const AstBuilder& ast) {
  VariableDeclarator declarator;
  declarator.id = binding.create_binding_pattern(ast);
  return declarator;
}

// (_t = expression, _t), after the temporary's declarator was queued.
std::pair<Expression, Expression> through_temporary(const BoundIdentifier& binding,
                                                    Expression expression, TraverseCtx& ctx) {
  // The assignment and the read each get their own reference to the same binding. The caller must
  // place the first where it runs before the second, or the read happens before the temporary
  // holds the value.
  Expression first = build_assignment_to_binding(binding, expression, ctx);
  Expression second = binding.create_read_expression(ctx.scoping, ctx.ast);
  return {first, second};
}

}  // namespace

Expression build_static_member_expression(Span span, Expression object, bool optional,
                                          IdentifierName property, Allocator& allocator) {
  StaticMemberExpression member;
  member.span = span;
  member.object = object;
  member.property = property;
  member.optional = optional;
  return Expression::from_static_member_expression(alloc_node(allocator, member));
}

Expression build_computed_member_expression(Span span, Expression object, bool optional,
                                            Expression key, Allocator& allocator) {
  AstBuilder ast(allocator);
  return Expression::from_computed_member_expression(
      ast.alloc_computed_member_expression(span, object, key, optional));
}

// A template literal has one more quasi than it has expressions, so with the empty expression list
// set here the text should arrive as a single quasi, as it does for `a`.
TemplateLiteral* template_literal_from_quasis(Span span, ArenaVec<TemplateElement> quasis,
                                              Allocator& allocator) {
  TemplateLiteral literal;
  literal.span = span;
  literal.quasis = quasis;
  literal.expressions = ArenaVec<Expression>(allocator);
  return alloc_node(allocator, literal);
}

// Evaluates to undefined without naming the global `undefined`, which an inner scope may shadow.
Expression build_void_zero(const AstBuilder& ast) {
  NumericLiteral zero;
  zero.base = NumberBase::Decimal;
  return Expression::from_unary_expression(ast.alloc_unary_expression(
      Span(), UnaryOperator::Void,
      Expression::from_numeric_literal(alloc_node(ast.allocator(), zero))));
}

// The identifier goes into the tree as given, so its reference must already exist, and it must not
// sit anywhere else in the tree. The span is used for both the member and the call around it. With
// `fn` and `this` the result prints as `fn.call(this)`.
Expression build_call_with_call_member(IdentifierReference* object, Argument argument, Span span,
                                       Allocator& allocator) {
  IdentifierName call_name;
  call_name.name = Ident("call");
  CallExpression call;
  call.span = span;
  call.callee = build_static_member_expression(span, Expression::from_identifier_reference(object),
                                               false, call_name, allocator);
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  call.arguments.push(argument);
  return Expression::from_call_expression(alloc_node(allocator, call));
}

// Each call creates another write target for the binding, so the result should be placed once and
// not built on trial. The value is placed as it is, not cloned.
Expression build_assignment_to_binding(const BoundIdentifier& binding, Expression value,
                                       TraverseCtx& ctx) {
  return Expression::from_assignment_expression(ctx.ast.alloc_assignment_expression(
      Span(), AssignmentOperator::Assign, binding.create_write_target(ctx.scoping, ctx.ast),
      value));
}

// Reads the binding through a new reference, so two calls with the same binding add two references
// to its symbol. The result is valid only where a super call is allowed, that is in the
// constructor of a derived class.
Expression build_super_call_with_spread(const BoundIdentifier& binding, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  SpreadElement spread;
  spread.argument = binding.create_read_expression(ctx.scoping, ctx.ast);
  CallExpression call;
  call.callee = Expression::from_super(alloc_node(allocator, Super{}));
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  call.arguments.push(Argument::from_spread_element(alloc_node(allocator, spread)));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

// Returned by value and not yet in the arena, so that the caller can still set the body and other
// fields before allocating it.
Function empty_function_expression(ScopeId scope, Allocator& allocator) {
  Function function;
  function.scope_id = scope;
  function.type = FunctionType::FunctionExpression;
  FormalParameters params;
  params.kind = FormalParameterKind::FormalParameter;
  params.items = ArenaVec<FormalParameter>(allocator);
  function.params = alloc_node(allocator, params);
  return function;
}

// Allocates from the inside out: body, then function, then method. The parameters, statements and
// scope are taken over as they are, so the scope must already exist and the parameters must not
// belong to another function that stays in the tree.
ClassElement build_method_definition(ArenaVec<Decorator> decorators, PropertyKey key,
                                     MethodDefinitionKind kind, bool computed, bool is_static,
                                     FormalParameters* params, TSTypeAnnotation* return_type,
                                     ArenaVec<Statement> body, ScopeId scope,
                                     Allocator& allocator) {
  FunctionBody function_body;
  function_body.directives = ArenaVec<Directive>(allocator);
  function_body.statements = body;
  Function function;
  function.scope_id = scope;
  function.type = FunctionType::FunctionExpression;
  function.params = params;
  function.return_type = return_type;
  function.body = alloc_node(allocator, function_body);
  MethodDefinition method;
  method.type = MethodDefinitionType::MethodDefinition;
  method.decorators = decorators;
  method.key = key;
  method.value = alloc_node(allocator, function);
  method.kind = kind;
  method.computed = computed;
  method.static_ = is_static;
  return ClassElement::from_method_definition(alloc_node(allocator, method));
}

namespace {

// The parts an immediately called function without parameters shares.
FormalParameters* no_parameters(FormalParameterKind kind, Allocator& allocator) {
  // The kind is passed in because it differs by caller: arrows use ArrowFormalParameters, function
  // expressions FormalParameter.
  FormalParameters params;
  params.kind = kind;
  params.items = ArenaVec<FormalParameter>(allocator);
  return alloc_node(allocator, params);
}

FunctionBody* body_of(ArenaVec<Statement> statements, Allocator& allocator) {
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  body.statements = statements;
  return alloc_node(allocator, body);
}

Expression call_without_arguments(Expression callee, Span span, Allocator& allocator) {
  CallExpression call;
  call.span = span;
  call.callee = callee;
  call.arguments = ArenaVec<Argument>(allocator);
  return Expression::from_call_expression(alloc_node(allocator, call));
}

}  // namespace

// An arrow has no `this`, `arguments` or `super` of its own, so statements that use the
// surrounding ones keep their meaning inside it. A `return` among them now leaves only the arrow.
// The scope is stored without being changed, so the caller creates it with the arrow flags and
// puts the scopes of the statements beneath it.
Expression build_arrow_iife(ArenaVec<Statement> statements, ScopeId scope, Span span,
                            Allocator& allocator) {
  ArrowFunctionExpression arrow;
  arrow.scope_id = scope;
  arrow.params = no_parameters(FormalParameterKind::ArrowFormalParameters, allocator);
  arrow.body = ArrowFunctionBody::from_function_body(body_of(statements, allocator));
  // Only the call carries the span; the arrow and its body keep empty ones.
  return call_without_arguments(
      Expression::from_arrow_function_expression(alloc_node(allocator, arrow)), span, allocator);
}

// Unlike the arrow form, the function binds its own `this` and `arguments`. It is called without a
// receiver, so `this` inside is undefined in strict code and the global object otherwise; the
// statements must not rely on the outer values.
Expression build_function_iife(ArenaVec<Statement> statements, ScopeId scope, Span span,
                               Allocator& allocator) {
  Function function;
  function.scope_id = scope;
  function.type = FunctionType::FunctionExpression;
  function.params = no_parameters(FormalParameterKind::FormalParameter, allocator);
  function.body = body_of(statements, allocator);
  return call_without_arguments(
      Expression::from_function_expression(alloc_node(allocator, function)), span, allocator);
}

Expression wrap_expression_in_arrow_iife(Expression expression, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // Scopes already made for functions or classes in the expression must hang below the arrow that
  // will contain them. For `[() => 1, function() { () => 2; }]` the first arrow and the function
  // move under the new scope, while the inner arrow keeps the function as its parent.
  const ScopeId scope = ctx.scoping.insert_scope_below_expression(
      expression, ScopeFlags::Function | ScopeFlags::Arrow);
  auto statements = ArenaVec<Statement>::with_capacity_in(1, allocator);
  statements.push(
      Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), expression)));
  // The call takes the span of the expression it replaces, while the return statement, which has
  // no source text, keeps an empty one.
  return build_arrow_iife(statements, scope, expression.span(), allocator);
}

// Does not rewrite uses of `this` or `arguments` in the body. A function expression binds its own,
// so a caller must deal with those that meant the outer ones.
Function* function_from_arrow(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  NUV_CHECK(arrow.scope_id.is_some(), kUnwrapNone);
  // The scope is reused, so the bindings and child scopes in it need no update. Only the flag
  // changes: Function | Arrow becomes Function, and code that asks the scope for its kind now sees
  // an ordinary function.
  ctx.scoping.scoping().scope_flags_mut(arrow.scope_id) &= ~ScopeFlags::Arrow;
  Function function;
  function.span = arrow.span;
  function.scope_id = arrow.scope_id;
  function.type = FunctionType::FunctionExpression;
  function.type_parameters = arrow.type_parameters;
  function.params = arrow.params;
  function.return_type = arrow.return_type;
  // A block body is shared by pointer, as the parameters are, so the old arrow must leave the tree
  // once the function takes its place.
  if (FunctionBody* block = arrow.body.as_function_body()) {
    function.body = block;
  } else {
    const Expression expression = arrow.body.to_expression();
    // Both the new block and its return statement take the span of the expression, since they have
    // no text of their own.
    const Span span = expression.span();
    FunctionBody body;
    body.span = span;
    body.directives = ArenaVec<Directive>(allocator);
    body.statements = ArenaVec<Statement>::with_capacity_in(1, allocator);
    body.statements.push(
        Statement::from_return_statement(ctx.ast.alloc_return_statement(span, expression)));
    function.body = alloc_node(allocator, body);
  }
  return alloc_node(allocator, function);
}

// Can be called repeatedly on the same slot: the first call on `x => x` writes `{ return x; }`,
// and later calls find that block and return the same pointer.
FunctionBody* wrap_expression_in_block(ArrowFunctionBody& body, Allocator& allocator) {
  if (FunctionBody* block = body.as_function_body()) return block;
  const Expression expression = body.to_expression();
  const Span span = expression.span();
  FunctionBody block;
  block.span = span;
  block.directives = ArenaVec<Directive>(allocator);
  block.statements = ArenaVec<Statement>::with_capacity_in(1, allocator);
  block.statements.push(Statement::from_return_statement(
      AstBuilder(allocator).alloc_return_statement(span, expression)));
  FunctionBody* placed = alloc_node(allocator, block);
  // The slot has to be updated too; otherwise the tree would keep the bare expression, and
  // statements added to the returned block would be lost.
  body = ArrowFunctionBody::from_function_body(placed);
  return placed;
}

std::pair<Expression, Expression> assign_expression_to_temp_var(Expression expression,
                                                                TraverseCtx& ctx) {
  // The name is derived from the expression, for example `_a$b` for `a.b`.
  const BoundIdentifier binding = ctx.generate_uid_based_on_node(
      expression, ctx.current_block_scope_id(), SymbolFlags::BlockScopedVariable);
  // The binding was registered in the current block scope, so the level that receives this `let`
  // must belong to the same block. If the two drift apart, the printed declaration and the scope
  // data disagree.
  ctx.state->var_declarations.insert_let(declarator_without_init(binding, ctx.ast),
                                         ctx.ast.allocator());
  return through_temporary(binding, expression, ctx);
}

// Returns the declaration for the caller to place, and queues nothing. As it is a `var`, the
// binding should have been generated as a function-scoped one.
Statement build_variable_declaration_statement(const BoundIdentifier& binding, Expression init,
                                               Allocator& allocator) {
  VariableDeclarator declarator;
  declarator.id = binding.create_binding_pattern(AstBuilder(allocator));
  declarator.init = init;
  auto declarators = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declarators.push(declarator);
  return build_declaration_statement(VariableDeclarationKind::Var, declarators, allocator);
}

std::pair<Expression, Expression> duplicate_expression(Expression expression,
                                                       bool mutated_symbol_needs_temp,
                                                       TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  BoundIdentifier temporary;
  switch (expression.kind()) {
    case ExpressionKind::BooleanLiteral:
    case ExpressionKind::NullLiteral:
    case ExpressionKind::NumericLiteral:
    case ExpressionKind::BigIntLiteral:
    case ExpressionKind::RegExpLiteral:
    case ExpressionKind::StringLiteral:
    case ExpressionKind::Super:
    case ExpressionKind::ThisExpression:
      // The original node stays the first use. The second needs a node of its own with fresh ids,
      // because one node must not stand at two places in the tree.
      return {expression, clone_in_with_mask(expression, kCloneFreshIds, allocator)};
    case ExpressionKind::TemplateLiteral: {
      const TemplateLiteral* literal = expression.as_template_literal();
      // Substitutions can run code when converted to strings, so such a template is evaluated once
      // into a temporary. A template of text alone, such as `a`, is rebuilt from cloned quasis.
      if (!literal->expressions.empty()) {
        temporary = ctx.generate_uid_in_current_hoist_scope_based_on_node(expression);
        break;
      }
      auto quasis = ArenaVec<TemplateElement>::with_capacity_in(literal->quasis.len(), allocator);
      for (const TemplateElement& quasi : literal->quasis) {
        quasis.push(clone_in_with_mask(quasi, kCloneFreshIds, allocator));
      }
      return {expression, Expression::from_template_literal(
                              template_literal_from_quasis(literal->span, quasis, allocator))};
    }
    case ExpressionKind::IdentifierReference: {
      IdentifierReference* identifier = expression.as_identifier_reference();
      // A reference without an id fails the check here, before a temporary is made or queued.
      NUV_CHECK(identifier->reference_id.is_some(), kUnwrapNone);
      const SymbolId symbol = scoping.get_reference(identifier->reference_id).symbol_id;
      // With `let x = 1; x = 2; x` and mutated_symbol_needs_temp set, x goes through `_x`; with it
      // unset, x is simply read twice. A name without a symbol, such as a global `g`, takes the
      // temporary in both cases, because nothing is known about writes to it.
      if (symbol.is_some() && !(mutated_symbol_needs_temp && scoping.symbol_is_mutated(symbol))) {
        IdentifierReference* again =
            ctx.ast.alloc_identifier_reference(identifier->span, identifier->name);
        // The repeated identifier needs its own reference record, so that the symbol's references
        // count both reads.
        again->reference_id = ctx.scoping.create_bound_reference(symbol, ReferenceFlags::Read);
        return {expression, Expression::from_identifier_reference(again)};
      }
      // The original becomes a plain read of the value kept in the temporary.
      scoping.get_reference_mut(identifier->reference_id).flags = ReferenceFlags::Read;
      const Ident name = ctx.generate_uid_name(identifier->name.as_str());
      temporary = ctx.generate_binding(name, ctx.current_hoist_scope_id(),
                                       SymbolFlags::FunctionScopedVariable);
      break;
    }
    default:
      // Calls, member accesses and the rest may have effects or give another value the second
      // time, so `foo()` becomes `_foo = foo()` and `_foo`.
      temporary = ctx.generate_uid_in_current_hoist_scope_based_on_node(expression);
      break;
  }
  // Reached only by the cases that chose a temporary; the copying ones have returned, so they
  // queue no declarator. The `var` matches the hoist scope in which the binding was generated.
  ctx.state->var_declarations.insert_var(declarator_without_init(temporary, ctx.ast), allocator);
  return through_temporary(temporary, expression, ctx);
}

bool is_anonymous_function_definition(Expression value) {
  // The check applies to the expression inside any wrappers, so a wrapped anonymous function still
  // counts as one.
  const Expression inner = without_wrappers(value);
  switch (inner.kind()) {
    case ExpressionKind::FunctionExpression:
      return !inner.as_function_expression()->id.has_value();
    case ExpressionKind::ArrowFunctionExpression:
      return true;
    case ExpressionKind::ClassExpression:
      return !inner.as_class_expression()->id.has_value();
    default:
      return false;
  }
}

// Relies on the language rule that an anonymous function, arrow or class written as a property
// value takes its name from the key. The property is then read back at once, so `read` must yield
// the same key as `key`; if evaluating the key has effects, the caller has to split it first.
Expression build_named_value(Expression value, PropertyKey key, bool computed, Expression read,
                             TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const IdentifierName* name = key.as_static_identifier();
  const StringLiteral* text = key.as_string_literal();
  if (!computed && ((name != nullptr && name->name.as_str() == "__proto__") ||
                    (text != nullptr && text->value.as_str() == "__proto__"))) {
    // A plain `__proto__:` would set the literal's prototype and name
    // nothing; a computed one defines the property like any other key.
    const auto proto = [&] {
      return Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), Atom("__proto__")));
    };
    // Key and read each call proto() to get separate literal nodes. The result is `{
    // ["__proto__"]: value }["__proto__"]`, and a read passed by the caller is replaced.
    key = PropertyKey::from_expression(proto());
    computed = true;
    read = proto();
  }
  ObjectProperty property;
  property.kind = PropertyKind::Init;
  property.key = key;
  property.value = value;
  property.computed = computed;
  const Expression holder = Expression::from_object_expression(ctx.ast.alloc_object_expression_single(
      ObjectPropertyKind::from_object_property(alloc_node(allocator, property))));
  if (read.is_some()) return build_computed_member_expression(Span(), holder, false, read, allocator);
  // Without a read expression the property can only be fetched by a static name, so a string or
  // computed key passed without one fails here. The `__proto__` path does not get this far,
  // because it has set `read`.
  NUV_CHECK(name != nullptr, kUnreachable);
  return build_static_member_expression(Span(), holder, false, *name, allocator);
}

}  // namespace nuv::transformer
