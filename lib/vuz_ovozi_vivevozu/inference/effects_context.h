// What one run of the aliasing-effects inference keeps between blocks and
// iterations: facts gathered before the fixpoint and the caches that make a
// second visit of a block reproduce the same value ids, identifiers and
// effects. Also the small helpers every step of the run shares.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/aliasing_effects.h"

namespace nuv::vavuv {

// The effects of a nested function over placeholder identifiers, to be
// instantiated for each call of it.
struct FunctionAliasingSignature {
  IdentifierId receiver{};
  IdentifierId returns{};
  std::vector<IdentifierId> params{};
  std::optional<IdentifierId> rest{};
  std::vector<Place> temporaries{};
  std::vector<AliasingEffect> effects{};
};

using CandidateEffects = std::shared_ptr<const std::vector<AliasingEffect>>;

struct EffectsContext {
  bool is_function_expression = false;
  // Declaration -> its first read after a hoisted context declaration.
  absl::flat_hash_map<uint32_t, std::optional<Place>> hoisted_context_declarations{};
  // Object-rest variables taken from frozen inputs that nothing mutates.
  absl::flat_hash_set<uint32_t> non_mutated_destructure_spreads{};
  // An effect's content -> the value it creates.
  absl::flat_hash_map<std::string, ValueId> effect_value_cache{};
  // Function values -> the nested function they were created from.
  absl::flat_hash_map<ValueId, FunctionId> function_values{};
  absl::flat_hash_map<uint32_t, FunctionAliasingSignature> function_signature_cache{};
  // (identifier of a call's result, temporary name) -> the temporary's place.
  absl::flat_hash_map<std::pair<uint32_t, std::string>, Place> config_temporaries{};
  // Instruction id -> its candidate effects, computed once per run.
  absl::flat_hash_map<uint32_t, CandidateEffects> signature_cache{};
  // Handler block -> the catch binding of its try.
  absl::flat_hash_map<uint32_t, Place> catch_handler_bindings{};
};

// --- Effect records

AliasingEffect effect_on(AliasingEffectKind kind, const Place& value);
AliasingEffect effect_between(AliasingEffectKind kind, const Place& from, const Place& into);
AliasingEffect freeze_effect(const Place& value, FreezeReason reason);
AliasingEffect mutate_effect(const Place& value, bool assigns_current = false);
AliasingEffect create_effect(const Place& into, MutabilityKind kind, FreezeReason reason);
AliasingEffect error_effect(AliasingEffectKind kind, const Place& value, ErrorId error);

// --- Type tests on a place's identifier

const Type& place_type(const Environment& env, const Place& place);
bool is_primitive_type(const Type& type);
// An object type of shape "BuiltInArray", "BuiltInSet" or "BuiltInMap".
bool is_collection_type(const Type& type);
// An object type of shape "BuiltInUseRefId" or "BuiltInRefValue".
bool is_ref_type(const Type& type);
// A function type returning JSX, or a phi of which one operand is JSX.
bool returns_jsx(const Type& type);

// Registers the diagnostic with the environment under the identifier and
// answers its handle.
ErrorId intern_record(Environment& env, IdentifierId identifier, NuvDiagnostic diagnostic);

// The text in backquotes.
std::string backquoted(std::string_view text);
// The name of a source variable in backquotes, or none for a temporary.
std::optional<std::string> backquoted_name(const Environment& env, IdentifierId identifier);

}  // namespace nuv::vavuv
