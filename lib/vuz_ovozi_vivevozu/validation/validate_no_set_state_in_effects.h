// Effect callbacks that call a state setter synchronously: the call starts
// another render right after the commit. One diagnostic per effect call.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {

FindingsOrDiagnostic validate_no_set_state_in_effects(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
