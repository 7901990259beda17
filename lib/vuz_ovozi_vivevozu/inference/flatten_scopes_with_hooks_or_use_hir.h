// A hook call (or `use`, or a tagged template that may behave like one) must
// run on every render, so no cache hit may skip it: every scope open around
// such a call is pruned, and a scope wrapping nothing but the call becomes a
// plain label. An enum declaration kept as written is treated the same.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// A callee shape missing from the registry is an Invariant, returned before
// any terminal changes.
std::optional<NuvDiagnostic> flatten_scopes_with_hooks_or_use_hir(HIRFunction& fn,
                                                                  Environment& env);

}  // namespace nuv::vavuv
