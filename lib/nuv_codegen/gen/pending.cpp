// TODO(next issue): the printers of TypeScript types and declarations,
// import/export declarations and JSX. The dispatch already routes every such
// node here; until the printers exist, reaching one stops the print with an
// internal error that names what is missing, never with made-up text.
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {
namespace {

// Shared stop for the printers below: they ignore their arguments, write nothing to the Printer
// and end here with the name of the construct. The view is copied into a std::string so that the
// literals can be joined to it with +. [[noreturn]] is a promise to the compiler that holds as
// long as internal_error does not return, so keep that call last.
[[noreturn]] void not_implemented(std::string_view what) {
  internal_error("codegen: printing " + std::string(what) + " is not implemented yet");
}

}  // namespace

void print_ts_type(Printer&, const ast::TSType&, ExprContext) {
  not_implemented("TypeScript types");
}

void print_ts_type_parameters(Printer&, const ast::TSTypeParameterDeclaration&, ExprContext) {
  not_implemented("TypeScript type parameters");
}

void print_ts_type_arguments(Printer&, const ast::TSTypeParameterInstantiation&, ExprContext) {
  not_implemented("TypeScript type arguments");
}

void print_ts_type_name(Printer&, const ast::TSTypeName&) {
  not_implemented("TypeScript type names");
}

void print_ts_type_alias_declaration(Printer&, const ast::TSTypeAliasDeclaration&, ExprContext) {
  not_implemented("TypeScript type aliases");
}

void print_ts_interface_declaration(Printer&, const ast::TSInterfaceDeclaration&, ExprContext) {
  not_implemented("TypeScript interfaces");
}

void print_ts_enum_declaration(Printer&, const ast::TSEnumDeclaration&, ExprContext) {
  not_implemented("TypeScript enums");
}

void print_ts_module_declaration(Printer&, const ast::TSModuleDeclaration&, ExprContext) {
  not_implemented("TypeScript module declarations");
}

void print_ts_namespace_declaration(Printer&, const ast::TSNamespaceDeclaration&, ExprContext) {
  not_implemented("TypeScript namespaces");
}

void print_ts_global_declaration(Printer&, const ast::TSGlobalDeclaration&, ExprContext) {
  not_implemented("TypeScript global declarations");
}

void print_ts_import_equals_declaration(Printer&, const ast::TSImportEqualsDeclaration&,
                                        ExprContext) {
  not_implemented("import-equals declarations");
}

// Takes a plain Statement, not one node type, because print_statement_inner sends six kinds here:
// import, export-all, export-default, export-from, TSExportAssignment and
// TSNamespaceExportDeclaration. A body has to switch on the kind again. The dispatch adds nothing
// after this call, so ending the statement is up to this function.
void print_module_declaration(Printer&, ast::Statement, ExprContext) {
  not_implemented("import and export declarations");
}

// Unlike print_module_declaration, the dispatch calls print_semicolon_after_statement once this
// returns, so a body must stop after the list and leave the semicolon to the caller.
void print_export_list(Printer&, const ast::ExportSpecifiersDeclaration&, ExprContext) {
  not_implemented("export lists");
}

void print_jsx_element(Printer&, const ast::JSXElement&, ExprContext) {
  not_implemented("JSX elements");
}

void print_jsx_fragment(Printer&, const ast::JSXFragment&, ExprContext) {
  not_implemented("JSX fragments");
}

}  // namespace nuv::codegen
