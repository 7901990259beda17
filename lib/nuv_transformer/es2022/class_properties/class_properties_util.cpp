/*
 * Builds small AST nodes for the class-properties code, allocating them in the arena of the
 * traversal context and returning them wrapped as expressions, statements or properties. The
 * values passed in become children of the new node. Builders that name a global look it up from
 * the current scope at the moment of the call, so the caller must have that scope set to where the
 * node will stand. `declare_var` returns nothing and instead queues its declaration in the shared
 * transform state.
 */
#include "nuv_transformer/es2022/class_properties/class_properties_util.h"

#include "nuv_transformer/common/ast_builders.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node vocabulary

Expression build_call(Expression callee, ArenaVec<Argument> arguments, bool pure, Span span,
                      Allocator& allocator) {
  CallExpression call;
  call.span = span;
  call.callee = callee;
  call.arguments = arguments;
  call.pure = pure;
  return Expression::from_call_expression(alloc_node(allocator, call));
}

Expression build_pure_new(Ident name, TraverseCtx& ctx) {
  // The lookup walks from the current scope, so a user's own binding of the same name is the one
  // the reference is tied to.
  const SymbolId symbol = ctx.scoping.scoping().find_binding(ctx.current_scope_id(), name);
  NewExpression node;
  node.callee = Expression::from_identifier_reference(ctx.create_ident_reference(name, symbol));
  node.arguments = ArenaVec<Argument>(ctx.ast.allocator());
  node.pure = true;
  return Expression::from_new_expression(alloc_node(ctx.ast.allocator(), node));
}

Expression read_again(Expression read, TraverseCtx& ctx) {
  // Dereferenced unchecked: `read` must be an identifier reference, not a member or `this`. The
  // new node gets an empty span.
  const IdentifierReference* reference = read.as_identifier_reference();
  return reread_identifier(*reference, Span(), ctx);
}

ObjectPropertyKind init_property(std::string_view name, Expression value, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  IdentifierName key;
  key.name = Ident(name);
  // The key is a static identifier, so `name` must be one that can stand unquoted before the
  // colon.
  ObjectProperty property;
  property.kind = PropertyKind::Init;
  property.key = PropertyKey::from_static_identifier(alloc_node(allocator, key));
  property.value = value;
  return ObjectPropertyKind::from_object_property(alloc_node(allocator, property));
}

Expression this_expression(TraverseCtx& ctx) {
  return Expression::from_this_expression(alloc_node(ctx.ast.allocator(), ThisExpression{}));
}

Expression object_define_property(TraverseCtx& ctx) {
  const Ident object("Object");
  const SymbolId symbol = ctx.scoping.scoping().find_binding(ctx.current_scope_id(), object);
  IdentifierName property;
  property.name = Ident("defineProperty");
  return build_static_member_expression(
      Span(), Expression::from_identifier_reference(ctx.create_ident_reference(object, symbol)),
      false, property, ctx.ast.allocator());
}

Statement expression_statement(Expression expression, TraverseCtx& ctx) {
  ExpressionStatement statement;
  statement.expression = expression;
  return Statement::from_expression_statement(alloc_node(ctx.ast.allocator(), statement));
}

VariableDeclarator declarator(const BoundIdentifier& binding, Expression init, TraverseCtx& ctx) {
  VariableDeclarator out;
  out.id = binding.create_binding_pattern(ctx.ast);
  out.init = init;
  return out;
}

void declare_var(const BoundIdentifier& binding, TraverseCtx& ctx) {
  // An empty expression as `init` means a declarator without initialiser; the value has to be
  // assigned elsewhere.
  ctx.state->var_declarations.insert_var(declarator(binding, Expression(), ctx),
                                         ctx.ast.allocator());
}

}  // namespace nuv::transformer
