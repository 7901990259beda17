// Groups the identifiers that are created or mutated together into reactive
// scopes, the units the generated code memoizes with one cache check.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

namespace nuv::vavuv {

// The identifiers mutated together, from their mutable ranges; reads only
// the function, and notes for the thread what its walk saw on the way (the
// last id, any hand-memoized region), which sets left for the same
// function bring to the scope row.
DisjointSet<IdentifierId> mutable_value_sets(const HIRFunction& fn, const Environment& env);

// The reactive places and the scope variables that follow them group the
// same sets, and the rows between the two change no range, type,
// declaration or kind of value: the first leaves its sets for the second
// (kept by the thread, for that function and environment only).
void keep_mutable_value_sets(const HIRFunction& fn, const Environment& env,
                             DisjointSet<IdentifierId>&& sets);
void drop_mutable_value_sets();
// The sets left for `fn`, else `mutable_value_sets`; whatever was left is
// cleared either way.
DisjointSet<IdentifierId> take_mutable_value_sets(const HIRFunction& fn, const Environment& env);

// One new scope per set: its members get the scope, and all of them the
// range spanning theirs. A range past the function's instructions is an
// Invariant.
std::optional<NuvDiagnostic> infer_reactive_scope_variables(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
