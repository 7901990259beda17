// Every variable is accessed either always as a local or always as a context
// variable, in the function and in the functions nested in it. Lowering
// decides the form per variable, so a mixture means the lowering went wrong.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> validate_context_variable_lvalues(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
