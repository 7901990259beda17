// Drops the handler edge of every `MaybeThrow` block whose instructions
// cannot throw, cleans the graph and repairs the phis that lost the edge.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// A function with nothing to prune is left untouched. The error is an
// Invariant for a phi that cannot be repaired, or a failed graph check.
std::optional<NuvDiagnostic> prune_maybe_throws(HIRFunction& fn, HirTables& tables);

// Whether evaluating `value` may throw, for the handler edges of a `try`.
bool instruction_may_throw(const InstructionValue& value);

}  // namespace nuv::vavuv
