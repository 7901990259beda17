// Fills what each reactive scope must watch (its dependencies), hand on
// (its declarations) and write back (its reassignments), from the scope
// terminals of the HIR. It runs last on the HIR, before the reactive
// function is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/dependency_collector.h"
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"

namespace nuv::vavuv {

inline constexpr std::string_view kScopeNotTracked =
    "[PropagateScopeDependencies] Scope not found in tracked blocks";

// One past the largest declaration id of the identifier table.
uint32_t declaration_bound(const HirTables& tables);

// The declarations of loads made inside an unpruned scope and read after
// it has ended: such a load is tracked as its own value, not as a path.
// `declarations` is `declaration_bound` of the tables when the caller has it.
// `marks` are the function's scope marks when the caller has them.
EscapingSet collect_escaping_temporaries(const HIRFunction& fn, const Environment& env,
                                         std::optional<uint32_t> declarations = std::nullopt,
                                         const ScopeMarks* marks = nullptr);

void propagate_scope_dependencies_hir(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
