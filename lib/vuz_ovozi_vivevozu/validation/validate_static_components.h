// Components created during render: a JSX tag whose value was made by a
// call or a function expression in the same function is a new component
// type on every render, so its state resets each time.
#pragma once

#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::vector<NuvDiagnostic> validate_static_components(HIRFunction& fn, HirTables& tables);

}  // namespace nuv::vavuv
