// The callbacks handed to useMemo: no parameters, neither async nor a
// generator, no reassignment of captured variables; with
// `validateNoVoidUseMemo`, a returned value that the caller uses.
#pragma once

#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::vector<NuvDiagnostic> validate_use_memo(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
