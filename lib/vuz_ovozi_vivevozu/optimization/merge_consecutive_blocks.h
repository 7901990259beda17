// Appends every block that is entered only by a jump from its single
// predecessor to that predecessor, in a function and the functions nested
// in it. Phis of an absorbed block become copies.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// What the caller knows of the predecessor sets of `fn` and the functions
// nested in it.
enum class Predecessors : uint8_t {
  // Possibly stale (a caller that rewrote terminals without recomputing).
  Unknown,
  // Exactly what a fresh computation would give, in its order: a function
  // in which nothing merges keeps its sets instead of recomputing them.
  Exact,
};

// Nested functions are merged first; predecessor sets are exact afterwards.
void merge_consecutive_blocks(HIRFunction& fn, HirTables& tables,
                              Predecessors preds = Predecessors::Unknown);

// Replaces every block id `terminal` holds (successors, fallthrough, case
// blocks, the update of a `For`, the handler of a `MaybeThrow`) by `map(id)`.
template <typename F>
void map_terminal_block_ids(Terminal& terminal, F&& map) {
  std::visit(
      [&](auto& t) {
        using T = std::decay_t<decltype(t)>;
        auto field = [&](auto& id) {
          using Field = std::decay_t<decltype(id)>;
          if constexpr (std::is_same_v<Field, BlockId>) {
            id = map(id);
          } else if constexpr (std::is_same_v<Field, std::optional<BlockId>>) {
            if (id) id = map(*id);
          }
        };
        if constexpr (requires { t.block; }) field(t.block);
        if constexpr (requires { t.consequent; }) field(t.consequent);
        if constexpr (requires { t.alternate; }) field(t.alternate);
        if constexpr (requires { t.init; }) field(t.init);
        if constexpr (requires { t.test; }) field(t.test);  // a place in If, Branch, Switch
        if constexpr (requires { t.update; }) field(t.update);
        if constexpr (requires { t.loop; }) field(t.loop);
        if constexpr (requires { t.continuation; }) field(t.continuation);
        if constexpr (requires { t.handler; }) field(t.handler);
        if constexpr (requires { t.fallthrough; }) field(t.fallthrough);
        if constexpr (std::is_same_v<T, SwitchTerminal>) {
          for (SwitchCase& c : t.cases) field(c.block);
        }
      },
      terminal.data);
}

}  // namespace nuv::vavuv
