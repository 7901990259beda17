/*
 * Turns one call into a list of aliasing effects over the caller's own places, and freezes what a
 * function value has captured. One route copies the effects recorded for a callee, with its names
 * replaced by the call's operands; the other derives effects operand by operand from a function
 * signature. Both clear and fill a lent buffer, and the first can also answer that the signature
 * does not fit or that an error was found. Freezing works on the shared EffectsState and follows
 * closures through the values they hold.
 */
#include "vuz_ovozi_vivevozu/inference/call_effects.h"

#include <span>
#include <utility>

#include "absl/container/inlined_vector.h"

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"

namespace nuv::vavuv {

namespace {

using K = AliasingEffectKind;
using Places = absl::InlinedVector<Place, 1>;
using Substitutions = absl::flat_hash_map<uint32_t, Places>;

// A name with no entry yields the shared empty list, so a loop over the result emits nothing for
// it. The reference may point into the map and must not be held across an insertion.
const Places& substituted(const Substitutions& map, const Place& place) {
  static const Places kNone;
  auto it = map.find(uint32_t(place.identifier.index()));
  return it == map.end() ? kNone : it->second;
}

bool is_mutating_effect(Effect effect) {
  return effect == Effect::ConditionallyMutateIterator || effect == Effect::ConditionallyMutate ||
         effect == Effect::Mutate || effect == Effect::Store;
}

}  // namespace

SignatureEffects aliasing_signature_effects(Environment& env,
                                            const FunctionAliasingSignature& signature,
                                            const Place& into, const Place& receiver,
                                            std::span<const ApplyArgument> args,
                                            std::span<const Place> context, OptSpan loc,
                                            std::vector<AliasingEffect> storage) {
  SignatureEffects out;
  out.effects = std::move(storage);
  out.effects.clear();
  // Each fixed parameter needs an argument entry, and surplus ones need a rest parameter. With two
  // parameters and no rest, one argument or three both leave `fits` false.
  if (args.size() < signature.params.size() ||
      (args.size() > signature.params.size() && !signature.rest)) {
    return out;
  }
  Substitutions map;
  map.reserve(signature.params.size() + context.size() + signature.temporaries.size() + 3);
  // Binding replaces whatever the key held, so a later binding of the same identifier wins. Only
  // the rest parameter gathers several places.
  auto set = [&](IdentifierId key, const Place& place) {
    Places& places = map[uint32_t(key.index())];
    places.clear();
    places.push_back(place);
  };
  set(signature.receiver, receiver);
  set(signature.returns, into);
  absl::flat_hash_set<uint32_t> mutable_spreads;
  for (size_t i = 0; i < args.size(); ++i) {
    const ApplyArgument& arg = args[i];
    // The parameter at a hole stays unbound, and effects that name it expand to nothing.
    if (arg.kind == ApplyArgumentKind::Hole) continue;
    if (arg.kind == ApplyArgumentKind::Plain && i < signature.params.size()) {
      set(signature.params[i], arg.place);
      continue;
    }
    // Reached by surplus arguments and by a spread, even one standing at a fixed parameter's
    // position.
    if (!signature.rest) return out;
    // With one fixed parameter and the call f(a, b, c), the rest name stands for both b and c.
    map[uint32_t(signature.rest->index())].push_back(arg.place);
    if (arg.kind == ApplyArgumentKind::Spread && !is_collection_type(place_type(env, arg.place))) {
      mutable_spreads.insert(uint32_t(arg.place.identifier.index()));
    }
  }
  // Captured variables stand for themselves, so recorded effects on them carry over unchanged.
  for (const Place& place : context) set(place.identifier, place);
  for (const Place& temporary : signature.temporaries) {
    // Each instantiation gets new identifiers for the callee's temporaries; with the recorded
    // ones, two calls would appear to share them.
    const IdentifierId fresh = env.new_identifier();
    env.tables.identifiers[fresh].loc = receiver.loc;
    set(temporary.identifier, Place{fresh, Effect::Unknown, false, receiver.loc});
  }

  // One effect per recorded one unless a name stands for several places.
  out.effects.reserve(signature.effects.size());
  for (const AliasingEffect& effect : signature.effects) {
    switch (effect.kind) {
      case K::Freeze:
        for (const Place& p : substituted(map, effect.value)) {
          // An error counts as an answer: `fits` is set to tell it from a mismatch, and the
          // effects gathered so far are left incomplete.
          if (mutable_spreads.contains(uint32_t(p.identifier.index()))) {
            out.error = todo_hook_argument_spread(p.loc);
            out.fits = true;
            return out;
          }
          out.effects.push_back(freeze_effect(p, effect.reason));
        }
        break;
      case K::Mutate:
      case K::MutateIfMutable:
      case K::MutateDeep:
      case K::MutateDeepIfMutable:
      case K::Render:
      case K::MutateFrozenError:
      case K::MutateGlobalError:
      case K::Impure:
        for (const Place& p : substituted(map, effect.value)) {
          AliasingEffect copy = effect;
          copy.value = p;
          out.effects.push_back(copy);
        }
        break;
      case K::Create:
        for (const Place& p : substituted(map, effect.into)) {
          out.effects.push_back(create_effect(p, effect.value_kind, effect.reason));
        }
        break;
      case K::Capture:
      case K::Alias:
      case K::PossibleAlias:
      case K::Assign:
      case K::CreateDerived:
      case K::CaptureFrozen:
        // Every source pairs with every target. A rest name standing for b and c, captured into x,
        // gives b to x and c to x.
        for (const Place& f : substituted(map, effect.from)) {
          for (const Place& t : substituted(map, effect.into)) {
            out.effects.push_back(effect_between(effect.kind, f, t));
          }
        }
        break;
      case K::Apply: {
        const ApplyCall& original = *effect.call;
        const auto& receivers = substituted(map, original.receiver);
        const auto& functions = substituted(map, original.function);
        const auto& intos = substituted(map, effect.into);
        // The inner call needs all three places. If one is unbound, the whole instantiation is
        // given up and the effects gathered so far are dropped.
        if (receivers.empty() || functions.empty() || intos.empty()) return SignatureEffects{};
        NUV_CHECK(env.arena != nullptr, kUnreachable);
        // The recorded call belongs to the signature and serves later calls too, so the changes go
        // into a copy.
        ApplyCall call = original;
        call.receiver = receivers.front();
        call.function = functions.front();
        call.loc = loc;
        call.args = ArenaVec<ApplyArgument>::new_in(*env.arena);
        for (const ApplyArgument& arg : original.args) {
          if (arg.kind == ApplyArgumentKind::Hole) {
            call.args.push(arg);
            continue;
          }
          const auto& places = substituted(map, arg.place);
          if (places.empty()) continue;
          call.args.push(ApplyArgument{arg.kind, places.front()});
        }
        AliasingEffect& apply = out.effects.emplace_back(effect);
        apply.into = intos.front();
        // The effect refers to its call by pointer, so the call moves to the arena; the local
        // would be gone on return.
        apply.call = env.arena->alloc<ApplyCall>(std::move(call));
        break;
      }
      // A recorded closure creation is not translated, so the signature is reported as not
      // fitting.
      case K::CreateClosure:
        return SignatureEffects{};
    }
  }
  out.fits = true;
  return out;
}

// The result is created first. Then either the short path for unchanging arguments answers, or
// each operand is visited, with captures settled last because their target depends on the stores
// of all operands.
std::vector<AliasingEffect> call_effects_from_signature(
    EffectsState& state, const FunctionSignature& signature, const Place& into,
    const Place& receiver, std::span<const ApplyArgument> args, OptSpan loc, Environment& env,
    const absl::flat_hash_map<ValueId, FunctionId>& function_values,
    std::vector<NuvDiagnostic>& errors, std::vector<AliasingEffect> storage) {
  std::vector<AliasingEffect> effects = std::move(storage);
  effects.clear();
  const FreezeReason reason = signature.return_value_reason
                                  ? FreezeReason(*signature.return_value_reason)
                                  : FreezeReason::Other;
  effects.push_back(create_effect(into, signature.return_value_kind, reason));

  // With `impure_only_without_arguments` set, a single entry in `args` is enough to avoid the
  // error, and a hole counts as one.
  if (signature.impure && env.config.validate_no_impure_functions_in_render &&
      !(signature.impure_only_without_arguments && !args.empty())) {
    const ErrorId error = intern_record(env, receiver.identifier,
                                        err_impure_function_call(signature.canonical_name, loc));
    effects.push_back(error_effect(K::Impure, receiver, error));
  }

  // Short path: when no argument can change, the declared operand effects are not used. The result
  // then aliases the receiver and captures the arguments as frozen.
  if (signature.mutable_only_if_operands_are_mutable) {
    bool immutable = true;
    for (const ApplyArgument& arg : args) {
      if (arg.kind == ApplyArgumentKind::Hole) continue;
      if (arg.kind == ApplyArgumentKind::Plain) {
        const Type& type = place_type(env, arg.place);
        if (type.form == TypeForm::Function && type.shape_id) {
          const ObjectShape* shape = env.shapes.get(*type.shape_id);
          if (shape != nullptr && shape->function_signature) {
            const FunctionSignature& fs = *shape->function_signature;
            // One mutating parameter, fixed or rest, is enough to make the passed function count
            // as mutating.
            bool mutates = fs.rest_param && is_mutating_effect(*fs.rest_param);
            for (Effect e : fs.positional_params) mutates |= is_mutating_effect(e);
            immutable = !mutates;
            break;  // the first described function argument decides
          }
          if (shape == nullptr) (void)invariant_cannot_resolve_shape(*type.shape_id);
        }
      }
      const MutabilityKind kind = state.kind_of(arg.place).kind;
      if (kind != MutabilityKind::Frozen && kind != MutabilityKind::Primitive) {
        immutable = false;
        break;
      }
      for (ValueId id : state.values_of(arg.place.identifier)) {
        auto fn = function_values.find(id);
        if (fn == function_values.end()) continue;
        for (const Param& param : env.tables.functions[fn->second].params) {
          const Place& p = std::holds_alternative<Place>(param)
                               ? std::get<Place>(param)
                               : std::get<SpreadPattern>(param).place;
          const MutableRange& range = env.tables.identifiers[p.identifier].mutable_range;
          // A range longer than one instruction means the parameter is changed after its
          // definition. From 5 to 6 passes, as 6 is not above 6; from 5 to 9 does not. The 64-bit
          // sum cannot wrap at the largest index.
          if (uint64_t(range.end.index()) > uint64_t(range.start.index()) + 1) immutable = false;
        }
      }
      if (!immutable) break;
    }
    if (immutable) {
      effects.push_back(effect_between(K::Alias, receiver, into));
      for (const ApplyArgument& arg : args) {
        if (arg.kind == ApplyArgumentKind::Hole) continue;
        effects.push_back(effect_between(K::CaptureFrozen, arg.place, into));
      }
      return effects;
    }
  }

  // Captures wait here until all operands are seen, since a Store may belong to an operand visited
  // later.
  absl::InlinedVector<Place, 4> captured;
  absl::InlinedVector<Place, 4> stored;
  auto visit = [&](const Place& p, Effect effect) {
    switch (effect) {
      case Effect::Unknown:
        break;
      case Effect::Freeze:
        effects.push_back(freeze_effect(p, reason));
        break;
      case Effect::Read:
        effects.push_back(effect_between(K::CaptureFrozen, p, into));
        break;
      case Effect::Capture:
        captured.push_back(p);
        break;
      case Effect::ConditionallyMutateIterator:
        // Only an operand that is not a known collection gets a mutation, as iterating may use it
        // up. Both sorts are captured, because the result may hold their items.
        if (!is_collection_type(place_type(env, p))) {
          effects.push_back(effect_on(K::MutateDeepIfMutable, p));
        }
        effects.push_back(effect_between(K::Capture, p, into));
        break;
      case Effect::ConditionallyMutate:
        effects.push_back(effect_on(K::MutateDeepIfMutable, p));
        break;
      case Effect::Mutate:
        effects.push_back(effect_on(K::MutateDeep, p));
        break;
      case Effect::Store:
        effects.push_back(mutate_effect(p));
        stored.push_back(p);
        break;
    }
  };

  // A receiver with Capture is left to the end: it aliases the result if nothing is stored, and
  // otherwise flows into the stored places instead.
  if (signature.callee_effect != Effect::Capture) {
    effects.push_back(effect_between(K::Alias, receiver, into));
  }
  visit(receiver, signature.callee_effect);
  for (size_t i = 0; i < args.size(); ++i) {
    const ApplyArgument& arg = args[i];
    if (arg.kind == ApplyArgumentKind::Hole) continue;
    Effect effect;
    if (arg.kind == ApplyArgumentKind::Plain) {
      if (i < signature.positional_params.size()) {
        effect = signature.positional_params[i];
      } else {
        effect = signature.rest_param.value_or(Effect::ConditionallyMutate);
      }
    } else {
      effect = signature.rest_param.value_or(Effect::ConditionallyMutate);
      // Apart from these two effects, a spread is treated as iteration. With a rest effect of
      // Read, the operand reaches the result by Capture and not by CaptureFrozen.
      if (effect != Effect::ConditionallyMutate && effect != Effect::Mutate) {
        if (effect == Effect::Freeze) errors.push_back(todo_hook_argument_spread(arg.place.loc));
        effect = Effect::ConditionallyMutateIterator;
      }
    }
    visit(arg.place, effect);
  }
  if (!captured.empty()) {
    // With receiver r stored and argument a captured, the effect is a into r, and the result gets
    // no alias of a. Without any store, a can only reach the result.
    if (stored.empty()) {
      for (const Place& c : captured) effects.push_back(effect_between(K::Alias, c, into));
    } else {
      for (const Place& c : captured) {
        for (const Place& s : stored) effects.push_back(effect_between(K::Capture, c, s));
      }
    }
  }
  return effects;
}

// The start value itself is not frozen unless it turns up again as a capture.
void freeze_function_captures(EffectsState& state, const EffectsContext& context,
                              const Environment& env, ValueId value, FreezeReason reason) {
  // A work list instead of recursion: chains of closures may be long.
  absl::InlinedVector<ValueId, 16> pending{value};
  while (!pending.empty()) {
    const ValueId v = pending.back();
    pending.pop_back();
    auto fn = context.function_values.find(v);
    if (fn == context.function_values.end()) continue;
    const HIRFunction& nested = env.tables.functions[fn->second];
    if (nested.context.is_empty() || state.variables().empty()) continue;
    for (const Place& place : nested.context) {
      if (!state.has_variable(place.identifier)) continue;
      const MutabilityKind kind = state.peek_kind(place.identifier).kind;
      // Skipping what is already frozen also ends the walk when closures capture each other.
      if (kind == MutabilityKind::Frozen || kind == MutabilityKind::Primitive ||
          kind == MutabilityKind::Global) {
        continue;
      }
      const std::span<const ValueId> held = state.variable(place.identifier)->ids();
      // The ids are copied because `initialize` writes to the state that the span looks into.
      const absl::InlinedVector<ValueId, 8> ids(held.begin(), held.end());
      for (ValueId u : ids) {
        state.initialize(u, TrackedValue{MutabilityKind::Frozen, reason_mask(reason)});
        // Each frozen value is queued in case it is itself a function with captures.
        pending.push_back(u);
      }
    }
  }
}

// A receiver and function that are the same place still give two entries, told apart by
// `is_function`.
absl::InlinedVector<CallOperand, 6> call_operands_list(const Place& receiver,
                                                       const Place& function,
                                                       std::span<const ApplyArgument> args) {
  absl::InlinedVector<CallOperand, 6> out;
  out.reserve(args.size() + 2);
  out.push_back({receiver, false, false});
  out.push_back({function, true, false});
  for (const ApplyArgument& arg : args) {
    if (arg.kind == ApplyArgumentKind::Hole) continue;
    out.push_back({arg.place, false, arg.kind == ApplyArgumentKind::Spread});
  }
  return out;
}

}  // namespace nuv::vavuv
