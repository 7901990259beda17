#include "vuz_ovozi_vivevozu/inference/merge_overlapping_reactive_scopes_hir.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/range_sharers.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"
#include "vuz_ovozi_vivevozu/utils/stable_sort.h"

namespace nuv::vavuv {

namespace {

using ScopeList = absl::InlinedVector<ReactiveScopeId, 2>;

// Scopes by the instruction id where they start (or end), in first-met
// order per id.
struct ScopesAt {
  InstructionId id;
  ScopeList scopes;
};

bool is_function_value(const InstructionValue& value) {
  return std::holds_alternative<FunctionExpression>(value) ||
         std::holds_alternative<ObjectMethod>(value);
}

bool contains_between(const MutableRange& range, InstructionId id) {
  return range.start <= id && id < range.end;
}

class Merger {
 public:
  Merger(const HIRFunction& fn, Environment& env)
      : fn_(fn), env_(env), run_of_(env.tables.scopes.size(), kNoRun) {}

  void run() {
    collect();
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      for (InstructionIndex ix : block.instructions) {
        const Instruction& instruction = fn_.instruction(ix);
        visit_instruction_id(instruction.id);
        const bool function_value = is_function_value(instruction.value);
        for (const Place& place :
             each_instruction_value_operand(instruction.value, env_.tables.functions)) {
          // A primitive captured by a closure cannot be mutated through it.
          if (function_value && type_of(place.identifier).form == TypeForm::Primitive) continue;
          visit_place(place.identifier, instruction.id);
        }
        for (IdentifierId id : instruction_lvalue_ids(instruction)) {
          visit_place(id, instruction.id);
        }
      }
      visit_instruction_id(block.terminal.id);
      for (const Place& place : each_terminal_operand(block.terminal)) {
        visit_place(place.identifier, block.terminal.id);
      }
    }
    merge();
  }

 private:
  const Type& type_of(IdentifierId id) const {
    return env_.tables.types[env_.tables.identifiers[id].type];
  }
  MutableRange& range_of(ReactiveScopeId scope) { return env_.tables.scopes[scope].range; }

  void collect() {
    FastHashMap<InstructionId, ScopeList> starts, ends;
    // A scope's range does not change here: it is entered once, where it
    // is first met.
    std::vector<uint8_t> met(env_.tables.scopes.size(), 0);
    auto meet = [&](IdentifierId id) {
      const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[id].scope;
      if (!scope) return;
      place_scopes_.push_back({id, *scope});
      const MutableRange& range = range_of(*scope);
      if (scope->index() < met.size()) {
        if (met[scope->index()] != 0) return;
        met[scope->index()] = 1;
      }
      if (range.start == range.end) return;
      auto add = [&](ScopeList& list) {
        if (std::find(list.begin(), list.end(), *scope) == list.end()) list.push_back(*scope);
      };
      add(starts[range.start]);
      add(ends[range.end]);
    };
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      for (InstructionIndex ix : block.instructions) {
        const Instruction& instruction = fn_.instruction(ix);
        for (IdentifierId id : instruction_lvalue_ids(instruction)) meet(id);
        for (const Place& place :
             each_instruction_value_operand(instruction.value, env_.tables.functions)) {
          meet(place.identifier);
        }
      }
      for (const Place& place : each_terminal_operand(block.terminal)) meet(place.identifier);
    }
    starts_ = to_stack(std::move(starts));
    ends_ = to_stack(std::move(ends));
  }

  // Smallest id last, so that the next one to reach is popped from the back.
  static std::vector<ScopesAt> to_stack(FastHashMap<InstructionId, ScopeList> map) {
    std::vector<ScopesAt> stack;
    stack.reserve(map.size());
    for (auto& [id, scopes] : map) stack.push_back({id, std::move(scopes)});
    std::sort(stack.begin(), stack.end(),
              [](const ScopesAt& a, const ScopesAt& b) { return a.id > b.id; });
    return stack;
  }

  // The active scopes, in the order they became active, as runs that are
  // known to be in one set each. Joining a scope with every scope active
  // after it then takes the scope and one member of each later run, and
  // the runs become one: a chain of nested conditionals, which keeps all
  // its scopes active at once, is not joined scope by scope at every place.
  struct Run {
    ReactiveScopeId member;  // in the run's set; may have stopped being active
    uint32_t active = 0;
    uint32_t previous = kNoRun;
    uint32_t next = kNoRun;
  };
  static constexpr uint32_t kNoRun = UINT32_MAX;

  // The slot of an active scope's first run (kNoRun when inactive).
  uint32_t& run_slot(ReactiveScopeId scope) {
    if (scope.index() >= run_of_.size()) run_of_.resize(size_t(scope.index()) + 1, kNoRun);
    return run_of_[scope.index()];
  }
  uint32_t run_of(ReactiveScopeId scope) {
    uint32_t at = run_slot(scope);
    uint32_t root = at;
    while (run_parents_[root] != root) root = run_parents_[root];
    while (run_parents_[at] != root) {
      const uint32_t next = run_parents_[at];
      run_parents_[at] = root;
      at = next;
    }
    return root;
  }
  bool is_active(ReactiveScopeId scope) const {
    return scope.index() < run_of_.size() && run_of_[scope.index()] != kNoRun;
  }
  void activate(ReactiveScopeId scope) {
    const uint32_t run = uint32_t(runs_.size());
    runs_.push_back({scope, 1, last_run_, kNoRun});
    run_parents_.push_back(run);
    if (last_run_ != kNoRun) runs_[last_run_].next = run;
    last_run_ = run;
    run_slot(scope) = run;
  }
  void unlink(uint32_t run) {
    const Run& r = runs_[run];
    if (r.previous != kNoRun) runs_[r.previous].next = r.next;
    if (r.next != kNoRun) {
      runs_[r.next].previous = r.previous;
    } else {
      last_run_ = r.previous;
    }
  }
  void deactivate(ReactiveScopeId scope) {
    const uint32_t run = run_of(scope);
    run_slot(scope) = kNoRun;
    if (--runs_[run].active == 0) unlink(run);
  }
  // The scope and every scope active after it, the scope first: the set an
  // overlap or an outer mutation merges.
  void join_from(ReactiveScopeId scope) {
    const uint32_t run = run_of(scope);
    if (run == last_run_) return;  // all in one set already
    ScopeList list{scope};
    for (uint32_t later = runs_[run].next; later != kNoRun; later = runs_[later].next) {
      list.push_back(runs_[later].member);
      runs_[run].active += runs_[later].active;
      run_parents_[later] = run;
    }
    joined_.union_all(list);
    runs_[run].next = kNoRun;
    last_run_ = run;
  }

  void visit_instruction_id(InstructionId id) {
    if (!ends_.empty() && ends_.back().id <= id) {
      ScopeList ending = std::move(ends_.back().scopes);
      ends_.pop_back();
      stable_sort_short(ending, [&](ReactiveScopeId a, ReactiveScopeId b) {
        return range_of(a).start > range_of(b).start;
      });
      for (ReactiveScopeId scope : ending) {
        if (!is_active(scope)) continue;
        join_from(scope);
        deactivate(scope);
      }
    }
    if (!starts_.empty() && starts_.back().id <= id) {
      ScopeList starting = std::move(starts_.back().scopes);
      starts_.pop_back();
      stable_sort_short(starting, [&](ReactiveScopeId a, ReactiveScopeId b) {
        return range_of(a).end > range_of(b).end;
      });
      for (ReactiveScopeId scope : starting) activate(scope);
      for (size_t i = 1; i < starting.size(); ++i) {
        if (range_of(starting[i - 1]).end == range_of(starting[i]).end) {
          joined_.union_all({starting[i - 1], starting[i]});
        }
      }
    }
  }

  void visit_place(IdentifierId id, InstructionId at) {
    const Identifier& identifier = env_.tables.identifiers[id];
    if (!identifier.scope) return;
    if (!contains_between(range_of(*identifier.scope), at)) return;
    if (!contains_between(identifier.mutable_range, at)) return;
    if (!is_active(*identifier.scope)) return;
    join_from(*identifier.scope);
  }

  void merge() {
    std::vector<std::pair<ReactiveScopeId, ReactiveScopeId>> merged;  // (scope, root)
    for (ReactiveScopeId item : joined_.items()) {
      const ReactiveScopeId root = joined_.find(item);
      if (root != item) merged.emplace_back(item, root);
    }
    if (merged.empty()) return;
    // Range identity of each root -> the root, so that one walk over the
    // identifiers updates every one sharing a root's range.
    FastHashMap<uint32_t, ReactiveScopeId> roots;
    for (const auto& [item, root] : merged) roots.try_emplace(range_of(root).range_id, root);
    for (const auto& [item, root] : merged) {
      const MutableRange from = range_of(item);
      MutableRange& into = range_of(root);
      into.start = std::min(into.start, from.start);
      into.end = std::max(into.end, from.end);
    }
    for (Identifier& identifier : env_.tables.identifiers) {
      auto it = roots.find(identifier.mutable_range.range_id);
      if (it == roots.end()) continue;
      const MutableRange& range = range_of(it->second);
      identifier.mutable_range.start = range.start;
      identifier.mutable_range.end = range.end;
    }
    for (const auto& [id, scope] : place_scopes_) {
      const ReactiveScopeId root = joined_.find(scope);
      if (root != scope) env_.tables.identifiers[id].scope = root;
    }
  }

  const HIRFunction& fn_;
  Environment& env_;
  // Each place met and its scope then (an identifier may repeat).
  std::vector<std::pair<IdentifierId, ReactiveScopeId>> place_scopes_;
  std::vector<ScopesAt> starts_, ends_;
  DisjointSet<ReactiveScopeId> joined_;
  std::vector<Run> runs_;
  std::vector<uint32_t> run_parents_;  // runs merged into an earlier one
  std::vector<uint32_t> run_of_;  // by scope index: an active scope's first run
  uint32_t last_run_ = kNoRun;
};

// A method is loaded before its arguments run, so a scope that the
// arguments keep mutating can cover the load and end before the call. Cut
// there, the loaded method would become an output of the scope and the call
// would lose the member expression it is made of: such a scope takes in the
// call. Calls come in evaluation order, so a scope widened for an inner call
// is seen whole by the call around it.
void keep_method_loads_with_their_calls(const HIRFunction& fn, Environment& env) {
  // Without a method call there is nothing to keep together.
  const bool calls_methods = std::any_of(
      fn.instructions.begin(), fn.instructions.end(),
      [](const Instruction& i) { return std::holds_alternative<MethodCall>(i.value); });
  if (!calls_methods) return;
  HirTables& tables = env.tables;
  FastHashMap<IdentifierId, InstructionId> defined_at;
  defined_at.reserve(fn.instructions.size());
  std::vector<ReactiveScopeId> scopes;
  FastHashSet<ReactiveScopeId> seen;
  auto meet = [&](IdentifierId id) {
    const std::optional<ReactiveScopeId> scope = tables.identifiers[id].scope;
    if (scope && seen.insert(*scope).second) scopes.push_back(*scope);
  };
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn.instruction(ix);
      defined_at.insert_or_assign(instruction.lvalue.identifier, instruction.id);
      for (IdentifierId id : instruction_lvalue_ids(instruction)) meet(id);
      for (const Place& place :
           each_instruction_value_operand(instruction.value, tables.functions)) {
        meet(place.identifier);
      }
    }
    for (const Place& place : each_terminal_operand(block.terminal)) meet(place.identifier);
  }
  std::optional<RangeSharers> sharers;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn.instruction(ix);
      const auto* call = std::get_if<MethodCall>(&instruction.value);
      if (!call) continue;
      const auto load = defined_at.find(call->property.identifier);
      if (load == defined_at.end()) continue;
      for (ReactiveScopeId scope : scopes) {
        MutableRange& range = tables.scopes[scope].range;
        if (!contains_between(range, load->second) || instruction.id < range.end) continue;
        if (!sharers) sharers.emplace(tables);
        range.end = InstructionId::from_usize(instruction.id.index() + 1);
        sharers->copy_scope_range(tables, scope);
      }
    }
  }
}

}  // namespace

void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env) {
  keep_method_loads_with_their_calls(fn, env);
  Merger(fn, env).run();
}

}  // namespace nuv::vavuv
