// Optional chains made only of property loads, as the paths they read:
// a?.b.c becomes the one path a?.b.c instead of a nest of branches and
// shared temporaries, with the instructions and terminals that path covers.
#pragma once

#include <optional>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"

namespace nuv::vavuv {

// An instruction (by its lvalue) or a terminal (by its block) that a
// matched chain stands in for.
struct DeferredKey {
  enum class Kind : uint8_t { Instruction = 0, Terminal = 1 };
  Kind kind = Kind::Instruction;
  uint32_t index = 0;  // the `IdentifierId` or `BlockId` index

  static DeferredKey instruction(IdentifierId lvalue) { return {Kind::Instruction, lvalue.index()}; }
  static DeferredKey terminal(BlockId block) { return {Kind::Terminal, block.index()}; }
  friend bool operator==(const DeferredKey&, const DeferredKey&) = default;
  template <typename H>
  friend H AbslHashValue(H h, const DeferredKey& key) {
    return H::combine(std::move(h), uint8_t(key.kind), key.index);
  }
};

struct OptionalChainLoads {
  OptionalChainLoads() = default;
  explicit OptionalChainLoads(size_t identifier_count) : optional_temporaries(identifier_count) {}

  // The path each matched chain's value stands for, per identifier.
  TemporaryTable optional_temporaries;
  absl::flat_hash_set<DeferredKey> consumed_by_optional;
  // Optional block (by index) -> a path known non-null inside it.
  absl::flat_hash_map<uint32_t, ReactiveScopeDependency> non_null_at_block;
  absl::flat_hash_set<uint32_t> seen_optionals;

  // Empties every table for a run over `identifier_count` identifiers,
  // keeping their storage.
  void reset(size_t identifier_count) {
    optional_temporaries.reset(identifier_count);
    consumed_by_optional.clear();
    non_null_at_block.clear();
    seen_optionals.clear();
  }

  // Most functions have no optional chain: asked per instruction and per
  // terminal, the empty set answers without hashing.
  bool consumed_instruction(IdentifierId lvalue) const {
    return !consumed_by_optional.empty() &&
           consumed_by_optional.contains(DeferredKey::instruction(lvalue));
  }
  bool consumed_terminal(BlockId block) const {
    return !consumed_by_optional.empty() &&
           consumed_by_optional.contains(DeferredKey::terminal(block));
  }
};

// The consequent of an optional step: a load from the branch's test stored
// into the chain's temporary, beside an alternate storing a primitive.
struct OptionalConsequentMatch {
  const PropertyLoad* load = nullptr;  // the property, its flag and location
  IdentifierId consequent{};           // the stored-to place
  IdentifierId property_load{};        // the load's result
  IdentifierId store_lvalue{};         // the store instruction's lvalue
  BlockId goto_target{};
};

// Walks `fn` and every function nested in it, filling `loads`.
void collect_optional_chain_loads(const HIRFunction& fn, const Environment& env,
                                  OptionalChainLoads& loads);

// The identifier holding the chain's value when the whole chain at
// `optional` matched. Inner optionals are walked without recursion.
std::optional<IdentifierId> walk_optional_chain(BlockId optional, const HIRFunction& fn,
                                                const Environment& env, OptionalChainLoads& loads,
                                                std::optional<BlockId> outer_alternate);

std::optional<OptionalConsequentMatch> match_optional_consequent(const Terminal& branch,
                                                                 const HIRFunction& fn);

}  // namespace nuv::vavuv
