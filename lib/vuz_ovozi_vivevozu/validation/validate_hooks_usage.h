// The rules for calling hooks: a hook is not used as an ordinary value, not
// chosen dynamically, called on every render in the same order, and not
// called inside a nested function. Only the top-level function's graph is
// analysed; nested functions get the simpler check of their calls.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> validate_hooks_usage(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
