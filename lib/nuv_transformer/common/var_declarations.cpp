/*
 * Keeps declarators per statement list and builds their statements when a list is left.
 * `has_entry_` has one flag per open level, while `entries_` holds lists only for the levels whose
 * flag is set, in the same order.
 */
#include "nuv_transformer/common/var_declarations.h"

namespace nuv::transformer {

DeclaratorLists& VarDeclarationsStore::top_entry(Allocator& allocator) {
  bool& has_entry = has_entry_.last_mut();
  if (!has_entry) {
    has_entry = true;
    // Lists are made on a level's first declarator, so most bookkeeping is one flag. The returned
    // reference is good only until `entries_` grows or shrinks.
    entries_.push_back(DeclaratorLists{ArenaVec<ast::VariableDeclarator>(allocator),
                                       ArenaVec<ast::VariableDeclarator>(allocator)});
  }
  return entries_.back();
}

std::optional<LevelStatements> VarDeclarationsStore::take_statements(Allocator& allocator) {
  // The flag decides whether `entries_` is touched. With flags [false, false, true] and one entry,
  // the first call takes the entry; the second finds false and returns nothing.
  if (!has_entry_.pop()) return std::nullopt;
  DeclaratorLists lists = entries_.back();
  entries_.pop_back();
  LevelStatements out;
  if (!lists.var_declarators.empty()) {
    out.var_statement = build_declaration_statement(ast::VariableDeclarationKind::Var,
                                                    lists.var_declarators, allocator);
  }
  if (!lists.let_declarators.empty()) {
    out.let_statement = build_declaration_statement(ast::VariableDeclarationKind::Let,
                                                    lists.let_declarators, allocator);
  }
  return out;
}

ast::Statement build_declaration_statement(ast::VariableDeclarationKind kind,
                                           ArenaVec<ast::VariableDeclarator> declarators,
                                           Allocator& allocator) {
  ast::VariableDeclaration declaration;
  declaration.kind = kind;
  declaration.declarations = declarators;
  return ast::Statement::from_variable_declaration(ast::alloc_node(allocator, declaration));
}

}  // namespace nuv::transformer
