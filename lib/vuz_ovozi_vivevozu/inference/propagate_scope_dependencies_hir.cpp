#include "vuz_ovozi_vivevozu/inference/propagate_scope_dependencies_hir.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "absl/hash/hash.h"
#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/dependency_collector.h"
#include "vuz_ovozi_vivevozu/inference/dependency_tree.h"
#include "vuz_ovozi_vivevozu/inference/find_invoked_functions.h"
#include "vuz_ovozi_vivevozu/inference/non_null_paths.h"
#include "vuz_ovozi_vivevozu/inference/optional_chain_loads.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

uint32_t declaration_bound(const HirTables& tables) {
  uint32_t declarations = 0;
  for (const Identifier& identifier : tables.identifiers) {
    declarations = std::max(declarations, identifier.declaration_id.index() + 1);
  }
  return declarations;
}

namespace {

// The tables of `collect_escaping_temporaries`, kept by the thread from one
// function to the next; each is reset before use.
struct EscapingTables {
  // By declaration index: the unpruned scope innermost where it was loaded.
  std::vector<std::optional<ReactiveScopeId>> producer;
  std::vector<uint8_t> pruned;    // by scope index
  std::vector<uint8_t> produced;  // by scope index: the producer of a load
  std::vector<ReactiveScopeId> active;
  size_t kept_size() const { return std::max(producer.size(), pruned.size()); }
};

}  // namespace

EscapingSet collect_escaping_temporaries(const HIRFunction& fn, const Environment& env,
                                         std::optional<uint32_t> declarations,
                                         const ScopeMarks* marks) {
  const HirTables& tables = env.tables;
  ScopeMarks own_marks;
  if (marks == nullptr) {
    own_marks = scope_marks(fn);
    marks = &own_marks;
  }
  Kept<EscapingTables> kept;
  std::vector<std::optional<ReactiveScopeId>>& producer = kept->producer;
  producer.assign(declarations ? *declarations : declaration_bound(tables), std::nullopt);
  std::vector<uint8_t>& pruned = kept->pruned;
  pruned.assign(tables.scopes.size(), 0);
  std::vector<uint8_t>& produced = kept->produced;
  produced.assign(tables.scopes.size(), 0);
  std::vector<ReactiveScopeId>& active = kept->active;  // innermost last
  active.clear();
  EscapingSet escaping;
  // A load's producer is the innermost scope open where it is made. Until
  // a producer closes, every producer is open, so no read escapes: the
  // reads are not looked at.
  bool producer_closed = false;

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
    if (std::find(active.begin(), active.end(), scope) != active.end() || is_pruned(scope)) return;
    escaping.insert(DeclarationId::from_usize(declaration));
  };

  size_t position = 0;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    const ScopeMark& mark = (*marks)[position++];
    if (mark.reached) {
      if (mark.reached->kind == ScopeBlockTraversal::InfoKind::End) {
        const ReactiveScopeId closed = active.back();  // the walk made sure there is one
        if (closed.index() >= produced.size() || produced[closed.index()] != 0) {
          producer_closed = true;
        }
        active.pop_back();  // the walk made sure it is the innermost
      } else {
        active.push_back(mark.reached->scope);
      }
    }
    if (const std::optional<ScopeBlockTraversal::BlockInfo>& info = mark.after) {
      if (info->kind == ScopeBlockTraversal::InfoKind::Begin && info->pruned &&
          info->scope.index() < pruned.size()) {
        pruned[info->scope.index()] = 1;
      }
    }
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn.instruction(ix);
      if (producer_closed) {
        for_each_instruction_value_operand(instruction.value, tables.functions, read);
      }
      if (active.empty()) continue;
      const ReactiveScopeId current = active.back();
      if (is_pruned(current)) continue;
      const InstructionValueKind kind = value_kind(instruction.value);
      if (kind == InstructionValueKind::LoadLocal || kind == InstructionValueKind::LoadContext ||
          kind == InstructionValueKind::PropertyLoad) {
        const uint32_t declaration = declaration_of(instruction.lvalue);
        if (declaration < producer.size()) {
          producer[declaration] = current;
          if (current.index() < produced.size()) produced[current.index()] = 1;
        }
      }
    }
    if (producer_closed) for_each_terminal_operand(block.terminal, read);
  }
  return escaping;
}

namespace {

// A hash of the declaration and of what `same_dependency_path` compares;
// equal keys are still compared in full.
uint64_t dependency_key(uint32_t declaration, const ArenaVec<DependencyPathEntry>& path) {
  uint64_t h = absl::HashOf(declaration, path.size());
  for (const DependencyPathEntry& entry : path) {
    h = absl::HashOf(h, entry.property, entry.optional);
  }
  return h;
}

// A scope with at most this many dependencies, old and new, has each new
// one compared with all; past it they are found by key.
constexpr size_t kScannedDependencies = 16;

// The tables of the pass, kept by the thread from one function to the
// next; each is reset before use.
struct PassTables {
  ScopeMarks marks;
  TemporaryTable temporaries;
  OptionalChainLoads optional_loads;
  IdentifierIdSet known_immutable;
  InvokedFunctionsMemo invoked_memo;
  PathNodeRegistry registry;
  BlockNodeSets per_block;
  // By scope index: the non-null set where it begins, or none.
  std::vector<const NodeSet*> scope_non_null;
  std::vector<ReactiveScopeDependency> non_null_paths;
  std::vector<ReactiveScopeDependency> minimal;
  // What merging the optional-chain paths replaced, in merge order.
  ReplacedPaths replaced;
  absl::flat_hash_map<uint64_t, absl::InlinedVector<uint32_t, 1>> by_key;
  std::vector<uint32_t> root_stamp;
  // The last stamp given on these tables (0: none); the stamps of a run go
  // on from there, so that the table is never cleared.
  uint32_t last_stamp = 0;
  size_t kept_size() const {
    return std::max({marks.size(), temporaries.kept_size(), registry.size(), root_stamp.size()});
  }
};

}  // namespace

void propagate_scope_dependencies_hir(HIRFunction& fn, Environment& env) {
  Allocator& arena = *env.arena;
  const size_t identifiers = env.tables.identifiers.size();
  // Every identifier is made with its own index as its declaration, or (a
  // version made by SSA) takes that of an earlier one: the declarations lie
  // below the identifier count, which bounds them without a walk over the
  // table that `declaration_bound` makes.
  const uint32_t declarations = uint32_t(identifiers);
  Kept<PassTables> kept;
  PassTables& t = *kept;
  scope_marks(fn, t.marks);
  const ScopeMarks& marks = t.marks;
  const EscapingSet escaping = collect_escaping_temporaries(fn, env, declarations, &marks);
  TemporaryTable& temporaries = t.temporaries;
  temporaries.reset(identifiers);
  collect_temporary_paths(fn, env, escaping, temporaries);
  OptionalChainLoads& optional_loads = t.optional_loads;
  optional_loads.reset(identifiers);
  collect_optional_chain_loads(fn, env, optional_loads);

  // The candidates read the optional-chain paths over the temporaries; the
  // non-null facts below read the temporaries without them, so what the
  // merge replaced is kept to undo it.
  merge_paths(temporaries, optional_loads.optional_temporaries, t.replaced);
  DependencyCollector collector(env, temporaries, optional_loads, declarations);
  const ScopeCandidates& candidates = collector.collect(fn, &marks);

  // Non-null facts only let a candidate keep more of its path: with no
  // candidate reading a property, every scope takes its candidates as they
  // are and the facts are not worked out.
  const bool any_path =
      std::any_of(candidates.entries.begin(), candidates.entries.end(), [&](const auto& entry) {
        const std::span<const ReactiveScopeDependency> list = candidates.of(entry);
        return std::any_of(list.begin(), list.end(),
                           [](const ReactiveScopeDependency& d) { return !d.path.is_empty(); });
      });
  // By scope index: the non-null set where it begins, or none; without
  // facts, an empty set for each scope whose block is there.
  std::vector<const NodeSet*>& scope_non_null = t.scope_non_null;
  scope_non_null.assign(env.tables.scopes.size(), nullptr);
  PathNodeRegistry& registry = t.registry;
  registry.reset(arena);
  static const NodeSet kNoFacts;
  if (!any_path) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      const auto* terminal = std::get_if<ScopeTerminal>(&block.terminal.data);
      if (terminal == nullptr || fn.body.blocks.get(terminal->block) == nullptr) continue;
      if (terminal->scope.index() < scope_non_null.size()) {
        scope_non_null[terminal->scope.index()] = &kNoFacts;
      }
    }
  } else {
    unmerge_paths(temporaries, optional_loads.optional_temporaries, t.replaced);
    InvokedFunctionsMemo& invoked_memo = t.invoked_memo;
    invoked_memo.clear();
    // The walk finds invoked functions only among the function values made
    // in the body, and copies of them: with no function expression among
    // the instructions the collector walked, it finds none.
    const FunctionIdSet invoked = collector.saw_function_expression()
                                      ? find_invoked_functions(fn, env, &invoked_memo)
                                      : FunctionIdSet{};

    // A component's or hook's own parameters are not mutated by its body.
    IdentifierIdSet& known_immutable = t.known_immutable;
    known_immutable.clear();
    if (fn.fn_type == VavuvFunctionType::Component || fn.fn_type == VavuvFunctionType::Hook) {
      for (const Param& param : fn.params) {
        if (const Place* place = std::get_if<Place>(&param)) {
          known_immutable.insert(place->identifier.index());
        }
      }
    }

    // The paths known non-null where each scope begins.
    const NonNullContext context{temporaries, known_immutable, optional_loads.non_null_at_block,
                                 invoked, nullptr, registry, &invoked_memo};
    t.per_block = propagate_non_null_paths(
        fn, collect_non_null_paths(fn, env, context, std::move(t.per_block)), registry);
    const BlockNodeSets& per_block = t.per_block;
    // Each scope's set, by the last `Scope` terminal of the scope; turned
    // into paths only for a scope that has candidates.
    for (const BasicBlock& block : fn.body.blocks.values()) {
      const auto* terminal = std::get_if<ScopeTerminal>(&block.terminal.data);
      if (terminal == nullptr) continue;
      const NodeSet* set = per_block.find(terminal->block);
      if (set == nullptr) continue;
      // A scope past the table never has candidates: entering it is the
      // table's own internal error.
      if (terminal->scope.index() < scope_non_null.size()) {
        scope_non_null[terminal->scope.index()] = set;
      }
    }
  }
  std::vector<ReactiveScopeDependency>& non_null_paths = t.non_null_paths;
  std::vector<ReactiveScopeDependency>& minimal = t.minimal;

  // The scope's dependencies by declaration and path, so that a scope
  // with many dependencies does not compare each new one with all.
  absl::flat_hash_map<uint64_t, absl::InlinedVector<uint32_t, 1>>& by_key = t.by_key;
  // By identifier index: the last scope (by count) with a candidate from it.
  std::vector<uint32_t>& root_stamp = t.root_stamp;
  if (t.last_stamp > UINT32_MAX / 2) {
    t.last_stamp = 0;
    root_stamp.assign(identifiers, 0);
  } else if (root_stamp.size() < identifiers) {
    root_stamp.resize(identifiers, 0);
  }
  for (const ScopeCandidates::Entry& entry : candidates.entries) {
    const ReactiveScopeId scope_id = entry.scope;
    const std::span<const ReactiveScopeDependency> list = candidates.of(entry);
    if (list.empty()) continue;
    const NodeSet* non_null =
        scope_id.index() < scope_non_null.size() ? scope_non_null[scope_id.index()] : nullptr;
    NUV_CHECK(non_null != nullptr, kScopeNotTracked);
    ReactiveScope& scope = env.tables.scopes[scope_id];
    if (scope.dependencies.allocator() == nullptr) {
      scope.dependencies = ArenaVec<ReactiveScopeDependency>(arena);
    }
    auto key_of = [&](const ReactiveScopeDependency& d) {
      return dependency_key(env.tables.identifiers[d.identifier].declaration_id.index(), d.path);
    };
    auto same = [&](const ReactiveScopeDependency& e, DeclarationId declaration,
                    const ReactiveScopeDependency& d) {
      return env.tables.identifiers[e.identifier].declaration_id == declaration &&
             same_dependency_path(e.path, d.path);
    };
    // Only the paths from the candidates' own roots can shorten a
    // candidate: the trees of other roots are never walked.
    const uint32_t stamp = ++t.last_stamp;
    bool reads_property = false;
    // Without a path the trees keep each root's first candidate, in order,
    // with its flag and location and an empty path: that list is made on
    // the way, and used when no candidate turns out to read a property.
    minimal.clear();
    bool all_stamped = true;
    for (const ReactiveScopeDependency& d : list) {
      reads_property = reads_property || !d.path.is_empty();
      if (d.identifier.index() >= root_stamp.size()) {
        all_stamped = false;
        continue;
      }
      uint32_t& seen = root_stamp[d.identifier.index()];
      if (seen == stamp) continue;
      seen = stamp;
      if (reads_property) continue;  // the list is made by the trees
      ReactiveScopeDependency& first = minimal.emplace_back();
      first.identifier = d.identifier;
      first.reactive = d.reactive;
      first.path = ArenaVec<DependencyPathEntry>(arena);
      first.loc = d.loc;
    }
    if (reads_property || !all_stamped) {
      non_null_paths.clear();
      // Candidates without a path are kept whole whatever is non-null.
      for (PathNodeId node : reads_property ? *non_null : kNoFacts) {
        const ReactiveScopeDependency& path = registry.node(node).full_path;
        if (path.identifier.index() < root_stamp.size() &&
            root_stamp[path.identifier.index()] != stamp) {
          continue;
        }
        non_null_paths.push_back(path);
      }
      minimal_dependencies(list, non_null_paths, arena, minimal);
    }
    // A short list is searched in full; a long one through the table.
    if (scope.dependencies.size() + minimal.size() <= kScannedDependencies) {
      for (const ReactiveScopeDependency& d : minimal) {
        const DeclarationId declaration = env.tables.identifiers[d.identifier].declaration_id;
        const bool present =
            std::any_of(scope.dependencies.begin(), scope.dependencies.end(),
                        [&](const ReactiveScopeDependency& e) { return same(e, declaration, d); });
        if (!present) scope.dependencies.push(d);
      }
      continue;
    }
    by_key.clear();
    for (uint32_t i = 0; i < scope.dependencies.size(); ++i) {
      by_key[key_of(scope.dependencies[i])].push_back(i);
    }
    for (const ReactiveScopeDependency& d : minimal) {
      const DeclarationId declaration = env.tables.identifiers[d.identifier].declaration_id;
      absl::InlinedVector<uint32_t, 1>& same_key = by_key[key_of(d)];
      const bool present = std::any_of(same_key.begin(), same_key.end(), [&](uint32_t i) {
        return same(scope.dependencies[i], declaration, d);
      });
      if (present) continue;
      same_key.push_back(uint32_t(scope.dependencies.size()));
      scope.dependencies.push(d);
    }
  }
}

}  // namespace nuv::vavuv
