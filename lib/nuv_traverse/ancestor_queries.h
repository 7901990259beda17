// Questions about where the walk is, asked of the top ancestry entry.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_traverse/ancestry.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::traverse {

// The field holds a statement or a statement list: a node whose parent entry
// is one of these stands where a statement stands.
bool is_statement_parent(AncestorType type);

// The field holds a statement list, where queued statements can be placed.
bool is_statement_list_parent(AncestorType type);

// The statement a class declaration stands as, given the class's parent
// entry: the export declaration that holds it, or the class itself. Code
// queued to follow the class is queued after this statement.
ast::Statement class_declaration_statement(ast::Class& klass, const Ancestor& parent);

}  // namespace nuv::traverse
