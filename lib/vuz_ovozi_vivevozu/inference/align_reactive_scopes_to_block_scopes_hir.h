// Widens reactive scopes so that each can later be cut out of the graph as
// one block: a scope may not end inside a nested block it did not begin in,
// and a scope used inside a value block (ternary, logical, optional,
// sequence, loop test) covers the whole statement around it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The id of the block's first instruction, or of its terminal when it has
// none. A block missing from the function is an internal error.
InstructionId first_instruction_id(const HIRFunction& fn, BlockId block);

// Every identifier that has a scope and shares its scope's range identity
// takes the scope's bounds: one walk over the identifier table.
void copy_scope_ranges_to_sharing_identifiers(HirTables& tables);

// The places of a function that name a scope, in the order a walk of its
// blocks meets them, and what each instruction and terminal holds of them.
// Alignment lists them for the merging row after it, which walks the same
// places: alignment changes ranges only, never the instructions nor the
// scope a place names.
struct ScopedPlaces {
  struct Step {
    InstructionId id;
    // The next `operands` ids of `step_ids` are its operands with a scope,
    // the `lvalues` after them the identifiers with a scope it assigns (its
    // own lvalue first).
    uint32_t operands = 0;
    uint32_t lvalues = 0;
    // A function expression or object method, whose operands are captures.
    bool function_value = false;
  };
  std::vector<Step> steps;  // every instruction, then the block's terminal
  std::vector<IdentifierId> step_ids;
  // Every place with a scope as met, and the scope: an instruction's own
  // lvalue, those of its value, then its operands; a terminal's operands.
  std::vector<std::pair<IdentifierId, ReactiveScopeId>> met;
  // For keeping method loads with their calls: each instruction's (own
  // lvalue, id) and each method call's (property, id), in walk order, so
  // that the merging row does not walk the instructions again for them.
  std::vector<std::pair<uint32_t, uint32_t>> lvalue_ids;
  std::vector<std::pair<uint32_t, uint32_t>> method_calls;

  void clear() {
    steps.clear();
    step_ids.clear();
    met.clear();
    lvalue_ids.clear();
    method_calls.clear();
  }
  size_t kept_size() const {
    return std::max({steps.size(), step_ids.size(), met.size(), lvalue_ids.size()});
  }
};

// Changes only scope ranges and the ranges of the identifiers sharing them.
void align_reactive_scopes_to_block_scopes_hir(HIRFunction& fn, Environment& env);
// The same, and `places` becomes the function's list (as the graph stands,
// which alignment does not change).
void align_reactive_scopes_to_block_scopes_hir(HIRFunction& fn, Environment& env,
                                               ScopedPlaces& places);

}  // namespace nuv::vavuv
