#include <optional>
#include <vector>

#include "absl/container/flat_hash_set.h"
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
  absl::flat_hash_set<BlockId, FastHash> visited;
  bool back_edge = false;
  for (;;) {
    const size_t before = table.count;
    std::vector<BlockId> order(fn.body.blocks.keys().begin(), fn.body.blocks.keys().end());
    for (BlockId block_id : order) {
      BasicBlock& block = fn.body.blocks[block_id];
      if (!back_edge) {
        for (BlockId pred : block.preds) {
          if (!visited.contains(pred)) {
            back_edge = true;
            break;
          }
        }
      }
      visited.insert(block_id);

      std::vector<Phi> kept;
      kept.reserve(block.phis.size());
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
          kept.push_back(std::move(phi));
          continue;
        }
        NUV_CHECK(same.has_value(), kEmptyPhi);
        table.set(phi.place.identifier, *same);
      }
      block.phis = std::move(kept);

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
