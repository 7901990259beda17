// The effects of a call whose callee is described: by the effects recorded
// for a nested function (instantiated for the call's operands), or by the
// per-operand `Effect`s of a shape's function signature. Also the
// transitive freezing of what a function value captured.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "absl/container/inlined_vector.h"

#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/inference/effects_context.h"

namespace nuv::vavuv {

// The answer of instantiating a signature: it does not fit the call
// (`fits` false), a list of effects, or an error.
struct SignatureEffects {
  bool fits = false;
  std::vector<AliasingEffect> effects{};
  std::optional<NuvDiagnostic> error{};
};

// `storage` lends its buffer to the answer's list (emptied first), so that
// a caller keeping spare lists makes no allocation per call.
SignatureEffects aliasing_signature_effects(Environment& env,
                                            const FunctionAliasingSignature& signature,
                                            const Place& into, const Place& receiver,
                                            std::span<const ApplyArgument> args,
                                            std::span<const Place> context, OptSpan loc,
                                            std::vector<AliasingEffect> storage = {});

// Never fails itself: Todo diagnostics go to `errors`. `storage` lends
// its buffer to the answer, as above.
std::vector<AliasingEffect> call_effects_from_signature(
    EffectsState& state, const FunctionSignature& signature, const Place& into,
    const Place& receiver, std::span<const ApplyArgument> args, OptSpan loc, Environment& env,
    const absl::flat_hash_map<ValueId, FunctionId>& function_values,
    std::vector<NuvDiagnostic>& errors, std::vector<AliasingEffect> storage = {});

// Freezes, with `reason`, every value captured by the function value
// `value`, and on through the function values among them.
void freeze_function_captures(EffectsState& state, const EffectsContext& context,
                              const Environment& env, ValueId value, FreezeReason reason);

struct CallOperand {
  Place place{};
  bool is_function = false;
  bool is_spread = false;
};
// The receiver, the function, then each argument that is not a hole.
absl::InlinedVector<CallOperand, 6> call_operands_list(const Place& receiver, const Place& function,
                                            std::span<const ApplyArgument> args);

}  // namespace nuv::vavuv
