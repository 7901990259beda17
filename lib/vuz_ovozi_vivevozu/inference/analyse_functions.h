// Summarises every function nested in the compiled one, innermost first: its
// outside effects and the `Effect` of each variable it captures, which the
// outer function's effects inference reads when it creates or calls one.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> analyse_functions(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
