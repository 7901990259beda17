// State setters called unconditionally while a component renders, and any
// setter call inside a manual memoization region.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> validate_no_set_state_in_render(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
