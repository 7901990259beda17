#include "vuz_ovozi_vivevozu/inference/find_invoked_functions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

// The tables of a walk, kept by the thread from one call to the next; the
// call resets each.
struct InvokedTables {
  FunctionTemporaryMap map;
  // Function -> the keys of the entries made for it.
  absl::flat_hash_map<uint32_t, absl::InlinedVector<uint32_t, 2>> keys_by_function;
  std::vector<uint8_t> marked;
  std::vector<uint32_t> reached;
  std::vector<uint32_t> marked_past;
  // What the second sweep of a walk reads, noted by the first in block and
  // instruction order: an instruction it acts on, or a returned value. A
  // nested walk notes its own past the end of its caller's and takes them
  // back when done.
  struct Step {
    const Instruction* instruction = nullptr;
    const Place* returned = nullptr;
  };
  std::vector<Step> steps;
  // By identifier index: the stamp of the last call that made an entry for
  // it, so that most reads (of values that are no function) skip the map;
  // the stamps go on from call to call, so the table is never cleared.
  std::vector<uint32_t> entry_stamp;
  uint32_t last_stamp = 0;
  size_t kept_size() const {
    return std::max(
        {map.size(), marked.size(), reached.capacity(), entry_stamp.size(), steps.capacity()});
  }
};

struct InvokedWalk {
  const Environment& env;
  InvokedTables& tables;
  FunctionTemporaryMap& map = tables.map;
  InvokedFunctionsMemo* memo = nullptr;
  NestingBudget budget{};
  // The clock of entries made, and the oldest entry the walk in progress
  // has read (a walk reading none made before it began gives what a walk
  // of its function alone gives).
  uint64_t clock = 0;
  uint64_t oldest_read = UINT64_MAX;

  // Scratch of the closure: a mark per function id, and the functions
  // reached.
  std::vector<uint8_t>& marked_ = tables.marked;
  std::vector<uint32_t>& reached_ = tables.reached;

  // Ids past the function table (never made by a sound lowering) are
  // marked in a list of their own.
  std::vector<uint32_t>& marked_past_ = tables.marked_past;

  // Whether `function` was not marked yet.
  bool mark(uint32_t function) {
    if (function >= env.tables.functions.size()) {
      if (std::find(marked_past_.begin(), marked_past_.end(), function) != marked_past_.end()) {
        return false;
      }
      marked_past_.push_back(function);
      return true;
    }
    if (marked_.size() < env.tables.functions.size()) marked_.resize(env.tables.functions.size(), 0);
    if (marked_[function] != 0) return false;
    marked_[function] = 1;
    return true;
  }

  void note_read(const FunctionTemporary& temporary) {
    oldest_read = std::min(oldest_read, temporary.made);
  }

  // Function -> the keys of the entries made for it (an entry replaced
  // since by one for another function is skipped where it is read).
  absl::flat_hash_map<uint32_t, absl::InlinedVector<uint32_t, 2>>& keys_by_function =
      tables.keys_by_function;

  // The call's stamp in `tables.entry_stamp`, which covers the keys below
  // its size; a key past it is looked up in the map.
  uint32_t stamp = 0;
  std::vector<uint32_t>& entry_stamp = tables.entry_stamp;
  // Whether the map may hold `key`: every entry is made by `set_entry`,
  // which stamps its key, and none is erased while the call runs.
  bool may_hold(uint32_t key) const {
    return key >= entry_stamp.size() || entry_stamp[key] == stamp;
  }

  void set_entry(uint32_t key, FunctionId function, const FunctionIdSet& may_call) {
    if (key < entry_stamp.size()) entry_stamp[key] = stamp;
    keys_by_function[function.index()].push_back(key);
    FunctionTemporary& entry = map[key];
    entry.function = function;
    entry.may_call = may_call;
    entry.made = ++clock;
  }

  const FunctionTemporary* entry(IdentifierId id) {
    if (map.empty()) return nullptr;  // most walks meet no function value
    if (!may_hold(id.index())) return nullptr;
    auto it = map.find(id.index());
    if (it == map.end()) return nullptr;
    note_read(it->second);
    return &it->second;
  }
  void copy_entry(IdentifierId from, IdentifierId to) {
    const FunctionTemporary* found = entry(from);
    if (found == nullptr) return;
    // A copy: the entry may move when the map grows.
    const FunctionIdSet may_call = found->may_call;
    set_entry(to.index(), found->function, may_call);
  }
  void add_if_function(const Place& place, FunctionIdSet& result) {
    if (const FunctionTemporary* found = entry(place.identifier)) result.insert(found->function);
  }

  // Whether the callee's function type names a shape whose signature is a
  // hook's; a shape the registry does not know counts as no hook.
  bool is_hook_callee(const Place& callee) const {
    if (callee.identifier.index() >= env.tables.identifiers.size()) return false;
    const TypeId type_id = env.tables.identifiers[callee.identifier].type;
    if (type_id.index() >= env.tables.types.size()) return false;
    const Type& type = env.tables.types[type_id];
    if (type.form != TypeForm::Function || !type.shape_id) return false;
    const ObjectShape* shape = env.shapes.get(*type.shape_id);
    return shape != nullptr && shape->function_signature &&
           shape->function_signature->hook_kind.has_value();
  }

  FunctionIdSet walk(const HIRFunction& fn) {
    std::vector<InvokedTables::Step>& steps = tables.steps;
    const size_t first_step = steps.size();
    for (const auto& [block_id, block] : fn.body.blocks) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        switch (value_kind(instr.value)) {
          case InstructionValueKind::FunctionExpression:
            set_entry(instr.lvalue.identifier.index(),
                      std::get<FunctionExpression>(instr.value).lowered_func, FunctionIdSet{});
            steps.push_back({&instr, nullptr});
            break;
          case InstructionValueKind::StoreLocal: {
            const auto& store = std::get<StoreLocal>(instr.value);
            copy_entry(store.value.identifier, store.lvalue.place.identifier);
            break;
          }
          case InstructionValueKind::LoadLocal:
            copy_entry(std::get<LoadLocal>(instr.value).place.identifier, instr.lvalue.identifier);
            break;
          case InstructionValueKind::CallExpression:
          case InstructionValueKind::JsxExpression:
          case InstructionValueKind::JsxFragment:
            steps.push_back({&instr, nullptr});
            break;
          default:
            break;
        }
      }
      if (const auto* ret = std::get_if<ReturnTerminal>(&block.terminal.data)) {
        steps.push_back({nullptr, &ret->value});
      }
    }
    const size_t end_step = steps.size();
    // No function value anywhere in reach: nothing below can be found.
    if (map.empty()) {
      steps.resize(first_step);
      return {};
    }
    FunctionIdSet result;
    // The instructions and returns the second sweep acts on, as the first
    // noted them; a copy of each, since a nested walk may move the list.
    for (size_t at = first_step; at < end_step; ++at) {
      const InvokedTables::Step step = steps[at];
      if (step.instruction == nullptr) {
        add_if_function(*step.returned, result);
        continue;
      }
      const Instruction& instr = *step.instruction;
      if (const auto* call = std::get_if<CallExpression>(&instr.value)) {
        if (const FunctionTemporary* callee = entry(call->callee.identifier)) {
          result.insert(callee->function);
        } else if (is_hook_callee(call->callee)) {
          for (const CallArgument& arg : call->args) {
            if (const Place* place = std::get_if<Place>(&arg)) add_if_function(*place, result);
          }
        }
      } else if (const auto* jsx = std::get_if<JsxExpression>(&instr.value)) {
        for (const JsxAttribute& attribute : jsx->props) {
          if (const auto* plain = std::get_if<JsxPlainAttribute>(&attribute)) {
            add_if_function(plain->place, result);
          }
        }
        if (jsx->children) {
          for (const Place& child : *jsx->children) add_if_function(child, result);
        }
      } else if (const auto* fragment = std::get_if<JsxFragment>(&instr.value)) {
        for (const Place& child : fragment->children) add_if_function(child, result);
      } else if (const auto* f = std::get_if<FunctionExpression>(&instr.value)) {
        if (f->lowered_func.index() >= env.tables.functions.size()) continue;
        const HIRFunction& inner = env.tables.functions[f->lowered_func];
        FunctionIdSet called;
        const uint64_t began = clock;
        const uint64_t outer_oldest = oldest_read;
        oldest_read = UINT64_MAX;
        budget.run([&] { called = walk(inner); });
        if (memo != nullptr && oldest_read > began && !budget.exceeded()) {
          memo->keep(f->lowered_func, called);
        }
        oldest_read = std::min(outer_oldest, oldest_read);
        auto it = map.find(instr.lvalue.identifier.index());
        if (it != map.end()) {
          note_read(it->second);
          it->second.may_call.insert_all(called);
        }
      }
    }
    steps.resize(first_step);
    // Close over what the invoked functions may call, to any depth: each
    // function reached has the entries made for it read once, instead of
    // every entry of the walk being read again until nothing is added.
    // Membership is a mark per function id, the set sorted once at the end.
    std::vector<uint32_t>& reached = reached_;
    const size_t base = reached.size();  // a walk further out may have left none
    for (uint32_t function : result.raw()) mark(function);
    reached.insert(reached.end(), result.raw().begin(), result.raw().end());
    for (size_t i = base; i < reached.size(); ++i) {
      const uint32_t function = reached[i];
      auto keys = keys_by_function.find(function);
      if (keys == keys_by_function.end()) continue;
      for (uint32_t key : keys->second) {
        auto it = map.find(key);
        if (it == map.end() || it->second.function.index() != function) continue;
        note_read(it->second);
        for (uint32_t callee : it->second.may_call.raw()) {
          if (mark(callee)) reached.push_back(callee);
        }
      }
    }
    for (size_t i = base; i < reached.size(); ++i) {
      if (reached[i] < marked_.size()) marked_[reached[i]] = 0;
    }
    marked_past_.clear();
    if (reached.size() - base > result.size()) {
      result = FunctionIdSet::from_ids(std::span<uint32_t>(reached).subspan(base));
    }
    reached.resize(base);
    return result;
  }
};

}  // namespace

FunctionIdSet FunctionIdSet::from_ids(std::span<uint32_t> ids) {
  std::sort(ids.begin(), ids.end());
  FunctionIdSet set;
  set.ids_.assign(ids.begin(), std::unique(ids.begin(), ids.end()));
  return set;
}

void FunctionIdSet::insert_all(const FunctionIdSet& other) {
  if (other.ids_.empty()) return;
  if (ids_.empty()) {
    ids_ = other.ids_;
    return;
  }
  Storage merged;
  merged.reserve(ids_.size() + other.ids_.size());
  std::set_union(ids_.begin(), ids_.end(), other.ids_.begin(), other.ids_.end(),
                 std::back_inserter(merged));
  ids_ = std::move(merged);
}

std::optional<FunctionIdSet> InvokedFunctionsMemo::take(FunctionId function) {
  auto it = by_function_.find(function.index());
  if (it == by_function_.end()) return std::nullopt;
  std::optional<FunctionIdSet> kept(std::move(it->second));
  by_function_.erase(it);
  return kept;
}

void InvokedFunctionsMemo::keep(FunctionId function, FunctionIdSet invoked) {
  by_function_.insert_or_assign(function.index(), std::move(invoked));
}

FunctionIdSet find_invoked_functions(const HIRFunction& fn, const Environment& env,
                                     InvokedFunctionsMemo* memo) {
  Kept<InvokedTables> kept;
  InvokedTables& tables = *kept;
  // Also what a walk cut short left behind.
  tables.map.clear();
  tables.keys_by_function.clear();
  tables.marked.assign(env.tables.functions.size(), 0);
  tables.reached.clear();
  tables.marked_past.clear();
  tables.steps.clear();
  const size_t identifiers = env.tables.identifiers.size();
  if (tables.last_stamp > UINT32_MAX / 2) {
    tables.last_stamp = 0;
    tables.entry_stamp.assign(identifiers, 0);
  } else if (tables.entry_stamp.size() < identifiers) {
    tables.entry_stamp.resize(identifiers, 0);
  }
  InvokedWalk walk{env, tables};
  walk.memo = memo;
  walk.stamp = ++tables.last_stamp;
  return walk.walk(fn);
}

}  // namespace nuv::vavuv
