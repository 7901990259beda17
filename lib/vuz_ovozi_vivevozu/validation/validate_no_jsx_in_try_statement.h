// JSX built inside a `try` block: the element renders later, so the `catch`
// never sees its errors.
#pragma once

#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::vector<NuvDiagnostic> validate_no_jsx_in_try_statement(HIRFunction& fn);

}  // namespace nuv::vavuv
