/*
 * Joins the scopes of object literals and their methods in a function and its nested functions,
 * then rewrites instruction lvalues to the scope that stands for each joined set. Nested functions
 * are handled first, through `recurse`, which leads back into `align`. For the function itself,
 * one walk collects the scope pairs, `merge_scope_ranges` takes the resulting sets, and a last
 * walk renames scopes. The environment's tables and one `RangeSharers` serve the whole recursion.
 */
#include "vuz_ovozi_vivevozu/inference/align_object_method_scopes.h"

#include <optional>
#include <variant>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/inference/range_sharers.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

namespace nuv::vavuv {

namespace {

void align(HIRFunction& fn, HirTables& tables, const RangeSharers& sharers, NestingBudget& budget);

// Closures nest as deep as the source: deep ones continue on a fresh stack
// segment.
void recurse(HIRFunction& fn, HirTables& tables, const RangeSharers& sharers,
             NestingBudget& budget) {
  budget.run([&] { align(fn, tables, sharers, budget); });
}

void align(HIRFunction& fn, HirTables& tables, const RangeSharers& sharers, NestingBudget& budget) {
  absl::InlinedVector<FunctionId, 8> nested;
  bool any_method = false;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const InstructionValue& value = fn.instruction(index).value;
      if (const auto* f = std::get_if<FunctionExpression>(&value)) {
        nested.push_back(f->lowered_func);
      } else if (const auto* m = std::get_if<ObjectMethod>(&value)) {
        nested.push_back(m->lowered_func);
        any_method = true;
      }
    }
  }
  // Runs before the early return below, since a function with no method of its own may still nest
  // one that has.
  for (const FunctionId id : nested) recurse(tables.functions[id], tables, sharers, budget);
  // Only an object with a method of this function has scopes to align.
  if (!any_method) return;

  DisjointSet<ReactiveScopeId> merged;
  // Lvalues of the methods met so far in block order; a property is matched by identifier, so its
  // method must have been visited before the object.
  FastHashSet<IdentifierId> methods;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (std::holds_alternative<ObjectMethod>(instruction.value)) {
        methods.insert(instruction.lvalue.identifier);
        continue;
      }
      const auto* object = std::get_if<ObjectExpression>(&instruction.value);
      if (object == nullptr) continue;
      const std::optional<ReactiveScopeId> object_scope =
          tables.identifiers[instruction.lvalue.identifier].scope;
      for (const ObjectExpressionProperty& property : object->properties) {
        const Place& place = std::holds_alternative<ObjectProperty>(property)
                                 ? std::get<ObjectProperty>(property).place
                                 : std::get<SpreadPattern>(property).place;
        if (!methods.contains(place.identifier)) continue;
        const std::optional<ReactiveScopeId> method_scope =
            tables.identifiers[place.identifier].scope;
        // Without scopes there is nothing to align.
        if (!method_scope || !object_scope) continue;
        // Sets grow through the shared object: methods in scopes 3 and 4 of an object in scope 5
        // give the pairs (3, 5) and (4, 5), hence one set of three.
        merged.union_all({*method_scope, *object_scope});
      }
    }
  }
  merge_scope_ranges(merged, tables, sharers);

  FastHashMap<ReactiveScopeId, ReactiveScopeId> roots;
  // `find` of an entered item enters nothing: the list stays as it is.
  for (const ReactiveScopeId scope : merged.items()) {
    const ReactiveScopeId root = merged.find(scope);
    // Roots are left out, so a pair that already shared a scope adds no entry. If 3 stands for {3,
    // 4, 5}, the map holds 4 to 3 and 5 to 3.
    if (root != scope) roots.emplace(scope, root);
  }
  if (roots.empty()) return;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      // Every instruction's lvalue is checked, not just objects and methods, because other values
      // may belong to a scope that was joined away.
      Identifier& lvalue = tables.identifiers[fn.instruction(index).lvalue.identifier];
      if (!lvalue.scope) continue;
      if (const auto it = roots.find(*lvalue.scope); it != roots.end()) lvalue.scope = it->second;
    }
  }
}

}  // namespace

void align_object_method_scopes(HIRFunction& fn, Environment& env) {
  const RangeSharers sharers(env.tables);
  NestingBudget budget;
  align(fn, env.tables, sharers, budget);
}

}  // namespace nuv::vavuv
