// Makes every reactive scope a `Scope` terminal of the graph: blocks are
// split where a scope starts and ends, the scope's code runs in the
// terminal's body block, and the body breaks to a fallthrough block where
// the scope ends.
#pragma once

#include <optional>
#include <span>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Renumbers the function; every scope's range then runs from its terminal
// to its fallthrough. Scopes that overlap without nesting are an Invariant,
// returned before anything changes.
std::optional<NuvDiagnostic> build_reactive_scope_terminals_hir(HIRFunction& fn, Environment& env);
// The same from `scopes`, the list `collect_reactive_scopes` gives for the
// function as it stands, for a caller that collected it for an earlier row.
// `places_kept`, when given and the build succeeds, tells whether every
// place of the function is still in its graph: the scopes the places name
// are then still those of `scopes`.
std::optional<NuvDiagnostic> build_reactive_scope_terminals_hir(
    HIRFunction& fn, Environment& env, std::span<const ReactiveScopeId> scopes,
    bool* places_kept = nullptr);

}  // namespace nuv::vavuv
