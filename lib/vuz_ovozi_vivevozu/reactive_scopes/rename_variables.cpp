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
#include "absl/container/inlined_vector.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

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

// Flags by identifier or declaration index (both index the function's
// identifier table), for the checks over the reactive tree.
struct IdFlags {
  std::vector<uint8_t> flags;

  void clear() { flags.clear(); }
  void reset(size_t size) { flags.assign(size, 0); }
  uint8_t& operator[](uint32_t index) {
    if (index >= flags.size()) flags.resize(size_t(index) + 1, 0);
    return flags[index];
  }
};

bool is_loop(ReactiveTerminalKind kind) {
  return kind == ReactiveTerminalKind::DoWhile || kind == ReactiveTerminalKind::While ||
         kind == ReactiveTerminalKind::For || kind == ReactiveTerminalKind::ForOf ||
         kind == ReactiveTerminalKind::ForIn;
}

// The checks over the reactive tree, in one walk.
//
// Provenance judges each hand-memoized value by where it comes from: it
// must be made inside a memoized scope (or be a copy of such a value), and
// nothing of its computation may run outside one.
//
// Temporaries: code generation keeps a temporary's code under its
// declaration and pastes it at every read of that declaration, whichever
// SSA version the read names (a value block's result is written as one
// version and read as the join of its arms). So a read is defined when some
// instruction writes the same declaration.
//
// The steps cannot fail, so they take the light walk: the places and values
// of the visitor's walk, in its order.
struct TreeChecks : ReactivePlaceSteps {
  TreeChecks(Environment& env, IdFlags& flags, std::vector<uint32_t>& reads)
      : env(env), flags(flags), reads(reads) {}
  static constexpr bool kLvalues = true;
  static constexpr bool kPlaces = true;
  Environment& env;
  bool dissolved_allowed = false;
  uint32_t depth = 0;
  // One table for both checks, since identifiers and declarations share
  // one index space and the bits differ. By identifier: kCached, a value
  // made inside a memoized scope or a copy of one. By variable
  // (declaration): kWritten once anything is written to it, and kUncached
  // once a value that was not cached is. A phi joining a variable's
  // versions is written by no instruction of its own.
  static constexpr uint8_t kCached = 1;
  static constexpr uint8_t kWritten = 2;
  static constexpr uint8_t kUncached = 4;
  // By declaration of an unnamed identifier.
  static constexpr uint8_t kTemporaryWritten = 8;
  static constexpr uint8_t kTemporaryRead = 16;
  IdFlags& flags;
  std::vector<uint32_t>& reads;  // each read temporary declaration once
  // Off while a declaration without a value is walked: it writes nothing
  // the provenance follows, but its places count for the temporaries.
  bool provenance = true;
  // Whether the instruction being visited copies a cached value.
  bool copying_cached = false;
  struct Region {
    bool worked = false;          // anything but cheap values ran
    bool worked_outside = false;  // some of it outside every scope
  };
  // The open regions by manual memo id, in the order they opened.
  struct OpenRegion {
    uint32_t id;
    Region region;
  };
  absl::InlinedVector<OpenRegion, 4> open{};
  bool lost = false;

  const Identifier& identifier(const Place& place) {
    return env.tables.identifiers[place.identifier];
  }
  uint32_t variable(const Place& place) { return identifier(place).declaration_id.index(); }
  bool is_cached(const Place& place) {
    if ((flags[place.identifier.index()] & kCached) != 0) return true;
    const uint8_t state = flags[variable(place)];
    return (state & kWritten) != 0 && (state & kUncached) == 0;
  }
  void note_work() {
    for (OpenRegion& open_region : open) {
      open_region.region.worked = true;
      if (depth == 0) open_region.region.worked_outside = true;
    }
  }
  void note_write(const Place& place, uint32_t variable, bool from_cache) {
    if (from_cache) flags[place.identifier.index()] |= kCached;
    uint8_t& state = flags[variable];
    state |= kWritten;
    if (!from_cache) state |= kUncached;
  }
  OpenRegion* find_open(uint32_t id) {
    for (OpenRegion& open_region : open) {
      if (open_region.id == id) return &open_region;
    }
    return nullptr;
  }
  bool temporaries_written() {
    for (uint32_t id : reads) {
      if ((flags[id] & kTemporaryWritten) == 0) return false;
    }
    return true;
  }

  void scope(ReactiveScopeBlock&) { ++depth; }
  void scope_done(ReactiveScopeBlock&) { --depth; }
  // A loop's work runs before any of its parts is walked.
  void terminal(ReactiveTerminalStatement& statement) {
    if (is_loop(statement.kind())) note_work();
  }
  void lvalue(InstructionId, Place& place) {
    const Identifier& id = identifier(place);
    const uint32_t variable = id.declaration_id.index();
    if (provenance) note_write(place, variable, depth > 0 || copying_cached);
    if (!id.name) flags[variable] |= kTemporaryWritten;
  }
  void place(InstructionId, Place& place) {
    const Identifier& id = identifier(place);
    if (id.name) return;
    uint8_t& state = flags[id.declaration_id.index()];
    if ((state & kTemporaryRead) == 0) reads.push_back(id.declaration_id.index());
    state |= kTemporaryRead;
  }
  // Each HIR value; the places of the value touch no region, so noting
  // the work after them, not before, changes nothing.
  void value(InstructionId, InstructionValue& hir) {
    if (provenance && !recomputes_cheaply(value_kind(hir))) note_work();
  }
  // Before the lvalues, which the copy's provenance decides.
  void instruction_enter(ReactiveInstruction& instruction) {
    const InstructionValue* value = instruction.value.instruction();
    if (value == nullptr) {
      copying_cached = false;
      return;
    }
    // A declaration without a value writes nothing; it is a leaf, so
    // nothing below turns the provenance on again.
    if (std::holds_alternative<DeclareLocal>(*value) ||
        std::holds_alternative<DeclareContext>(*value)) {
      provenance = false;
      return;
    }
    const Place* copied = nullptr;
    if (const auto* load = std::get_if<LoadLocal>(value)) {
      copied = &load->place;
    } else if (const auto* cast = std::get_if<TypeCastExpression>(value)) {
      copied = &cast->value;
    } else if (const auto* store = std::get_if<StoreLocal>(value)) {
      copied = &store->value;
    }
    copying_cached = copied != nullptr && is_cached(*copied);
  }
  void instruction_done(ReactiveInstruction& instruction) {
    copying_cached = false;
    const InstructionValue* value = instruction.value.instruction();
    if (value == nullptr) return;
    if (std::holds_alternative<DeclareLocal>(*value) ||
        std::holds_alternative<DeclareContext>(*value)) {
      provenance = true;
      return;
    }
    if (const auto* start = std::get_if<StartMemoize>(value)) {
      if (OpenRegion* found = find_open(start->manual_memo_id)) {
        found->region = Region{};
      } else {
        open.push_back(OpenRegion{start->manual_memo_id, Region{}});
      }
    } else if (const auto* finish = std::get_if<FinishMemoize>(value)) {
      OpenRegion* found = find_open(finish->manual_memo_id);
      const Region region = found != nullptr ? found->region : Region{true, true};
      if (found != nullptr) open.erase(open.begin() + (found - open.data()));
      // A computation of cheap values only makes nothing new: running it
      // again gives the memoized result.
      if (!region.worked) return;
      if (finish->pruned) {
        if (!dissolved_allowed) lost = true;
      } else if (region.worked_outside || !is_cached(finish->decl)) {
        lost = true;
      }
    }
  }
};

// The flags and read list of the tree checks.
struct TreeScratch {
  IdFlags flags;
  std::vector<uint32_t> reads;
  size_t kept_size() const { return std::max(flags.flags.capacity(), reads.capacity()); }
  void clear() {
    flags.clear();
    reads.clear();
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

  // The tree walk's steps (run through `RenameAndCheck`).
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

// The renaming and the output tree checks in one walk. Their steps share
// no state: the renamer writes the names it chooses only after the walk,
// and the checks read whether an identifier is named and its declaration,
// which no renaming changes. So each step runs both, in the walk's order.
struct RenameAndCheck : ReactivePlaceSteps {
  static constexpr bool kLvalues = true;
  static constexpr bool kPlaces = true;
  Renamer& renamer;
  TreeChecks& checks;

  RenameAndCheck(Renamer& renamer, TreeChecks& checks) : renamer(renamer), checks(checks) {}

  void enter_block() { renamer.enter_block(); }
  void leave_block() { renamer.leave_block(); }
  void scope(ReactiveScopeBlock& scope) {
    renamer.scope(scope);
    checks.scope(scope);
  }
  void scope_done(ReactiveScopeBlock& scope) { checks.scope_done(scope); }
  void terminal(ReactiveTerminalStatement& statement) { checks.terminal(statement); }
  void instruction_enter(ReactiveInstruction& instruction) {
    checks.instruction_enter(instruction);
  }
  void instruction_done(ReactiveInstruction& instruction) { checks.instruction_done(instruction); }
  void lvalue(InstructionId id, Place& place) {
    renamer.lvalue(id, place);
    checks.lvalue(id, place);
  }
  void place(InstructionId id, Place& place) {
    renamer.place(id, place);
    checks.place(id, place);
  }
  void value(InstructionId id, InstructionValue& hir) {
    renamer.value(id, hir);
    checks.value(id, hir);
  }
};

// The checks' state for a walk of `fn`.
TreeChecks start_tree_checks(Environment& env, TreeScratch& s) {
  s.clear();
  s.flags.reset(env.tables.identifiers.size());
  TreeChecks checks(env, s.flags, s.reads);
  // Without the guarantee the configuration lets a memo whose value does
  // not escape be dissolved; the others must still be kept.
  checks.dissolved_allowed = !env.config.enable_preserve_existing_memoization_guarantees;
  return checks;
}

OutputTreeChecks answer(TreeChecks& checks) {
  return OutputTreeChecks{!checks.lost, checks.temporaries_written()};
}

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
    Kept<TreeScratch> scratch;
    TreeChecks checks = start_tree_checks(env, *scratch);
    Renamer renamer(env, *tables);
    renamer.push();
    for (Param& param : fn.params) renamer.rename_param(param);
    RenameAndCheck both(renamer, checks);
    ReactivePlaceWalk<RenameAndCheck>(env, both, renamer.budget()).block(fn.body);
    fn.output_checks.reset();
    if (!may_hold(fn, InstructionValueKind::DeclareContext)) fn.output_checks = answer(checks);
    renamer.pop();
    renamer.apply(result.changed);
    renamer.answer(tables->globals, result.names);
  }
  // Cleared now, so that the kept tables hold no views into this call.
  tables->clear();
  return result;
}

OutputTreeChecks output_tree_checks(ReactiveFunction& fn, Environment& env) {
  Kept<TreeScratch> scratch;
  TreeChecks checks = start_tree_checks(env, *scratch);
  NestingBudget budget;
  ReactivePlaceWalk<TreeChecks>(env, checks, budget).block(fn.body);
  return answer(checks);
}

}  // namespace nuv::vavuv
