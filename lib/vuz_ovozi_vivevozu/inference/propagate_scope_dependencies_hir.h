// Fills what each reactive scope must watch (its dependencies), hand on
// (its declarations) and write back (its reassignments), from the scope
// terminals of the HIR. It runs last on the HIR, before the reactive
// function is built.
#pragma once

#include <string_view>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"

namespace nuv::vavuv {

inline constexpr std::string_view kScopeNotTracked =
    "[PropagateScopeDependencies] Scope not found in tracked blocks";

// The declarations of loads made inside an unpruned scope and read after
// it has ended: such a load is tracked as its own value, not as a path.
EscapingSet collect_escaping_temporaries(const HIRFunction& fn, const Environment& env);

void propagate_scope_dependencies_hir(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
