/*
 * Classifies the walked field a node hangs from by its tag alone and, for a class, combines that
 * tag with the stored node pointer to find the statement it stands as.
 */
#include "nuv_traverse/ancestor_queries.h"

namespace nuv::traverse {

bool is_statement_parent(AncestorType type) {
  switch (type) {
    case AncestorType::ProgramBody:
    case AncestorType::BlockStatementBody:
    case AncestorType::IfStatementConsequent:
    case AncestorType::IfStatementAlternate:
    case AncestorType::DoWhileStatementBody:
    case AncestorType::WhileStatementBody:
    case AncestorType::ForStatementBody:
    case AncestorType::ForInStatementBody:
    case AncestorType::ForOfStatementBody:
    case AncestorType::WithStatementBody:
    case AncestorType::SwitchCaseConsequent:
    case AncestorType::LabeledStatementBody:
    case AncestorType::FunctionBodyStatements:
    case AncestorType::StaticBlockBody:
    case AncestorType::TSModuleBlockBody:
      return true;
    default:
      return false;
  }
}

// Loop, `with` and labeled bodies and both `if` branches are left out: they hold a single
// statement, so there is no list to insert beside it.
bool is_statement_list_parent(AncestorType type) {
  switch (type) {
    case AncestorType::ProgramBody:
    case AncestorType::BlockStatementBody:
    case AncestorType::SwitchCaseConsequent:
    case AncestorType::FunctionBodyStatements:
    case AncestorType::StaticBlockBody:
    case AncestorType::TSModuleBlockBody:
      return true;
    default:
      return false;
  }
}

ast::Statement class_declaration_statement(ast::Class& klass, const Ancestor& parent) {
  // The stored pointer is untyped, so the tag must be tested before the cast. For `export class A
  // {}` the result is the export statement, since the class itself is no element of the list
  // there.
  if (parent.type == AncestorType::ExportNamedDeclarationDeclaration) {
    return ast::Statement::from_export_named_declaration(
        static_cast<ast::ExportNamedDeclaration*>(parent.address()));
  }
  if (parent.type == AncestorType::ExportDefaultDeclarationDeclaration) {
    return ast::Statement::from_export_default_declaration(
        static_cast<ast::ExportDefaultDeclaration*>(parent.address()));
  }
  return ast::Statement::from_class_declaration(&klass);
}

}  // namespace nuv::traverse
