// Builders of the small trees transforms share, so that every transform
// makes them alike: empty spans and unassigned ids unless a span is given,
// and every identifier reference with its reference record.
#pragma once

#include <utility>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

// `void 0`.
ast::Expression build_void_zero(const ast::AstBuilder& ast);

ast::Expression build_static_member_expression(Span span, ast::Expression object, bool optional,
                                               ast::IdentifierName property, Allocator& allocator);
ast::Expression build_computed_member_expression(Span span, ast::Expression object, bool optional,
                                                 ast::Expression key, Allocator& allocator);
ast::TemplateLiteral* template_literal_from_quasis(Span span, ArenaVec<ast::TemplateElement> quasis,
                                                   Allocator& allocator);

// object.call(argument)
ast::Expression build_call_with_call_member(ast::IdentifierReference* object,
                                            ast::Argument argument, Span span,
                                            Allocator& allocator);
// binding = value
ast::Expression build_assignment_to_binding(const BoundIdentifier& binding, ast::Expression value,
                                            TraverseCtx& ctx);
// super(...binding)
ast::Expression build_super_call_with_spread(const BoundIdentifier& binding, TraverseCtx& ctx);

// A function expression with no parameters, no body yet, in `scope`.
ast::Function empty_function_expression(ScopeId scope, Allocator& allocator);

// A plain class method whose value is a new function expression.
ast::ClassElement build_method_definition(ArenaVec<ast::Decorator> decorators, ast::PropertyKey key,
                                          ast::MethodDefinitionKind kind, bool computed,
                                          bool is_static, ast::FormalParameters* params,
                                          ast::TSTypeAnnotation* return_type,
                                          ArenaVec<ast::Statement> body, ScopeId scope,
                                          Allocator& allocator);
// (() => { statements })()
ast::Expression build_arrow_iife(ArenaVec<ast::Statement> statements, ScopeId scope, Span span,
                                 Allocator& allocator);
// (function () { statements })()
ast::Expression build_function_iife(ArenaVec<ast::Statement> statements, ScopeId scope, Span span,
                                    Allocator& allocator);
// (() => { return expression; })(), in a new arrow scope under the current
// scope that takes over the scopes directly inside the expression.
ast::Expression wrap_expression_in_arrow_iife(ast::Expression expression, TraverseCtx& ctx);
// The function expression an arrow becomes: the arrow's scope, parameters
// and body (an expression body returned); the scope loses its arrow flag.
ast::Function* function_from_arrow(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
// The block body of an arrow's body slot: the body itself when it is one,
// else `{ return expression; }` written into the slot.
ast::FunctionBody* wrap_expression_in_block(ast::ArrowFunctionBody& body, Allocator& allocator);

// (_t = expression, _t) with `_t` a `let` temporary of the current block.
std::pair<ast::Expression, ast::Expression> assign_expression_to_temp_var(
    ast::Expression expression, TraverseCtx& ctx);
// var binding = init;
ast::Statement build_variable_declaration_statement(const BoundIdentifier& binding,
                                                    ast::Expression init, Allocator& allocator);

// Splits an expression to be evaluated once and used twice: the first
// replaces it, the second repeats its value. Literals, `this` and `super`
// are copied; a reference to an unmutated binding is repeated; anything
// else (and, with `mutated_symbol_needs_temp`, a mutated binding) goes
// through a `var` temporary.
std::pair<ast::Expression, ast::Expression> duplicate_expression(ast::Expression expression,
                                                                 bool mutated_symbol_needs_temp,
                                                                 TraverseCtx& ctx);

// A function, arrow or class with no name of its own, which takes the name
// of the position it is written in.
bool is_anonymous_function_definition(ast::Expression value);
// `{ key: value }.key`, or `{ key: value }[read]`: the value named by the
// key as an object literal names it (a `__proto__` key made computed, so
// that it defines the property).
ast::Expression build_named_value(ast::Expression value, ast::PropertyKey key, bool computed,
                                  ast::Expression read, TraverseCtx& ctx);

}  // namespace nuv::transformer
