// Functions created during render that reassign a local of the component,
// when they can run after render: frozen, returned or thrown, or async.
#pragma once

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

inline constexpr std::string_view kEffectsNotInferred =
    "Expected effects to be inferred prior to ValidateLocalsNotReassignedAfterRender";

// Operands carry the effects that mutation and aliasing inference gives
// them, so the pipeline's entry treats an unknown effect as a broken
// pipeline.
inline constexpr bool kOperandEffectsInferred = true;

// With `effects_inferred`, an operand whose effect is still unknown is a
// broken pipeline: the internal error kEffectsNotInferred.
void check_locals_not_reassigned_after_render(const HIRFunction& fn, Environment& env,
                                              bool effects_inferred);

// The pipeline's entry: the check with operand effects inferred.
void validate_locals_not_reassigned_after_render(HIRFunction& fn, Environment& env);

}  // namespace nuv::vavuv
