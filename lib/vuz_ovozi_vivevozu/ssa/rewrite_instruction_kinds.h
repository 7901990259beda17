// Recomputes the const / let / reassign kind of every variable-writing
// instruction from whether its variable is assigned again.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// All or nothing: on an Invariant no kind has been changed. Does not walk
// into nested functions.
std::optional<NuvDiagnostic> rewrite_instruction_kinds_based_on_reassignment(HIRFunction& fn,
                                                                             Environment& env);

}  // namespace nuv::vavuv
