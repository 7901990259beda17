// Questions about where the walk is, asked of the top ancestry entry.
#pragma once

#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::traverse {

// The field holds a statement or a statement list: a node whose parent entry
// is one of these stands where a statement stands.
bool is_statement_parent(AncestorType type);

// The field holds a statement list, where queued statements can be placed.
bool is_statement_list_parent(AncestorType type);

}  // namespace nuv::traverse
