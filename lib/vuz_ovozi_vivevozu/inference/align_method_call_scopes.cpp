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
  // The method calls are listed and the nested functions done first: a
  // nested function changes only its own places' scopes, and the sets
  // below are then built without a nested walk holding the thread's spare
  // storage.
  struct Call {
    IdentifierId lvalue;
    IdentifierId property;
  };
  absl::InlinedVector<FunctionId, 8> nested;
  absl::InlinedVector<Call, 8> calls;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (const auto* call = std::get_if<MethodCall>(&instruction.value)) {
        calls.push_back({instruction.lvalue.identifier, call->property.identifier});
      } else if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        nested.push_back(f->lowered_func);
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        nested.push_back(m->lowered_func);
      }
    }
  }
  for (const FunctionId id : nested) recurse(tables.functions[id], tables, sharers, budget);
  // Without a method call nothing is joined or moved.
  if (calls.empty()) return;

  DisjointSet<ReactiveScopeId> merged;
  // Method loads that follow their call: into its scope, or out of any.
  FastHashMap<IdentifierId, std::optional<ReactiveScopeId>> moved;
  for (const Call& call : calls) {
    const std::optional<ReactiveScopeId> call_scope = tables.identifiers[call.lvalue].scope;
    const std::optional<ReactiveScopeId> load_scope = tables.identifiers[call.property].scope;
    if (call_scope && load_scope) {
      merged.union_all({*call_scope, *load_scope});
    } else if (call_scope) {
      moved.insert_or_assign(call.property, call_scope);
    } else if (load_scope) {
      moved.insert_or_assign(call.property, std::nullopt);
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
