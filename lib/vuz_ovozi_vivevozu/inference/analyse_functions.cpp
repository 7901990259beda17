/*
 * Walks the nested functions depth first and leaves on them what the enclosing function needs to
 * know. `analyse` lists the functions a body creates and hands them one by one to `summarise`,
 * which calls `analyse` on that function before inferring its own effects, so inner summaries are
 * ready when an outer body is read. Trouble travels in two ways: a returned diagnostic ends the
 * whole walk, while an Invariant in `env.errors` is noticed after the fact and ends it quietly.
 */
#include "vuz_ovozi_vivevozu/inference/analyse_functions.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_effects.h"
#include "vuz_ovozi_vivevozu/inference/infer_mutation_aliasing_ranges.h"
#include "vuz_ovozi_vivevozu/inference/infer_reactive_scope_variables.h"
#include "vuz_ovozi_vivevozu/optimization/dead_code_elimination.h"
#include "vuz_ovozi_vivevozu/ssa/rewrite_instruction_kinds.h"

namespace nuv::vavuv {

namespace {

bool invariant_recorded(const Environment& env) {
  return std::any_of(env.errors.list.begin(), env.errors.list.end(), [](const NuvDiagnostic& d) {
    return has_category(d, ErrorCategory::Invariant);
  });
}

std::optional<NuvDiagnostic> analyse(HIRFunction& fn, Environment& env, NestingBudget& budget);

// The summary of one nested function. Sets `stop` when an Invariant is
// recorded: the outer compilation fails anyway, so the rest is skipped.
std::optional<NuvDiagnostic> summarise(HIRFunction& inner, Environment& env, NestingBudget& budget,
                                       bool& stop) {
  // Must come first: the effects inference on the next line reads the summaries of the functions
  // that `inner` itself creates.
  if (auto e = analyse(inner, env, budget)) return e;
  if (auto e = infer_mutation_aliasing_effects(inner, env, true)) return e;
  // This also catches an Invariant recorded deeper down: the nested `analyse` then returns
  // nothing, just as on success, so the shared error list is what carries the stop outwards level
  // by level.
  if (invariant_recorded(env)) {
    stop = true;
    return std::nullopt;
  }
  dead_code_elimination(inner, env);
  auto ranges = infer_mutation_aliasing_ranges(inner, env, true);
  if (auto* d = std::get_if<NuvDiagnostic>(&ranges)) return std::move(*d);
  AliasingEffects effects = std::move(std::get<AliasingEffects>(ranges));
  if (auto e = rewrite_instruction_kinds_based_on_reassignment(inner, env)) {
    // The function keeps no summary; its captures keep their effects.
    env.errors.list.push_back(std::move(*e));
  } else {
    if (auto e = infer_reactive_scope_variables(inner, env)) return e;
    // Set only when the rewrite above succeeded. A function left without effects is not resolved
    // through its own body at a call, which then falls back to the callee's shape or to an unknown
    // call.
    inner.aliasing_effects = effects;
    // The identifiers the summary mutates or lets flow somewhere, sorted:
    // filled and read with no nested run in between, so one list per
    // thread serves every function.
    thread_local std::vector<uint32_t> captured;
    captured.clear();
    if (effects) {
      for (const AliasingEffect& effect : *effects) {
        switch (effect.kind) {
          case AliasingEffectKind::Mutate:
          case AliasingEffectKind::MutateIfMutable:
          case AliasingEffectKind::MutateDeep:
          case AliasingEffectKind::MutateDeepIfMutable:
            // Mutations name their target in `value`, while the data flow kinds below name their
            // source in `from`; the index must be taken from the matching field.
            captured.push_back(uint32_t(effect.value.identifier.index()));
            break;
          case AliasingEffectKind::Capture:
          case AliasingEffectKind::Alias:
          case AliasingEffectKind::PossibleAlias:
          case AliasingEffectKind::Assign:
          case AliasingEffectKind::CreateDerived:
            captured.push_back(uint32_t(effect.from.identifier.index()));
            break;
          case AliasingEffectKind::Apply:
            // Calls should have been resolved into simpler effects by now, so one left in a
            // summary is reported as an internal error.
            return invariant_apply_effects_left();
          default:
            break;
        }
      }
    }
    // The binary search below needs the order. Duplicates are harmless, as only membership is
    // asked.
    std::sort(captured.begin(), captured.end());
    for (Place& place : inner.context) {
      const bool capture =
          place.effect == Effect::Capture ||
          std::binary_search(captured.begin(), captured.end(), uint32_t(place.identifier.index()));
      // A capture already marked `Capture` stays so even if the summary does not mention it; any
      // other mark is replaced. With captures x and y and a summary that only mutates x, x becomes
      // `Capture` and y `Read`.
      place.effect = capture ? Effect::Capture : Effect::Read;
    }
  }
  if (invariant_recorded(env)) {
    stop = true;
    return std::nullopt;
  }
  // The outer function's passes start from clean ranges for the captures.
  for (const Place& place : inner.context) {
    Identifier& identifier = env.tables.identifiers[place.identifier];
    // A new range id separates the identifier from whatever shared its old range, so widening one
    // no longer touches the other.
    identifier.mutable_range = MutableRange{
        env.tables.take_range_id(), InstructionId::from_usize(0), InstructionId::from_usize(0)};
    identifier.scope = std::nullopt;
  }
  return std::nullopt;
}

std::optional<NuvDiagnostic> analyse(HIRFunction& fn, Environment& env, NestingBudget& budget) {
  // Nesting depth costs stack; past this thread's share the rest runs on a
  // fresh segment.
  if (budget.stack_low()) [[unlikely]] {
    return budget.on_fresh_segment([&] { return analyse(fn, env, budget); });
  }
  absl::InlinedVector<FunctionId, 8> nested;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const InstructionValue& value = fn.instruction(index).value;
      if (const auto* f = std::get_if<FunctionExpression>(&value))
        nested.push_back(f->lowered_func);
      if (const auto* m = std::get_if<ObjectMethod>(&value)) nested.push_back(m->lowered_func);
    }
  }
  for (FunctionId id : nested) {
    // The function is worked on outside the table, whose slot holds an empty function meanwhile.
    // It goes back before `stop` is looked at, so a quiet stop leaves the table filled.
    HIRFunction inner = std::exchange(env.tables.functions[id], HIRFunction{});
    bool stop = false;
    if (auto e = summarise(inner, env, budget, stop)) return e;
    env.tables.functions[id] = std::move(inner);
    if (stop) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

// Only the functions nested in `fn` are summarised, not `fn` itself. One budget serves the whole
// recursion.
std::optional<NuvDiagnostic> analyse_functions(HIRFunction& fn, Environment& env) {
  NestingBudget budget;
  return analyse(fn, env, budget);
}

}  // namespace nuv::vavuv
