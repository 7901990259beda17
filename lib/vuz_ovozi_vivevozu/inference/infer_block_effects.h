// One block of the aliasing-effects inference: the phis join their
// operands' values, every instruction's candidate effects (computed once
// per run) are applied to the state and the resolved ones stored on it,
// and the terminal gets its own effects.
#pragma once

#include <optional>

#include "absl/container/inlined_vector.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/inference/effects_context.h"

namespace nuv::vavuv {

// The diagnostic of an effect ends the block; the state may be partly
// updated.
std::optional<NuvDiagnostic> infer_block_effects(EffectsContext& context, EffectsState& state,
                                                 BlockId block, HIRFunction& fn, Environment& env);
// The same for a block of `fn` the caller holds already, as the pass's
// driver does: no lookup by id.
std::optional<NuvDiagnostic> infer_effects_of_block(EffectsContext& context, EffectsState& state,
                                                    BasicBlock& block, HIRFunction& fn,
                                                    Environment& env);

// The candidate effects of an instruction; they depend only on the
// instruction, its operands' types and the facts gathered before the run.
std::vector<AliasingEffect> instruction_effects(const EffectsContext& context, Environment& env,
                                                const Instruction& instruction);
// The same, appended to `out`.
void append_instruction_effects(const EffectsContext& context, Environment& env,
                                const Instruction& instruction, std::vector<AliasingEffect>& out);

// The blocks a state flows to, in queueing order.
absl::InlinedVector<BlockId, 2> block_successor_ids(const Terminal& terminal);

}  // namespace nuv::vavuv
