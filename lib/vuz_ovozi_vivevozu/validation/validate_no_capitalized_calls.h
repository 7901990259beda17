// Calls of capitalized names: by convention such a function is a component,
// which is rendered with JSX, never called.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> validate_no_capitalized_calls(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
