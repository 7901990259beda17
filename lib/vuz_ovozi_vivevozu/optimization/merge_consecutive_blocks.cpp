#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

// Absorbed block -> the block that took it in; chains resolve to the last
// survivor.
class MergedBlocks {
 public:
  BlockId get(BlockId id) const {
    if (map_.empty()) return id;
    for (auto it = map_.find(id); it != map_.end(); it = map_.find(id)) id = it->second;
    return id;
  }
  void merge(BlockId block, BlockId into) { map_[block] = get(into); }
  bool empty() const { return map_.empty(); }

 private:
  FastHashMap<BlockId, BlockId> map_;
};

AliasingEffects alias_effect(const Place& from, const Place& into, Allocator& allocator) {
  AliasingEffect effect;
  effect.kind = AliasingEffectKind::Alias;
  effect.from = from;
  effect.into = into;
  return ArenaVec<AliasingEffect>::from_list_in({effect}, allocator);
}

void merge_blocks(HIRFunction& fn, HirTables& tables, Predecessors preds, NestingBudget& budget);

void merge_nested_functions(HIRFunction& fn, HirTables& tables, Predecessors preds,
                            NestingBudget& budget) {
  // Only the lowering adds functions to the table, and it never drops one:
  // while it is empty no instruction names a nested function, and the walk
  // over every instruction would find none.
  if (tables.functions.empty()) return;
  absl::InlinedVector<FunctionId, 8> nested;
  for (const BasicBlock& block : fn.body.blocks.values()) {
    for (InstructionIndex index : block.instructions) {
      const InstructionValue& value = fn.instruction(index).value;
      if (const auto* f = std::get_if<FunctionExpression>(&value)) nested.push_back(f->lowered_func);
      if (const auto* m = std::get_if<ObjectMethod>(&value)) nested.push_back(m->lowered_func);
    }
  }
  for (FunctionId id : nested) {
    HIRFunction inner = std::exchange(tables.functions[id], HIRFunction{});
    // Deeply nested functions continue on a fresh stack segment.
    if (budget.stack_low()) {
      budget.on_fresh_segment([&] { merge_blocks(inner, tables, preds, budget); });
    } else {
      merge_blocks(inner, tables, preds, budget);
    }
    tables.functions[id] = std::move(inner);
  }
}

void merge_blocks(HIRFunction& fn, HirTables& tables, Predecessors preds, NestingBudget& budget) {
  merge_nested_functions(fn, tables, preds, budget);

  // Sorted, for the few lookups of single-predecessor blocks; made at the
  // first block that could merge (before any merge, so from the terminals
  // as they were), as most functions have none. Both lists are kept by the
  // thread: the nested functions are done by now, and nothing below runs
  // this function again.
  struct Lists {
    std::vector<BlockId> fallthroughs;
    std::vector<BlockId> snapshot;
  };
  Lists& lists = *per_thread<Lists, Lists>();
  std::vector<BlockId>& fallthroughs = lists.fallthroughs;
  bool listed = false;
  auto is_fallthrough = [&](BlockId id) {
    if (!listed) {
      fallthroughs.clear();
      for (const BasicBlock& block : fn.body.blocks.values()) {
        if (auto f = terminal_fallthrough(block.terminal)) fallthroughs.push_back(*f);
      }
      std::sort(fallthroughs.begin(), fallthroughs.end());
      listed = true;
    }
    return std::binary_search(fallthroughs.begin(), fallthroughs.end(), id);
  };

  MergedBlocks merged;
  std::vector<BlockId>& snapshot = lists.snapshot;
  snapshot.assign(fn.body.blocks.keys().begin(), fn.body.blocks.keys().end());
  for (BlockId id : snapshot) {
    BasicBlock* block = fn.body.blocks.get(id);
    if (block == nullptr) continue;
    if (block->preds.len() != 1 || block->kind != BlockKind::Block) continue;
    const BlockId pred_id = merged.get(*block->preds.begin());
    BasicBlock* pred = fn.body.blocks.get(pred_id);
    if (pred == nullptr || pred_id == id || pred->kind != BlockKind::Block ||
        !std::holds_alternative<GotoTerminal>(pred->terminal.data) || is_fallthrough(id)) {
      continue;
    }
    Allocator& allocator = *pred->instructions.allocator();
    for (const Phi& phi : block->phis) {
      if (phi.operands.len() != 1) {
        internal_error("Found a block with a single predecessor but where a phi has multiple (" +
                       std::to_string(phi.operands.len()) + ") operands");
      }
      const Place operand = phi.operands.begin()->value;
      Instruction copy;
      copy.id = pred->terminal.id;
      copy.lvalue = Place{phi.place.identifier, Effect::ConditionallyMutate, false, std::nullopt};
      copy.value = LoadLocal{operand, std::nullopt};
      copy.effects = alias_effect(operand, copy.lvalue, allocator);
      copy.loc = std::nullopt;
      NUV_CHECK(fn.instructions.size() < UINT32_MAX - 1, "index_vec index overflow");
      const InstructionIndex index = InstructionIndex::from_usize(fn.instructions.size());
      fn.instructions.push_back(std::move(copy));
      pred->instructions.push(index);
    }
    for (InstructionIndex index : block->instructions) pred->instructions.push(index);
    pred->terminal = clone_in(block->terminal, allocator);
    merged.merge(id, pred_id);
    fn.body.blocks.remove(id);
  }

  if (!merged.empty()) {
    absl::InlinedVector<std::pair<BlockId, BlockId>, 4> moves;
    for (BasicBlock& block : fn.body.blocks.values_mut()) {
      for (Phi& phi : block.phis) {
        moves.clear();
        for (const auto& entry : phi.operands) {
          const BlockId to = merged.get(entry.key);
          if (to != entry.key) moves.emplace_back(entry.key, to);
        }
        for (auto [from, to] : moves) {
          const Place place = *phi.operands.remove(from);
          phi.operands.insert(to, place);
        }
      }
    }
  }
  // With nothing merged every id maps to itself, and exact sets stay so.
  if (merged.empty()) {
    if (preds != Predecessors::Exact) mark_predecessors(fn.body);
    return;
  }
  mark_predecessors(fn.body);
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    map_terminal_block_ids(block.terminal, [&](BlockId b) { return merged.get(b); });
  }
}

}  // namespace

void merge_consecutive_blocks(HIRFunction& fn, HirTables& tables, Predecessors preds) {
  NestingBudget budget;
  merge_blocks(fn, tables, preds, budget);
}

}  // namespace nuv::vavuv
