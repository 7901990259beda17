#include "vuz_ovozi_vivevozu/optimization/prune_unused_labels_hir.h"

#include <utility>
#include <variant>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"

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
  for (const Candidate& c : candidates) {
    const auto it = rewrites.find(c.label);
    const BlockId target = it != rewrites.end() ? it->second : c.label;
    const BasicBlock& body = blocks[c.body];
    const BasicBlock& next = blocks[c.fallthrough];
    NUV_CHECK(body.phis.empty() && next.phis.empty(), kLabelMergePhis);
    NUV_CHECK(only_predecessor(body, c.label) && only_predecessor(next, c.body),
              kLabelMergePredecessors);
    BasicBlock removed_body = std::move(*blocks.remove(c.body));
    BasicBlock removed_next = std::move(*blocks.remove(c.fallthrough));
    BasicBlock& into = blocks[target];
    for (const InstructionIndex index : removed_body.instructions) into.instructions.push(index);
    for (const InstructionIndex index : removed_next.instructions) into.instructions.push(index);
    into.terminal = removed_next.terminal;
    rewrites[c.fallthrough] = target;
  }

  for (BasicBlock& block : blocks.values_mut()) {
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
