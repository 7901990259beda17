// Which values each memo block and each effect callback reads, gathered in
// one walk of the function and its nested functions, and the comparison of
// that list with the dependency list written beside it.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> validate_exhaustive_dependencies(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
