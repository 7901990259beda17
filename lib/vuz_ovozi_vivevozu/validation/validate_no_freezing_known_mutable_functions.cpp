#include "vuz_ovozi_vivevozu/validation/validate_no_freezing_known_mutable_functions.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"
#include "vuz_ovozi_vivevozu/validation/validation_support.h"

namespace nuv::vavuv {
namespace {

struct Mutation {
  OptSpan loc;
  IdentifierId mutated;
};

bool ref_like(const Environment& env, IdentifierId id) {
  return has_object_shape(env, id, "BuiltInUseRefId") ||
         has_object_shape(env, id, "ReanimatedSharedValueId");
}

// A receiver whose type is a merge of several (`items ?? []`: a prop or a
// fresh array) is only known to be mutable, so a method called on it counts
// as a conditional mutation. When one of the object kinds it may be changes
// its receiver through that method (`push` on the array), the fresh value
// really is modified.
bool has_merged_type(const Environment& env, IdentifierId id) {
  const Type& type = identifier_type(env, id);
  return type.form == TypeForm::Phi && type.parts;
}
bool may_modify_receiver(const Environment& env, IdentifierId receiver, std::string_view method) {
  if (!has_merged_type(env, receiver)) return false;
  const Type& type = identifier_type(env, receiver);
  for (const Type& operand : type.operands()) {
    if (operand.form != TypeForm::Object || !operand.shape_id) continue;
    const std::optional<Type> property = env.get_property_type(operand, method);
    if (!property || property->form != TypeForm::Function || !property->shape_id) continue;
    const ObjectShape* shape = env.shapes.get(*property->shape_id);
    if (!shape || !shape->function_signature) continue;
    const Effect callee = shape->function_signature->callee_effect;
    if (callee == Effect::Store || callee == Effect::Mutate) return true;
  }
  return false;
}

// The tables of one function value's check, kept by the thread: its
// captured places, and what `locals_modified_by_methods` fills.
struct FreezeTables {
  StampSet captured{};
  StampedTable<IdentifierId> loaded{};       // load lvalue -> local read
  StampedTable<std::string_view> methods{};  // load lvalue -> name
  StampSet modified{};                       // captured locals modified

  size_t kept_size() const { return captured.marks.capacity(); }
};

// The captured locals that the function's own method calls may modify
// (above), found by following its loads back to the captured identifier:
// marked in `tables.modified`.
void locals_modified_by_methods(const Environment& env, const HIRFunction& fn,
                                FreezeTables& tables) {
  const size_t count = env.tables.identifiers.size();
  tables.loaded.clear(count);
  tables.methods.clear(count);
  tables.modified.clear();
  tables.modified.size_for(count);
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      const uint32_t lvalue = instruction.lvalue.identifier.index();
      if (const auto* v = std::get_if<LoadLocal>(&instruction.value)) {
        tables.loaded.set(lvalue, v->place.identifier);
      } else if (const auto* v = std::get_if<LoadContext>(&instruction.value)) {
        tables.loaded.set(lvalue, v->place.identifier);
      } else if (const auto* v = std::get_if<PropertyLoad>(&instruction.value)) {
        if (const auto* name = std::get_if<std::string_view>(&v->property)) {
          tables.methods.set(lvalue, *name);
        }
      } else if (const auto* v = std::get_if<MethodCall>(&instruction.value)) {
        const IdentifierId* local = tables.loaded.find(v->receiver.identifier.index());
        const std::string_view* method = tables.methods.find(v->property.identifier.index());
        if (local == nullptr || method == nullptr) continue;
        if (may_modify_receiver(env, *local, *method)) tables.modified.insert(local->index());
      }
    }
  }
}

// Per function value's lvalue: where its head is. Kept by the thread.
struct FunctionHeads {
  StampedTable<Span> heads{};

  size_t kept_size() const { return heads.stamps.capacity(); }
};

struct FreezeCheck {
  Environment& env;
  absl::flat_hash_map<uint32_t, Mutation> known_mutations{};
  StampedTable<Span>& function_heads;
  std::vector<NuvDiagnostic> errors{};

  // Mostly nothing is known to mutate: the lookups then skip the hashing.
  void copy(IdentifierId from, IdentifierId to) {
    if (known_mutations.empty()) return;
    auto it = known_mutations.find(from.index());
    if (it == known_mutations.end()) return;
    // A copy first: inserting may move the entries.
    const Mutation mutation = it->second;
    known_mutations.insert_or_assign(to.index(), mutation);
  }

  void check_frozen_operand(const Place& operand) {
    if (operand.effect != Effect::Freeze || known_mutations.empty()) return;
    auto it = known_mutations.find(operand.identifier.index());
    if (it == known_mutations.end()) return;
    const Mutation& mutation = it->second;
    const Identifier& mutated = env.tables.identifiers[mutation.mutated];
    std::string name = "a local variable";
    if (mutated.name && mutated.name->kind == IdentifierNameKind::Named) {
      name.assign(1, '`');
      name.append(mutated.name->value);
      name.push_back('`');
    }
    OptSpan at = operand.loc;
    if (const Span* head = function_heads.find(operand.identifier.index())) at = *head;
    errors.push_back(err_mutable_function_frozen(name, mutation.loc, at));
  }

  void function_value(const Instruction& instruction, const FunctionExpression& value) {
    const HIRFunction& fn = env.tables.functions[value.lowered_func];
    const IdentifierId lvalue = instruction.lvalue.identifier;
    if (fn.loc) {
      if (OptSpan head = function_head_loc(fn)) function_heads.set(lvalue.index(), *head);
    }
    if (!fn.aliasing_effects) return;
    // Taken at the first mutation; the method tables are filled at the
    // first conditional mutation of a captured place.
    std::optional<Kept<FreezeTables>> tables;
    bool by_methods = false;
    auto captured = [&](IdentifierId id) {
      if (!tables) {
        tables.emplace();
        StampSet& set = (**tables).captured;
        set.clear();
        set.size_for(env.tables.identifiers.size());
        for (const Place& place : fn.context) set.insert(place.identifier.index());
      }
      return (**tables).captured.contains(id.index());
    };
    for (const AliasingEffect& effect : *fn.aliasing_effects) {
      const Place& place = aliasing_effect_place(effect);
      bool definite = is_definite_mutation(effect);
      if (!definite && !is_conditional_mutation(effect)) continue;
      if (!known_mutations.empty() && known_mutations.contains(place.identifier.index())) {
        copy(place.identifier, lvalue);
        continue;
      }
      // Method calls only modify a receiver of a merged type (above): for
      // another, the handler's method tables need not be filled.
      if (!definite && has_merged_type(env, place.identifier) && captured(place.identifier)) {
        if (!by_methods) {
          locals_modified_by_methods(env, fn, **tables);
          by_methods = true;
        }
        definite = (**tables).modified.contains(place.identifier.index());
      }
      if (definite && captured(place.identifier) && !ref_like(env, place.identifier)) {
        known_mutations.insert_or_assign(lvalue.index(), Mutation{place.loc, place.identifier});
        break;
      }
    }
  }

  void run(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      for (InstructionIndex index : block.instructions) {
        const Instruction& instruction = fn.instruction(index);
        const InstructionValue& value = instruction.value;
        if (const auto* v = std::get_if<LoadLocal>(&value)) {
          copy(v->place.identifier, instruction.lvalue.identifier);
        } else if (const auto* v = std::get_if<StoreLocal>(&value)) {
          copy(v->value.identifier, instruction.lvalue.identifier);
          copy(v->value.identifier, v->lvalue.place.identifier);
        } else if (const auto* v = std::get_if<FunctionExpression>(&value)) {
          function_value(instruction, *v);
        } else if (!known_mutations.empty()) {
          // Without a known mutation no operand can be reported.
          for (const Place& place : each_instruction_value_operand(value, env.tables.functions)) {
            check_frozen_operand(place);
          }
        }
      }
      if (known_mutations.empty()) continue;
      for (const Place& place : each_terminal_operand(block.terminal)) check_frozen_operand(place);
    }
  }
};

}  // namespace

void validate_no_freezing_known_mutable_functions(HIRFunction& fn, Environment& env) {
  Kept<FunctionHeads> heads;
  heads->heads.clear(env.tables.identifiers.size());
  FreezeCheck check{env, {}, heads->heads};
  check.run(fn);
  for (NuvDiagnostic& d : check.errors) env.errors.list.push_back(std::move(d));
}

}  // namespace nuv::vavuv
