#include "vuz_ovozi_vivevozu/inference/find_invoked_functions.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"

namespace nuv::vavuv {

namespace {

struct InvokedWalk {
  const Environment& env;
  FunctionTemporaryMap map;
  InvokedFunctionsMemo* memo = nullptr;
  NestingBudget budget{};
  // The clock of entries made, and the oldest entry the walk in progress
  // has read (a walk reading none made before it began gives what a walk
  // of its function alone gives).
  uint64_t clock = 0;
  uint64_t oldest_read = UINT64_MAX;

  void note_read(const FunctionTemporary& temporary) {
    oldest_read = std::min(oldest_read, temporary.made);
  }

  // Function -> the keys of the entries made for it (an entry replaced
  // since by one for another function is skipped where it is read).
  absl::flat_hash_map<uint32_t, std::vector<uint32_t>> keys_by_function{};

  void set_entry(uint32_t key, FunctionTemporary temporary) {
    temporary.made = ++clock;
    keys_by_function[temporary.function.index()].push_back(key);
    map.insert_or_assign(key, std::move(temporary));
  }

  const FunctionTemporary* entry(IdentifierId id) {
    auto it = map.find(id.index());
    if (it == map.end()) return nullptr;
    note_read(it->second);
    return &it->second;
  }
  void copy_entry(IdentifierId from, IdentifierId to) {
    const FunctionTemporary* found = entry(from);
    if (found == nullptr) return;
    FunctionTemporary copy = *found;
    set_entry(to.index(), std::move(copy));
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
    for (const auto& [block_id, block] : fn.body.blocks) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        if (const auto* f = std::get_if<FunctionExpression>(&instr.value)) {
          set_entry(instr.lvalue.identifier.index(), FunctionTemporary{f->lowered_func, {}});
        } else if (const auto* store = std::get_if<StoreLocal>(&instr.value)) {
          copy_entry(store->value.identifier, store->lvalue.place.identifier);
        } else if (const auto* load = std::get_if<LoadLocal>(&instr.value)) {
          copy_entry(load->place.identifier, instr.lvalue.identifier);
        }
      }
    }
    FunctionIdSet result;
    for (const auto& [block_id, block] : fn.body.blocks) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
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
            for (uint32_t id : called.raw()) it->second.may_call.insert(FunctionId::from_usize(id));
          }
        }
      }
      if (const auto* ret = std::get_if<ReturnTerminal>(&block.terminal.data)) {
        add_if_function(ret->value, result);
      }
    }
    // Close over what the invoked functions may call, to any depth: each
    // function reached has the entries made for it read once, instead of
    // every entry of the walk being read again until nothing is added.
    std::vector<uint32_t> reached(result.raw().begin(), result.raw().end());
    absl::flat_hash_set<uint32_t> read;
    while (!reached.empty()) {
      const uint32_t function = reached.back();
      reached.pop_back();
      if (!read.insert(function).second) continue;
      auto keys = keys_by_function.find(function);
      if (keys == keys_by_function.end()) continue;
      for (uint32_t key : keys->second) {
        auto it = map.find(key);
        if (it == map.end() || it->second.function.index() != function) continue;
        note_read(it->second);
        for (uint32_t callee : it->second.may_call.raw()) {
          if (result.insert(FunctionId::from_usize(callee))) reached.push_back(callee);
        }
      }
    }
    return result;
  }
};

}  // namespace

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
  InvokedWalk walk{env, {}, memo};
  return walk.walk(fn);
}

}  // namespace nuv::vavuv
