// Gives every identifier of a function in SSA form, and of the functions
// nested in it, a type: equations per instruction, unified as they come.
#pragma once

#include <optional>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// The first unification Invariant stops it; the type table then keeps the
// types it had.
std::optional<NuvDiagnostic> infer_types(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
