/*
 * Walks a reactive tree in three separate ways: one looks for reads that leave a scope's block
 * while still inside its range, and two replace scope blocks with pruned ones. Both pruning passes
 * judge a scope after walking its block, so nested scopes are settled before the scope around
 * them. State that belongs to one scope is saved before the descent and put back after it. The
 * range check cannot judge a read when it meets it, so it decides after the walk. An empty result
 * means that nothing failed.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_checks.h"

#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/scope_declarations.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

using IdSet = DenseIdSet;

Transformed prune(Environment& env, ReactiveScopeBlock& block) {
  // The pruned statement and its replacement are both built in the arena, which is dereferenced
  // just below.
  NUV_CHECK(env.arena != nullptr, "pruning a scope needs the compilation's arena");
  return Transformed::replace(
      make_pruned_scope_statement(block.instructions, block.scope, *env.arena), *env.arena);
}

// --- Range check

// A read of a scope's identifier inside the scope's range but outside its
// block, at instruction `id`.
struct RangeCandidate {
  uint32_t id;
  uint32_t scope;
};

// The candidates of one check, kept by the thread for the next.
struct RangeCandidates {
  std::vector<RangeCandidate> list;
  size_t kept_size() const { return list.capacity(); }
};

// One walk lists the candidates and the tree's scopes; only a scope of the
// tree counts, and it may come later in the walk than the read. The steps
// cannot fail: the light walk meets the visitor's places in its order, so
// the candidates keep theirs.
struct RangeCheck : ReactivePlaceSteps {
  RangeCheck(Environment& env, std::vector<RangeCandidate>& candidates)
      : env(env), candidates(&candidates) {}
  static constexpr bool kPlaces = true;
  Environment& env;
  // Filled as scopes close, so it is complete only once the walk has ended.
  IdSet existing{};
  IdSet active{};
  std::vector<RangeCandidate>* candidates;

  void scope(ReactiveScopeBlock& block) { active.insert(block.scope.index()); }
  void scope_done(ReactiveScopeBlock& block) {
    // From here on, a read of this scope's identifier within its range is a candidate again.
    active.erase(block.scope.index());
    existing.insert(block.scope.index());
  }

  void place(InstructionId id, Place& place) {
    const std::optional<ReactiveScopeId> scope_id = env.tables.identifiers[place.identifier].scope;
    if (!scope_id) return;
    const MutableRange& range = env.tables.scopes[*scope_id].range;
    // The range is half open: with start 4 and end 9, reads at 4 and 8 count and one at 9 does
    // not.
    if (range.start <= id && id < range.end && !active.contains(scope_id->index())) {
      candidates->push_back({id.index(), scope_id->index()});
    }
  }
};

// --- Scopes without outputs

struct PruneWithoutOutputs : ReactiveFunctionTransform<PruneWithoutOutputs> {
  using ReactiveFunctionTransform::ReactiveFunctionTransform;
  bool has_return = false;  // of the scope being examined

  TransformResult transform_instruction(ReactiveInstruction&) { return Transformed::keep(); }

  TransformResult transform_terminal(ReactiveTerminalStatement& statement) {
    // The branches are walked first, and a return in one of them leaves the flag set for the whole
    // enclosing scope.
    if (ReactiveStatus error = traverse_terminal(statement)) return std::move(*error);
    if (statement.kind() == ReactiveTerminalKind::Return) has_return = true;
    return Transformed::keep();
  }

  TransformResult transform_scope(ReactiveScopeBlock& block) {
    const bool outer = has_return;
    has_return = false;
    ReactiveStatus error = transform_block(block.instructions);
    const bool returns = has_return;
    // Restored before the error test, so both ways out leave the outer flag right. A return inside
    // a nested scope keeps that scope but does not count for the outer one.
    has_return = outer;
    if (error) return std::move(*error);
    const ReactiveScope& scope = env().tables.scopes[block.scope];
    if (returns || !scope.reassignments.empty()) return Transformed::keep();
    // Only a declaration that belongs to this scope is an output. If scope 3 declares just a value
    // whose declaration scope is 5, it is pruned, as is a scope with no declarations.
    for (uint32_t i = 0; i < scope.declarations.len(); ++i) {
      if (declaration_scope(scope, i, env().tables) == block.scope) return Transformed::keep();
    }
    return prune(env(), block);
  }
};

// --- Scopes invalidated on every render

struct PruneInvalidatedEveryRender : ReactiveFunctionTransform<PruneInvalidatedEveryRender> {
  using ReactiveFunctionTransform::ReactiveFunctionTransform;
  bool within_scope = false;
  // Identifiers holding a newly built object, array, JSX or instance, or a copy of one. Marks are
  // only added, so a later store of another value does not clear them.
  IdSet always_invalidating{};
  // A subset of the set above: the values that no kept scope is known to hold stable.
  IdSet unmemoized{};

  // Only a statement's own value counts: the instructions of a value block
  // take no part, so the value is not walked.
  TransformResult transform_instruction(ReactiveInstruction& instruction) {
    const InstructionValue* value = instruction.value.instruction();
    if (value == nullptr) return Transformed::keep();
    auto copy = [&](IdentifierId from, IdentifierId to) {
      // Marks are read as they stand now, so the source must have been met earlier in the walk.
      if (always_invalidating.contains(from.index())) always_invalidating.insert(to.index());
      if (unmemoized.contains(from.index())) unmemoized.insert(to.index());
    };
    switch (value_kind(*value)) {
      case InstructionValueKind::NewExpression:
      case InstructionValueKind::JsxExpression:
      case InstructionValueKind::ObjectExpression:
      case InstructionValueKind::ArrayExpression:
      case InstructionValueKind::JsxFragment:
        if (instruction.lvalue) {
          always_invalidating.insert(instruction.lvalue->identifier.index());
          if (!within_scope) unmemoized.insert(instruction.lvalue->identifier.index());
        }
        break;
      case InstructionValueKind::LoadLocal:
        if (instruction.lvalue) {
          copy(std::get<LoadLocal>(*value).place.identifier, instruction.lvalue->identifier);
        }
        break;
      case InstructionValueKind::StoreLocal: {
        const StoreLocal& store = std::get<StoreLocal>(*value);
        // The mark goes to the variable stored to, not to the instruction's own lvalue.
        copy(store.value.identifier, store.lvalue.place.identifier);
        break;
      }
      default:
        break;
    }
    return Transformed::keep();
  }

  TransformResult transform_scope(ReactiveScopeBlock& block) {
    const bool outer = within_scope;
    within_scope = true;
    // Must come before the dependency loop, which relies on the marks this walk gives the scope's
    // own declarations.
    ReactiveStatus error = transform_block(block.instructions);
    within_scope = outer;
    if (error) return std::move(*error);
    const ReactiveScope& scope = env().tables.scopes[block.scope];
    for (const ReactiveScopeDependency& dependency : scope.dependencies) {
      // One such dependency is enough, since it differs on every render. If `a = []` stands
      // outside all scopes and a scope depending on `a` builds `b = {}`, that scope is pruned and
      // `b` becomes unmemoized, so a later scope depending on `b` is pruned too.
      if (!unmemoized.contains(dependency.identifier.index())) continue;
      for (IdentifierId id : scope.declarations) {
        // Other declarations stay unmarked: recomputed, they may still compare equal, so scopes
        // depending on them can be worth keeping.
        if (always_invalidating.contains(id.index())) unmemoized.insert(id.index());
      }
      for (IdentifierId id : scope.reassignments) {
        if (always_invalidating.contains(id.index())) unmemoized.insert(id.index());
      }
      return prune(env(), block);
    }
    return Transformed::keep();
  }
};

}  // namespace

std::optional<NuvDiagnostic> assert_instructions_within_scope_ranges(ReactiveFunction& fn,
                                                                     Environment& env) {
  Kept<RangeCandidates> kept;
  std::vector<RangeCandidate>& candidates = kept->list;
  // The kept list may still hold candidates from an earlier check.
  candidates.clear();
  RangeCheck check(env, candidates);
  NestingBudget budget;
  ReactivePlaceWalk<RangeCheck>(env, check, budget).block(fn.body);
  // The last violation met is the one reported.
  for (size_t i = candidates.size(); i-- > 0;) {
    // With candidates at instruction 7 for scope 2 and at 9 for scope 5, and only scope 2 in the
    // tree, the one at 7 is reported.
    if (check.existing.contains(candidates[i].scope)) {
      return invariant_instruction_after_scope_completed(candidates[i].id, candidates[i].scope);
    }
  }
  return std::nullopt;
}

std::optional<NuvDiagnostic> prune_scopes_without_outputs(ReactiveFunction& fn, Environment& env) {
  PruneWithoutOutputs pass(env);
  return pass.transform_block(fn.body);
}

std::optional<NuvDiagnostic> prune_scopes_invalidated_every_render(ReactiveFunction& fn,
                                                                   Environment& env) {
  // The marks live in the pass, so each function starts with none, even for its parameters.
  PruneInvalidatedEveryRender pass(env);
  return pass.transform_block(fn.body);
}

}  // namespace nuv::vavuv
