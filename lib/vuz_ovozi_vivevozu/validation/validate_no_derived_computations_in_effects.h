// Effects whose job is to copy a value computed from props or state into
// state: that value belongs in render. Two entries: one that follows the
// effect's own dependencies through its callback, and one that tracks, for
// every value of the function, what it is derived from and draws the data
// flow in its help.
#pragma once

#include <optional>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {

std::optional<NuvDiagnostic> validate_no_derived_computations_in_effects(HIRFunction& fn,
                                                                         Environment& env);
FindingsOrDiagnostic validate_no_derived_computations_in_effects_exp(HIRFunction& fn,
                                                                     Environment& env);

}  // namespace nuv::vavuv
