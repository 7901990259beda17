/*
 * Answers small questions about types, names, spans, control flow and aliasing effects from the
 * environment and the HIR without changing either. The type lookups all go through
 * `identifier_type`, and a missing shape, name or location comes back as an empty optional or
 * false. The effect helpers sort the effect kinds into groups, so a new kind has to be placed in
 * each of them.
 */
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

#include <algorithm>
#include <cstdint>

#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {
namespace {

// Stops at the maximum instead of wrapping: 4294967293 plus 5 gives 4294967295, not 2. A wrapped
// end would lie before the start of its span.
uint32_t saturating_add(uint32_t value, uint32_t amount) {
  return value > UINT32_MAX - amount ? UINT32_MAX : value + amount;
}

}  // namespace

const Type& identifier_type(const Environment& env, IdentifierId id) {
  return env.tables.types[env.tables.identifiers[id].type];
}

bool has_object_shape(const Environment& env, IdentifierId id, std::string_view shape) {
  const Type& type = identifier_type(env, id);
  return type.form == TypeForm::Object && type.shape_id && *type.shape_id == shape;
}

bool has_function_shape(const Environment& env, IdentifierId id, std::string_view shape) {
  const Type& type = identifier_type(env, id);
  return type.form == TypeForm::Function && type.shape_id && *type.shape_id == shape;
}

// `unknown_shape` is only ever set to true, so the caller must initialise it. It tells a shape id
// missing from the registry apart from the other empty results: not a function type, no shape id,
// or a shape without a signature.
std::optional<HookKind> identifier_hook_kind(const Environment& env, IdentifierId id,
                                             bool* unknown_shape) {
  const Type& type = identifier_type(env, id);
  if (type.form != TypeForm::Function || !type.shape_id) return std::nullopt;
  const ObjectShape* shape = env.shapes.get(*type.shape_id);
  if (shape == nullptr) {
    if (unknown_shape != nullptr) *unknown_shape = true;
    return std::nullopt;
  }
  if (!shape->function_signature) return std::nullopt;
  return shape->function_signature->hook_kind;
}

// Checks one direction only: a terminal leading to a block that does not list it as a predecessor
// goes unnoticed. A block without predecessors passes.
bool predecessors_agree(const HIRFunction& fn) {
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (BlockId pred : block.preds) {
      const BasicBlock* from = fn.body.blocks.get(pred);
      if (from == nullptr) return false;
      bool leads_here = false;
      // `|=` keeps an earlier match; with plain assignment only the last successor would count.
      for_each_terminal_successor(from->terminal,
                                  [&](BlockId successor) { leads_here |= successor == block.id; });
      if (!leads_here) return false;
    }
  }
  return true;
}

// The view does not own its text, so it must not outlive the identifier's name.
std::optional<std::string_view> identifier_name(const Environment& env, IdentifierId id) {
  const Identifier& identifier = env.tables.identifiers[id];
  if (!identifier.name) return std::nullopt;
  return identifier.name->value;
}

// The cases are tried in order: body, name, `async`, first parameter, bare start. For a function
// at 10 to 50 whose body starts at 22, the head is 10 to 23.
OptSpan function_head_loc(const HIRFunction& fn) {
  if (!fn.loc) return std::nullopt;
  const Span whole = *fn.loc;
  uint32_t head;
  if (fn.body_loc) {
    head = saturating_add(fn.body_loc->start, 1);
  } else if (fn.id && fn.id->loc) {
    // The one case that returns a span of its own, neither starting at the function nor cut to its
    // end.
    return fn.id->loc;
  } else if (fn.async) {
    head = saturating_add(whole.start, 5);
  } else {
    OptSpan first;
    if (fn.params.len() > 0) {
      const Param& param = fn.params[0];
      first = std::holds_alternative<Place>(param) ? std::get<Place>(param).loc
                                                   : std::get<SpreadPattern>(param).place.loc;
    }
    // With a first parameter ending at 14, a function starting at 10 gets 10 to 14; without a
    // located parameter it gets 10 to 12.
    head = first ? first->end : saturating_add(whole.start, 2);
  }
  // The guessed offsets can pass the end of a very short function: 10 to 11 would become 10 to 12
  // without the `min`.
  return Span(whole.start, std::min(whole.end, head));
}

std::optional<std::string_view> hook_kind_message_name(HookKind kind) {
  if (kind == HookKind::Custom) return std::nullopt;
  return hook_kind_text(kind);
}

// Returns a reference into `effect`, which must outlive it. Kinds that create or apply are about
// their target `into`; a kind without a case falls through to `value`.
const Place& aliasing_effect_place(const AliasingEffect& effect) {
  switch (effect.kind) {
    case AliasingEffectKind::Capture:
    case AliasingEffectKind::Alias:
    case AliasingEffectKind::PossibleAlias:
    case AliasingEffectKind::Assign:
    case AliasingEffectKind::CreateDerived:
    case AliasingEffectKind::CaptureFrozen:
      return effect.from;
    case AliasingEffectKind::Create:
    case AliasingEffectKind::Apply:
    case AliasingEffectKind::CreateClosure:
      return effect.into;
    case AliasingEffectKind::Freeze:
    case AliasingEffectKind::Mutate:
    case AliasingEffectKind::MutateIfMutable:
    case AliasingEffectKind::MutateDeep:
    case AliasingEffectKind::MutateDeepIfMutable:
    case AliasingEffectKind::MutateFrozenError:
    case AliasingEffectKind::MutateGlobalError:
    case AliasingEffectKind::Impure:
    case AliasingEffectKind::Render:
      break;
  }
  return effect.value;
}

std::optional<RefEffectUse> ref_effect_use(const AliasingEffect& effect,
                                           const ArenaVec<AliasingEffect>& all) {
  switch (effect.kind) {
    case AliasingEffectKind::Freeze:
      return RefEffectUse::DirectRef;
    case AliasingEffectKind::Mutate:
    case AliasingEffectKind::MutateIfMutable:
    case AliasingEffectKind::MutateDeep:
    case AliasingEffectKind::MutateDeepIfMutable:
    case AliasingEffectKind::Capture:
    case AliasingEffectKind::Alias:
    case AliasingEffectKind::PossibleAlias:
    case AliasingEffectKind::CreateDerived:
    case AliasingEffectKind::Assign:
    case AliasingEffectKind::Render:
      return RefEffectUse::RefPassed;
    // The answer depends on the instruction's other effects. With a capture from identifier 7, a
    // `Freeze` of 7 anywhere in `all` makes it a direct ref; a `Freeze` of 8 alone leaves it as
    // passed.
    case AliasingEffectKind::CaptureFrozen: {
      const IdentifierId id = aliasing_effect_place(effect).identifier;
      for (const AliasingEffect& other : all) {
        if (other.kind == AliasingEffectKind::Freeze && other.value.identifier == id) {
          return RefEffectUse::DirectRef;
        }
      }
      return RefEffectUse::RefPassed;
    }
    case AliasingEffectKind::Create:
    case AliasingEffectKind::Apply:
    case AliasingEffectKind::CreateClosure:
    case AliasingEffectKind::MutateFrozenError:
    case AliasingEffectKind::MutateGlobalError:
    case AliasingEffectKind::Impure:
      break;
  }
  return std::nullopt;
}

// No kind is both definite and conditional, and `MutateFrozenError` and `MutateGlobalError` are
// neither.
bool is_definite_mutation(const AliasingEffect& effect) {
  return effect.kind == AliasingEffectKind::Mutate || effect.kind == AliasingEffectKind::MutateDeep;
}

bool is_conditional_mutation(const AliasingEffect& effect) {
  return effect.kind == AliasingEffectKind::MutateIfMutable ||
         effect.kind == AliasingEffectKind::MutateDeepIfMutable;
}

}  // namespace nuv::vavuv
