#include "vuz_ovozi_vivevozu/reactive_scopes/rename_variables.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

std::optional<FunctionId> nested_function(const InstructionValue& value) {
  if (const auto* f = std::get_if<FunctionExpression>(&value)) return f->lowered_func;
  if (const auto* m = std::get_if<ObjectMethod>(&value)) return m->lowered_func;
  return std::nullopt;
}

// What the renaming knows of one name: how many live declarations hold it,
// whether a global read takes it, whether it is among the names chosen, and
// for a base that names are numbered under ("#t", "#T" or a name) the first
// number that may be free.
struct NameState {
  std::string_view name{};
  uint64_t hint = 0;
  uint32_t live = 0;
  bool global = false;
  bool listed = false;
  bool hinted = false;
};

// The tables of one renaming, kept by the thread between functions (small
// hash tables keep their storage when cleared).
struct RenameTables {
  absl::flat_hash_set<uint32_t> walked_functions{};
  std::vector<FunctionId> pending{};
  std::vector<uint32_t> scoped{};  // names, by their index in `states`
  std::vector<uint32_t> marks{};
  absl::flat_hash_map<std::string_view, uint32_t, FastHash> names{};  // name -> index in `states`
  std::vector<NameState> states{};
  absl::flat_hash_set<const HIRFunction*> walked{};
  std::string candidate{};
  // The globals read, in the order first read, and the names chosen, in
  // the order first chosen: the answer is built from both at the end, in
  // one allocation.
  std::vector<std::string_view> globals{};
  std::vector<std::string_view> chosen{};

  size_t kept_size() const {
    return std::max({scoped.capacity(), names.capacity(), globals.capacity(), chosen.capacity()});
  }
  void clear() {
    walked_functions.clear();
    pending.clear();
    scoped.clear();
    marks.clear();
    names.clear();
    states.clear();
    walked.clear();
    globals.clear();
    chosen.clear();
  }
};

// Each global read gets its name state, marked global, as it is first met:
// the renaming then finds it there without hashing the name again. The
// globals take the first states, in their order (the tables start empty).
// Every HIR value the tree holds, in the walk's order.
struct GlobalCollector : ReactivePlaceSteps {
  GlobalCollector(Environment& env, RenameTables& tables) : env(env), tables(tables) {}

  Environment& env;
  RenameTables& tables;

  void add(std::string_view name) {
    if (!tables.names.try_emplace(name, uint32_t(tables.states.size())).second) return;
    tables.states.push_back(NameState{name});
    tables.states.back().global = true;
    tables.globals.push_back(name);
  }

  void note(const InstructionValue& value) {
    if (const auto* g = std::get_if<LoadGlobal>(&value)) add(g->binding.name);
  }

  // A nested function and those inside it, each once, with an explicit
  // stack so deep nesting costs no native stack. Out of line: the tree
  // walk's value step, which meets every value, stays small.
  [[gnu::noinline]] void walk_nested(FunctionId root) {
    std::vector<FunctionId>& pending = tables.pending;
    pending.push_back(root);
    while (!pending.empty()) {
      const FunctionId id = pending.back();
      pending.pop_back();
      if (!tables.walked_functions.insert(id.raw()).second) continue;
      HIRFunction& function = env.tables.functions[id];
      for (BasicBlock& block : function.body.blocks.values_mut()) {
        for (InstructionIndex index : block.instructions) {
          const Instruction& instruction = function.instruction(index);
          note(instruction.value);
          if (std::optional<FunctionId> inner = nested_function(instruction.value)) {
            pending.push_back(*inner);
          }
        }
      }
    }
  }

  void value(InstructionId, InstructionValue& hir) {
    note(hir);
    if (std::optional<FunctionId> nested = nested_function(hir)) walk_nested(*nested);
  }
};

class Renamer : public ReactivePlaceSteps {
 public:
  // The globals' states were made, marked global, by their collection.
  Renamer(Environment& env, RenameTables& tables)
      : env_(env),
        scoped_(tables.scoped),
        marks_(tables.marks),
        names_(tables.names),
        states_(tables.states),
        walked_(tables.walked),
        candidate_(tables.candidate),
        chosen_names_(tables.chosen) {
    push();
  }

  // A block's names sit at the end of one list, from the block's mark on.
  void push() { marks_.push_back(uint32_t(scoped_.size())); }
  void pop() {
    const uint32_t mark = marks_.back();
    for (size_t i = mark; i < scoped_.size(); ++i) {
      NameState& state = states_[scoped_[i]];
      if (--state.live == 0) freed(state.name);
    }
    scoped_.resize(mark);
    marks_.pop_back();
  }

  void rename_identifier(IdentifierId id) {
    const Identifier& identifier = env().tables.identifiers[id];
    if (!identifier.name || identifier.declaration_id.is_none()) return;
    const uint32_t declaration = identifier.declaration_id.index();
    if (const std::optional<std::string_view>* chosen = chosen_.find(declaration);
        chosen != nullptr && *chosen) {
      return;
    }
    choose_name(declaration, *identifier.name);
  }

  // A promoted temporary takes the first free `t<k>`; a named one keeps its
  // name when free, else takes the first free `name$<k>`. The search starts
  // at the base's hint, below which every number is taken, so many names of
  // one base cost linear time, not quadratic.
  void choose_name(uint32_t declaration, const IdentifierName& name) {
    const bool promoted = name.kind == IdentifierNameKind::Promoted && name.value.size() >= 2 &&
                          name.value[0] == '#' && (name.value[1] == 't' || name.value[1] == 'T');
    const char letter = promoted ? name.value[1] : 0;
    // A named one's own state is also the state of the base it is numbered
    // under: one lookup serves both.
    const uint32_t base_state = promoted ? promoted_base(letter) : state_of(name.value);
    if (!promoted && states_[base_state].live == 0 && !states_[base_state].global) {
      // The name stays: the identifier's own text serves.
      choose_at(declaration, name.value, base_state);
      return;
    }
    states_[base_state].hinted = true;
    uint64_t k = states_[base_state].hint;
    std::string& candidate = candidate_;
    uint32_t found = kNoState;
    for (;; ++k) {
      if (promoted) {
        candidate.assign(1, letter);
      } else {
        candidate.assign(name.value);
        candidate.push_back('$');
      }
      char digits[24];
      const auto [end, error] = std::to_chars(digits, digits + sizeof digits, k);
      (void)error;
      candidate.append(digits, end);
      found = find_state(candidate);
      if (found == kNoState || !(states_[found].live != 0 || states_[found].global)) break;
    }
    states_[base_state].hint = k + 1;
    // A free name met before keeps its state and its stored text; a new one
    // is stored and gets a state.
    if (found == kNoState) {
      const std::string_view stored = intern(candidate);
      found = uint32_t(states_.size());
      names_.emplace(stored, found);
      states_.push_back(NameState{stored});
    }
    choose_at(declaration, states_[found].name, found);
  }

  void choose_at(uint32_t declaration, std::string_view stored, uint32_t index) {
    chosen_.at(declaration) = stored;
    scoped_.push_back(index);
    NameState& state = states_[index];
    ++state.live;
    if (!state.listed) {
      state.listed = true;
      chosen_names_.push_back(stored);
    }
  }

  void rename_param(Param& param) {
    Place& place = std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                                        : std::get<SpreadPattern>(param).place;
    rename_identifier(place.identifier);
  }

  // The tree walk's steps.
  static constexpr bool kLvalues = true;
  static constexpr bool kPlaces = true;
  void enter_block() { push(); }
  void leave_block() { pop(); }
  void scope(ReactiveScopeBlock& scope) {
    for (IdentifierId declaration : env().tables.scopes[scope.scope].declarations) {
      rename_identifier(declaration);
    }
  }
  void lvalue(InstructionId, Place& place) { rename_identifier(place.identifier); }
  void place(InstructionId, Place& place) { rename_identifier(place.identifier); }
  // Shared with the tree walk, which the nested walks run inside.
  NestingBudget& budget() { return budget_; }
  void value(InstructionId, InstructionValue& hir) {
    if (std::optional<FunctionId> nested = nested_function(hir)) {
      visit_nested(env().tables.functions[*nested]);
    }
  }

  // Writes the chosen names into the identifier table, noting each name it
  // replaces with a different text.
  void apply(KeptVector<RenamedIdentifier>& changed) {
    auto& identifiers = env().tables.identifiers.raw();
    for (size_t i = 0; i < identifiers.size(); ++i) {
      Identifier& identifier = identifiers[i];
      if (!identifier.name || identifier.declaration_id.is_none()) continue;
      const std::optional<std::string_view>* chosen =
          chosen_.find(identifier.declaration_id.index());
      if (chosen == nullptr || !*chosen) continue;
      const std::string_view before = identifier.name->value;
      // A kept name is mostly the same text, not only an equal one.
      const bool same_text = before.data() == (*chosen)->data() && before.size() == (*chosen)->size();
      if (!same_text && **chosen != before) {
        changed.push_back(RenamedIdentifier{uint32_t(i), before});
      }
      identifier.name = IdentifierName{IdentifierNameKind::Named, **chosen};
    }
  }

  // The names chosen, then the globals read that no name took.
  // The i-th global's state is the i-th state.
  void answer(const std::vector<std::string_view>& globals, KeptVector<std::string_view>& out) {
    out.reserve(chosen_names_.size() + globals.size());
    for (std::string_view name : chosen_names_) out.push_back(name);
    for (size_t i = 0; i < globals.size(); ++i) {
      if (!states_[i].listed) out.push_back(globals[i]);
    }
  }

 private:
  static constexpr uint32_t kNoState = UINT32_MAX;
  Environment& env() { return env_; }
  uint32_t find_state(std::string_view name) const {
    auto it = names_.find(name);
    return it == names_.end() ? kNoState : it->second;
  }
  // The state of the base promoted temporaries are numbered under ("#t" or
  // "#T"), looked up once per renaming.
  uint32_t promoted_base(char letter) {
    uint32_t& cached = letter == 'T' ? base_upper_ : base_lower_;
    if (cached == kNoState) cached = state_of(letter == 'T' ? "#T" : "#t");
    return cached;
  }
  // The state of `name`, made when it has none.
  uint32_t state_of(std::string_view name) {
    auto [it, added] = names_.try_emplace(name, uint32_t(states_.size()));
    if (added) states_.push_back(NameState{name});
    return it->second;
  }

  // A nested function, walked once: a function two levels down is reached
  // both from its parent's instruction and from the walk of the parent, and
  // the second walk would find every declaration named already. Its places
  // come in the order of the visitor's walk of a lowered function: the
  // parameters, then per instruction its lvalues, its operands and the
  // function it creates, then the terminal's operands.
  void visit_nested(HIRFunction& function) {
    if (!walked_.insert(&function).second) return;
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment([&] { walk_nested(function); });
      return;
    }
    walk_nested(function);
  }
  void walk_nested(HIRFunction& function) {
    auto rename = [&](Place& place) { rename_identifier(place.identifier); };
    for (Param& param : function.params) rename_param(param);
    for (BasicBlock& block : function.body.blocks.values_mut()) {
      for (InstructionIndex index : block.instructions) {
        Instruction& instruction = function.instruction(index);
        rename_identifier(instruction.lvalue.identifier);
        map_instruction_value_lvalues(instruction.value, rename);
        map_instruction_value_operands(instruction.value, env().tables.functions, rename);
        if (std::optional<FunctionId> nested = nested_function(instruction.value)) {
          visit_nested(env().tables.functions[*nested]);
        }
      }
      map_terminal_operands(block.terminal, rename);
    }
  }

  // A name that is free again lowers the hint of the base it is numbered
  // under, if it is one: `t<k>` for promoted temporaries, `name$<k>` else.
  void freed(std::string_view name) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == name.size() || digits == 0) return;
    uint64_t k = 0;
    const auto [end, error] = std::from_chars(name.data() + digits, name.data() + name.size(), k);
    if (error != std::errc()) return;
    (void)end;
    const std::string_view prefix = name.substr(0, digits);
    auto lower = [&](std::string_view base) {
      if (auto it = names_.find(base); it != names_.end() && states_[it->second].hinted) {
        NameState& state = states_[it->second];
        state.hint = std::min(state.hint, k);
      }
    };
    if (prefix.size() == 1 && (prefix[0] == 't' || prefix[0] == 'T')) {
      uint32_t base = prefix[0] == 'T' ? base_upper_ : base_lower_;
      if (base == kNoState) base = find_state(prefix[0] == 'T' ? "#T" : "#t");
      if (base != kNoState && states_[base].hinted) {
        states_[base].hint = std::min(states_[base].hint, k);
      }
    }
    if (prefix.size() >= 2 && prefix.back() == '$') lower(prefix.substr(0, prefix.size() - 1));
  }

  std::string_view intern(std::string_view text) {
    Environment& e = env();
    if (e.arena != nullptr) return e.arena->alloc_str(text);
    return e.owned_names.emplace_back(text);
  }

  Environment& env_;
  NestingBudget budget_;
  std::vector<uint32_t>& scoped_;
  std::vector<uint32_t>& marks_;
  absl::flat_hash_map<std::string_view, uint32_t, FastHash>& names_;
  std::vector<NameState>& states_;
  absl::flat_hash_set<const HIRFunction*>& walked_;
  std::string& candidate_;
  // By declaration: the name chosen.
  DenseTable<std::optional<std::string_view>> chosen_{};
  std::vector<std::string_view>& chosen_names_;
  uint32_t base_lower_ = kNoState;  // the state of "#t", once made
  uint32_t base_upper_ = kNoState;  // of "#T"
};

}  // namespace

namespace {

// Into `tables.globals`: from the tree's notes when it has them (the same
// values in the same order as the walk meets them), else by the walk.
void collect_globals(ReactiveFunction& fn, Environment& env, RenameTables& tables) {
  GlobalCollector collector(env, tables);
  if (fn.value_notes_known) {
    for (const ValueNote& note : fn.value_notes) {
      if (note.nested) {
        collector.walk_nested(*note.nested);
      } else {
        collector.add(note.global);
      }
    }
    return;
  }
  NestingBudget budget;
  ReactivePlaceWalk<GlobalCollector>(env, collector, budget).block(fn.body);
}

}  // namespace

std::vector<std::string_view> collect_referenced_globals(ReactiveFunction& fn, Environment& env) {
  Kept<RenameTables> tables;
  tables->clear();
  collect_globals(fn, env, *tables);
  std::vector<std::string_view> globals = tables->globals;
  tables->clear();
  return globals;
}

Renaming rename_variables(ReactiveFunction& fn, Environment& env) {
  Kept<RenameTables> tables;
  tables->clear();
  collect_globals(fn, env, *tables);
  // Used up: a pass after this one may change the values.
  fn.value_notes_known = false;
  fn.value_notes.clear();
  Renaming result;
  {
    Renamer renamer(env, *tables);
    renamer.push();
    for (Param& param : fn.params) renamer.rename_param(param);
    ReactivePlaceWalk<Renamer>(env, renamer, renamer.budget()).block(fn.body);
    renamer.pop();
    renamer.apply(result.changed);
    renamer.answer(tables->globals, result.names);
  }
  // Cleared now, so that the kept tables hold no views into this call.
  tables->clear();
  return result;
}

}  // namespace nuv::vavuv
