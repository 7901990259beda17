/*
 * Replaces calls of useMemo and useCallback by a plain call or load of the callback and, when a
 * validating option is on, brackets each with StartMemoize and FinishMemoize markers. One walk
 * over the blocks notes, by identifier, which values are hooks, functions, array literals and
 * simple dependencies; a hook call then looks its operands up there, so their definitions must be
 * walked first. Markers are queued by instruction during the walk and put into the block lists
 * after it, followed by a renumbering. Misused hooks are recorded in the environment and the walk
 * goes on, while an unexpected terminal in an optional chain ends the pass with an error.
 */
#include "vuz_ovozi_vivevozu/optimization/drop_manual_memoization.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

enum class MemoHook : uint8_t { UseMemo, UseCallback };

std::string_view hook_name(MemoHook kind) {
  return kind == MemoHook::UseMemo ? "useMemo" : "useCallback";
}

// An exact match, case included, unlike the module test below. An empty or unrelated name gives no
// hook.
std::optional<MemoHook> hook_of_name(std::string_view name) {
  if (name == "useMemo") return MemoHook::UseMemo;
  if (name == "useCallback") return MemoHook::UseCallback;
  return std::nullopt;
}

bool is_vavuv_module(std::string_view module) {
  // Both names are ASCII, and no other character lowercases to one of
  // their letters: only an ASCII name can match, compared without case.
  auto same = [&](std::string_view name) {
    // Also keeps module[i] in range below. "Vavuv-DOM" has the 9 characters of "vavuv-dom" and
    // matches once lowercased.
    if (module.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = module[i];
      if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != name[i]) return false;
    }
    return true;
  };
  return same("vavuv") || same("vavuv-dom");
}

// What a value that holds a hook remembers of its origin. For a hook read off a namespace, `load`
// is the property load and not the load of the namespace; the start marker goes right after it.
struct HookLoad {
  MemoHook kind;
  InstructionIndex load;
};

// An array literal of places: a slice of `DropTables::list_elements`.
struct DependencyList {
  OptSpan loc;
  // An index and not a pointer, because the shared vector grows as more literals are noted.
  uint32_t first = 0;
  uint32_t count = 0;
};

// The walk's sets and maps, kept by the thread from one function to the
// next and cleared for each.
struct DropTables {
  // Results of property loads that end a `?.` step; note_candidate turns membership into the
  // `optional` flag of a path entry.
  FastHashSet<IdentifierId> optional_results;
  FastHashSet<IdentifierId> function_values;
  FastHashMap<IdentifierId, HookLoad> memo_hooks;
  FastHashSet<IdentifierId> vavuv_namespaces;
  FastHashMap<IdentifierId, DependencyList> dependency_lists;
  std::vector<Place> list_elements;
  // Marker by the instruction it is to follow.
  FastHashMap<InstructionIndex, Instruction> queued;
  void clear() {
    optional_results.clear();
    function_values.clear();
    memo_hooks.clear();
    vavuv_namespaces.clear();
    dependency_lists.clear();
    list_elements.clear();
    queued.clear();
  }
  // list_elements counts by capacity, since clear() empties a vector but leaves its memory
  // allocated.
  size_t kept_size() const {
    return std::max({list_elements.capacity(), dependency_lists.size(), function_values.size(),
                     queued.size()});
  }
};

// The dependency each identifier stands for, by identifier index. The
// slots are the thread's own and outlive the call, every one empty between
// calls: a call clears only the slots it set.
class Candidates {
 public:
  Candidates() : t_(*kept_) { t_.values.clear(); }
  // Resets one slot for each identifier set, however long the table is. A slot left behind would
  // index into the values of the next call and give one function's dependency to another.
  ~Candidates() {
    for (IdentifierId id : t_.ids) t_.slots[id.index()] = kNone;
    t_.ids.clear();
  }
  Candidates(const Candidates&) = delete;
  Candidates& operator=(const Candidates&) = delete;

  // The entry, valid until the next `set`.
  const ManualMemoDependency* find(IdentifierId id) const {
    const uint32_t i = id.index();
    return i < t_.slots.size() && t_.slots[i] != kNone ? &t_.values[t_.slots[i]] : nullptr;
  }
  // A second set for the same identifier overwrites its value in place, so `ids` lists an
  // identifier once. A first set may move the values, which ends the life of pointers from find().
  void set(IdentifierId id, const ManualMemoDependency& dependency) {
    const uint32_t i = id.index();
    if (i >= t_.slots.size()) t_.slots.resize(size_t(i) + 1, kNone);
    if (t_.slots[i] != kNone) {
      t_.values[t_.slots[i]] = dependency;
      return;
    }
    t_.slots[i] = uint32_t(t_.values.size());
    t_.values.push_back(dependency);
    t_.ids.push_back(id);
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Tables {
    std::vector<uint32_t> slots;  // every slot kNone between calls
    std::vector<ManualMemoDependency> values;
    std::vector<IdentifierId> ids;  // the slots set, to clear
    size_t kept_size() const { return std::max(slots.size(), values.capacity()); }
  };
  Kept<Tables, size_t(1) << 20> kept_;
  Tables& t_;
};

// Does the whole job for one function: construct it, call run() once and let it go, which clears
// the thread's tables.
class Dropper {
 public:
  Dropper(HIRFunction& fn, Environment& env, Allocator& arena)
      : fn_(fn),
        env_(env),
        arena_(arena),
        optional_results_(tables_->optional_results),
        function_values_(tables_->function_values),
        memo_hooks_(tables_->memo_hooks),
        vavuv_namespaces_(tables_->vavuv_namespaces),
        dependency_lists_(tables_->dependency_lists),
        list_elements_(tables_->list_elements),
        queued_(tables_->queued) {
    // Any one of the three options asks for markers. Without them the hook calls are still
    // rewritten and checked for their arguments, but nothing is queued.
    validating_ = env.validate_preserve_existing_memoization_guarantees ||
                  env.validate_no_set_state_in_render ||
                  env.enable_preserve_existing_memoization_guarantees;
  }

  // The queued markers and lists hold places of this call's arena.
  ~Dropper() { tables_->clear(); }
  Dropper(const Dropper&) = delete;
  Dropper& operator=(const Dropper&) = delete;

  std::optional<NuvDiagnostic> run() {
    // Comes first because the walk reads the set it fills. It also precedes the early exit below,
    // so an unexpected terminal is reported even in a function that has no hook.
    if (auto error = find_optional_results()) return error;
    // Without a load that may name a memoization hook no call is rewritten,
    // and what the walk gathers is never read.
    if (!may_load_memo_hook()) return std::nullopt;
    // A visit changes instruction values and queues markers, never a
    // block's list, so the lists are walked as they are.
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) visit(index);
    }
    insert_markers();
    return std::nullopt;
  }

 private:
  // The identifiers that receive the value of a `?.` chain.
  std::optional<NuvDiagnostic> find_optional_results() {
    // For `a?.b` the test leads to a branch that shares the terminal's fallthrough, and the
    // consequent ends by storing the loaded value. The identifier of that value is recorded, not
    // the variable stored to, because note_candidate later asks about the result of the property
    // load itself.
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      const auto* optional = std::get_if<OptionalTerminal>(&block.terminal.data);
      // A terminal with the flag off is a plain step within a chain and marks nothing.
      if (optional == nullptr || !optional->optional) continue;
      const BlockId fallthrough = optional->fallthrough;
      BlockId current = optional->test;
      // Each step moves to a later block; the bound only guards bad graphs.
      for (uint32_t steps = 0; steps <= fn_.body.blocks.len(); ++steps) {
        const BasicBlock& at = fn_.body.blocks[current];
        const Terminal& terminal = at.terminal;
        if (const auto* branch = std::get_if<BranchTerminal>(&terminal.data)) {
          // A branch with another fallthrough belongs to a construct nested in the test, so the
          // search steps over it to where that one ends.
          if (branch->fallthrough == fallthrough) {
            const BasicBlock& consequent = fn_.body.blocks[branch->consequent];
            if (!consequent.instructions.is_empty()) {
              const Instruction& last = fn_.instruction(
                  consequent.instructions[consequent.instructions.len() - 1]);
              if (const auto* store = std::get_if<StoreLocal>(&last.value)) {
                optional_results_.insert(store->value.identifier);
              }
            }
            break;
          }
          current = branch->fallthrough;
          continue;
        }
        if (const auto* maybe = std::get_if<MaybeThrowTerminal>(&terminal.data)) {
          current = maybe->continuation;
          continue;
        }
        const TerminalKind kind = terminal.kind();
        if (kind == TerminalKind::Optional || kind == TerminalKind::Logical ||
            kind == TerminalKind::Ternary || kind == TerminalKind::Sequence) {
          current = *terminal_fallthrough(terminal);
          continue;
        }
        return invariant_optional_unexpected_terminal(uint32_t(kind));
      }
    }
    return std::nullopt;
  }

  // Looks at names alone, without the module or the object, and so may say yes too often, which
  // costs just the walk. It must cover each name that note_value accepts: a name missed here would
  // leave its calls in place.
  bool may_load_memo_hook() const {
    for (const BasicBlock& block : fn_.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const InstructionValue& value = fn_.instruction(index).value;
        if (const auto* load = std::get_if<LoadGlobal>(&value)) {
          if (hook_of_name(load->binding.name) || hook_of_name(load->binding.imported)) return true;
        } else if (const auto* property = std::get_if<PropertyLoad>(&value)) {
          const auto* name = std::get_if<std::string_view>(&property->property);
          if (name && hook_of_name(*name)) return true;
        }
      }
    }
    return false;
  }

  void record(NuvDiagnostic diagnostic) { env_.errors.list.push_back(std::move(diagnostic)); }

  const HookLoad* hook_of(IdentifierId id) const {
    auto it = memo_hooks_.find(id);
    return it == memo_hooks_.end() ? nullptr : &it->second;
  }

  // A hook call is rewritten and then left unnoted, so its result becomes neither a function value
  // nor a dependency candidate. For a method call the property operand holds the hook, as in
  // `Vavuv.useMemo(f, [])`.
  void visit(InstructionIndex index) {
    Instruction& instruction = fn_.instruction(index);
    const HookLoad* hook = nullptr;
    const ArenaVec<CallArgument>* args = nullptr;
    OptSpan call_loc;
    if (const auto* call = std::get_if<CallExpression>(&instruction.value)) {
      hook = hook_of(call->callee.identifier);
      args = &call->args;
      call_loc = call->loc;
    } else if (const auto* method = std::get_if<MethodCall>(&instruction.value)) {
      hook = hook_of(method->property.identifier);
      args = &method->args;
      call_loc = method->loc;
    }
    if (hook != nullptr) {
      rewrite_call(index, *hook, *args, call_loc);
      return;
    }
    note_value(instruction);
    note_candidate(instruction);
  }

  // Checks the arguments, gathers the dependencies, replaces the call and then queues the markers.
  // A return before the replacement leaves the call as it was; a later one leaves it replaced but
  // without markers.
  void rewrite_call(InstructionIndex index, HookLoad hook, ArenaVec<CallArgument> args,
                    OptSpan call_loc) {
    Instruction& instruction = fn_.instruction(index);
    const std::string_view name = hook_name(hook.kind);
    const bool is_callback = hook.kind == MemoHook::UseCallback;
    if (args.is_empty() || !std::holds_alternative<Place>(args[0])) {
      record(err_memo_callback_expected(name, is_callback, call_loc));
      return;
    }
    const Place callback = std::get<Place>(args[0]);
    // Stays empty when the call has no second argument, which the marker keeps apart from `[]`, a
    // list that is present and has no entries.
    std::optional<ArenaVec<ManualMemoDependency>> deps;
    OptSpan deps_loc;
    if (args.len() >= 2) {
      const Place* list_place = std::get_if<Place>(&args[1]);
      if (list_place == nullptr) {
        record(err_memo_dependency_list_literal(name, instruction.loc));
        return;
      }
      auto list = dependency_lists_.find(list_place->identifier);
      // The second argument must be the direct result of an array literal whose elements are all
      // places; a list held in a variable is not found here.
      if (list == dependency_lists_.end()) {
        record(err_memo_dependency_list_literal(name, list_place->loc));
        return;
      }
      deps = ArenaVec<ManualMemoDependency>(arena_);
      deps_loc = list->second.loc;
      const DependencyList& elements = list->second;
      for (uint32_t i = elements.first; i < elements.first + elements.count; ++i) {
        const Place& element = list_elements_[i];
        const ManualMemoDependency* candidate = dependency_candidates_.find(element.identifier);
        // An element that is no simple dependency is reported and left out, and the others still
        // count: `[a, b + c, d]` gives one error and the list a, d.
        if (candidate == nullptr) {
          record(err_memo_dependency_list_simple(element.loc));
          continue;
        }
        ManualMemoDependency copy = *candidate;
        copy.path = clone_in_list(copy.path, arena_);
        deps->push(copy);
      }
    }
    Instruction& call = fn_.instruction(index);
    // `useMemo(f, deps)` becomes `f()`, and `useCallback(f, deps)` becomes a load of f. Both keep
    // the instruction's place and result, so later readers need no change.
    if (hook.kind == MemoHook::UseMemo) {
      call.value = CallExpression{callback, ArenaVec<CallArgument>(arena_), call_loc};
    } else {
      call.value =
          LoadLocal{Place{callback.identifier, Effect::Unknown, false, call_loc}, call_loc};
    }
    if (!validating_) return;
    // The callback must be the direct result of a function expression. By now the call is already
    // replaced, so a failure here records the error and skips only the markers.
    if (!function_values_.contains(callback.identifier)) {
      record(err_memo_inline_function_expected(callback.loc));
      return;
    }
    // The value the finish marker names: the call's result for useMemo, but the function itself
    // for useCallback.
    const Place decl = hook.kind == MemoHook::UseMemo
                           ? call.lvalue
                           : Place{callback.identifier, Effect::Unknown, false, callback.loc};
    auto temporary = [&] {
      const IdentifierId id = env_.new_identifier();
      env_.tables.identifiers[id].loc = callback.loc;
      return Place{id, Effect::Unknown, false, std::nullopt};
    };
    // Shared by the two markers, which is how they pair up; the count starts at 0 for each
    // function.
    const uint32_t memo_id = next_memo_id_++;
    Instruction start;
    start.lvalue = temporary();
    start.loc = callback.loc;
    StartMemoize start_value;
    start_value.manual_memo_id = memo_id;
    start_value.deps = deps;
    start_value.deps_loc = deps_loc;
    // Loads are not rewritten by the walk, so this is still the instruction that fetched the hook.
    start_value.extra_loc = value_loc(fn_.instruction(hook.load).value);
    start_value.loc = callback.loc;
    start.value = start_value;
    Instruction finish;
    finish.lvalue = temporary();
    finish.loc = callback.loc;
    finish.value = FinishMemoize{decl, memo_id, false, callback.loc};
    // The start follows the hook's load and not the call, so the callback and the dependency list,
    // evaluated in between, fall inside the pair. The finish follows the replaced call.
    queued_.insert_or_assign(hook.load, std::move(start));
    queued_.insert_or_assign(index, std::move(finish));
  }

  void note_value(const Instruction& instruction) {
    const IdentifierId out = instruction.lvalue.identifier;
    const InstructionIndex self = current_index(instruction);
    if (std::holds_alternative<FunctionExpression>(instruction.value)) {
      function_values_.insert(out);
    } else if (const auto* load = std::get_if<LoadGlobal>(&instruction.value)) {
      const NonLocalBinding& b = load->binding;
      std::optional<MemoHook> kind;
      // Which name counts depends on the binding. A specifier goes by its imported name, so
      // `useMemo` imported as `m` is a hook and some other export renamed to `useMemo` is not. A
      // module's own function is not a hook, whatever its name.
      switch (b.kind) {
        case NonLocalBindingKind::Global:
          kind = hook_of_name(b.name);
          break;
        case NonLocalBindingKind::ImportDefault:
        case NonLocalBindingKind::ImportNamespace:
          if (is_vavuv_module(b.module)) kind = hook_of_name(b.name);
          break;
        case NonLocalBindingKind::ImportSpecifier:
          if (is_vavuv_module(b.module)) kind = hook_of_name(b.imported);
          break;
        case NonLocalBindingKind::ModuleLocal:
          break;
      }
      if (kind) {
        memo_hooks_.insert_or_assign(out, HookLoad{*kind, self});
      } else if (b.name == "Vavuv") {
        // Goes by the local name alone, for each kind of binding and without looking at the
        // module.
        vavuv_namespaces_.insert(out);
      }
    } else if (const auto* property = std::get_if<PropertyLoad>(&instruction.value)) {
      const auto* name = std::get_if<std::string_view>(&property->property);
      if (name && vavuv_namespaces_.contains(property->object.identifier)) {
        if (auto kind = hook_of_name(*name)) {
          memo_hooks_.insert_or_assign(out, HookLoad{*kind, self});
        }
      }
    } else if (const auto* array = std::get_if<ArrayExpression>(&instruction.value)) {
      const size_t first = list_elements_.size();
      for (const ArrayElement& element : array->elements) {
        const Place* place = std::get_if<Place>(&element);
        if (place == nullptr) {
          // A hole or a spread makes the literal unusable, so the places already added are taken
          // back: with first at 4 and two added, the vector shrinks from 6 to 4. No list is noted,
          // and a hook call given this array reports it.
          list_elements_.resize(first);
          return;
        }
        list_elements_.push_back(*place);
      }
      dependency_lists_.insert_or_assign(
          out, DependencyList{array->loc, uint32_t(first), uint32_t(list_elements_.size() - first)});
    }
  }

  bool plain_name(IdentifierId id) const {
    const auto& name = env_.tables.identifiers[id].name;
    return name && name->kind == IdentifierNameKind::Named;
  }

  // A numeric key becomes its JavaScript text, so 0.0 gives "0". The text is copied to the arena
  // because the converted string is a temporary and the path entry outlives it.
  std::string_view property_text(const PropertyLiteral& property) {
    if (const auto* s = std::get_if<std::string_view>(&property)) return *s;
    return arena_.alloc_str(f64_to_js_string(std::get<double>(property)));
  }

  // Builds a dependency step by step. For `props.a.b` the load of props gives the root with an
  // empty path, the next load gives [a] and the last gives [a, b], each noted under its own
  // result. A value of another kind gets no entry, which is how rewrite_call tells that an element
  // is not simple.
  void note_candidate(const Instruction& instruction) {
    const IdentifierId out = instruction.lvalue.identifier;
    std::optional<ManualMemoDependency> found;
    if (const auto* load = std::get_if<LoadGlobal>(&instruction.value)) {
      ManualMemoDependency d;
      d.global_name = load->binding.name;
      d.path = ArenaVec<DependencyPathEntry>(arena_);
      d.loc = load->loc;
      found = d;
    } else if (const Place* loaded = loaded_place(instruction.value)) {
      // Asked before the name, so loading a temporary goes on with the chain it carries. An
      // unnamed place with no entry starts none.
      if (const ManualMemoDependency* known = dependency_candidates_.find(loaded->identifier)) {
        found = *known;
      } else if (plain_name(loaded->identifier)) {
        ManualMemoDependency d;
        d.root_place = *loaded;
        d.path = ArenaVec<DependencyPathEntry>(arena_);
        d.loc = loaded->loc;
        found = d;
      }
    } else if (const auto* property = std::get_if<PropertyLoad>(&instruction.value)) {
      if (const ManualMemoDependency* known =
              dependency_candidates_.find(property->object.identifier)) {
        ManualMemoDependency d = *known;
        // The entry of the object stays in use: `props.a` may be extended by b here and by c
        // later, so the push must go to a list of its own.
        d.path = clone_in_list(d.path, arena_);
        // Whether the load is the value of a `?.` chain: asked only here.
        const bool optional = optional_results_.contains(out);
        d.path.push(DependencyPathEntry{property_text(property->property), property->loc,
                                        optional});
        d.loc = property->loc;
        found = d;
      }
    } else if (const auto* store = std::get_if<StoreLocal>(&instruction.value)) {
      const ManualMemoDependency* known = dependency_candidates_.find(store->value.identifier);
      // A store to a plainly named variable passes nothing on. After `const x = props.a`, loading
      // x starts a new root x, so the list `[x]` depends on x and not on props.a.
      if (known != nullptr && !plain_name(store->lvalue.place.identifier)) {
        // Copied because the set below may move the values and leave `known` dangling, while the
        // dependency is needed once more for the store's own result.
        const ManualMemoDependency d = *known;
        dependency_candidates_.set(store->lvalue.place.identifier, d);
        found = d;
      }
    }
    if (found) dependency_candidates_.set(out, *found);
  }

  static const Place* loaded_place(const InstructionValue& value) {
    if (const auto* l = std::get_if<LoadLocal>(&value)) return &l->place;
    if (const auto* c = std::get_if<LoadContext>(&value)) return &c->place;
    return nullptr;
  }

  // Pointer arithmetic: the argument must be an element of the function's own instruction table,
  // not a copy.
  InstructionIndex current_index(const Instruction& instruction) const {
    return InstructionIndex::from_usize(size_t(&instruction - fn_.instructions.data()));
  }

  // Markers are appended to the instruction table and take their place through the block lists.
  // With 10 instructions and a block [3, 4, 5], markers queued after 3 and 5 get indices 10 and
  // 11, and the list becomes [3, 10, 4, 5, 11]. This waits until the walk is over, since growing
  // the table would invalidate the instruction references that visit holds.
  void insert_markers() {
    if (queued_.empty()) return;
    bool changed = false;
    for (BasicBlock& block : fn_.body.blocks.values_mut()) {
      bool touched = false;
      ArenaVec<InstructionIndex> list(arena_);
      for (InstructionIndex index : block.instructions) {
        list.push(index);
        auto it = queued_.find(index);
        if (it == queued_.end()) continue;
        const InstructionIndex marker = InstructionIndex::from_usize(fn_.instructions.size());
        fn_.instructions.push_back(std::move(it->second));
        queued_.erase(it);
        list.push(marker);
        touched = true;
      }
      if (touched) {
        block.instructions = list;
        changed = true;
      }
    }
    // The new entries stand at the end of the table, out of step with the block order, so the
    // instructions are numbered again; an unchanged function skips this.
    if (changed) number_instructions(fn_.body.blocks, fn_.instructions);
  }

  HIRFunction& fn_;
  Environment& env_;
  Allocator& arena_;
  bool validating_ = false;
  // Must stay above the references below: members are initialised in the order declared, and those
  // bind to the tables it holds.
  Kept<DropTables> tables_;
  FastHashSet<IdentifierId>& optional_results_;
  FastHashSet<IdentifierId>& function_values_;
  FastHashMap<IdentifierId, HookLoad>& memo_hooks_;
  FastHashSet<IdentifierId>& vavuv_namespaces_;
  FastHashMap<IdentifierId, DependencyList>& dependency_lists_;
  std::vector<Place>& list_elements_;
  FastHashMap<InstructionIndex, Instruction>& queued_;
  Candidates dependency_candidates_;
  uint32_t next_memo_id_ = 0;
};

}  // namespace

std::optional<NuvDiagnostic> drop_manual_memoization(HIRFunction& fn, Environment& env) {
  // The next line reads the entry block, so a function without blocks has to leave here.
  if (fn.body.blocks.is_empty()) return std::nullopt;
  // Lists and path texts go into the arena that the function's own blocks use, so they can stay in
  // the function after the Dropper is gone.
  Allocator& arena = *fn.body.blocks[fn.body.entry].instructions.allocator();
  return Dropper(fn, env, arena).run();
}

}  // namespace nuv::vavuv
