// Widens reactive scopes so that each can later be cut out of the graph as
// one block: a scope may not end inside a nested block it did not begin in,
// and a scope used inside a value block (ternary, logical, optional,
// sequence, loop test) covers the whole statement around it.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The id of the block's first instruction, or of its terminal when it has
// none. A block missing from the function is an internal error.
InstructionId first_instruction_id(const HIRFunction& fn, BlockId block);

// Every identifier that has a scope and shares its scope's range identity
// takes the scope's bounds: one walk over the identifier table.
void copy_scope_ranges_to_sharing_identifiers(HirTables& tables);

// Changes only scope ranges and the ranges of the identifiers sharing them.
void align_reactive_scopes_to_block_scopes_hir(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
