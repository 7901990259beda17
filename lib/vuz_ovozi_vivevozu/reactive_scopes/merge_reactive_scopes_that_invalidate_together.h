// Saves cache slots and comparisons by letting one scope do the work of
// several that always recompute together: a scope nested in another with the
// same dependencies dissolves into it, and runs of consecutive scopes (with
// a few simple instructions between them) merge into the first of the run
// when the later ones are bound to recompute whenever it does.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/reactive_function.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> merge_reactive_scopes_that_invalidate_together(ReactiveFunction& fn,
                                                                            Environment& env);

// Whether two dependency lists name the same values: equal lengths, and each
// of `a` found in `b` by declaration and path. Lists never hold one
// dependency twice (checked in debug builds), so no counting is needed.
bool are_equal_dependencies(const HirTables& tables, const ArenaVec<ReactiveScopeDependency>& a,
                            const ArenaVec<ReactiveScopeDependency>& b);

}  // namespace nuv::vavuv
