/*
 * Turns one candidate effect of an instruction into the effects that really hold, given what kinds
 * of value its operands have at that point. `Applier::apply` switches on the kind, reads and
 * updates the abstract state, and appends the surviving, weakened or replaced effects to the
 * output; a call is first expanded into simpler effects, which go through `apply` again. Variables
 * point to sets of value ids and the kinds belong to the ids, so an id has to be given a kind
 * before a variable is defined with it. The ids come from caches in the context, so that applying
 * the same effect again yields the same id.
 */
#include "vuz_ovozi_vivevozu/inference/apply_aliasing_effect.h"

#include <span>
#include <string>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/inference/call_effects.h"

namespace nuv::vavuv {

namespace {

using K = AliasingEffectKind;
using M = MutabilityKind;

// Tags of the two keys of `Assign` beside the variant numbers.
constexpr uint8_t kFrozenAssignKey = 0xF0;
// Two tags keep the ids apart when the same pair of places is assigned a frozen value on one
// application and a primitive or global one on another.
constexpr uint8_t kPrimitiveAssignKey = 0xF1;

// The zero is only a placeholder, replaced at once when the key is new. An id is therefore taken
// only for content not met before.
ValueId cached_value_id(EffectsContext& context, const EffectValueKey& key) {
  auto [it, inserted] = context.effect_value_cache.try_emplace(key, 0);
  if (inserted) it->second = context.take_value_id();
  return it->second;
}

// The value of a content that names at most two identifiers.
ValueId short_cached_value_id(EffectsContext& context, uint8_t tag, uint8_t a, uint8_t b,
                              uint32_t first, uint32_t second) {
  // The tag and the two small numbers share one word, eight bits apart: tag 2 with a = 3 and b = 1
  // gives 0x010302. The identifiers fill the other word, so no two different contents share a key.
  const ShortEffectValueKey key{uint64_t(tag) | (uint64_t(a) << 8) | (uint64_t(b) << 16),
                                (uint64_t(first) << 32) | second};
  // The identifier given a value: the second of a pair, the only one of a
  // `Create`. Any choice made from the key alone would do; this one keeps
  // the chains short.
  const uint32_t slot = second != 0 ? second : first;
  if (slot < context.short_value_slots) {
    // A head stamped in an older epoch counts as empty. Raising the epoch thus drops the old
    // chains without wiping the array.
    if (context.short_value_stamp[slot] != context.short_value_epoch) {
      context.short_value_stamp[slot] = context.short_value_epoch;
      context.short_value_head[slot] = UINT32_MAX;
    }
    uint32_t& head = context.short_value_head[slot];
    for (uint32_t at = head; at != UINT32_MAX; at = context.short_values[at].next) {
      if (context.short_values[at].key == key) return context.short_values[at].id;
    }
    const ValueId id = context.take_value_id();
    // The new entry links to the former head and then becomes the head: with five entries stored
    // it lands at index 5. `head` stays valid through the push because it lives in another array.
    context.short_values.push_back({key, id, head});
    head = uint32_t(context.short_values.size() - 1);
    return id;
  }
  // Identifiers whose index lies beyond the slot array go through the hash map, with the same
  // result but a dearer lookup.
  auto [it, inserted] = context.short_value_cache.try_emplace(key, 0);
  if (inserted) it->second = context.take_value_id();
  return it->second;
}

ValueId assign_value_id(EffectsContext& context, uint8_t tag, const AliasingEffect& effect) {
  return short_cached_value_id(context, tag, 0, 0, uint32_t(effect.from.identifier.index()),
                               uint32_t(effect.into.identifier.index()));
}

// An identifier may be given its value once per set. A second time means the effects handed in
// contradict each other, which is an internal error and not a diagnostic for the user.
void mark_initialized(InitializedSet& initialized, const Place& into) {
  if (!initialized.insert(uint32_t(into.identifier.index()))) {
    internal_error(kEffectsReinitialized);
  }
}

bool frozen_like(M kind) { return kind == M::Frozen || kind == M::PossiblyFrozen; }

// Holds references only and lives for one outer effect. The effects that a call expands into run
// on the same object, so they see each other's state changes and append to the same output in
// order.
class Applier {
 public:
  Applier(EffectsContext& context, EffectsState& state, InitializedSet& initialized,
          std::vector<AliasingEffect>& output, Environment& env)
      : context_(context), state_(state), initialized_(initialized), output_(output), env_(env) {}

  // Only `Apply` can return a diagnostic; the other kinds report trouble as recorded effects. That
  // is why `assign`, `create_derived` and `create_closure` may ignore the result of the captures
  // they apply.
  std::optional<NuvDiagnostic> apply(const AliasingEffect& effect);

 private:
  // Out of line: most freezes find the value frozen already, and the copy
  // of its ids would widen every effect's frame.
  [[gnu::noinline]] void freeze(const AliasingEffect& effect, const ValueSet& held);
  void record(const AliasingEffect& effect) { output_.push_back(effect); }
  void mutation(const AliasingEffect& effect);
  void mutation_error(const Place& place, TrackedValue tracked);
  void alias_like(const AliasingEffect& effect);
  // The rest of `alias_like` once both kinds are known.
  void alias_with_kinds(const AliasingEffect& effect, M from_kind, M into_kind);
  void assign(const AliasingEffect& effect);
  void create_derived(const AliasingEffect& effect);
  void create_closure(const AliasingEffect& effect);
  std::optional<NuvDiagnostic> call(const AliasingEffect& effect);
  // The three kinds of callee, each out of line: a call takes one path,
  // and only that path's code is fetched.
  // False when the nested function's effects do not fit the call.
  [[gnu::noinline]] bool call_nested(const AliasingEffect& made, FunctionId id,
                                     std::optional<NuvDiagnostic>& error);
  [[gnu::noinline]] std::optional<NuvDiagnostic> call_with_signature(
      const AliasingEffect& made, const FunctionSignature& signature);
  [[gnu::noinline]] std::optional<NuvDiagnostic> call_unknown(const AliasingEffect& made);
  std::optional<NuvDiagnostic> apply_all(std::span<const AliasingEffect> effects);
  const FunctionAliasingSignature& nested_signature(FunctionId id);
  // None when the configuration does not fit the call.
  std::optional<SignatureEffects> substitute(const AliasingSignature& config,
                                             const AliasingEffect& call);

  EffectsContext& context_;
  EffectsState& state_;
  InitializedSet& initialized_;
  std::vector<AliasingEffect>& output_;
  Environment& env_;
};

// Stops at the first diagnostic. What the earlier effects did to the state and the output is not
// undone.
std::optional<NuvDiagnostic> Applier::apply_all(std::span<const AliasingEffect> effects) {
  for (const AliasingEffect& e : effects) {
    if (auto error = apply(e)) return error;
  }
  return std::nullopt;
}

std::optional<NuvDiagnostic> Applier::apply(const AliasingEffect& effect) {
  switch (effect.kind) {
    case K::Freeze: {
      // A variable the state does not know has nothing to freeze, so the effect is dropped.
      const ValueSet* held = state_.variable(effect.value.identifier);
      if (held == nullptr) return std::nullopt;
      // The set just found is the one `kind_of` would look up, and a found
      // set records no read.
      const M kind = state_.kind_of_found(held, effect.value).kind;
      // Freezing changes nothing for these kinds, so no effect is recorded. Mutable, context and
      // possibly frozen values go on to `freeze`.
      if (kind == M::Frozen || kind == M::Primitive || kind == M::Global) return std::nullopt;
      freeze(effect, *held);
      return std::nullopt;
    }
    case K::Mutate:
    case K::MutateIfMutable:
    case K::MutateDeep:
    case K::MutateDeepIfMutable:
      mutation(effect);
      return std::nullopt;
    case K::Capture:
    case K::Alias:
    case K::PossibleAlias:
      alias_like(effect);
      return std::nullopt;
    case K::Assign:
      assign(effect);
      return std::nullopt;
    case K::Create: {
      mark_initialized(initialized_, effect.into);
      const ValueId id = effect_value_id(context_, effect);
      // The value gets its kind before the variable is pointed at it, since looking up the
      // variable reads the kinds of its ids.
      state_.initialize(id, TrackedValue{effect.value_kind, reason_mask(effect.reason)});
      state_.define(effect.into.identifier, id);
      record(effect);
      return std::nullopt;
    }
    case K::CreateDerived:
      create_derived(effect);
      return std::nullopt;
    case K::CaptureFrozen: {
      const M kind = state_.kind_of_without_location(effect.from.identifier).kind;
      // Primitives and globals need no tracking of who captured them, so the effect is kept only
      // for the other kinds.
      if (kind != M::Primitive && kind != M::Global) record(effect);
      return std::nullopt;
    }
    case K::CreateClosure:
      create_closure(effect);
      return std::nullopt;
    case K::Apply:
      return call(effect);
    // These are already conclusions, not questions about the state, so they pass through
    // unchanged.
    case K::MutateFrozenError:
    case K::MutateGlobalError:
    case K::Impure:
    case K::Render:
      record(effect);
      return std::nullopt;
  }
  NUV_UNREACHABLE();
}

void Applier::freeze(const AliasingEffect& effect, const ValueSet& held) {
  // Copied: initializing may move the set's shared list.
  const absl::InlinedVector<ValueId, 4> ids(held.ids().begin(), held.ids().end());
  for (ValueId id : ids) {
    // The kind belongs to the value and not to the variable: if a and b hold the same id, freezing
    // a freezes what b sees as well.
    state_.initialize(id, TrackedValue{M::Frozen, reason_mask(effect.reason)});
  }
  record(effect);
  // With either option on, freezing a value that is a known closure reaches on to what that
  // closure captured. It uses the ids copied above, as the variable's own set may have moved.
  if (env_.config.enable_preserve_existing_memoization_guarantees ||
      env_.config.enable_transitively_freeze_function_expressions) {
    for (ValueId id : ids) freeze_function_captures(state_, context_, env_, id, effect.reason);
  }
}

// Decides between keeping a mutation, dropping it and replacing it with an error effect. For a
// frozen value, `Mutate` becomes an error while `MutateIfMutable` vanishes; for a mutable one both
// are recorded as they are.
void Applier::mutation(const AliasingEffect& effect) {
  // Refs are exempt before their kind is even looked at, so writing to one yields neither a
  // mutation nor an error.
  if (is_ref_type(place_type(env_, effect.value))) return;
  const TrackedValue tracked = state_.kind_of(effect.value);
  const bool certain = effect.kind == K::Mutate || effect.kind == K::MutateDeep;
  switch (tracked.kind) {
    case M::Mutable:
    case M::Context:
      record(effect);
      return;
    case M::Primitive:
      return;
    case M::PossiblyFrozen:
      // Some value the variable may hold is still mutable here: the fresh
      // array of `props.items ?? []`, or the one a loop fills, freezes and
      // then replaces. A conditional mutation may really change it, so it
      // must widen the ranges, or that value would be cached as a constant.
      if (certain) mutation_error(effect.value, tracked);
      else record(effect);
      return;
    case M::Frozen:
    case M::Global:
      if (certain) mutation_error(effect.value, tracked);
      return;
  }
}

// Interns the diagnostic and records an effect that points to it, so the error travels with the
// effects instead of ending the inference here.
void Applier::mutation_error(const Place& place, TrackedValue tracked) {
  const Identifier& identifier = env_.tables.identifiers[place.identifier];
  const std::optional<std::string> name = backquoted_name(env_, place.identifier);
  // Hoisted declarations are keyed by declaration, not by identifier, so different identifiers of
  // the same source variable find the same entry.
  auto hoisted = context_.hoisted_context_declarations.find(
      uint32_t(identifier.declaration_id.index()));
  if (frozen_like(tracked.kind) && hoisted != context_.hoisted_context_declarations.end()) {
    std::optional<Span> read;
    // The earlier read is mentioned only when it lies somewhere other than the place being
    // reported; otherwise the message would show one location twice.
    if (hoisted->second && hoisted->second->loc && hoisted->second->loc != place.loc) {
      read = hoisted->second->loc;
    }
    const std::optional<std::string_view> shown =
        name ? std::optional<std::string_view>(*name) : std::nullopt;
    const ErrorId error = intern_record(env_, place.identifier,
                                        err_read_during_own_initialization(shown, read, std::nullopt));
    record(error_effect(K::MutateFrozenError, place, error));
    return;
  }
  // Identifiers without a usable name, such as temporaries, are shown simply as "value".
  const std::string shown = name ? *name : std::string("value");
  const ErrorId error = intern_record(
      env_, place.identifier,
      err_value_cannot_be_modified(CowStr(mutation_reason_message(tracked.reasons)), shown,
                                   place.loc, identifier.loc));
  record(error_effect(tracked.kind == M::Frozen ? K::MutateFrozenError : K::MutateGlobalError,
                      place, error));
}

void Applier::alias_like(const AliasingEffect& effect) {
  // Only `Alias` demands that its target has been given a value already; `Capture` and
  // `PossibleAlias` reach the kind lookup without this check.
  if (effect.kind == K::Alias &&
      !initialized_.contains(uint32_t(effect.into.identifier.index()))) {
    internal_error(kEffectsAliasUninitialized);
  }
  const M into_kind = state_.kind_of(effect.into).kind;
  const M from_kind = state_.kind_of(effect.from).kind;
  alias_with_kinds(effect, from_kind, into_kind);
}

// Reduces both kinds to coarse classes and picks the effect to record. Mutable into mutable keeps
// the effect; mutable into context weakens a `Capture` to `PossibleAlias`; a frozen source turns
// into `CaptureFrozen` whatever the target. A primitive source yields nothing unless the effect
// was a `PossibleAlias` to begin with.
void Applier::alias_with_kinds(const AliasingEffect& effect, M from_kind, M into_kind) {
  enum class Class : uint8_t { None, Mutable, Context, Frozen };
  // A possibly frozen target counts as mutable, because one of its values may still be changed
  // after something flows into it.
  const Class destination = (into_kind == M::Mutable || into_kind == M::PossiblyFrozen)
                                ? Class::Mutable
                                : into_kind == M::Context ? Class::Context : Class::None;
  Class source = Class::None;
  if (from_kind == M::Mutable) source = Class::Mutable;
  if (from_kind == M::Context) source = Class::Context;
  // As a source the same kind counts as frozen, so possibly frozen values are classed differently
  // on the two sides.
  if (frozen_like(from_kind)) source = Class::Frozen;

  if (source == Class::Frozen) {
    // A frozen-like kind comes only from a variable's own values, and such
    // a capture is always kept.
    record(effect_between(K::CaptureFrozen, effect.from, effect.into));
  } else if (effect.kind == K::PossibleAlias ||
             (source == Class::Mutable && destination == Class::Mutable)) {
    // `PossibleAlias` is kept here even when the target is frozen or primitive; a plain `Capture`
    // into such a target is dropped.
    record(effect);
  } else if ((destination == Class::Context &&
              (source == Class::Mutable || source == Class::Context)) ||
             (destination == Class::Mutable && source == Class::Context)) {
    // As a possible alias the same kinds keep it as it is.
    record(effect_between(K::PossibleAlias, effect.from, effect.into));
  }
}

void Applier::assign(const AliasingEffect& effect) {
  mark_initialized(initialized_, effect.into);
  // Looked up once for the kind and, for a value that may change, the
  // copy: nothing writes the state in between.
  const ValueSet* held = state_.variable(effect.from.identifier);
  const TrackedValue from = state_.kind_of_found(held, effect.from);
  // The target gets a value of its own, frozen for the same reasons, instead of sharing the
  // source's ids. What gets recorded is a `CaptureFrozen`, not the assignment.
  if (from.kind == M::Frozen) {
    apply(effect_between(K::CaptureFrozen, effect.from, effect.into));
    const ValueId id = assign_value_id(context_, kFrozenAssignKey, effect);
    state_.initialize(id, TrackedValue{M::Frozen, from.reasons});
    state_.define(effect.into.identifier, id);
    return;
  }
  // A copied primitive or global leaves no link to its source, so nothing is recorded at all; only
  // the state learns the target's kind.
  if (from.kind == M::Primitive || from.kind == M::Global) {
    const ValueId id = assign_value_id(context_, kPrimitiveAssignKey, effect);
    state_.initialize(id, from);
    state_.define(effect.into.identifier, id);
    return;
  }
  // Mutable, context and possibly frozen values are shared: the target takes over the source's
  // value ids, so a later freeze through one name shows through the other.
  state_.assign_found(effect.into.identifier, effect.from.identifier, held);
  record(effect);
}

// Gives the target a new value with the kind and reasons of the source, for results taken out of
// another value. Unlike in `assign`, the target does not share the source's ids even when the
// source is mutable.
void Applier::create_derived(const AliasingEffect& effect) {
  mark_initialized(initialized_, effect.into);
  const TrackedValue from = state_.kind_of_without_location(effect.from.identifier);
  const ValueId id = effect_value_id(context_, effect);
  state_.initialize(id, from);
  state_.define(effect.into.identifier, id);
  if (from.kind == M::Frozen) {
    // For a frozen source the one effect is split in two: a `Create` of a frozen target, then a
    // `CaptureFrozen` that keeps the link to the source. `Create` holds a single reason, so one is
    // picked from the mask.
    record(create_effect(effect.into, M::Frozen, lowest_reason(from.reasons)));
    apply(effect_between(K::CaptureFrozen, effect.from, effect.into));
  } else if (from.kind == M::Primitive || from.kind == M::Global) {
    record(create_effect(effect.into, from.kind, lowest_reason(from.reasons)));
  } else {
    record(effect);
  }
}

void Applier::create_closure(const AliasingEffect& effect) {
  mark_initialized(initialized_, effect.into);
  record(effect);
  HIRFunction& nested = env_.tables.functions[effect.lowered_func];
  // The closure starts out as frozen and any one of the tests below makes it mutable. A function
  // that captures only primitives, touches no ref and has no error effects stays frozen.
  bool is_mutable = false;
  for (const Place& capture : effect.captures) {
    // A capture the state does not know yet has no kind to judge by, so it does not influence the
    // result.
    if (!state_.has_variable(capture.identifier)) continue;
    const M kind = state_.kind_of_without_location(capture.identifier).kind;
    // A possibly frozen capture may still be a fresh value (the array of
    // `items ?? []`): the closure can change it after render, so it is no
    // more frozen than with a mutable capture.
    if (kind == M::Mutable || kind == M::Context || kind == M::PossiblyFrozen) is_mutable = true;
  }
  // A summary that holds an error or an impure call makes the closure mutable too, even when it
  // captures nothing that can change.
  if (nested.aliasing_effects) {
    for (const AliasingEffect& e : *nested.aliasing_effects) {
      if (e.kind == K::MutateFrozenError || e.kind == K::MutateGlobalError || e.kind == K::Impure) {
        is_mutable = true;
      }
    }
  }
  for (const Place& place : nested.context) {
    if (is_ref_type(place_type(env_, place))) is_mutable = true;
  }
  // Captures of values that cannot change are only read: every captured
  // place of such a variable is demoted, gathered first so that a long
  // context costs one pass more, not one pass per frozen capture.
  absl::flat_hash_set<uint32_t> read_only;
  for (const Place& place : nested.context) {
    // Unknown variables keep their `Capture` mark: the demotion needs proof that the value cannot
    // change.
    if (place.effect != Effect::Capture || !state_.has_variable(place.identifier)) continue;
    const M kind = state_.kind_of_without_location(place.identifier).kind;
    if (kind != M::Frozen && kind != M::Primitive && kind != M::Global) continue;
    read_only.insert(uint32_t(place.identifier.index()));
  }
  if (!read_only.empty()) {
    for (Place& other : nested.context) {
      if (other.effect == Effect::Capture && read_only.contains(uint32_t(other.identifier.index()))) {
        // This edits the nested function in the table, so the demotion outlasts the current effect
        // and later readers of its context see `Read`.
        other.effect = Effect::Read;
      }
    }
  }
  const ValueId id = effect_value_id(context_, effect);
  // Links the value id to the function, which is how `call` later recognises a callee by the value
  // it holds. Applying the same closure again finds the same id and just overwrites the entry.
  context_.function_values.insert_or_assign(id, effect.lowered_func);
  state_.initialize(id, TrackedValue{is_mutable ? M::Mutable : M::Frozen, 0});
  state_.define(effect.into.identifier, id);
  // Runs last because the capture rules read the kind of the closure itself, which is known only
  // after the two lines above. Mutable captures are thus recorded for a mutable closure and
  // dropped for a frozen one.
  for (const Place& capture : effect.captures) {
    apply(effect_between(K::Capture, capture, effect.into));
  }
}

// Builds the signature on first use and keeps it under the function's id. The reference points
// into the cache, so callers should be done with it before another signature may be added.
const FunctionAliasingSignature& Applier::nested_signature(FunctionId id) {
  auto it = context_.function_signature_cache.find(uint32_t(id.index()));
  if (it != context_.function_signature_cache.end()) return it->second;
  FunctionAliasingSignature signature;
  {
    const HIRFunction& nested = env_.tables.functions[id];
    signature.receiver = IdentifierId::from_usize(0);
    signature.returns = nested.returns.identifier;
    for (const Param& param : nested.params) {
      if (const Place* p = std::get_if<Place>(&param)) {
        signature.params.push_back(p->identifier);
      } else {
        signature.rest = std::get<SpreadPattern>(param).place.identifier;
      }
    }
    if (nested.aliasing_effects) {
      signature.effects.assign(nested.aliasing_effects->begin(), nested.aliasing_effects->end());
    }
  }
  // The signature ends up with a rest name whether or not the function declares one. The new
  // identifier is made once, together with the cached signature, and not per call.
  if (!signature.rest) {
    // A fresh identifier may grow the tables: `nested` is not used past here.
    const OptSpan loc = env_.tables.functions[id].loc;
    const IdentifierId rest = env_.new_identifier();
    env_.tables.identifiers[rest].loc = loc;
    signature.rest = rest;
  }
  return context_.function_signature_cache.emplace(uint32_t(id.index()), std::move(signature))
      .first->second;
}

// Binds the names of a configuration to the places of one call, then writes out its effects with
// those places filled in. With params [p], rest r and arguments a, b, c, p stands for a and r for
// both b and c, so a freeze of r yields two effects.
std::optional<SignatureEffects> Applier::substitute(const AliasingSignature& config,
                                                    const AliasingEffect& call) {
  // A configuration names a handful of operands: they are searched in a
  // short list. A rest name takes every extra argument, most often a few.
  using Places = absl::InlinedVector<Place, 4>;
  absl::InlinedVector<std::pair<std::string_view, Places>, 8> map;
  // Adds an empty entry for a name not seen before. The returned reference is good only until the
  // next new name, as the list may then move.
  auto entry = [&](std::string_view name) -> Places& {
    for (auto& [key, places] : map) {
      if (key == name) return places;
    }
    map.emplace_back().first = name;
    return map.back().second;
  };
  auto only = [&](std::string_view name, const Place& place) {
    Places& places = entry(name);
    places.clear();
    places.push_back(place);
  };
  const ApplyCall& operands = *call.call;
  only(config.receiver, operands.receiver);
  only(config.returns, call.into);
  absl::flat_hash_set<uint32_t> mutable_spreads;
  for (size_t i = 0; i < operands.args.len(); ++i) {
    const ApplyArgument& arg = operands.args[i];
    // A hole binds nothing but still uses up its position, so in a call with a hole first, the
    // second argument meets the second parameter.
    if (arg.kind == ApplyArgumentKind::Hole) continue;
    if (arg.kind == ApplyArgumentKind::Plain && i < config.params.size()) {
      only(config.params[i], arg.place);
      continue;
    }
    // An extra or spread argument has nowhere to go without a rest name. The caller then falls
    // back to the effects computed from the plain signature.
    if (!config.rest) return std::nullopt;
    entry(*config.rest).push_back(arg.place);
    // Spreading something that is not a known collection runs its iterator, which may change it.
    // Such places are remembered, because freezing them is answered with a diagnostic below.
    if (arg.kind == ApplyArgumentKind::Spread && !is_collection_type(place_type(env_, arg.place))) {
      mutable_spreads.insert(uint32_t(arg.place.identifier.index()));
    }
  }
  for (std::string_view name : config.temporaries) {
    // Temporaries are keyed by the call's target and their name. Applying the same call again
    // therefore reuses the identifier instead of making a new one, which would also change the
    // value ids derived from it.
    auto key = std::make_pair(uint32_t(call.into.identifier.index()), std::string(name));
    auto it = context_.config_temporaries.find(key);
    if (it == context_.config_temporaries.end()) {
      const IdentifierId fresh = env_.new_identifier();
      env_.tables.identifiers[fresh].loc = operands.receiver.loc;
      it = context_.config_temporaries
               .emplace(std::move(key), Place{fresh, Effect::Unknown, false, operands.receiver.loc})
               .first;
    }
    only(name, it->second);
  }
  static const Places kNone;
  // Lookup only: the bindings are complete here and the list no longer grows, so several returned
  // references can be held at once. A missing name yields an empty list, and loops over it emit
  // nothing.
  auto places = [&](const std::optional<std::string_view>& name) -> const Places& {
    if (!name) return kNone;
    for (const auto& [key, found] : map) {
      if (key == *name) return found;
    }
    return kNone;
  };

  SignatureEffects out;
  out.fits = true;
  out.effects = context_.take_list();
  // One effect per entry unless a name stands for several places.
  out.effects.reserve(config.effects.size());
  for (const AliasingSignatureEffect& entry : config.effects) {
    const auto& first = places(entry.names[0]);
    switch (entry.kind) {
      case 0:  // Freeze
        for (const Place& p : first) {
          if (mutable_spreads.contains(uint32_t(p.identifier.index()))) {
            out.error = todo_hook_argument_spread(p.loc);
            return out;
          }
          out.effects.push_back(freeze_effect(p, FreezeReason(entry.reason)));
        }
        break;
      case 1:  // Create
        for (const Place& p : first) {
          out.effects.push_back(
              create_effect(p, MutabilityKind(entry.value_kind), FreezeReason(entry.reason)));
        }
        break;
      case 2:  // CreateDerived
      case 3:  // Assign
      case 4:  // Alias
      case 5:  // Capture
      case 6: {  // CaptureFrozen
        static constexpr K kPairs[] = {K::CreateDerived, K::Assign, K::Alias, K::Capture,
                                       K::CaptureFrozen};
        // Entry kinds 2 to 6 index this table from zero, so 3 gives position 1, `Assign`. The
        // order of the table must follow the case numbers.
        const K kind = kPairs[entry.kind - 2];
        // Pairs up all places of both names: a rest name standing for two arguments, captured into
        // one result, gives two effects.
        for (const Place& f : first) {
          for (const Place& t : places(entry.names[1])) {
            out.effects.push_back(effect_between(kind, f, t));
          }
        }
        break;
      }
      case 7:  // Impure
        for (const Place& p : first) {
          const ErrorId error = intern_record(env_, p.identifier, err_configured_impure_call());
          out.effects.push_back(error_effect(K::Impure, p, error));
        }
        break;
      case 8:  // Mutate
        for (const Place& p : first) out.effects.push_back(mutate_effect(p));
        break;
      case 9:  // MutateDeepIfMutable
        for (const Place& p : first) out.effects.push_back(effect_on(K::MutateDeepIfMutable, p));
        break;
      case 10: {  // Apply
        const auto& function = places(entry.names[1]);
        const auto& into = places(entry.names[2]);
        // A call needs a receiver, a callee and a target. If one of these names is bound to
        // nothing, the whole configuration counts as not fitting.
        if (first.empty() || function.empty() || into.empty()) return std::nullopt;
        NUV_CHECK(env_.arena != nullptr, kUnreachable);
        ApplyCall made;
        made.receiver = first.front();
        made.function = function.front();
        made.loc = operands.loc;
        made.args = ArenaVec<ApplyArgument>::new_in(*env_.arena);
        for (const std::optional<std::string_view>& name : entry.list) {
          if (!name) {
            made.args.push(ApplyArgument{ApplyArgumentKind::Hole, {}});
            continue;
          }
          const auto& arg = places(name);
          if (!arg.empty()) made.args.push(ApplyArgument{ApplyArgumentKind::Plain, arg.front()});
        }
        AliasingEffect& apply = out.effects.emplace_back();
        apply.kind = K::Apply;
        apply.into = into.front();
        // Placed in the arena because the effect holds only a pointer and outlives this frame. No
        // signature is set on it, so `call` resolves it as a known nested function or as an
        // unknown callee.
        apply.call = env_.arena->alloc<ApplyCall>(std::move(made));
        break;
      }
      default:
        internal_error("unknown aliasing configuration entry");
    }
  }
  return out;
}

// Tries the most precise knowledge first: the body of a known nested function, then the signature
// of the callee's shape, and last the worst case. A step that does not fit falls through to the
// next.
std::optional<NuvDiagnostic> Applier::call(const AliasingEffect& made) {
  const ApplyCall& effect = *made.call;
  // A nested function of this run with recorded effects.
  if (const ValueSet* set = state_.variable(effect.function.identifier);
      set != nullptr && set->size() == 1) {
    auto fn = context_.function_values.find(set->ids()[0]);
    if (fn != context_.function_values.end() &&
        env_.tables.functions[fn->second].aliasing_effects) {
      std::optional<NuvDiagnostic> error;
      if (call_nested(made, fn->second, error)) return error;
    }
  }
  // A callee whose shape carries a signature.
  if (effect.signature) {
    const Type& type = env_.tables.types[*effect.signature];
    if (type.form == TypeForm::Function && type.shape_id) {
      const ObjectShape* shape = env_.shapes.get(*type.shape_id);
      if (shape != nullptr && shape->function_signature) {
        return call_with_signature(made, *shape->function_signature);
      }
    }
  }
  return call_unknown(made);
}

// Returns true when the call is dealt with, which includes the case where `error` was filled in.
// False means that nothing has been applied yet, so the caller can try another way on an untouched
// state.
bool Applier::call_nested(const AliasingEffect& made, FunctionId id,
                          std::optional<NuvDiagnostic>& error) {
  const ApplyCall& effect = *made.call;
  const std::span<const ApplyArgument> args(effect.args.data(), effect.args.len());
  // Both stay put while the signature is instantiated: that only adds
  // identifiers. The cache may grow once the resolved effects apply.
  const FunctionAliasingSignature& signature = nested_signature(id);
  const ArenaVec<Place>& captured = env_.tables.functions[id].context;
  const std::span<const Place> context(captured.data(), captured.len());
  SignatureEffects resolved = aliasing_signature_effects(
      env_, signature, made.into, effect.receiver, args, context, effect.loc, context_.take_list());
  if (resolved.error) {
    error = std::move(resolved.error);
    return true;
  }
  if (resolved.fits) {
    // Calling a closure may change what it captured, so the callee itself is marked first. On a
    // frozen closure this conditional mutation simply vanishes.
    error = apply(effect_on(K::MutateDeepIfMutable, effect.function));
    if (!error) error = apply_all(resolved.effects);
    // The list goes back to the context for reuse, also when an effect failed. Nothing may refer
    // to its elements after this.
    context_.give_list(std::move(resolved.effects));
    return true;
  }
  context_.give_list(std::move(resolved.effects));
  return false;
}

std::optional<NuvDiagnostic> Applier::call_with_signature(const AliasingEffect& made,
                                                          const FunctionSignature& signature) {
  const ApplyCall& effect = *made.call;
  const std::span<const ApplyArgument> args(effect.args.data(), effect.args.len());
  // Checked before anything is applied: a callee known not to work here ends the analysis whatever
  // its effects would be.
  if (signature.known_incompatible) {
    return err_incompatible_library(CowStr(std::string(*signature.known_incompatible)),
                                    effect.receiver.loc);
  }
  if (signature.aliasing) {
    std::optional<SignatureEffects> resolved = substitute(*signature.aliasing, made);
    // When the configuration does not fit, control leaves this block and the effects are derived
    // from the rest of the signature instead.
    if (resolved) {
      if (resolved->error) return std::move(resolved->error);
      auto error = apply_all(resolved->effects);
      context_.give_list(std::move(resolved->effects));
      return error;
    }
  }
  std::vector<NuvDiagnostic> errors;
  std::vector<AliasingEffect> effects =
      call_effects_from_signature(state_, signature, made.into, effect.receiver, args, effect.loc,
                                  env_, context_.function_values, errors, context_.take_list());
  // Only the first diagnostic is returned, and none of the collected effects are applied in that
  // case.
  if (!errors.empty()) return std::move(errors.front());
  auto error = apply_all(effects);
  context_.give_list(std::move(effects));
  return error;
}

// Assumes the worst. For f(a, b) the result is a new mutable value, a and b may be mutated, either
// may be aliased by the result, and each may end up stored inside the other.
std::optional<NuvDiagnostic> Applier::call_unknown(const AliasingEffect& made) {
  const ApplyCall& effect = *made.call;
  const Place& into = made.into;
  const std::span<const ApplyArgument> args(effect.args.data(), effect.args.len());
  // An unknown callee may do anything with its operands.
  if (auto error = apply(create_effect(into, M::Mutable, FreezeReason::Other))) return error;
  const absl::InlinedVector<CallOperand, 6> operands =
      call_operands_list(effect.receiver, effect.function, args);
  // Nothing below changes the state: when every operand has a variable,
  // each operand's kind is read once for the captures between them
  // (reading it again would give the same and record nothing).
  absl::InlinedVector<M, 6> kinds;
  // Either the kinds of all operands are known or none are used: one unknown variable clears the
  // list and sends the captures down the slower path, which looks them up singly.
  for (const CallOperand& operand : operands) {
    if (!state_.has_variable(operand.place.identifier)) {
      kinds.clear();
      break;
    }
    kinds.push_back(state_.peek_kind(operand.place.identifier).kind);
  }
  const bool kinds_known = kinds.size() == operands.size();
  for (size_t i = 0; i < operands.size(); ++i) {
    const CallOperand& operand = operands[i];
    // The callee itself is not mutated unless the call says so. The test compares identifiers, so
    // a receiver or argument that is the same variable as the callee is spared too.
    if (!(operand.place.identifier == effect.function.identifier && !effect.mutates_function)) {
      if (auto error = apply(effect_on(K::MutateDeepIfMutable, operand.place))) return error;
    }
    // Reading a spread operand advances its iterator, which can change the operand even if the
    // callee leaves it alone. Collections are excepted by `conditionally_mutate_iterator`.
    if (operand.is_spread) {
      if (auto e = conditionally_mutate_iterator(operand.place, place_type(env_, operand.place))) {
        if (auto error = apply(*e)) return error;
      }
    }
    if (auto error = apply(effect_between(K::PossibleAlias, operand.place, into))) {
      return error;
    }
    if (kinds_known) {
      // Built once per operand; the inner loop only swaps the target, so the pairs do not cost a
      // new effect each.
      AliasingEffect capture = effect_between(K::Capture, operand.place, Place{});
      for (size_t j = 0; j < operands.size(); ++j) {
        const CallOperand& other = operands[j];
        // An operand is not captured into itself, with one exception: the items of a spread
        // operand may be stored back into the very value they came from.
        if (operand.is_spread || other.place.identifier != operand.place.identifier) {
          capture.into = other.place;
          alias_with_kinds(capture, kinds[i], kinds[j]);
        }
      }
      continue;
    }
    // Same pairs as above, but through `apply`, which reads both kinds again for each pair.
    for (const CallOperand& other : operands) {
      if (operand.is_spread || other.place.identifier != operand.place.identifier) {
        if (auto error = apply(effect_between(K::Capture, operand.place, other.place))) {
          return error;
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace

// Effects are appended to `output`, and nothing already in it is touched. When a diagnostic is
// returned, the state and output may hold part of a call's effects.
std::optional<NuvDiagnostic> apply_aliasing_effect(EffectsContext& context, EffectsState& state,
                                                   const AliasingEffect& effect,
                                                   InitializedSet& initialized,
                                                   std::vector<AliasingEffect>& output,
                                                   Environment& env) {
  return Applier(context, state, initialized, output, env).apply(effect);
}

// Finds the value id that stands for the content of an effect. Closures, creations and pairs of
// places have caches of their own, and the remaining effects use the general key.
ValueId effect_value_id(EffectsContext& context, const AliasingEffect& effect) {
  if (effect.kind == K::CreateClosure) {
    // The captures make the content variable in length: they are compared
    // with those of each entry made for the same function and identifier.
    const uint64_t head = (uint64_t(effect.lowered_func.index()) << 32) |
                          uint32_t(effect.into.identifier.index());
    const auto it = context.closure_value_heads.try_emplace(head, UINT32_MAX).first;
    // Newest entry first, along the `previous` links, until the end mark. The head already fixes
    // function and target, so only the captures are left to compare.
    for (uint32_t at = it->second; at != UINT32_MAX; at = context.closure_values[at].previous) {
      const EffectsContext::ClosureValue& entry = context.closure_values[at];
      if (entry.count != effect.captures.len()) continue;
      const uint32_t* held = context.closure_captures.data() + entry.begin;
      bool same = true;
      for (uint32_t i = 0; i < entry.count && same; ++i) {
        // Order matters: captures a, b and captures b, a count as different closures and get
        // different ids.
        same = held[i] == uint32_t(effect.captures[i].identifier.index());
      }
      if (same) return entry.id;
    }
    EffectsContext::ClosureValue entry;
    // Capture ids lie back to back in one shared array. With seven ids stored, a closure with two
    // captures takes begin 7 and count 2, and the next one begins at 9.
    entry.begin = uint32_t(context.closure_captures.size());
    entry.count = effect.captures.len();
    entry.previous = it->second;
    entry.id = context.take_value_id();
    for (const Place& capture : effect.captures) {
      context.closure_captures.push_back(uint32_t(capture.identifier.index()));
    }
    // Taken before the push, when the size still equals the index the new entry will get.
    it->second = uint32_t(context.closure_values.size());
    context.closure_values.push_back(entry);
    return entry.id;
  }
  if (effect.kind == K::Create) {
    // Kind and reason are part of the key, so one target created as frozen and as mutable has two
    // ids. The zero leaves the target as the only identifier, which also makes it the slot in the
    // short cache.
    return short_cached_value_id(context, uint8_t(effect.kind), uint8_t(effect.value_kind),
                                 uint8_t(effect.reason),
                                 uint32_t(effect.into.identifier.index()), 0);
  }
  const uint32_t value = uint32_t(effect.value.identifier.index());
  const uint32_t receiver =
      effect.call != nullptr ? uint32_t(effect.call->receiver.identifier.index()) : 0;
  const uint32_t function =
      effect.call != nullptr ? uint32_t(effect.call->function.identifier.index()) : 0;
  // Fields an effect does not use read as index 0, so three zeros mean that `from` and `into`
  // alone describe it and the short key is enough.
  if (value == 0 && receiver == 0 && function == 0) {
    // Every `CreateDerived`: only its two places count.
    return short_cached_value_id(context, uint8_t(effect.kind), 0, 0,
                                 uint32_t(effect.from.identifier.index()),
                                 uint32_t(effect.into.identifier.index()));
  }
  EffectValueKey key;
  key.tag = uint8_t(effect.kind);
  key.ids = {value, uint32_t(effect.from.identifier.index()),
             uint32_t(effect.into.identifier.index()), receiver, function};
  return cached_value_id(context, key);
}

// The effect is conditional on purpose: for a frozen or primitive operand `mutation` drops it
// without an error, and only values that can change have their ranges affected.
std::optional<AliasingEffect> conditionally_mutate_iterator(const Place& place,
                                                            const Type& type) {
  if (is_collection_type(type)) return std::nullopt;
  return effect_on(K::MutateDeepIfMutable, place);
}

}  // namespace nuv::vavuv
