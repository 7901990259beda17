// Temporaries declared per statement list: `var` and `let` declarators
// collected while a list is walked, turned into at most one statement of
// each kind when it is left.
#pragma once

#include <optional>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_data_structures/stack/non_empty_stack.h"

namespace nuv::transformer {

struct DeclaratorLists {
  ArenaVec<ast::VariableDeclarator> var_declarators;
  ArenaVec<ast::VariableDeclarator> let_declarators;
};

// The statements of one level; either may be none.
struct LevelStatements {
  ast::Statement var_statement;
  ast::Statement let_statement;

  // Puts the statements at the head of `list`, the `var` one first.
  void prepend_to(ArenaVec<ast::Statement>& list) const {
    size_t at = 0;
    if (var_statement.is_some()) list.insert(at++, var_statement);
    if (let_statement.is_some()) list.insert(at, let_statement);
  }
};

class VarDeclarationsStore {
 public:
  VarDeclarationsStore() : has_entry_(false, 16) {}

  // A level for a statement list (or an arrow's expression body) entered.
  void push_level() { has_entry_.push(false); }
  void insert_var(const ast::VariableDeclarator& declarator, Allocator& allocator) {
    top_entry(allocator).var_declarators.push(declarator);
  }
  void insert_let(const ast::VariableDeclarator& declarator, Allocator& allocator) {
    top_entry(allocator).let_declarators.push(declarator);
  }
  // Pops the top level: nothing when it got no declarator. Popping the base
  // level is the internal error "Cannot pop all entries".
  std::optional<LevelStatements> take_statements(Allocator& allocator);

  // Open levels above the base one.
  size_t depth() const { return has_entry_.len() - 1; }

 private:
  DeclaratorLists& top_entry(Allocator& allocator);

  NonEmptyStack<bool> has_entry_;
  std::vector<DeclaratorLists> entries_;
};

// A `var` or `let` statement declaring `declarators` (moved in), empty span.
ast::Statement build_declaration_statement(ast::VariableDeclarationKind kind,
                                           ArenaVec<ast::VariableDeclarator> declarators,
                                           Allocator& allocator);

}  // namespace nuv::transformer
