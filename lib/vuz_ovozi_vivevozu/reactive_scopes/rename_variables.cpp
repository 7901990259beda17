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
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

using NameSet = absl::flat_hash_set<std::string_view>;

std::optional<FunctionId> nested_function(const InstructionValue& value) {
  if (const auto* f = std::get_if<FunctionExpression>(&value)) return f->lowered_func;
  if (const auto* m = std::get_if<ObjectMethod>(&value)) return m->lowered_func;
  return std::nullopt;
}

// The tables of one renaming, kept by the thread between functions (small
// hash tables keep their storage when cleared).
struct RenameTables {
  NameSet seen{};
  absl::flat_hash_set<uint32_t> walked_functions{};
  std::vector<std::string_view> scoped{};
  std::vector<uint32_t> marks{};
  absl::flat_hash_map<std::string_view, uint32_t> live{};
  absl::flat_hash_map<std::string_view, uint64_t> hints{};
  NameSet globals{};
  std::vector<std::optional<std::string_view>> chosen{};
  NameSet names_set{};
  absl::flat_hash_set<const HIRFunction*> walked{};

  size_t kept_size() const { return chosen.capacity(); }
  void clear() {
    seen.clear();
    walked_functions.clear();
    scoped.clear();
    marks.clear();
    live.clear();
    hints.clear();
    globals.clear();
    chosen.clear();
    names_set.clear();
    walked.clear();
  }
};

struct GlobalCollector : ReactiveFunctionVisitor<GlobalCollector> {
  GlobalCollector(Environment& env, RenameTables& tables)
      : ReactiveFunctionVisitor(env), seen(tables.seen), walked(tables.walked_functions) {}

  std::vector<std::string_view> order{};
  NameSet& seen;
  absl::flat_hash_set<uint32_t>& walked;

  void add(std::string_view name) {
    if (seen.insert(name).second) order.push_back(name);
  }

  void note(const InstructionValue& value) {
    if (const auto* g = std::get_if<LoadGlobal>(&value)) add(g->binding.name);
  }

  // A nested function and those inside it, each once, with an explicit
  // stack so deep nesting costs no native stack.
  void walk_nested(FunctionId root) {
    std::vector<FunctionId> pending{root};
    while (!pending.empty()) {
      const FunctionId id = pending.back();
      pending.pop_back();
      if (!walked.insert(id.raw()).second) continue;
      HIRFunction& function = env().tables.functions[id];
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

  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    if (const InstructionValue* hir = value.instruction()) {
      note(*hir);
      if (std::optional<FunctionId> nested = nested_function(*hir)) walk_nested(*nested);
      return std::nullopt;
    }
    return ReactiveFunctionVisitor::visit_value(id, value);
  }
  ReactiveStatus visit_instruction(ReactiveInstruction& instruction) {
    return visit_value(instruction.id, instruction.value);
  }
};

class Renamer : public ReactiveFunctionVisitor<Renamer> {
 public:
  Renamer(Environment& env, const std::vector<std::string_view>& globals, RenameTables& tables)
      : ReactiveFunctionVisitor(env),
        scoped_(tables.scoped),
        marks_(tables.marks),
        live_(tables.live),
        hints_(tables.hints),
        globals_(tables.globals),
        chosen_(tables.chosen),
        names_set_(tables.names_set),
        walked_(tables.walked) {
    for (std::string_view g : globals) globals_.insert(g);
    size_t declarations = 0;
    for (const Identifier& identifier : env.tables.identifiers) {
      if (identifier.declaration_id.is_some()) {
        declarations = std::max<size_t>(declarations, identifier.declaration_id.index() + size_t{1});
      }
    }
    chosen_.assign(declarations, std::nullopt);
    push();
  }

  // A block's names sit at the end of one list, from the block's mark on.
  void push() { marks_.push_back(uint32_t(scoped_.size())); }
  void pop() {
    const uint32_t mark = marks_.back();
    for (size_t i = mark; i < scoped_.size(); ++i) {
      const std::string_view name = scoped_[i];
      auto it = live_.find(name);
      if (--it->second == 0) {
        live_.erase(it);
        freed(name);
      }
    }
    scoped_.resize(mark);
    marks_.pop_back();
  }

  void rename_identifier(IdentifierId id) {
    Identifier& identifier = env().tables.identifiers[id];
    if (!identifier.name) return;
    const uint32_t declaration = identifier.declaration_id.index();
    if (declaration >= chosen_.size() || chosen_[declaration]) return;
    const IdentifierName& name = *identifier.name;
    const bool promoted = name.kind == IdentifierNameKind::Promoted && name.value.size() >= 2 &&
                          name.value[0] == '#' && (name.value[1] == 't' || name.value[1] == 'T');
    const char letter = promoted ? name.value[1] : 0;
    auto taken = [&](std::string_view c) { return live_.contains(c) || globals_.contains(c); };
    // A promoted temporary takes the first free `t<k>`; a named one keeps
    // its name when free, else takes the first free `name$<k>`. The search
    // starts at the base's hint, below which every number is taken, so
    // many names of one base cost linear time, not quadratic.
    std::string candidate;
    if (!promoted && !taken(name.value)) {
      choose(declaration, intern(name.value));
      return;
    }
    uint64_t& hint = hints_[promoted ? name.value.substr(0, 2) : name.value];
    for (uint64_t k = hint;; ++k) {
      if (promoted) {
        candidate.assign(1, letter);
      } else {
        candidate.assign(name.value);
        candidate.push_back('$');
      }
      candidate += std::to_string(k);
      if (!taken(candidate)) {
        hint = k + 1;
        break;
      }
    }
    choose(declaration, intern(candidate));
  }

  void choose(uint32_t declaration, std::string_view stored) {
    chosen_[declaration] = stored;
    scoped_.push_back(stored);
    ++live_[stored];
    if (names_set_.insert(stored).second) names_.push_back(stored);
  }

  void rename_param(Param& param) {
    Place& place = std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                                        : std::get<SpreadPattern>(param).place;
    rename_identifier(place.identifier);
  }

  ReactiveStatus visit_block(ReactiveBlock& block) {
    push();
    ReactiveStatus status = ReactiveFunctionVisitor::visit_block(block);
    pop();
    return status;
  }
  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    for (IdentifierId declaration : env().tables.scopes[scope.scope].declarations) {
      rename_identifier(declaration);
    }
    return visit_block(scope.instructions);
  }
  ReactiveStatus visit_pruned_scope(PrunedReactiveScopeBlock& scope) {
    return ReactiveFunctionVisitor::visit_block(scope.instructions);
  }
  ReactiveStatus visit_place(InstructionId, Place& place) {
    rename_identifier(place.identifier);
    return std::nullopt;
  }
  ReactiveStatus visit_lvalue(InstructionId, Place& place) {
    rename_identifier(place.identifier);
    return std::nullopt;
  }
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    VAVUV_REACTIVE_TRY(ReactiveFunctionVisitor::visit_value(id, value));
    if (const InstructionValue* hir = value.instruction()) {
      if (std::optional<FunctionId> nested = nested_function(*hir)) {
        return visit_hir_function(env().tables.functions[*nested]);
      }
    }
    return std::nullopt;
  }
  // Each nested function is walked once: a function two levels down is
  // reached both from its parent's instruction and from the walk of the
  // parent, and the second walk would find every declaration named already.
  ReactiveStatus visit_hir_function(HIRFunction& function) {
    if (!walked_.insert(&function).second) return std::nullopt;
    return ReactiveFunctionVisitor::visit_hir_function(function);
  }

  void apply() {
    for (Identifier& identifier : env().tables.identifiers) {
      if (!identifier.name) continue;
      const uint32_t declaration = identifier.declaration_id.index();
      if (declaration >= chosen_.size() || !chosen_[declaration]) continue;
      identifier.name = IdentifierName{IdentifierNameKind::Named, *chosen_[declaration]};
    }
  }

  // The names chosen, then the globals read that no name took.
  std::vector<std::string_view> answer(const std::vector<std::string_view>& globals) {
    std::vector<std::string_view> out = std::move(names_);
    for (std::string_view g : globals) {
      if (!names_set_.contains(g)) out.push_back(g);
    }
    return out;
  }

 private:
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
      if (auto it = hints_.find(base); it != hints_.end()) it->second = std::min(it->second, k);
    };
    if (prefix.size() == 1 && (prefix[0] == 't' || prefix[0] == 'T')) {
      const char key[2] = {'#', prefix[0]};
      lower(std::string_view(key, 2));
    }
    if (prefix.size() >= 2 && prefix.back() == '$') lower(prefix.substr(0, prefix.size() - 1));
  }

  std::string_view intern(std::string_view text) {
    Environment& e = env();
    if (e.arena != nullptr) return e.arena->alloc_str(text);
    return e.owned_names.emplace_back(text);
  }

  std::vector<std::string_view>& scoped_;
  std::vector<uint32_t>& marks_;
  absl::flat_hash_map<std::string_view, uint32_t>& live_;
  // Per base ("#t", "#T" or a name): the first number that may be free.
  absl::flat_hash_map<std::string_view, uint64_t>& hints_;
  NameSet& globals_;
  std::vector<std::optional<std::string_view>>& chosen_;
  std::vector<std::string_view> names_{};
  NameSet& names_set_;
  absl::flat_hash_set<const HIRFunction*>& walked_;
};

}  // namespace

namespace {

std::vector<std::string_view> collect_globals(ReactiveFunction& fn, Environment& env,
                                              RenameTables& tables) {
  GlobalCollector collector(env, tables);
  (void)collector.visit_block(fn.body);
  return std::move(collector.order);
}

}  // namespace

std::vector<std::string_view> collect_referenced_globals(ReactiveFunction& fn, Environment& env) {
  Kept<RenameTables> tables;
  tables->clear();
  std::vector<std::string_view> globals = collect_globals(fn, env, *tables);
  tables->clear();
  return globals;
}

std::vector<std::string_view> rename_variables(ReactiveFunction& fn, Environment& env) {
  Kept<RenameTables> tables;
  tables->clear();
  const std::vector<std::string_view> globals = collect_globals(fn, env, *tables);
  std::vector<std::string_view> answer;
  {
    Renamer renamer(env, globals, *tables);
    renamer.push();
    for (Param& param : fn.params) renamer.rename_param(param);
    (void)renamer.visit_block(fn.body);
    renamer.pop();
    renamer.apply();
    answer = renamer.answer(globals);
  }
  // Cleared now, so that the kept tables hold no views into this call.
  tables->clear();
  return answer;
}

}  // namespace nuv::vavuv
