#include "vuz_ovozi_vivevozu/hir/dominator.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

// Each node's neighbours in one direction, without repeats and in
// first-seen order: one slice of a flat list per node.
struct NeighbourLists {
  std::vector<uint32_t> start;
  std::vector<uint32_t> count;
  std::vector<BlockId> items;

  std::span<const BlockId> of(BlockId id) const {
    return std::span<const BlockId>(items).subspan(start[id.index()], count[id.index()]);
  }
};

constexpr uint32_t kUnkept = UINT32_MAX;

// Fills the lists one node at a time: each node's neighbours are met
// together, so a node's slice is the run just appended, without repeats.
// `kept_by` holds, for each block, the node whose slice last took it: a
// repeat is found in one step, so a switch with many cases into one join
// stays linear.
class ListFiller {
 public:
  ListFiller(size_t size, NeighbourLists& lists, std::vector<uint32_t>& kept_by)
      : lists_(lists), kept_by_(kept_by) {
    lists_.start.assign(size, 0);
    lists_.count.assign(size, 0);
    lists_.items.clear();
    kept_by_.assign(size, kUnkept);
  }
  void begin(BlockId node) {
    node_ = node.index();
    first_ = uint32_t(lists_.items.size());
  }
  void add(BlockId neighbour) {
    uint32_t& owner = kept_by_[neighbour.index()];
    if (owner == node_) return;
    owner = node_;
    lists_.items.push_back(neighbour);
  }
  void end() {
    lists_.start[node_] = first_;
    lists_.count[node_] = uint32_t(lists_.items.size()) - first_;
  }

 private:
  NeighbourLists& lists_;
  std::vector<uint32_t>& kept_by_;
  uint32_t node_ = 0;
  uint32_t first_ = 0;
};

constexpr uint32_t kUnnumbered = UINT32_MAX;

// The working lists of one tree, kept by each thread for the next function.
struct TreeScratch {
  std::vector<std::pair<uint32_t, BlockId>> pairs;  // (block, decider)
  NeighbourLists succ_lists;
  NeighbourLists pred_lists;
  std::vector<uint32_t> next;
  std::vector<uint32_t> kept_by;
  std::vector<BlockId> post_order;
  std::vector<uint8_t> visited;
  std::vector<std::pair<BlockId, size_t>> stack;
  std::vector<uint32_t> position;
  PostDominatorTree tree;
  size_t kept_size() const {
    return std::max(
        {kept_by.size(), succ_lists.items.size(), pred_lists.items.size(), pairs.size()});
  }
};

}  // namespace

BlockId PostDominatorTree::get(BlockId block) const {
  NUV_CHECK(block.is_some() && block.index() < ipdom.size() && ipdom[block.index()].has_value(),
            kUnknownPostDominatorNode);
  return *ipdom[block.index()];
}

namespace {

// The thread's scratch, or a fresh one while the thread's is in use (a
// tree built while another is walked).
using ScratchLease = Kept<TreeScratch>;

// Fills `ipdom` (by block index) with the tree; none, or a diagnostic.
std::optional<NuvDiagnostic> build_post_dominator_tree(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit, TreeScratch& s,
    std::vector<std::optional<BlockId>>& ipdom) {

  // Size the node array by every id in sight, so that a malformed graph
  // cannot index past it.
  size_t size = size_t(exit.index()) + 1;
  auto fit = [&](BlockId id) { size = std::max(size, size_t(id.index()) + 1); };
  for (const auto& [id, block] : blocks) {
    fit(id);
    for_each_terminal_successor(block.terminal, fit);
    for (BlockId p : block.preds) fit(p);
  }
  // Successors, with the exit after a `Return`'s; predecessors, and the
  // exit's: the `Return` blocks in block order.
  {
    ListFiller succs(size, s.succ_lists, s.kept_by);
    for (const auto& [id, block] : blocks) {
      succs.begin(id);
      for_each_terminal_successor(block.terminal, [&](BlockId succ) { succs.add(succ); });
      if (block.terminal.kind() == TerminalKind::Return) succs.add(exit);
      succs.end();
    }
  }
  {
    ListFiller preds(size, s.pred_lists, s.kept_by);
    for (const auto& [id, block] : blocks) {
      preds.begin(id);
      for (BlockId p : block.preds) preds.add(p);
      preds.end();
    }
    preds.begin(exit);
    for (const auto& [id, block] : blocks) {
      if (block.terminal.kind() == TerminalKind::Return) preds.add(id);
    }
    preds.end();
  }
  const NeighbourLists& succ_lists = s.succ_lists;
  const NeighbourLists& pred_lists = s.pred_lists;

  // Post-order of the reversed graph from the exit, with an explicit stack.
  std::vector<BlockId>& post_order = s.post_order;
  post_order.clear();
  s.visited.assign(size, 0);
  auto& stack = s.stack;
  stack.clear();
  stack.emplace_back(exit, 0);
  s.visited[exit.index()] = 1;
  while (!stack.empty()) {
    auto& [id, next] = stack.back();
    const std::span<const BlockId> preds = pred_lists.of(id);
    if (next < preds.size()) {
      const BlockId pred = preds[next++];
      if (s.visited[pred.index()] == 0) {
        s.visited[pred.index()] = 1;
        stack.emplace_back(pred, 0);
      }
      continue;
    }
    post_order.push_back(id);
    stack.pop_back();
  }
  // The order of the walk below is the reverse post-order.
  const size_t count = post_order.size();
  auto order_at = [&](size_t i) { return post_order[count - 1 - i]; };
  std::vector<uint32_t>& position = s.position;
  position.assign(size, kUnnumbered);
  for (uint32_t i = 0; i < count; ++i) position[order_at(i).index()] = i;

  ipdom.assign(size, std::nullopt);
  ipdom[exit.index()] = exit;
  auto intersect = [&](BlockId a, BlockId b) {
    while (a != b) {
      const uint32_t pa = position[a.index()];
      const uint32_t pb = position[b.index()];
      NUV_CHECK(pa != kUnnumbered && pb != kUnnumbered, kUnknownDominatorNode);
      // Each finger moves in its own branch: a reference chosen between the
      // two kept both in memory, and each step waited on the store before.
      if (pa > pb) {
        NUV_CHECK(ipdom[a.index()].has_value(), kDominatorNotSet);
        a = *ipdom[a.index()];
      } else {
        NUV_CHECK(ipdom[b.index()].has_value(), kDominatorNotSet);
        b = *ipdom[b.index()];
      }
    }
    return a;
  };
  // When every block's successors in the order come before it, the first
  // pass reads only settled blocks: each takes its final value, and a
  // second pass, which would read the same, is not run. A successor at or
  // past its block (a loop) calls for the passes until nothing changes.
  bool settled_once = true;
  for (bool changed = true, first_pass = true; changed; first_pass = false) {
    changed = false;
    for (size_t i = 0; i < count; ++i) {
      const BlockId id = order_at(i);
      if (id == exit) continue;
      const std::span<const BlockId> succs = succ_lists.of(id);
      if (first_pass) {
        for (BlockId b : succs) {
          const uint32_t at = position[b.index()];
          if (at != kUnnumbered && at >= i) settled_once = false;
        }
      }
      auto first = std::find_if(succs.begin(), succs.end(),
                                [&](BlockId b) { return ipdom[b.index()].has_value(); });
      if (first == succs.end()) return invariant_no_visited_predecessor(id.index());
      BlockId candidate = *first;
      for (BlockId b : succs) {
        if (b != *first && ipdom[b.index()].has_value()) candidate = intersect(candidate, b);
      }
      if (ipdom[id.index()] != candidate) {
        ipdom[id.index()] = candidate;
        changed = true;
      }
    }
    if (settled_once) break;
  }
  // Blocks that reach no `Return` post-dominate themselves.
  for (const auto& [id, block] : blocks) {
    if (!ipdom[id.index()]) ipdom[id.index()] = id;
  }
  return std::nullopt;
}

}  // namespace

OrDiagnostic<PostDominatorTree> compute_post_dominator_tree(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit) {
  ScratchLease lease;
  PostDominatorTree tree{exit, {}};
  if (std::optional<NuvDiagnostic> d =
          build_post_dominator_tree(blocks, exit, *lease, tree.ipdom)) {
    return std::move(*d);
  }
  return tree;
}

std::optional<NuvDiagnostic> compute_unconditional_blocks(const HIRFunction& function,
                                                          BlockId exit, UnconditionalBlocks& out) {
  // The tree is only walked here: its storage stays with the thread.
  ScratchLease lease;
  PostDominatorTree& tree = lease->tree;
  tree.exit = exit;
  if (std::optional<NuvDiagnostic> d =
          build_post_dominator_tree(function.body.blocks, exit, *lease, tree.ipdom)) {
    return d;
  }
  // The tree covers every block id in sight; a block outside it stops the
  // walk at `get`.
  std::vector<uint8_t>& marks = out.marks;
  marks.assign(tree.ipdom.size(), 0);
  BlockId current = function.body.entry;
  while (current != exit) {
    NUV_CHECK(!out.contains(current), kNonTerminatingUnconditional);
    const BlockId next = tree.get(current);
    marks[current.index()] = 1;
    if (next == current) break;
    current = next;
  }
  return std::nullopt;
}

namespace {

// Calls `fn(block, decider)` for each block and each branch that decides
// whether it runs: the blocks on the post-dominator path from a branch's
// successor up to (not including) the branch's own post-dominator.
template <typename F>
void for_each_control_dependency(const OrderedMap<BlockId, BasicBlock>& blocks,
                                 const PostDominatorTree& tree, F&& fn) {
  for (const auto& [id, block] : blocks) {
    const BlockId pdom = tree.get(id);
    const bool self = pdom == id;
    for (BlockId successor : each_terminal_successor(block.terminal)) {
      BlockId runner = successor;
      while (true) {
        if (!self && runner == pdom) break;
        fn(runner, id);
        const BlockId up = tree.get(runner);
        if (up == runner) break;
        runner = up;
      }
    }
  }
}

}  // namespace

OrDiagnostic<ControlDependencies> compute_control_dependencies(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit) {
  auto built = compute_post_dominator_tree(blocks, exit);
  if (auto* d = std::get_if<NuvDiagnostic>(&built)) return std::move(*d);
  const PostDominatorTree& tree = std::get<PostDominatorTree>(built);
  ControlDependencies result;
  for_each_control_dependency(blocks, tree,
                              [&](BlockId block, BlockId decider) { result[block].insert(decider); });
  return result;
}

std::optional<NuvDiagnostic> compute_control_dependency_lists(
    const OrderedMap<BlockId, BasicBlock>& blocks, BlockId exit, ControlDependencyLists& out) {
  // The tree is only walked here: its storage stays with the thread.
  ScratchLease lease;
  TreeScratch& s = *lease;
  PostDominatorTree& tree = s.tree;
  tree.exit = exit;
  if (std::optional<NuvDiagnostic> d = build_post_dominator_tree(blocks, exit, s, tree.ipdom)) {
    return d;
  }
  // (block, decider) pairs, then a counting sort by block.
  std::vector<std::pair<uint32_t, BlockId>>& pairs = s.pairs;
  pairs.clear();
  for_each_control_dependency(blocks, tree, [&](BlockId block, BlockId decider) {
    pairs.emplace_back(block.index(), decider);
  });
  const size_t size = tree.ipdom.size();
  out.first.assign(size + 1, 0);
  for (const auto& [block, _] : pairs) ++out.first[block + 1];
  for (size_t i = 1; i <= size; ++i) out.first[i] += out.first[i - 1];
  out.deciders.resize(pairs.size());
  std::vector<uint32_t>& next = s.next;
  next.assign(out.first.begin(), out.first.end() - 1);
  for (const auto& [block, decider] : pairs) out.deciders[next[block]++] = decider;
  return std::nullopt;
}

}  // namespace nuv::vavuv
