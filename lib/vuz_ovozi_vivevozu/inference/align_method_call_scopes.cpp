#include "vuz_ovozi_vivevozu/inference/align_method_call_scopes.h"

#include <optional>
#include <variant>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/inference/range_sharers.h"
#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

namespace nuv::vavuv {

namespace {

// The function's nested functions and method calls, in instruction order;
// listed into `write` when given.
void walk(const HIRFunction& fn, absl::InlinedVector<FunctionId, 8>& nested,
          absl::InlinedVector<NestedFunctions::Call, 8>& calls, NestedFunctions* write) {
  bool has_object_method = false;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (const InstructionIndex index : block.instructions) {
      const Instruction& instruction = fn.instruction(index);
      if (const auto* call = std::get_if<MethodCall>(&instruction.value)) {
        calls.push_back({instruction.lvalue.identifier, call->property.identifier});
      } else if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        nested.push_back(f->lowered_func);
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        nested.push_back(m->lowered_func);
        has_object_method = true;
      }
    }
  }
  if (write == nullptr) return;
  write->nodes.push_back({uint32_t(write->ids.size()), uint32_t(nested.size()),
                          uint32_t(write->calls.size()), uint32_t(calls.size()),
                          has_object_method});
  write->ids.insert(write->ids.end(), nested.begin(), nested.end());
  write->calls.insert(write->calls.end(), calls.begin(), calls.end());
}

// Where the nested functions and method calls come from: a list to read
// (`read`, with the next function's entry), or the walk, which lists them
// when `write` is given.
struct Source {
  const NestedFunctions* read = nullptr;
  size_t next = 0;
  NestedFunctions* write = nullptr;
};

void align(HIRFunction& fn, HirTables& tables, const RangeSharers& sharers, NestingBudget& budget,
           Source& source);

// Closures nest as deep as the source: deep ones continue on a fresh stack
// segment.
void recurse(HIRFunction& fn, HirTables& tables, const RangeSharers& sharers,
             NestingBudget& budget, Source& source) {
  budget.run([&] { align(fn, tables, sharers, budget, source); });
}

void align(HIRFunction& fn, HirTables& tables, const RangeSharers& sharers, NestingBudget& budget,
           Source& source) {
  // The method calls are listed and the nested functions done first: a
  // nested function changes only its own places' scopes, and the sets
  // below are then built without a nested walk holding the thread's spare
  // storage.
  using Call = NestedFunctions::Call;
  absl::InlinedVector<FunctionId, 8> nested;
  absl::InlinedVector<Call, 8> calls;
  if (source.read != nullptr) {
    const NestedFunctions& list = *source.read;
    NUV_CHECK(source.next < list.nodes.size(), "index out of bounds");
    const NestedFunctions::Node& node = list.nodes[source.next++];
    NUV_CHECK(size_t(node.first) + node.count <= list.ids.size() &&
                  size_t(node.first_call) + node.call_count <= list.calls.size(),
              "index out of bounds");
    nested.assign(list.ids.begin() + node.first, list.ids.begin() + node.first + node.count);
    calls.assign(list.calls.begin() + node.first_call,
                 list.calls.begin() + node.first_call + node.call_count);
  } else {
    walk(fn, nested, calls, source.write);
  }
  for (const FunctionId id : nested) recurse(tables.functions[id], tables, sharers, budget, source);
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
  Source source;
  align(fn, env.tables, sharers, budget, source);
}

void align_method_call_scopes(HIRFunction& fn, Environment& env, NestedFunctions& nested) {
  nested.clear();
  const RangeSharers sharers(env.tables);
  NestingBudget budget;
  Source source{nullptr, 0, &nested};
  align(fn, env.tables, sharers, budget, source);
}

void align_method_call_scopes(HIRFunction& fn, Environment& env, const NestedFunctions& listed) {
  const RangeSharers sharers(env.tables);
  NestingBudget budget;
  Source source{&listed, 0, nullptr};
  align(fn, env.tables, sharers, budget, source);
}

}  // namespace nuv::vavuv
