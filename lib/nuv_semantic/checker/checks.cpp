// The checks are filled in with the early-error rules; until then they
// accept everything, so that the walk's call points are in place.
#include "nuv_semantic/checker/checks.h"

#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

void check_identifier_reserved(SemanticBuilder&, std::string_view, Span) {}
void check_binding_identifier(SemanticBuilder&, const ast::BindingIdentifier&) {}
void check_identifier_reference(SemanticBuilder&, const ast::IdentifierReference&) {}
void check_numeric_literal(SemanticBuilder&, const ast::NumericLiteral&) {}
void check_string_escapes(SemanticBuilder&, const ast::StringLiteral&) {}
void check_use_strict_directive(SemanticBuilder&, const ast::Directive&) {}
void check_super(SemanticBuilder&, const ast::Super&) {}
void check_await_expression(SemanticBuilder&, const ast::AwaitExpression&) {}
void check_delete(SemanticBuilder&, const ast::UnaryExpression&) {}
void check_duplicate_proto(SemanticBuilder&, const ast::ObjectExpression&) {}
void check_yield_in_parameters(SemanticBuilder&, const ast::YieldExpression&) {}
void check_function_in_statement_position(SemanticBuilder&, ast::Statement) {}
void check_if_statement_function(SemanticBuilder&, const ast::IfStatement&) {}
void check_loop_body_function(SemanticBuilder&, ast::Statement) {}
void check_with_statement(SemanticBuilder&, const ast::WithStatement&) {}
void check_for_in_of_initializer(SemanticBuilder&, const ast::ForInStatement&) {}
void check_for_of_head(SemanticBuilder&, const ast::ForOfStatement&) {}
void check_for_head_type_annotation(SemanticBuilder&, ast::ForStatementLeft, bool) {}
void check_using_declaration(SemanticBuilder&, const ast::VariableDeclaration&) {}
void check_var_redeclares_function(SemanticBuilder&, const ast::VariableDeclaration&,
                                   const ast::VariableDeclarator&) {}
void check_function_redeclarations_of(SemanticBuilder&, const ast::Function&) {}
void check_label_redeclaration(SemanticBuilder&, const ast::LabeledStatement&) {}
void check_labeled_function(SemanticBuilder&, const ast::LabeledStatement&) {}
void check_break(SemanticBuilder&, const ast::BreakStatement&) {}
void check_continue(SemanticBuilder&, const ast::ContinueStatement&) {}
void check_class(SemanticBuilder&, const ast::Class&) {}
void check_class_redeclares_function(SemanticBuilder&, const ast::Class&) {}
void check_class_typescript(SemanticBuilder&, const ast::Class&) {}
void check_method_definition(SemanticBuilder&, const ast::MethodDefinition&) {}
void check_signature_parameters(SemanticBuilder&, const ast::FormalParameters&) {}
void check_jsdoc_type(SemanticBuilder&, ast::TSType) {}
void check_infer_type(SemanticBuilder&, const ast::TSInferType&) {}
void check_type_predicate(SemanticBuilder&, const ast::TSTypePredicate&) {}
void check_ambient_module(SemanticBuilder&, const ast::TSModuleDeclaration&) {}
void check_namespace_placement(SemanticBuilder&, const ast::TSNamespaceDeclaration&) {}
void check_namespace_placement(SemanticBuilder&, const ast::TSGlobalDeclaration&) {}
void check_global_augmentation(SemanticBuilder&, const ast::TSGlobalDeclaration&) {}
void check_export_assignment(SemanticBuilder&, const ArenaVec<ast::Statement>&) {}
void check_enum_member_initializers(SemanticBuilder&, const ast::TSEnumDeclaration&) {}
void check_undefined_exports(SemanticBuilder&, const ast::Program&) {}
void check_import_redeclarations(SemanticBuilder&, const ast::Program&) {}

}  // namespace nuv::semantic
