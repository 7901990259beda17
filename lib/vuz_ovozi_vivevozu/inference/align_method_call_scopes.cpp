#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"

#include <optional>
#include <variant>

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
      } else if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        recurse(tables.functions[f->lowered_func], tables, sharers, budget);
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        recurse(tables.functions[m->lowered_func], tables, sharers, budget);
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
