// A function value that definitely mutates a local of the component, frozen
// where its receiver may keep it and call it after render.
#pragma once

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

void validate_no_freezing_known_mutable_functions(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
