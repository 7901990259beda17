// Self-checks of the HIR run between passes. A failed check is no internal
// error: it returns an Invariant diagnostic and the function stops with it.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Every instruction lvalue is an unnamed temporary assigned exactly once.
std::optional<NuvDiagnostic> assert_consistent_identifiers(
    const HIRFunction& function, const IndexVec<IdentifierId, Identifier>& identifiers);
// Every block a terminal names exists.
std::optional<NuvDiagnostic> assert_terminal_successors_exist(const HIRFunction& function);
// Every predecessor exists and leads to the block.
std::optional<NuvDiagnostic> assert_terminal_preds_exist(const HIRFunction& function);
// The instruction ranges of block constructs and reactive scopes nest.
std::optional<NuvDiagnostic> assert_valid_block_nesting(const HIRFunction& function,
                                                        const HirTables& tables);
// The same over `scopes`, the list `collect_reactive_scopes` gives for the
// function as it stands, for a caller that keeps the list for a later row.
std::optional<NuvDiagnostic> assert_valid_block_nesting(const HIRFunction& function,
                                                        const HirTables& tables,
                                                        std::span<const ReactiveScopeId> scopes);
// The scopes with a non-empty range that the function's places name, in
// first-seen order.
std::vector<ReactiveScopeId> collect_reactive_scopes(const HIRFunction& function,
                                                     const HirTables& tables);
// The same into `out`, which is cleared first: a caller that keeps the
// list grows it once.
void collect_reactive_scopes_into(const HIRFunction& function, const HirTables& tables,
                                  std::vector<ReactiveScopeId>& out);

// How a variable is referenced, for one message of the context-variable
// validation.
enum class VarRefKind : uint8_t { Local = 0, Context = 1, Destructure = 2 };
std::string_view var_ref_kind_text(VarRefKind kind);

}  // namespace nuv::vavuv
