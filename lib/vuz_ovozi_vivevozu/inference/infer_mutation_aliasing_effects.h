// The aliasing-effects inference of one function: an abstract
// interpretation over its blocks that leaves on every instruction, and on
// the `Return` and `MaybeThrow` terminals, the list of effects it has on
// the values it touches. Queued blocks run earliest in block order first,
// again until no entry state changes; a block queued again after its 100th
// visit ends the run in an Invariant, and joins that together go past a
// bound linear in the function's size end it in a Todo that leaves the
// function as written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "absl/functional/function_ref.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/inference/effects_context.h"

namespace nuv::vavuv {

inline constexpr uint32_t kMaxEffectsIterations = 100;

// The pipeline's pass: `is_function_expression` for nested functions,
// whose parameters are mutable and whose return freezes nothing.
std::optional<NuvDiagnostic> infer_mutation_aliasing_effects(HIRFunction& fn, Environment& env,
                                                             bool is_function_expression);

// What the driver did, for tests and measurements.
struct EffectsRunStats {
  uint32_t iterations = 0;  // the most visits of one block
  uint32_t block_visits = 0;
  uint64_t merged_entries = 0;  // the entries the joins of states looked at
};

using BlockStep = absl::FunctionRef<std::optional<NuvDiagnostic>(
    EffectsContext&, EffectsState&, BlockId, HIRFunction&, Environment&)>;

// The driver with the block step given: the pass runs `infer_block_effects`.
std::optional<NuvDiagnostic> run_mutation_aliasing_effects(HIRFunction& fn, Environment& env,
                                                           bool is_function_expression,
                                                           BlockStep step,
                                                           EffectsRunStats* stats = nullptr);

// The type of a place as an uninitialized-read message prints it, e.g.
// ":TObject<BuiltInArray>"; empty for primitives and type variables.
std::string type_annotation_suffix(const Type& type);

}  // namespace nuv::vavuv
