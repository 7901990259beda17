#include <optional>
#include <vector>

#include <algorithm>
#include <cstddef>
#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"

namespace nuv::vavuv {

namespace {

inline constexpr std::string_view kEmptyPhi = "Expected phis to be non-empty";

// identifier -> the identifier its uses stand for; one step, no chains.
struct RewriteTable {
  std::vector<std::optional<IdentifierId>> entries;
  size_t count = 0;

  void rewrite(Place& place) const {
    const size_t i = place.identifier.index();
    if (i < entries.size() && entries[i]) place.identifier = *entries[i];
  }
  void set(IdentifierId from, IdentifierId to) {
    const size_t i = from.index();
    if (i >= entries.size()) return;  // made after the pass began: nothing reads it
    if (!entries[i]) ++count;
    entries[i] = to;
  }
};

void eliminate_in(HIRFunction& fn, Environment& env, RewriteTable& table) {
  // Blocks seen, by index from the function's lowest block id (a nested
  // function's ids lie in a narrow range of the call's); a block's own entry
  // is set after its predecessors are looked at.
  uint32_t lowest = UINT32_MAX;
  uint32_t highest = 0;
  for (const BlockId id : fn.body.blocks.keys()) {
    lowest = std::min(lowest, id.index());
    highest = std::max(highest, id.index());
  }
  std::vector<uint8_t> visited(lowest <= highest ? size_t(highest - lowest) + 1 : 0, 0);
  auto was_visited = [&](BlockId block) {
    return block.index() >= lowest && block.index() <= highest &&
           visited[block.index() - lowest] != 0;
  };
  bool back_edge = false;
  for (;;) {
    const size_t before = table.count;
    // The loop changes what blocks hold, never which blocks there are.
    for (auto& entry : fn.body.blocks) {
      const BlockId block_id = entry.key;
      BasicBlock& block = entry.value;
      if (!back_edge) {
        for (BlockId pred : block.preds) {
          if (!was_visited(pred)) {
            back_edge = true;
            break;
          }
        }
      }
      visited[block_id.index() - lowest] = 1;

      // The phis that stay are moved down over the dropped ones, in order.
      size_t kept = 0;
      for (Phi& phi : block.phis) {
        for (Place& operand : phi.operands.values_mut()) table.rewrite(operand);
        std::optional<IdentifierId> same;
        bool necessary = false;
        for (const Place& operand : phi.operands.values()) {
          const IdentifierId id = operand.identifier;
          if (id == phi.place.identifier || (same && *same == id)) continue;
          if (same) {
            necessary = true;
            break;
          }
          same = id;
        }
        if (necessary) {
          if (&block.phis[kept] != &phi) block.phis[kept] = std::move(phi);
          ++kept;
          continue;
        }
        NUV_CHECK(same.has_value(), kEmptyPhi);
        table.set(phi.place.identifier, *same);
      }
      block.phis.erase(block.phis.begin() + std::ptrdiff_t(kept), block.phis.end());

      for (InstructionIndex index : block.instructions) {
        Instruction& instruction = fn.instruction(index);
        table.rewrite(instruction.lvalue);
        map_instruction_value_lvalues(instruction.value,
                                      [&](Place& place) { table.rewrite(place); });
        map_instruction_value_operands(instruction.value, env.tables.functions,
                                       [&](Place& place) { table.rewrite(place); });
        std::optional<FunctionId> nested;
        if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
          nested = f->lowered_func;
        } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
          nested = m->lowered_func;
        }
        if (nested) {
          HIRFunction inner = std::move(env.tables.functions[*nested]);
          eliminate_in(inner, env, table);
          env.tables.functions[*nested] = std::move(inner);
        }
      }
      map_terminal_operands(block.terminal, [&](Place& place) { table.rewrite(place); });
    }
    if (!(table.count > before && back_edge)) break;
  }
}

}  // namespace

void eliminate_redundant_phi(HIRFunction& fn, Environment& env) {
  RewriteTable table;
  table.entries.resize(env.tables.identifiers.size());
  eliminate_in(fn, env, table);
}

}  // namespace nuv::vavuv
