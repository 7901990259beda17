#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"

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
  // The nested functions first: they change only their own places' scopes,
  // and the sets below are then built without a nested walk holding the
  // thread's spare storage.
  absl::InlinedVector<FunctionId, 8> nested;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const InstructionValue& value = fn.instruction(index).value;
      if (const auto* f = std::get_if<FunctionExpression>(&value)) {
        nested.push_back(f->lowered_func);
      } else if (const auto* m = std::get_if<ObjectMethod>(&value)) {
        nested.push_back(m->lowered_func);
      }
    }
  }
  for (const FunctionId id : nested) recurse(tables.functions[id], tables, sharers, budget);

  DisjointSet<ReactiveScopeId> merged;
  // Method loads that follow their call: into its scope, or out of any.
  FastHashMap<IdentifierId, std::optional<ReactiveScopeId>> moved;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (const auto* call = std::get_if<MethodCall>(&instruction.value)) {
        const std::optional<ReactiveScopeId> call_scope =
            tables.identifiers[instruction.lvalue.identifier].scope;
        const IdentifierId property = call->property.identifier;
        const std::optional<ReactiveScopeId> load_scope = tables.identifiers[property].scope;
        if (call_scope && load_scope) {
          merged.union_all({*call_scope, *load_scope});
        } else if (call_scope) {
          moved.insert_or_assign(property, call_scope);
        } else if (load_scope) {
          moved.insert_or_assign(property, std::nullopt);
        }
      }
    }
  }
  merge_scope_ranges(merged, tables, sharers);
  // Nothing joined and nothing moved: every lvalue keeps its scope.
  if (moved.empty() && merged.size() == 0) return;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      Identifier& lvalue = tables.identifiers[fn.instruction(index).lvalue.identifier];
      if (const auto it = moved.find(lvalue.id); it != moved.end()) {
        lvalue.scope = it->second;
      } else if (lvalue.scope) {
        if (const auto root = merged.find_if_present(*lvalue.scope)) lvalue.scope = *root;
      }
    }
  }
}

}  // namespace

void align_method_call_scopes(HIRFunction& fn, Environment& env) {
  const RangeSharers sharers(env.tables);
  NestingBudget budget;
  align(fn, env.tables, sharers, budget);
}

}  // namespace nuv::vavuv
