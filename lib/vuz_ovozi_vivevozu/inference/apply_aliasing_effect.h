// Applies one candidate effect of an instruction to the abstract state:
// prunes what the kinds of the values make meaningless, rewrites what they
// make weaker or stronger, resolves calls into the callee's effects, and
// records the effects that hold in the instruction's output list.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/inference/effects_context.h"

namespace nuv::vavuv {

inline constexpr std::string_view kEffectsReinitialized =
    "[InferMutationAliasingEffects] Cannot re-initialize variable within an instruction";
inline constexpr std::string_view kEffectsAliasUninitialized =
    "[InferMutationAliasingEffects] Expected destination to already be initialized within this "
    "instruction";

// A diagnostic ends the block step; the state may be partly updated.
std::optional<NuvDiagnostic> apply_aliasing_effect(EffectsContext& context, EffectsState& state,
                                                   const AliasingEffect& effect,
                                                   InitializedSet& initialized,
                                                   std::vector<AliasingEffect>& output,
                                                   Environment& env);

// The value an effect creates, named by the effect's content so that every
// visit of the effect answers the same id.
ValueId effect_value_id(EffectsContext& context, const AliasingEffect& effect);

// `MutateDeepIfMutable` of the place, unless its type is a collection.
std::optional<AliasingEffect> conditionally_mutate_iterator(const Place& place,
                                                            const Type& type);

}  // namespace nuv::vavuv
