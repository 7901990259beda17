#include "vuz_ovozi_vivevozu/reactive_scopes/prune_hoisted_contexts.h"

#include <vector>

#include "absl/container/inlined_vector.h"

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

// Declared: an enclosing scope declares it and it is not stored yet.
// HoistedFunction: its hoisted declaration was met, its definition not yet.
// None: neither (the entry is absent).
enum class Uninitialized : uint8_t { None, Declared, HoistedFunction };

class Pruner : public ReactiveFunctionTransform<Pruner> {
 public:
  using ReactiveFunctionTransform::ReactiveFunctionTransform;

  TransformResult transform_scope(ReactiveScopeBlock& scope) {
    const ArenaVec<IdentifierId>& declarations = env().tables.scopes[scope.scope].declarations;
    // A scope counts each of its declarations once, as a set would: which
    // entries are the first of their id, found once for entry and exit.
    const uint32_t n = declarations.len();
    absl::InlinedVector<bool, kSearched> first(n, true);
    if (n <= kSearched) {
      for (uint32_t i = 1; i < n; ++i) {
        for (uint32_t j = 0; j < i && first[i]; ++j) first[i] = declarations[j] != declarations[i];
      }
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t& mark = scope_marks_.at(declarations[i].index());
        first[i] = mark == 0;
        mark = 1;
      }
      for (IdentifierId id : declarations) *written(scope_marks_, id.index()) = 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t id = declarations[i].index();
      if (first[i]) ++active_.at(id);
      set_state(uninitialized_.at(id), Uninitialized::Declared);
    }
    ReactiveStatus status = transform_block(scope.instructions);
    // The entries were written on the way in: found, not written anew.
    for (uint32_t i = 0; i < n; ++i) {
      if (first[i]) --*written(active_, declarations[i].index());
    }
    for (IdentifierId id : declarations) {
      set_state(*written(uninitialized_, id.index()), Uninitialized::None);
    }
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
            Uninitialized* state = uninitialized_.find(declare->lvalue.place.identifier.index());
            if (state != nullptr && *state != Uninitialized::None) {
              set_state(*state, Uninitialized::HoistedFunction);
            }
            return Transformed::remove();
          }
          default:
            break;
        }
      }
      if (auto* store = std::get_if<StoreContext>(value)) {
        const uint32_t id = store->lvalue.place.identifier.index();
        if (store->lvalue.kind != InstructionKind::Reassign && in_active_scope(id)) {
          switch (store->lvalue.kind) {
            case InstructionKind::Const:
            case InstructionKind::Let:
              store->lvalue.kind = InstructionKind::Reassign;
              break;
            case InstructionKind::Function: {
              Uninitialized* state = uninitialized_.find(id);
              if (state != nullptr && *state != Uninitialized::None) {
                if (*state == Uninitialized::Declared) {
                  return invariant_prune_hoisted_unexpected_function(instruction.loc);
                }
                set_state(*state, Uninitialized::None);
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

  // Only a read of a function whose hoisted declaration was met and whose
  // definition was not fails: while there is none, the places of an
  // instruction's value are not looked at.
  ReactiveStatus visit_value(InstructionId id, ReactiveValue& value) {
    if (hoisted_functions_ == 0 && value.kind() == ReactiveValue::Kind::Instruction) {
      return std::nullopt;
    }
    return ReactiveFunctionTransform::visit_value(id, value);
  }

  ReactiveStatus visit_place(InstructionId, Place& place) {
    const Uninitialized* state = uninitialized_.find(place.identifier.index());
    if (state != nullptr && *state == Uninitialized::HoistedFunction) {
      return todo_prune_hoisted_rewrite_references(place.loc);
    }
    return std::nullopt;
  }

 private:
  void set_state(Uninitialized& slot, Uninitialized state) {
    if (slot == Uninitialized::HoistedFunction) --hoisted_functions_;
    if (state == Uninitialized::HoistedFunction) ++hoisted_functions_;
    slot = state;
  }

  // Past this many declarations a scope finds repeats through a table
  // rather than by searching its list.
  static constexpr uint32_t kSearched = 16;

  // An entry the scope wrote on its way in (and so recorded for the
  // table's reset); `at` only guards a table shorter than the id.
  template <typename T>
  static T* written(DenseTable<T>& table, uint32_t id) {
    T* entry = table.find(id);
    return entry != nullptr ? entry : &table.at(id);
  }

  bool in_active_scope(uint32_t id) const {
    const uint32_t* count = active_.find(id);
    return count != nullptr && *count != 0;
  }

  // By identifier: how many open scopes declare it; whether the scope being
  // entered or left counted it already; its state.
  DenseTable<uint32_t> active_{};
  DenseTable<uint8_t> scope_marks_{};
  DenseTable<Uninitialized> uninitialized_{};
  uint32_t hoisted_functions_ = 0;  // entries in the HoistedFunction state
};

}  // namespace

std::optional<NuvDiagnostic> prune_hoisted_contexts(ReactiveFunction& fn, Environment& env) {
  // Only context declarations and stores are rewritten, and only a context
  // declaration makes a read fail.
  if (!may_hold(fn, InstructionValueKind::DeclareContext) &&
      !may_hold(fn, InstructionValueKind::StoreContext)) {
    return std::nullopt;
  }
  Pruner pruner(env);
  return pruner.transform_block(fn.body);
}

}  // namespace nuv::vavuv
