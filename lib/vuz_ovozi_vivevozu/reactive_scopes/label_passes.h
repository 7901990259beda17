// The passes that look after the labels of terminal statements and the
// targets of breaks and continues.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

// Checks that each break or continue standing directly in the body or in a
// scope's block (not inside a terminal) targets a label met before it in
// walk order. A failure is an internal error: the tree is the builder's.
void assert_well_formed_break_targets(ReactiveFunction& fn);

// Dissolves `Label` statements that no labelled break or continue uses into
// their enclosing block, and marks other unused labels implicit. Never fails.
std::optional<NuvDiagnostic> prune_unused_labels(ReactiveFunction& fn, Environment& env);

// Numbers the remaining labels (and early-return labels of scopes) 0, 1, 2,
// ... in the order they first appear; break and continue targets follow.
void renumber_block_labels(ReactiveFunction& fn, Environment& env);

}  // namespace nuv::vavuv
