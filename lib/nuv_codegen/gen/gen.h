// The node printers, one group per file of gen/. Internal to nuv_codegen.
//
// Expressions go through `print_expression` (the only place that adds
// parentheses), statements through `print_statement`. Both are recursion
// points and check the stack budget.
#pragma once

#include <cstdint>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_codegen/printer/printer.h"

namespace nuv::codegen {

// --- expression.cpp: dispatch, parentheses, conditional, sequence, TS wrappers.
void print_expression(Printer& p, ast::Expression expression, Precedence level, ExprContext ctx);
void print_conditional_expression(Printer& p, const ast::ConditionalExpression& node,
                                  ExprContext ctx);
void print_sequence_expression(Printer& p, const ast::SequenceExpression& node, ExprContext ctx);
void print_ts_as_like(Printer& p, ast::Expression expression, const ast::TSType& type,
                      bool satisfies, ExprContext ctx);
void print_ts_type_assertion(Printer& p, const ast::TSTypeAssertion& node, ExprContext ctx);
void print_ts_non_null(Printer& p, const ast::TSNonNullExpression& node, Precedence level,
                       ExprContext ctx);

// --- operator.cpp.
void print_binary_expression(Printer& p, ast::Expression node, Precedence level, ExprContext ctx);
// Whether the expression's text, printed bare, ends with the type of an
// `as` or `satisfies` (which a following `?`, `|`, `&` or `<` would extend).
bool ends_in_bare_type(ast::Expression expression);
void print_unary_expression(Printer& p, const ast::UnaryExpression& node, ExprContext ctx);
void print_update_expression(Printer& p, const ast::UpdateExpression& node, ExprContext ctx);
void print_assignment_expression(Printer& p, const ast::AssignmentExpression& node,
                                 ExprContext ctx);
void print_await_expression(Printer& p, const ast::AwaitExpression& node, ExprContext ctx);
void print_yield_expression(Printer& p, const ast::YieldExpression& node, ExprContext ctx);
void print_private_in_expression(Printer& p, const ast::PrivateInExpression& node);
void print_assignment_target(Printer& p, ast::SimpleAssignmentTarget target, Precedence level,
                             ExprContext ctx);
// The level a simple assignment target is printed at on a left side.
Precedence simple_target_level(uint8_t simple_target_tag);
void print_any_assignment_target(Printer& p, ast::AssignmentTarget target, ExprContext ctx);
void print_array_assignment_target(Printer& p, const ast::ArrayAssignmentTarget& node,
                                   ExprContext ctx);
void print_object_assignment_target(Printer& p, const ast::ObjectAssignmentTarget& node,
                                    ExprContext ctx);

// --- literal.cpp.
void print_boolean_literal(Printer& p, const ast::BooleanLiteral& node);
void print_keyword_expression(Printer& p, Span span, std::string_view text);
void print_numeric_literal(Printer& p, const ast::NumericLiteral& node, Precedence level,
                           ExprContext ctx);
void print_bigint_literal(Printer& p, const ast::BigIntLiteral& node, Precedence level);
// Whether a number or BigInt literal printed at `level` (outside a type) is
// put in parentheses: a negative one as an operand, `Infinity` as `(1/0)`.
bool numeric_literal_wraps(const Printer& p, double value, Precedence level);
bool bigint_literal_wraps(std::string_view text, Precedence level);
void print_regexp_literal(Printer& p, const ast::RegExpLiteral& node);
void print_template_literal(Printer& p, const ast::TemplateLiteral& node, ExprContext ctx);
void print_identifier_reference(Printer& p, const ast::IdentifierReference& node);
void print_binding_identifier(Printer& p, const ast::BindingIdentifier& node);
void print_name(Printer& p, Span span, Ident name);
void print_private_identifier(Printer& p, const ast::PrivateIdentifier& node);

// --- call.cpp.
void print_call_expression(Printer& p, const ast::CallExpression& node, Precedence level,
                           ExprContext ctx);
void print_new_expression(Printer& p, const ast::NewExpression& node, Precedence level,
                          ExprContext ctx, bool pure_marker);
void print_import_expression(Printer& p, const ast::ImportExpression& node);
void print_v8_intrinsic(Printer& p, const ast::V8IntrinsicExpression& node);
void print_computed_member_expression(Printer& p, const ast::ComputedMemberExpression& node,
                                      ExprContext ctx);
void print_static_member_expression(Printer& p, const ast::StaticMemberExpression& node,
                                    ExprContext ctx);
void print_private_field_expression(Printer& p, const ast::PrivateFieldExpression& node,
                                    ExprContext ctx);
void print_chain_expression(Printer& p, const ast::ChainExpression& node, Precedence level,
                            ExprContext ctx);
void print_tagged_template(Printer& p, const ast::TaggedTemplateExpression& node, ExprContext ctx);
void print_arguments(Printer& p, Span span, const ArenaVec<ast::Argument>& arguments);
void print_spread_element(Printer& p, const ast::SpreadElement& node);

// --- object_function.cpp.
void print_array_expression(Printer& p, const ast::ArrayExpression& node);
void print_object_expression(Printer& p, const ast::ObjectExpression& node);
void print_object_property(Printer& p, const ast::ObjectProperty& node);
void print_property_key(Printer& p, ast::PropertyKey key);
// The key in brackets when `computed`, or when it could not stand bare (a
// negative or infinite number, a negative BigInt).
void print_property_key_maybe_computed(Printer& p, ast::PropertyKey key, bool computed);
void print_arrow_function(Printer& p, const ast::ArrowFunctionExpression& node, ExprContext ctx,
                          ExprContext params_ctx, ExprContext body_ctx);
void print_function(Printer& p, const ast::Function& node, ExprContext ctx);

// --- statement.cpp.
void print_statement(Printer& p, ast::Statement statement, ExprContext ctx);
void print_program(Printer& p, const ast::Program& program, ExprContext ctx);
void print_statement_list(Printer& p, const ArenaVec<ast::Directive>& directives,
                          const ArenaVec<ast::Statement>& statements, uint32_t end,
                          ExprContext ctx);
void print_block(Printer& p, Span span, bool single_line, const ArenaVec<ast::Statement>& body,
                 ExprContext ctx);
bool block_is_single_line(const Printer& p, const ast::BlockStatement& block);
void print_block_statement_body(Printer& p, const ast::BlockStatement& block, ExprContext ctx);
void print_body_rule(Printer& p, ast::Statement body, ExprContext ctx);
void print_empty_statement(Printer& p, const ast::EmptyStatement& node);
// The prelude most statements begin with: comments, indentation, a
// separating space, a start mapping.
void print_statement_prelude(Printer& p, Span span);

// --- declaration.cpp.
void print_declaration_statement(Printer& p, ast::Statement statement, ExprContext ctx);
void print_export_named_declaration(Printer& p, const ast::ExportNamedDeclaration& node,
                                    ExprContext ctx);
void print_variable_declaration(Printer& p, const ast::VariableDeclaration& node, ExprContext ctx);
void print_function_body(Printer& p, const ast::FunctionBody& body, ExprContext ctx);
void print_formal_parameters(Printer& p, const ast::FormalParameters& params, ExprContext ctx);
// "(", the this parameter and the parameters, ")".
void print_parameter_list(Printer& p, const ast::TSThisParameter* this_param,
                          const ast::FormalParameters& params, ExprContext ctx);
// ":", a soft space and the type, when there is an annotation.
void print_type_annotation_suffix(Printer& p, const ast::TSTypeAnnotation* annotation,
                                  ExprContext ctx);
// The no-side-effects marker of a function declaration, on its own line
// before the statement starting at `position`.
void print_no_side_effects_line(Printer& p, const ast::Function& f, uint32_t position);
// Whether a function (1, 3) or class of expression type must be
// parenthesized at the current output position.
bool at_statement_or_export_start(const Printer& p);

// --- control_flow.cpp.
void print_if_statement(Printer& p, const ast::IfStatement& node, ExprContext ctx);
void print_for_statement(Printer& p, const ast::ForStatement& node, ExprContext ctx);
void print_for_in_statement(Printer& p, const ast::ForInStatement& node, ExprContext ctx);
void print_for_of_statement(Printer& p, const ast::ForOfStatement& node, ExprContext ctx);
void print_do_while_statement(Printer& p, const ast::DoWhileStatement& node, ExprContext ctx);
void print_switch_statement(Printer& p, const ast::SwitchStatement& node, ExprContext ctx);
void print_try_statement(Printer& p, const ast::TryStatement& node, ExprContext ctx);

// --- class.cpp.
void print_class(Printer& p, const ast::Class& node, ExprContext ctx);
void print_decorators(Printer& p, const ArenaVec<ast::Decorator>& decorators, ExprContext ctx);
// Class members and type members share it.
void print_ts_index_signature(Printer& p, const ast::TSIndexSignature& node, ExprContext ctx);

// --- binding_pattern.cpp.
void print_binding_pattern(Printer& p, ast::BindingPatternKind pattern, ExprContext ctx);

// --- module.cpp: imports and exports other than the export of a
// declaration (ExportNamedDeclaration), and the TypeScript module forms.
void print_module_declaration(Printer& p, ast::Statement statement, ExprContext ctx);
// `export [type] { ... }` without its statement end.
void print_export_list(Printer& p, const ast::ExportSpecifiersDeclaration& node, ExprContext ctx);
// Without its statement end.
void print_ts_import_equals_declaration(Printer& p, const ast::TSImportEqualsDeclaration& node,
                                        ExprContext ctx);

// --- ts_type.cpp: TypeScript types. Each adds `in_type` to the context.
void print_ts_type(Printer& p, const ast::TSType& type, ExprContext ctx);
void print_ts_type_parameters(Printer& p, const ast::TSTypeParameterDeclaration& params,
                              ExprContext ctx);
void print_ts_type_arguments(Printer& p, const ast::TSTypeParameterInstantiation& args,
                             ExprContext ctx);
void print_ts_type_name(Printer& p, const ast::TSTypeName& name);
void print_ts_signature(Printer& p, ast::TSSignature signature, ExprContext ctx);
// The members of a type literal or an interface body, one per line, each
// ending with ";".
void print_ts_signature_members(Printer& p, const ArenaVec<ast::TSSignature>& members,
                                ExprContext ctx);
// Whether the type's printed text starts with a word (which must not run
// into a preceding keyword) rather than punctuation.
bool ts_type_starts_with_word(ast::TSType type);

// --- ts_declaration.cpp: declarations built from types. The statement and
// export printers add comments, indentation and the terminator.
void print_ts_type_alias_declaration(Printer& p, const ast::TSTypeAliasDeclaration& node,
                                     ExprContext ctx);
void print_ts_interface_declaration(Printer& p, const ast::TSInterfaceDeclaration& node,
                                    ExprContext ctx);
void print_ts_enum_declaration(Printer& p, const ast::TSEnumDeclaration& node, ExprContext ctx);
void print_ts_module_declaration(Printer& p, const ast::TSModuleDeclaration& node, ExprContext ctx);
void print_ts_namespace_declaration(Printer& p, const ast::TSNamespaceDeclaration& node,
                                    ExprContext ctx);
void print_ts_global_declaration(Printer& p, const ast::TSGlobalDeclaration& node, ExprContext ctx);

// --- jsx.cpp: JSX kept in the tree; never parenthesized.
void print_jsx_element(Printer& p, const ast::JSXElement& node, ExprContext ctx);
void print_jsx_fragment(Printer& p, const ast::JSXFragment& node, ExprContext ctx);

// Small tree queries the printers share: parentheses, identifiers and member
// accesses behind parentheses and TypeScript wrappers, and `require("...")`.
using ast::common_js_require;
using ast::get_identifier_reference;
using ast::is_specific_id;
using ast::is_specific_member_access;

}  // namespace nuv::codegen
