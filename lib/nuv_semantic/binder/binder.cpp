// The binder: declarations into symbols. Until it is filled in, declarations
// bind nothing; the walk already calls each operation at its declaration.
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

// Satisfies the walk's bind calls with empty bodies, so a call creates no symbol, changes no scope
// and leaves the `symbol_id` of the identifiers it is handed as it was.
void SemanticBuilder::bind_variable_declarator(const ast::VariableDeclaration&,
                                               ast::VariableDeclarator&) {}
// Sets no accessor flag either: the scope of a `get x() {}` or `set x(v) {}` value keeps the flags
// it was entered with.
void SemanticBuilder::bind_function(ast::Function&) {}
void SemanticBuilder::bind_formal_parameter(const ast::FormalParameters&, ast::FormalParameter&) {}
void SemanticBuilder::bind_rest_parameter(const ast::FormalParameters&, ast::FormalParameterRest&) {
}
void SemanticBuilder::bind_catch_parameter(ast::CatchParameter&) {}
void SemanticBuilder::bind_import_specifier(const ast::ImportDeclaration&,
                                            ast::ImportDeclarationSpecifier) {}
void SemanticBuilder::bind_import_equals(ast::TSImportEqualsDeclaration&) {}
void SemanticBuilder::bind_class(ast::Class&) {}
void SemanticBuilder::bind_type_alias(ast::TSTypeAliasDeclaration&) {}
void SemanticBuilder::bind_interface(ast::TSInterfaceDeclaration&) {}
void SemanticBuilder::bind_enum(ast::TSEnumDeclaration&) {}
void SemanticBuilder::bind_enum_member(ast::TSEnumMember&) {}
void SemanticBuilder::bind_namespace(ast::TSNamespaceDeclaration&) {}
// The flag tells whether the parameter comes from `infer U`; it goes unread here, so no enclosing
// conditional-type scope is searched for.
void SemanticBuilder::bind_type_parameter(ast::TSTypeParameter&, bool) {}
void SemanticBuilder::bind_mapped_type_parameter(ast::TSMappedType&) {}

}  // namespace nuv::semantic
