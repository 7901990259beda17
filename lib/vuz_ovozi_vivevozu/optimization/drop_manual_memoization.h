// Rewrites useMemo(fn, deps) into a call of fn and useCallback(fn, deps)
// into a read of fn, so that the compiler's own scopes do the memoizing.
// With a memo validation on, markers around each rewritten call keep the
// dependencies as written for the checks that memoization is preserved.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Walks only the function's own blocks. Problems with a call are recorded
// in the environment; the error is an Invariant for an optional chain whose
// blocks end in an unexpected terminal.
std::optional<NuvDiagnostic> drop_manual_memoization(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
