/*
 * Drops from each reactive scope's dependency list the entries no reactive value reaches, and
 * records where each declaration is last read. A first walk over the whole body seeds a set of
 * identifier ids and fills the last-read table. A second walk, in statement order, spreads
 * reactivity through loads, stores and destructures, and filters each scope once its body is done.
 * Both walks share the set, which only grows, so the first must finish before the second starts.
 * The table moves into the function at the end.
 */
#include "vuz_ovozi_vivevozu/reactive_scopes/prune_non_reactive_dependencies.h"

#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/environment/shape_registry.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

using IdSet = DenseIdSet;

const Type& type_of(const Environment& env, IdentifierId id) {
  return env.tables.types[env.tables.identifiers[id].type];
}

// The identifiers of reactive places anywhere in the function, and the
// declarations of pruned scopes (their values are recomputed every render);
// and, for the merging of scopes, the last read of each declaration (see
// `ReactiveFunction::last_reads`).
struct CollectReactive : ReactivePlaceSteps {
  CollectReactive(Environment& env, IdSet& reactive, DenseTable<uint32_t>& last_reads)
      : env_(&env), reactive(&reactive), last_reads(&last_reads) {}
  Environment* env_;
  // Keyed by identifier index, while last_reads is keyed by declaration index; the two numberings
  // must not be mixed.
  IdSet* reactive;
  // Holds the instruction index plus one, so that zero can mean no read recorded yet: a read at
  // instruction 0 is stored as 1.
  DenseTable<uint32_t>* last_reads;
  Environment& env() { return *env_; }

  void note(const Place& place) {
    if (place.reactive) reactive->insert(place.identifier.index());
  }
  static constexpr bool kLvalues = true;
  static constexpr bool kPlaces = true;
  void place(InstructionId id, Place& place) {
    note(place);
    const uint32_t declaration = env().tables.identifiers[place.identifier].declaration_id.index();
    // A table records each write: only the first read goes through `at`.
    uint32_t* last = last_reads->find(declaration);
    if (last != nullptr && *last != 0) {
      // Keeps the highest index whatever the visiting order: with 8 stored (instruction 7), a read
      // at 9 stores 10 and a read at 5 changes nothing.
      if (*last - 1 < id.index()) *last = id.index() + 1;
    } else {
      last_reads->at(declaration) = id.index() + 1;
    }
  }
  // A write can mark its target reactive but is no read, so it leaves last_reads alone.
  void lvalue(InstructionId, Place& place) { note(place); }
  void pruned_scope_done(PrunedReactiveScopeBlock& block) {
    for (IdentifierId id : env().tables.scopes[block.scope].declarations) {
      const Type& type = type_of(env(), id);
      // A primitive recomputed to the same value compares equal, so recomputing alone does not
      // make it reactive.
      if (type.form == TypeForm::Primitive) continue;
      // A ref made by a pruned scope is stable unless it was reactive.
      if (type.form == TypeForm::Object && type.shape_id && *type.shape_id == "BuiltInUseRefId" &&
          !reactive->contains(id.index())) {
        continue;
      }
      reactive->insert(id.index());
    }
  }
};

// Spreads reactivity through the statements in order and prunes each
// scope's dependencies after its block. It changes no statement, so it
// walks them by hand, in the order of the generic transform (a for loop's
// update before its body), without the transform's answer per statement.
struct PruneDependencies {
  PruneDependencies(Environment& env, IdSet& reactive) : env_(&env), reactive(&reactive) {}
  Environment* env_;
  IdSet* reactive;
  NestingBudget budget_;
  Environment& env() { return *env_; }

  bool is_reactive(const Place& place) const {
    return reactive->contains(place.identifier.index());
  }
  void add(const Place& place) { reactive->insert(place.identifier.index()); }

  // Marks the targets of one instruction from the operands marked so far. A compound value only
  // has its parts walked: its lvalue gains nothing from them here. Instruction kinds not tested
  // below leave the set unchanged.
  void spread(const std::optional<Place>& lvalue, ReactiveValue& value) {
    InstructionValue* hir = value.instruction();
    if (hir == nullptr) {
      walk_value_block(value);
      return;
    }
    if (const auto* load = std::get_if<LoadLocal>(hir)) {
      if (lvalue && is_reactive(load->place)) add(*lvalue);
    } else if (const auto* store = std::get_if<StoreLocal>(hir)) {
      if (is_reactive(store->value)) {
        // Both the stored variable and the result of the store expression carry the value on, so
        // both are marked.
        add(store->lvalue.place);
        if (lvalue) add(*lvalue);
      }
    } else if (const auto* destructure = std::get_if<Destructure>(hir)) {
      if (is_reactive(destructure->value)) {
        for (const Place& place : each_pattern_operand(destructure->lvalue.pattern)) {
          // The test is made per extracted piece: one with a stable shape stays out of the set
          // even when the value taken apart is reactive.
          if (!has_stable_shape(type_of(env(), place.identifier))) add(place);
        }
        if (lvalue) add(*lvalue);
      }
    } else if (const auto* load = std::get_if<PropertyLoad>(hir)) {
      if (lvalue && is_reactive(load->object) &&
          !has_stable_shape(type_of(env(), lvalue->identifier))) {
        add(*lvalue);
      }
    } else if (const auto* load = std::get_if<ComputedLoad>(hir)) {
      // A reactive key is enough, since it can select a different element of an unchanging object.
      // Unlike the property load above, no stable shape exempts the result.
      if (lvalue && (is_reactive(load->object) || is_reactive(load->property))) add(*lvalue);
    }
  }

  // Instructions inside value blocks spread reactivity like statements do.
  // Value blocks nest as deep as a long && chain.
  void walk_value_block(ReactiveValue& value) {
    if (budget_.stack_low()) [[unlikely]] {
      // Restarts the same call on a new stack segment and returns, so the value is still walked
      // just once.
      budget_.on_fresh_segment([&] { walk_value_block(value); });
      return;
    }
    switch (value.kind()) {
      case ReactiveValue::Kind::Instruction:
        // With no lvalue to mark, a bare load adds nothing here, but a store still marks its
        // variable.
        spread(std::nullopt, value);
        return;
      case ReactiveValue::Kind::Logical: {
        LogicalValue& v = std::get<LogicalValue>(value.data);
        walk_value_block(*v.left);
        walk_value_block(*v.right);
        return;
      }
      case ReactiveValue::Kind::Ternary: {
        TernaryValue& v = std::get<TernaryValue>(value.data);
        walk_value_block(*v.test);
        walk_value_block(*v.consequent);
        walk_value_block(*v.alternate);
        return;
      }
      case ReactiveValue::Kind::Sequence: {
        SequenceValue& v = std::get<SequenceValue>(value.data);
        // These run before the final value, so their marks must be in place when it is walked.
        for (ReactiveInstruction& instruction : v.instructions) {
          spread(instruction.lvalue, instruction.value);
        }
        walk_value_block(*v.value);
        return;
      }
      case ReactiveValue::Kind::Optional:
        walk_value_block(*std::get<OptionalValue>(value.data).value);
        return;
    }
  }

  void block(ReactiveBlock& block) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { this->block(block); });
      return;
    }
    for (ReactiveStatement& statement : block) {
      switch (statement.kind()) {
        case ReactiveStatement::Kind::Instruction: {
          ReactiveInstruction& instruction = *statement.instruction();
          spread(instruction.lvalue, instruction.value);
          break;
        }
        case ReactiveStatement::Kind::Terminal:
          terminal(*statement.terminal());
          break;
        case ReactiveStatement::Kind::Scope:
          scope(*statement.scope());
          break;
        case ReactiveStatement::Kind::PrunedScope:
          // The contents still spread reactivity, and scopes nested inside are filtered, but the
          // pruned scope's own dependencies are left as they are.
          this->block(statement.pruned_scope()->instructions);
          break;
      }
    }
  }

  // Terminal values: only their value blocks matter.
  void value(ReactiveValue& value) {
    if (value.kind() != ReactiveValue::Kind::Instruction) walk_value_block(value);
  }

  // Each part is walked once, with no repetition for loops: a mark made late in a loop body does
  // not reopen a scope already filtered earlier in it.
  void terminal(ReactiveTerminalStatement& statement) {
    std::visit(
        [&](auto& t) {
          using T = std::decay_t<decltype(t)>;
          if constexpr (std::is_same_v<T, ReactiveSwitchTerminal>) {
            for (ReactiveSwitchCase& c : t.cases) {
              // A case may have no block, in which case there is nothing to walk.
              if (c.block) block(*c.block);
            }
          } else if constexpr (std::is_same_v<T, ReactiveDoWhileTerminal>) {
            block(t.loop);
            // The test follows the body, as at run time, so it sees the marks the body made.
            value(*t.test);
          } else if constexpr (std::is_same_v<T, ReactiveWhileTerminal>) {
            value(*t.test);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForTerminal>) {
            value(*t.init);
            value(*t.test);
            if (t.update) value(*t.update);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForOfTerminal>) {
            value(*t.init);
            value(*t.test);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveForInTerminal>) {
            value(*t.init);
            block(t.loop);
          } else if constexpr (std::is_same_v<T, ReactiveIfTerminal>) {
            block(t.consequent);
            if (t.alternate) block(*t.alternate);
          } else if constexpr (std::is_same_v<T, ReactiveLabelTerminal>) {
            block(t.block);
          } else if constexpr (std::is_same_v<T, ReactiveTryTerminal>) {
            block(t.block);
            block(t.handler);
          }
        },
        statement.terminal);
  }

  void scope(ReactiveScopeBlock& block) {
    // The body goes first, so inner scopes are filtered, and their outputs marked, before this
    // scope's dependencies are judged.
    this->block(block.instructions);
    ReactiveScope& scope = env().tables.scopes[block.scope];
    uint32_t kept = 0;
    for (uint32_t i = 0; i < scope.dependencies.len(); ++i) {
      if (reactive->contains(scope.dependencies[i].identifier.index())) {
        // Compacts in place, keeping the order. With dependencies a, b, c and only b not reactive,
        // a stays in slot 0, c moves to slot 1 and the list is cut to 2. Since kept never exceeds
        // i, no unread entry is overwritten.
        scope.dependencies[kept++] = scope.dependencies[i];
      }
    }
    scope.dependencies.truncate(kept);
    // A surviving dependency means the scope can rerun and produce new values, so its outputs
    // become reactive for later scopes. If none survives, nothing is added here, and a later scope
    // can drop those outputs too unless they were marked elsewhere.
    if (kept > 0) {
      for (IdentifierId id : scope.declarations) reactive->insert(id.index());
      for (IdentifierId id : scope.reassignments) reactive->insert(id.index());
    }
  }
};

}  // namespace

void prune_non_reactive_dependencies(ReactiveFunction& fn, Environment& env) {
  IdSet reactive;
  DenseTable<uint32_t> last_reads;
  CollectReactive collect(env, reactive, last_reads);
  NestingBudget budget;
  ReactivePlaceWalk<CollectReactive>(env, collect, budget).block(fn.body);
  PruneDependencies(env, reactive).block(fn.body);
  fn.last_reads = std::move(last_reads);
  // Set only once the table is in place, since the flag tells users of last_reads that it is
  // filled.
  fn.last_reads_known = true;
}

}  // namespace nuv::vavuv
