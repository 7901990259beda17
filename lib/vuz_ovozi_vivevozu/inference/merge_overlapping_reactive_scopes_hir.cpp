#include "vuz_ovozi_vivevozu/inference/merge_overlapping_reactive_scopes_hir.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/range_sharers.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/utils/stable_sort.h"

namespace nuv::vavuv {

namespace {

using ScopeList = absl::InlinedVector<ReactiveScopeId, 2>;

bool is_function_value(const InstructionValue& value) {
  return std::holds_alternative<FunctionExpression>(value) ||
         std::holds_alternative<ObjectMethod>(value);
}

bool contains_between(const MutableRange& range, InstructionId id) {
  return range.start <= id && id < range.end;
}

// What the scope walk gathers for `keep_method_loads_with_their_calls`,
// kept by the thread from one function to the next.
struct MethodLoadTables {
  std::vector<uint32_t> defined_at;
  std::vector<std::pair<uint32_t, uint32_t>> calls;          // (load, call), in walk order
  std::vector<std::pair<uint32_t, ReactiveScopeId>> by_end;  // (end, scope)
  std::vector<std::pair<uint32_t, ReactiveScopeId>> ended;   // (end, scope)
  size_t kept_size() const { return std::max({defined_at.size(), calls.size(), ended.size()}); }
};
constexpr uint32_t kNotDefined = UINT32_MAX;

// A method is loaded before its arguments run, so a scope that the
// arguments keep mutating can cover the load and end before the call. Cut
// there, the loaded method would become an output of the scope and the call
// would lose the member expression it is made of: such a scope takes in the
// call. Calls come in evaluation order, so a scope widened for an inner call
// is seen whole by the call around it.
//
// `scopes` are the scopes the places name with a non-empty range, each
// once, in the order the walk met them; `t.calls` the (property, call) of
// each method call in walk order and `t.defined_at` the instruction that
// last assigned each identifier. Only scopes with a non-empty range can
// take in a call, and taking one keeps the range non-empty.
void keep_method_loads_with_their_calls(HirTables& tables, std::span<const ReactiveScopeId> scopes,
                                        MethodLoadTables& t) {
  std::vector<uint32_t>& defined_at = t.defined_at;
  std::vector<std::pair<uint32_t, uint32_t>>& calls = t.calls;
  size_t known = 0;
  for (const auto& [property, call] : calls) {
    if (property >= defined_at.size() || defined_at[property] == kNotDefined) continue;
    calls[known++] = {defined_at[property], call};
  }
  calls.resize(known);
  if (calls.empty()) return;
  // A scope takes in a call when it covers the load and ends at or before
  // the call: each scope is widened on its own, so the scopes ending in
  // (load, call] are the ones to look at. With call ids rising along the
  // walk, a widened scope ends past every scope looked at so far, so the
  // scopes by end stay sorted as widened ones go to the back; the entry a
  // scope leaves behind no longer matches its end and is passed over.
  std::vector<std::pair<uint32_t, ReactiveScopeId>>& by_end = t.by_end;
  by_end.clear();
  for (ReactiveScopeId scope : scopes) {
    const MutableRange& range = tables.scopes[scope].range;
    if (range.start < range.end) by_end.emplace_back(range.end.index(), scope);
  }
  std::stable_sort(by_end.begin(), by_end.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<uint32_t, ReactiveScopeId>>& ended = t.ended;
  ended.clear();
  std::optional<RangeSharers> sharers;
  auto widen = [&](ReactiveScopeId scope, MutableRange& range, uint32_t call) {
    if (!sharers) sharers.emplace(tables);
    range.end = InstructionId::from_usize(size_t(call) + 1);
    sharers->copy_scope_range(tables, scope);
  };
  size_t next_scope = 0;
  uint32_t previous = 0;
  for (size_t c = 0; c < calls.size(); ++c) {
    const auto [load, call] = calls[c];
    if (c > 0 && call <= previous) {
      // Out of order: the remaining calls look at every scope.
      for (; c < calls.size(); ++c) {
        const auto [late_load, late_call] = calls[c];
        for (ReactiveScopeId scope : scopes) {
          MutableRange& range = tables.scopes[scope].range;
          if (!contains_between(range, InstructionId::from_usize(late_load)) ||
              late_call < range.end.index()) {
            continue;
          }
          widen(scope, range, late_call);
        }
      }
      return;
    }
    previous = call;
    for (; next_scope < by_end.size() && by_end[next_scope].first <= call; ++next_scope) {
      ended.push_back(by_end[next_scope]);
    }
    const size_t count = ended.size();
    auto at = std::upper_bound(ended.begin(), ended.end(), load,
                               [](uint32_t id, const auto& entry) { return id < entry.first; });
    for (size_t i = size_t(at - ended.begin()); i < count; ++i) {
      const auto [end, scope] = ended[i];
      MutableRange& range = tables.scopes[scope].range;
      if (range.end.index() != end || range.start.index() > load) continue;
      widen(scope, range, call);
      ended.emplace_back(call + 1, scope);
    }
  }
}

class Merger {
 public:
  // With `listed`, the places come from that list instead of a walk.
  Merger(const HIRFunction& fn, Environment& env, const ScopedPlaces* listed)
      : fn_(fn),
        env_(env),
        places_(listed != nullptr ? *listed : tables_->places),
        listed_(listed != nullptr),
        runs_(tables_->runs),
        run_parents_(tables_->run_parents),
        run_of_(tables_->run_of) {
    runs_.clear();
    run_parents_.clear();
    run_of_.assign(env.tables.scopes.size(), kNoRun);
  }

  void run() {
    // Without a method call there is nothing to keep together, and the
    // walk gathers nothing for it. Listed places come with the method
    // calls of the blocks: a call only in the instruction storage would
    // give no load to keep, as none would be listed for it by the walk.
    const bool calls_methods =
        listed_ ? !places_.method_calls.empty()
                : std::any_of(fn_.instructions.begin(), fn_.instructions.end(),
                              [](const Instruction& i) {
                                return std::holds_alternative<MethodCall>(i.value);
                              });
    if (calls_methods) {
      Kept<MethodLoadTables> loads;
      loads->defined_at.assign(env_.tables.identifiers.size(), kNotDefined);
      loads->calls.clear();
      // The walk notes them as it goes; listed places come with what the
      // walk would have noted, in its order.
      if (listed_) note_listed_method_loads(*loads);
      gather(&*loads);
      keep_method_loads_with_their_calls(env_.tables, tables_->scopes, *loads);
    } else {
      gather(nullptr);
    }
    list_ranges();
    // The walk again, from the steps listed.
    const std::vector<IdentifierId>& ids = places_.step_ids;
    size_t next = 0;
    for (const ScopedPlaces::Step& step : places_.steps) {
      visit_instruction_id(step.id);
      for (const size_t end = next + step.operands; next < end; ++next) {
        // A primitive captured by a closure cannot be mutated through it.
        if (step.function_value && type_of(ids[next]).form == TypeForm::Primitive) continue;
        visit_place(ids[next], step.id);
      }
      for (const size_t end = next + step.lvalues; next < end; ++next) {
        visit_place(ids[next], step.id);
      }
    }
    merge();
  }

  // The scopes with a non-empty range that the places name now, each once,
  // in the order the walk met them: the list `collect_reactive_scopes`
  // gives, from the places the walk listed instead of a walk of its own.
  void named_scopes(std::vector<ReactiveScopeId>& out) {
    out.clear();
    std::vector<uint8_t>& listed = tables_->met;
    listed.assign(env_.tables.scopes.size(), 0);
    for (const auto& [id, met_as] : places_.met) {
      const ReactiveScopeId scope = *env_.tables.identifiers[id].scope;
      if (scope.index() >= listed.size()) listed.resize(size_t(scope.index()) + 1, 0);
      if (listed[scope.index()] != 0) continue;
      const MutableRange& range = range_of(scope);
      if (range.start == range.end) continue;
      listed[scope.index()] = 1;
      out.push_back(scope);
    }
  }

 private:
  const Type& type_of(IdentifierId id) const {
    return env_.tables.types[env_.tables.identifiers[id].type];
  }
  MutableRange& range_of(ReactiveScopeId scope) { return env_.tables.scopes[scope].range; }

  // The scopes met with a range, each once, in the order met, from the
  // places listed or from a walk that lists them; and, given `loads`, the
  // method calls and the instruction that last assigned each identifier.
  void gather(MethodLoadTables* loads) {
    Tables& t = *tables_;
    t.met.assign(env_.tables.scopes.size(), 0);
    t.scopes.clear();
    if (listed_) {
      for (const auto& [id, scope] : places_.met) meet_listed(scope);
      return;
    }
    collect(loads);
  }

  // The walk: the places with a scope, and the steps, as alignment lists
  // them.
  void collect(MethodLoadTables* loads) {
    ScopedPlaces& t = tables_->places;
    t.clear();
    // Inline up to the scope, which most places lack. Whether the place
    // has a scope: a place without one changes nothing in the walk again,
    // so only places with one are listed for it.
    auto meet = [&](IdentifierId id) {
      const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[id].scope;
      if (scope) meet_scope(id, *scope);
      return scope.has_value();
    };
    auto has_scope = [&](IdentifierId id) {
      return env_.tables.identifiers[id].scope.has_value();
    };
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      for (InstructionIndex ix : block.instructions) {
        const Instruction& instruction = fn_.instruction(ix);
        if (loads != nullptr) note_method_load(instruction, *loads);
        // The instruction's own lvalue, then those of its value.
        const bool scoped = meet(instruction.lvalue.identifier);
        for_each_instruction_value_lvalue(instruction.value,
                                          [&](const Place& place) { meet(place.identifier); });
        const size_t first = t.step_ids.size();
        for_each_instruction_value_operand(instruction.value, env_.tables.functions,
                                           [&](const Place& place) {
                                             if (meet(place.identifier)) {
                                               t.step_ids.push_back(place.identifier);
                                             }
                                           });
        const uint32_t operands = uint32_t(t.step_ids.size() - first);
        if (scoped) t.step_ids.push_back(instruction.lvalue.identifier);
        for_each_instruction_value_lvalue(instruction.value, [&](const Place& place) {
          if (has_scope(place.identifier)) t.step_ids.push_back(place.identifier);
        });
        const uint32_t lvalues = uint32_t(t.step_ids.size() - first) - operands;
        t.steps.push_back({instruction.id, operands, lvalues, is_function_value(instruction.value)});
      }
      const size_t first = t.step_ids.size();
      for_each_terminal_operand(block.terminal, [&](const Place& place) {
        if (meet(place.identifier)) t.step_ids.push_back(place.identifier);
      });
      t.steps.push_back({block.terminal.id, uint32_t(t.step_ids.size() - first), 0, false});
    }
  }

  // `note_method_load` for every instruction, from the list.
  void note_listed_method_loads(MethodLoadTables& loads) const {
    std::vector<uint32_t>& defined_at = loads.defined_at;
    for (const auto& [lvalue, id] : places_.lvalue_ids) {
      if (lvalue < defined_at.size()) defined_at[lvalue] = id;
    }
    loads.calls.assign(places_.method_calls.begin(), places_.method_calls.end());
  }

  // Out of line: only functions with a method call gather these.
  [[gnu::noinline]] static void note_method_load(const Instruction& instruction,
                                                 MethodLoadTables& loads) {
    const size_t lvalue = instruction.lvalue.identifier.index();
    if (lvalue < loads.defined_at.size()) {
      loads.defined_at[lvalue] = uint32_t(instruction.id.index());
    }
    // (property, call) for now: the load is known once the walk is done.
    if (const auto* call = std::get_if<MethodCall>(&instruction.value)) {
      loads.calls.emplace_back(call->property.identifier.index(), uint32_t(instruction.id.index()));
    }
  }

  // A scope is listed once, where it is first met; whether its range is
  // empty does not change while the method loads are kept with their calls.
  [[gnu::noinline]] void meet_scope(IdentifierId id, ReactiveScopeId scope) {
    tables_->places.met.push_back({id, scope});
    meet_listed(scope);
  }
  void meet_listed(ReactiveScopeId scope) {
    Tables& t = *tables_;
    if (t.met[scope.index()] != 0) return;
    t.met[scope.index()] = 1;
    const MutableRange& range = range_of(scope);
    if (range.start == range.end) return;
    t.scopes.push_back(scope);
  }

  // The scopes met with a range by where they start and by where they end,
  // as their ranges stand from here on: (id << 32 | order met) keys,
  // sorted, so that the scopes of one id come together in the order they
  // were met.
  void list_ranges() {
    Tables& t = *tables_;
    t.starts.clear();
    t.ends.clear();
    for (uint64_t order = 0; order < t.scopes.size(); ++order) {
      const MutableRange& range = range_of(t.scopes[order]);
      t.starts.push_back(uint64_t(range.start.index()) << 32 | order);
      t.ends.push_back(uint64_t(range.end.index()) << 32 | order);
    }
    std::sort(t.starts.begin(), t.starts.end());
    std::sort(t.ends.begin(), t.ends.end());
  }

  // The scopes of the next id in `keys` from `next` on, when that id is at
  // or before `id`; `next` moves past them.
  bool take_group(const std::vector<uint64_t>& keys, size_t& next, InstructionId id,
                  ScopeList& out) {
    if (next == keys.size()) return false;
    const uint64_t at = keys[next] >> 32;
    if (at > id.index()) return false;
    out.clear();
    while (next < keys.size() && keys[next] >> 32 == at) {
      out.push_back(tables_->scopes[uint32_t(keys[next])]);
      ++next;
    }
    return true;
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
  static constexpr uint32_t kNoRoot = UINT32_MAX;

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
    ScopeList& ending = group_;
    if (take_group(tables_->ends, next_end_, id, ending)) {
      stable_sort_short(ending, [&](ReactiveScopeId a, ReactiveScopeId b) {
        return range_of(a).start > range_of(b).start;
      });
      for (ReactiveScopeId scope : ending) {
        if (!is_active(scope)) continue;
        join_from(scope);
        deactivate(scope);
      }
    }
    ScopeList& starting = group_;
    if (take_group(tables_->starts, next_start_, id, starting)) {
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
    std::vector<uint32_t>& roots = tables_->root_by_range;
    uint32_t widest = 0;
    for (const auto& [item, root] : merged) widest = std::max(widest, range_of(root).range_id);
    roots.assign(size_t(widest) + 1, kNoRoot);
    for (const auto& [item, root] : merged) {
      uint32_t& slot = roots[range_of(root).range_id];
      if (slot == kNoRoot) slot = uint32_t(root.index());
    }
    for (const auto& [item, root] : merged) {
      const MutableRange from = range_of(item);
      MutableRange& into = range_of(root);
      into.start = std::min(into.start, from.start);
      into.end = std::max(into.end, from.end);
    }
    for (Identifier& identifier : env_.tables.identifiers) {
      const uint32_t range_id = identifier.mutable_range.range_id;
      if (range_id >= roots.size() || roots[range_id] == kNoRoot) continue;
      const MutableRange& range = range_of(ReactiveScopeId::from_usize(roots[range_id]));
      identifier.mutable_range.start = range.start;
      identifier.mutable_range.end = range.end;
    }
    for (const auto& [id, scope] : places_.met) {
      const ReactiveScopeId root = joined_.find(scope);
      if (root != scope) env_.tables.identifiers[id].scope = root;
    }
  }

  // The walk's tables, kept by the thread from one function to the next.
  struct Tables {
    ScopedPlaces places;  // those of the walk, when none are listed
    std::vector<Run> runs;
    std::vector<uint32_t> run_parents;  // runs merged into an earlier one
    std::vector<uint32_t> run_of;  // by scope index: an active scope's first run
    std::vector<uint8_t> met;  // by scope index
    std::vector<ReactiveScopeId> scopes;  // with a range, in the order met
    std::vector<uint64_t> starts, ends;   // (id << 32 | order met), sorted
    std::vector<uint32_t> root_by_range;  // by range identity: a root's index
    size_t kept_size() const {
      return std::max({met.size(), places.kept_size(), root_by_range.size()});
    }
  };

  const HIRFunction& fn_;
  Environment& env_;
  Kept<Tables> tables_;
  // The places with a scope (an identifier may repeat), and their steps.
  const ScopedPlaces& places_;
  const bool listed_;
  std::vector<Run>& runs_;
  std::vector<uint32_t>& run_parents_;
  std::vector<uint32_t>& run_of_;
  size_t next_start_ = 0, next_end_ = 0;
  ScopeList group_;
  DisjointSet<ReactiveScopeId> joined_;
  uint32_t last_run_ = kNoRun;
};

}  // namespace

void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env) {
  Merger(fn, env, nullptr).run();
}

void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env,
                                           std::vector<ReactiveScopeId>& scopes) {
  Merger merger(fn, env, nullptr);
  merger.run();
  merger.named_scopes(scopes);
}

void merge_overlapping_reactive_scopes_hir(HIRFunction& fn, Environment& env,
                                           std::vector<ReactiveScopeId>& scopes,
                                           const ScopedPlaces& listed) {
  Merger merger(fn, env, &listed);
  merger.run();
  merger.named_scopes(scopes);
}

}  // namespace nuv::vavuv
