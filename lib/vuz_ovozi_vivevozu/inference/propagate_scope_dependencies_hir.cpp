#include "vuz_ovozi_vivevozu/inference/propagate_scope_dependencies_hir.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/dependency_collector.h"
#include "vuz_ovozi_vivevozu/inference/dependency_tree.h"
#include "vuz_ovozi_vivevozu/inference/find_invoked_functions.h"
#include "vuz_ovozi_vivevozu/inference/non_null_paths.h"
#include "vuz_ovozi_vivevozu/inference/optional_chain_loads.h"

namespace nuv::vavuv {

EscapingSet collect_escaping_temporaries(const HIRFunction& fn, const Environment& env) {
  const HirTables& tables = env.tables;
  uint32_t declarations = 0;
  for (const Identifier& identifier : tables.identifiers) {
    declarations = std::max(declarations, identifier.declaration_id.index() + 1);
  }
  std::vector<std::optional<ReactiveScopeId>> producer(declarations);
  std::vector<uint8_t> pruned(tables.scopes.size(), 0);
  ScopeBlockTraversal traversal;
  EscapingSet escaping;

  auto declaration_of = [&](const Place& place) {
    return tables.identifiers[place.identifier].declaration_id.index();
  };
  auto is_pruned = [&](ReactiveScopeId scope) {
    return scope.index() < pruned.size() && pruned[scope.index()] != 0;
  };
  auto read = [&](const Place& place) {
    const uint32_t declaration = declaration_of(place);
    if (declaration >= producer.size() || !producer[declaration]) return;
    const ReactiveScopeId scope = *producer[declaration];
    const auto& active = traversal.active_scopes;
    if (std::find(active.begin(), active.end(), scope) != active.end() || is_pruned(scope)) return;
    escaping.insert(DeclarationId::from_usize(declaration));
  };

  for (const BasicBlock& block : fn.body.blocks.values()) {
    traversal.record_scopes(block);
    if (const ScopeBlockTraversal::BlockInfo* info = traversal.block_infos.get(block.id)) {
      if (info->kind == ScopeBlockTraversal::InfoKind::Begin && info->pruned &&
          info->scope.index() < pruned.size()) {
        pruned[info->scope.index()] = 1;
      }
    }
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn.instruction(ix);
      for (const Place& p : each_instruction_value_operand(instruction.value, tables.functions)) {
        read(p);
      }
      if (traversal.active_scopes.empty()) continue;
      const ReactiveScopeId current = traversal.active_scopes.back();
      if (is_pruned(current)) continue;
      const InstructionValueKind kind = value_kind(instruction.value);
      if (kind == InstructionValueKind::LoadLocal || kind == InstructionValueKind::LoadContext ||
          kind == InstructionValueKind::PropertyLoad) {
        const uint32_t declaration = declaration_of(instruction.lvalue);
        if (declaration < producer.size()) producer[declaration] = current;
      }
    }
    for (const Place& p : each_terminal_operand(block.terminal)) read(p);
  }
  return escaping;
}

void propagate_scope_dependencies_hir(HIRFunction& fn, Environment& env) {
  Allocator& arena = *env.arena;
  const size_t identifiers = env.tables.identifiers.size();
  const EscapingSet escaping = collect_escaping_temporaries(fn, env);
  TemporaryTable temporaries(identifiers);
  collect_temporary_paths(fn, env, escaping, temporaries);
  OptionalChainLoads optional_loads(identifiers);
  collect_optional_chain_loads(fn, env, optional_loads);
  const FunctionIdSet invoked = find_invoked_functions(fn, env);

  // A component's or hook's own parameters are not mutated by its body.
  IdentifierIdSet known_immutable;
  if (fn.fn_type == VavuvFunctionType::Component || fn.fn_type == VavuvFunctionType::Hook) {
    for (const Param& param : fn.params) {
      if (const Place* place = std::get_if<Place>(&param)) {
        known_immutable.insert(place->identifier.index());
      }
    }
  }

  // The paths known non-null where each scope begins; read before the
  // optional-chain paths are merged into the temporaries.
  PathNodeRegistry registry(arena);
  const NonNullContext context{temporaries, known_immutable, optional_loads.non_null_at_block,
                               invoked, nullptr, registry};
  const BlockNodeSets per_block =
      propagate_non_null_paths(fn, collect_non_null_paths(fn, env, context), registry);
  absl::flat_hash_map<uint32_t, std::vector<ReactiveScopeDependency>> scope_non_null;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    const auto* terminal = std::get_if<ScopeTerminal>(&block.terminal.data);
    if (terminal == nullptr) continue;
    const NodeSet* set = per_block.find(terminal->block);
    if (set == nullptr) continue;
    std::vector<ReactiveScopeDependency>& paths = scope_non_null[terminal->scope.index()];
    paths.clear();
    for (PathNodeId node : *set) paths.push_back(registry.node(node).full_path);
  }

  for (uint32_t i = 0; i < identifiers; ++i) {
    const IdentifierId id = IdentifierId::from_usize(i);
    if (const ReactiveScopeDependency* entry = optional_loads.optional_temporaries.find(id)) {
      temporaries.set(id, *entry);
    }
  }

  DependencyCollector collector(env, temporaries, optional_loads);
  const ScopeCandidates candidates = collector.collect(fn);

  // A dependency is added once per declaration and path; the keys make the
  // test one lookup instead of a walk over the scope's list so far.
  auto key_of = [&](const ReactiveScopeDependency& d) {
    std::string key = std::to_string(env.tables.identifiers[d.identifier].declaration_id.index());
    for (const DependencyPathEntry& entry : d.path) {
      key += entry.optional ? '?' : '.';
      key += std::to_string(entry.property.size());
      key += ':';
      key += entry.property;
    }
    return key;
  };
  absl::flat_hash_set<std::string> present;
  for (const auto& [scope_id, list] : candidates) {
    if (list.empty()) continue;
    auto non_null = scope_non_null.find(scope_id.index());
    NUV_CHECK(non_null != scope_non_null.end(), kScopeNotTracked);
    ReactiveScope& scope = env.tables.scopes[scope_id];
    if (scope.dependencies.allocator() == nullptr) {
      scope.dependencies = ArenaVec<ReactiveScopeDependency>(arena);
    }
    present.clear();
    for (const ReactiveScopeDependency& e : scope.dependencies) present.insert(key_of(e));
    for (const ReactiveScopeDependency& d : minimal_dependencies(list, non_null->second, arena)) {
      if (present.insert(key_of(d)).second) scope.dependencies.push(d);
    }
  }
}

}  // namespace nuv::vavuv
