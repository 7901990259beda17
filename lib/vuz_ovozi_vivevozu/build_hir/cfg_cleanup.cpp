#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kIndexOverflow = "index_vec index overflow";

[[noreturn]] void missing_block(BlockId id) {
  internal_error("[HIRBuilder] expected block " + debug_block_id(id.index()) + " to exist");
}

FastHashSet<BlockId> block_ids(const BlockMap& blocks) {
  FastHashSet<BlockId> ids;
  for (const auto& entry : blocks) ids.insert(entry.key);
  return ids;
}

}  // namespace

BlockMap order_blocks_reverse_postorder(const HIR& body, Allocator& arena) {
  // Marks by block index, sized for every id the blocks name.
  size_t ids = size_t(body.entry.index()) + 1;
  for (const auto& [id, block] : body.blocks) {
    ids = std::max(ids, size_t(id.index()) + 1);
    for (const BlockId s : each_terminal_successor(block.terminal)) {
      ids = std::max(ids, size_t(s.index()) + 1);
    }
    if (const auto ft = terminal_fallthrough(block.terminal)) {
      ids = std::max(ids, size_t(ft->index()) + 1);
    }
  }
  constexpr uint8_t kVisited = 1;
  constexpr uint8_t kUsed = 2;
  constexpr uint8_t kFallthrough = 4;
  std::vector<uint8_t> marks(ids, 0);
  auto has = [&](BlockId b, uint8_t mark) { return (marks[b.index()] & mark) != 0; };
  auto set = [&](BlockId b, uint8_t mark) { marks[b.index()] |= mark; };
  std::vector<BlockId> postorder;

  // One pending visit: its children are listed on the first step and visited
  // one by one, as the recursive walk would. The children of every pending
  // visit sit in one list, each visit's after its parent's, so a finished
  // visit drops its own off the end.
  struct Frame {
    Frame(BlockId block_, bool used_) : block(block_), used(used_) {}
    BlockId block;
    bool used = false;
    bool started = false;
    bool was_visited = false;
    size_t first_child = 0;
    size_t next = 0;
  };
  std::vector<std::pair<BlockId, bool>> children;
  std::vector<Frame> stack;
  stack.push_back(Frame{body.entry, true});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (!frame.started) {
      frame.started = true;
      frame.first_child = children.size();
      frame.next = children.size();
      const BlockId b = frame.block;
      frame.was_visited = has(b, kVisited);
      const bool was_used = has(b, kUsed);
      set(b, kVisited);
      if (frame.used) set(b, kUsed);
      // A second visit walks again only to pass the used flag on.
      if (frame.was_visited && !(frame.used && !was_used)) {
        stack.pop_back();
        continue;
      }
      const BasicBlock* block = body.blocks.get(b);
      if (block == nullptr) missing_block(b);
      const BlockIdList successors = each_terminal_successor(block->terminal);
      if (const auto ft = terminal_fallthrough(block->terminal)) {
        if (frame.used) set(*ft, kFallthrough);
        children.emplace_back(*ft, false);
      }
      for (size_t i = successors.size(); i-- > 0;) {
        children.emplace_back(successors[i], frame.used);
      }
    }
    if (frame.next < children.size()) {
      const auto [child, child_used] = children[frame.next++];
      stack.push_back(Frame{child, child_used});  // invalidates `frame`
      continue;
    }
    if (!frame.was_visited) postorder.push_back(frame.block);
    children.resize(frame.first_child);
    stack.pop_back();
  }

  BlockMap ordered;
  for (size_t i = postorder.size(); i-- > 0;) {
    const BlockId id = postorder[i];
    const BasicBlock& old = body.blocks[id];
    if (has(id, kUsed)) {
      ordered.insert(id, clone_in(old, arena));
    } else if (has(id, kFallthrough)) {
      BasicBlock placeholder(arena);
      placeholder.kind = old.kind;
      placeholder.id = id;
      placeholder.preds = clone_in_id_list(old.preds, arena);
      placeholder.terminal.data = UnreachableTerminal{};
      placeholder.terminal.id = old.terminal.id;
      placeholder.terminal.loc = old.terminal.loc;
      ordered.insert(id, std::move(placeholder));
    }
  }
  return ordered;
}

void drop_unreachable_loop_updates(BlockMap& blocks) {
  const FastHashSet<BlockId> ids = block_ids(blocks);
  for (BasicBlock& block : blocks.values_mut()) {
    if (auto* loop = std::get_if<ForTerminal>(&block.terminal.data)) {
      if (loop->update && !ids.contains(*loop->update)) loop->update.reset();
    }
  }
}

void drop_dead_do_while_tests(BlockMap& blocks) {
  const FastHashSet<BlockId> ids = block_ids(blocks);
  for (BasicBlock& block : blocks.values_mut()) {
    if (const auto* loop = std::get_if<DoWhileTerminal>(&block.terminal.data)) {
      if (ids.contains(loop->test)) continue;
      const BlockId target = loop->loop;
      block.terminal.data = GotoTerminal{target, GotoVariant::Break};
    }
  }
}

void remove_unreachable_try_handlers(HIR& body) {
  const FastHashSet<BlockId> ids = block_ids(body.blocks);
  struct Removal {
    BlockId block, try_block, handler, fallthrough;
    OptSpan loc;
  };
  std::vector<Removal> removals;
  for (const auto& entry : body.blocks) {
    if (const auto* t = std::get_if<TryTerminal>(&entry.value.terminal.data)) {
      if (!ids.contains(t->handler)) {
        removals.push_back({entry.key, t->block, t->handler, t->fallthrough, entry.value.terminal.loc});
      }
    }
  }
  for (const Removal& r : removals) {
    if (BasicBlock* block = body.blocks.get(r.block)) {
      block->terminal = Terminal{GotoTerminal{r.try_block, GotoVariant::Break},
                                 InstructionId::from_usize(0), r.loc};
    }
    if (BasicBlock* fallthrough = body.blocks.get(r.fallthrough)) {
      if (fallthrough->preds.len() == 1 && fallthrough->preds.contains(r.handler)) {
        body.blocks.remove(r.fallthrough);
      } else {
        fallthrough->preds.remove(r.handler);
      }
    }
  }
}

void number_instructions(BlockMap& blocks, std::vector<Instruction>& instructions) {
  uint64_t counter = 0;
  auto next = [&] {
    ++counter;
    NUV_CHECK(counter < UINT32_MAX, kIndexOverflow);
    return InstructionId::from_usize(counter);
  };
  for (BasicBlock& block : blocks.values_mut()) {
    for (const InstructionIndex index : block.instructions) {
      NUV_CHECK(index.index() < instructions.size(), kUnwrapNone);
      instructions[index.index()].id = next();
    }
    block.terminal.id = next();
  }
}

void mark_predecessors(HIR& body) {
  for (BasicBlock& block : body.blocks.values_mut()) {
    block.preds.clear();
  }
  FastHashSet<BlockId> visited;
  // (block, predecessor); popped in the order the recursive walk visits.
  std::vector<std::pair<BlockId, std::optional<BlockId>>> pending{{body.entry, std::nullopt}};
  while (!pending.empty()) {
    const auto [id, predecessor] = pending.back();
    pending.pop_back();
    BasicBlock* block = body.blocks.get(id);
    if (predecessor) {
      if (block == nullptr) continue;
      block->preds.insert(*predecessor);
    }
    if (!visited.insert(id).second) continue;
    if (block == nullptr) continue;
    const BlockIdList successors = each_terminal_successor(block->terminal);
    for (size_t i = successors.size(); i-- > 0;) pending.emplace_back(successors[i], id);
  }
}

}  // namespace nuv::vavuv
