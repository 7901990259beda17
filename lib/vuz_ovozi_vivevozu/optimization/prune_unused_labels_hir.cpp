/*
 * Collects the label blocks whose body ends in a plain break to the label's fallthrough, then
 * appends body and fallthrough to the label block and takes over the fallthrough's terminal.
 * Removed ids are only recorded during this loop; afterwards the block map is rebuilt once and the
 * predecessor sets are repaired.
 */
#include "vuz_ovozi_vivevozu/optimization/prune_unused_labels_hir.h"

#include <utility>
#include <variant>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/utils/ordered_map.h"

namespace nuv::vavuv {

namespace {

struct Candidate {
  BlockId label;
  BlockId body;
  BlockId fallthrough;
};

bool only_predecessor(const BasicBlock& block, BlockId pred) {
  return block.preds.len() == 1 && *block.preds.begin() == pred;
}

}  // namespace

void prune_unused_labels_hir(HIRFunction& fn) {
  auto& blocks = fn.body.blocks;
  std::vector<Candidate> candidates;
  for (const BasicBlock& block : blocks.values()) {
    const auto* label = std::get_if<LabelTerminal>(&block.terminal.data);
    if (label == nullptr) continue;
    const BasicBlock* body = blocks.get(label->block);
    const BasicBlock* next = blocks.get(label->fallthrough);
    if (body == nullptr || next == nullptr) continue;
    const auto* jump = std::get_if<GotoTerminal>(&body->terminal.data);
    if (jump == nullptr || jump->variant != GotoVariant::Break ||
        jump->block != label->fallthrough) {
      continue;
    }
    if (body->kind != BlockKind::Block || next->kind != BlockKind::Block) continue;
    candidates.push_back({block.id, label->block, label->fallthrough});
  }
  if (candidates.empty()) return;

  // Removed fallthrough -> the block that took it in.
  FastHashMap<BlockId, BlockId> rewrites;
  // Removed blocks leave the map in one rebuild at the end, so that a long
  // run of labels costs no shift of the block list per label.
  FastHashSet<BlockId> removed;
  const auto present = [&](BlockId id) -> BasicBlock& {
    NUV_CHECK(!removed.contains(id), kOrderedMapNoEntry);
    return blocks[id];
  };
  for (const Candidate& c : candidates) {
    const auto it = rewrites.find(c.label);
    // A label that was itself a fallthrough has moved already. With bb0 falling to bb2 and bb2 to
    // bb4, the second step finds bb2 -> bb0 and appends to bb0.
    const BlockId target = it != rewrites.end() ? it->second : c.label;
    BasicBlock& body = present(c.body);
    BasicBlock& next = present(c.fallthrough);
    NUV_CHECK(body.phis.empty() && next.phis.empty(), kLabelMergePhis);
    // Predecessor sets still hold the old ids here, so the body is compared with the label's own
    // id and not with `target`.
    NUV_CHECK(only_predecessor(body, c.label) && only_predecessor(next, c.body),
              kLabelMergePredecessors);
    removed.insert(c.body);
    removed.insert(c.fallthrough);
    BasicBlock& into = present(target);
    for (const InstructionIndex index : body.instructions) into.instructions.push(index);
    for (const InstructionIndex index : next.instructions) into.instructions.push(index);
    // If the fallthrough is a label too, its terminal stands here until that label's own turn
    // replaces it.
    into.terminal = next.terminal;
    rewrites[c.fallthrough] = target;
  }
  OrderedMap<BlockId, BasicBlock> kept;
  for (auto& entry : blocks) {
    if (!removed.contains(entry.key)) kept.insert(entry.key, std::move(entry.value));
  }
  blocks = std::move(kept);

  for (BasicBlock& block : blocks.values_mut()) {
    // Gathered first, since the set cannot be changed while it is being read. One lookup is
    // enough: each rewrite already names a surviving block.
    std::vector<BlockId> stale;
    for (const BlockId pred : block.preds) {
      if (rewrites.contains(pred)) stale.push_back(pred);
    }
    for (const BlockId pred : stale) {
      block.preds.remove(pred);
      block.preds.insert(rewrites[pred]);
    }
  }
}

}  // namespace nuv::vavuv
