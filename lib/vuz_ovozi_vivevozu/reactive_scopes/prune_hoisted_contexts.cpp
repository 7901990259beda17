#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"

#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

// Declared: an enclosing scope declares it and it is not stored yet.
// HoistedFunction: its hoisted declaration was met, its definition not yet.
enum class Uninitialized : uint8_t { Declared, HoistedFunction };

class Pruner : public ReactiveFunctionTransform<Pruner> {
 public:
  using ReactiveFunctionTransform::ReactiveFunctionTransform;

  TransformResult transform_scope(ReactiveScopeBlock& scope) {
    const ArenaVec<IdentifierId>& declarations = env().tables.scopes[scope.scope].declarations;
    absl::flat_hash_set<uint32_t>& active = active_.emplace_back();
    for (IdentifierId id : declarations) {
      active.insert(id.raw());
      uninitialized_[id.raw()] = Uninitialized::Declared;
    }
    ReactiveStatus status = transform_block(scope.instructions);
    active_.pop_back();
    for (IdentifierId id : declarations) uninitialized_.erase(id.raw());
    if (status) return std::move(*status);
    return Transformed::keep();
  }

  TransformResult transform_instruction(ReactiveInstruction& instruction) {
    if (InstructionValue* value = instruction.value.instruction()) {
      if (auto* declare = std::get_if<DeclareContext>(value)) {
        switch (declare->lvalue.kind) {
          case InstructionKind::HoistedConst:
          case InstructionKind::HoistedLet:
            return Transformed::remove();
          case InstructionKind::HoistedFunction: {
            auto it = uninitialized_.find(declare->lvalue.place.identifier.raw());
            if (it != uninitialized_.end()) it->second = Uninitialized::HoistedFunction;
            return Transformed::remove();
          }
          default:
            break;
        }
      }
      if (auto* store = std::get_if<StoreContext>(value)) {
        const uint32_t id = store->lvalue.place.identifier.raw();
        if (store->lvalue.kind != InstructionKind::Reassign && in_active_scope(id)) {
          switch (store->lvalue.kind) {
            case InstructionKind::Const:
            case InstructionKind::Let:
              store->lvalue.kind = InstructionKind::Reassign;
              break;
            case InstructionKind::Function: {
              auto it = uninitialized_.find(id);
              if (it != uninitialized_.end()) {
                if (it->second == Uninitialized::Declared) {
                  return invariant_prune_hoisted_unexpected_function(instruction.loc);
                }
                uninitialized_.erase(it);
              }
              break;
            }
            default:
              return todo_prune_hoisted_unexpected_kind(instruction.loc);
          }
        }
      }
    }
    if (ReactiveStatus error = visit_value(instruction.id, instruction.value)) {
      return std::move(*error);
    }
    return Transformed::keep();
  }

  ReactiveStatus visit_place(InstructionId, Place& place) {
    auto it = uninitialized_.find(place.identifier.raw());
    if (it != uninitialized_.end() && it->second == Uninitialized::HoistedFunction) {
      return todo_prune_hoisted_rewrite_references(place.loc);
    }
    return std::nullopt;
  }

 private:
  bool in_active_scope(uint32_t id) const {
    for (const absl::flat_hash_set<uint32_t>& set : active_) {
      if (set.contains(id)) return true;
    }
    return false;
  }

  std::vector<absl::flat_hash_set<uint32_t>> active_{};
  absl::flat_hash_map<uint32_t, Uninitialized> uninitialized_{};
};

}  // namespace

std::optional<NuvDiagnostic> prune_hoisted_contexts(ReactiveFunction& fn, Environment& env) {
  Pruner pruner(env);
  return pruner.transform_block(fn.body);
}

}  // namespace nuv::vavuv
