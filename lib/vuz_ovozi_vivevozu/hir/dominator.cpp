#include "vuz_ovozi_vivevozu/hir/dominator.h"

#include <algorithm>
#include <utility>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

namespace {

struct Node {
  // Neighbour lists without repeats, in first-seen order.
  std::vector<BlockId> succs;
  std::vector<BlockId> preds;
  bool present = false;
};

// Which neighbour lists already hold which block, so that a block with
// many neighbours (a switch and its join) is not scanned per neighbour.
class ListMembers {
 public:
  // Appends `id` to the list of `owner`'s preds or succs unless there.
  void add(std::vector<BlockId>& list, BlockId owner, bool preds, BlockId id) {
    const uint64_t key = (uint64_t(owner.index()) << 33) | (uint64_t(preds) << 32) | id.index();
    if (members_.insert(key).second) list.push_back(id);
  }

 private:
  FastHashSet<uint64_t> members_;
};

constexpr uint32_t kUnnumbered = UINT32_MAX;

}  // namespace

BlockId PostDominatorTree::get(BlockId block) const {
  NUV_CHECK(block.is_some() && block.index() < ipdom.size() && ipdom[block.index()].has_value(),
            kUnknownPostDominatorNode);
  return *ipdom[block.index()];
}

OrDiagnostic<PostDominatorTree> compute_post_dominator_tree(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit) {
  // Size the node array by every id in sight, so that a malformed graph
  // cannot index past it.
  size_t size = size_t(exit.index()) + 1;
  auto fit = [&](BlockId id) { size = std::max(size, size_t(id.index()) + 1); };
  for (const auto& [id, block] : blocks) {
    fit(id);
    for (BlockId p : block.preds) fit(p);
    for (BlockId s : each_terminal_successor(block.terminal)) fit(s);
  }
  std::vector<Node> nodes(size);
  Node& exit_node = nodes[exit.index()];
  exit_node.present = true;
  ListMembers members;
  for (const auto& [id, block] : blocks) {
    Node& node = nodes[id.index()];
    node.present = true;
    for (BlockId s : each_terminal_successor(block.terminal)) members.add(node.succs, id, false, s);
    if (block.terminal.kind() == TerminalKind::Return) {
      members.add(node.succs, id, false, exit);
      members.add(exit_node.preds, exit, true, id);
    }
    for (BlockId p : block.preds) members.add(node.preds, id, true, p);
  }

  // Post-order of the reversed graph from the exit, with an explicit stack.
  std::vector<BlockId> post_order;
  std::vector<bool> visited(size, false);
  std::vector<std::pair<BlockId, size_t>> stack;
  stack.emplace_back(exit, 0);
  visited[exit.index()] = true;
  while (!stack.empty()) {
    auto& [id, next] = stack.back();
    const std::vector<BlockId>& preds = nodes[id.index()].preds;
    if (next < preds.size()) {
      const BlockId pred = preds[next++];
      if (!visited[pred.index()]) {
        visited[pred.index()] = true;
        stack.emplace_back(pred, 0);
      }
      continue;
    }
    post_order.push_back(id);
    stack.pop_back();
  }
  std::vector<BlockId> order(post_order.rbegin(), post_order.rend());
  std::vector<uint32_t> position(size, kUnnumbered);
  for (uint32_t i = 0; i < order.size(); ++i) position[order[i].index()] = i;

  PostDominatorTree tree{exit, std::vector<std::optional<BlockId>>(size)};
  auto& ipdom = tree.ipdom;
  ipdom[exit.index()] = exit;
  auto intersect = [&](BlockId a, BlockId b) {
    while (a != b) {
      const uint32_t pa = position[a.index()];
      const uint32_t pb = position[b.index()];
      NUV_CHECK(pa != kUnnumbered && pb != kUnnumbered, kUnknownDominatorNode);
      BlockId& finger = pa > pb ? a : b;
      NUV_CHECK(ipdom[finger.index()].has_value(), kDominatorNotSet);
      finger = *ipdom[finger.index()];
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (BlockId id : order) {
      if (id == exit) continue;
      const std::vector<BlockId>& succs = nodes[id.index()].succs;
      auto first = std::find_if(succs.begin(), succs.end(),
                                [&](BlockId s) { return ipdom[s.index()].has_value(); });
      if (first == succs.end()) return invariant_no_visited_predecessor(id.index());
      BlockId candidate = *first;
      for (BlockId s : succs) {
        if (s != *first && ipdom[s.index()].has_value()) candidate = intersect(candidate, s);
      }
      if (ipdom[id.index()] != candidate) {
        ipdom[id.index()] = candidate;
        changed = true;
      }
    }
  }
  // Blocks that reach no `Return` post-dominate themselves.
  for (const auto& [id, block] : blocks) {
    if (!ipdom[id.index()]) ipdom[id.index()] = id;
  }
  return tree;
}

OrDiagnostic<FastHashSet<BlockId>> compute_unconditional_blocks(const HIRFunction& function,
                                                                BlockId exit) {
  auto built = compute_post_dominator_tree(function.body.blocks, exit);
  if (auto* d = std::get_if<NuvDiagnostic>(&built)) return std::move(*d);
  const PostDominatorTree& tree = std::get<PostDominatorTree>(built);
  FastHashSet<BlockId> result;
  BlockId current = function.body.entry;
  while (current != exit) {
    NUV_CHECK(!result.contains(current), kNonTerminatingUnconditional);
    result.insert(current);
    const BlockId next = tree.get(current);
    if (next == current) break;
    current = next;
  }
  return result;
}

OrDiagnostic<ControlDependencies> compute_control_dependencies(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit) {
  auto built = compute_post_dominator_tree(blocks, exit);
  if (auto* d = std::get_if<NuvDiagnostic>(&built)) return std::move(*d);
  const PostDominatorTree& tree = std::get<PostDominatorTree>(built);
  ControlDependencies result;
  for (const auto& [id, block] : blocks) {
    const BlockId pdom = tree.get(id);
    const bool self = pdom == id;
    for (BlockId successor : each_terminal_successor(block.terminal)) {
      BlockId runner = successor;
      while (true) {
        if (!self && runner == pdom) break;
        result[runner].insert(id);
        const BlockId up = tree.get(runner);
        if (up == runner) break;
        runner = up;
      }
    }
  }
  return result;
}

}  // namespace nuv::vavuv
