#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kIndexOverflow = "index_vec index overflow";

[[noreturn]] void missing_block(BlockId id) {
  internal_error("[HIRBuilder] expected block " + debug_block_id(id.index()) + " to exist");
}

constexpr uint8_t kVisited = 1;
constexpr uint8_t kUsed = 2;
constexpr uint8_t kFallthrough = 4;

// One pending step of the ordering walk: the visit of a block, or the end
// of one (which lists the block in post-order). The walk pops them in the
// order the recursive definition visits and ends. The block's index and
// the kind share one word, written and read whole: a record of the two,
// written field by field and popped as one load, stalled on every pop.
using OrderStep = uint64_t;
constexpr uint8_t kEnter = 0;
constexpr uint8_t kEnterUsed = 1;
constexpr uint8_t kLeave = 2;
constexpr OrderStep order_step(BlockId block, uint8_t kind) {
  return OrderStep(block.raw()) | OrderStep(kind) << 32;
}
constexpr BlockId step_block(OrderStep step) { return BlockId::from_raw(uint32_t(step)); }
constexpr uint8_t step_kind(OrderStep step) { return uint8_t(step >> 32); }

// The ordering walk's lists. Each thread keeps them for the next walk (a
// walk that starts while another is in progress finds them taken and
// starts afresh); lists grown past `kKeptCapacity` are freed instead.
struct OrderScratch {
  std::vector<uint8_t> marks;  // by block index from the lowest
  // The same: the block's position in the map plus one; 0 for an id
  // without a block.
  std::vector<uint32_t> positions;
  std::vector<BlockId> postorder;
  std::vector<OrderStep> stack;

  size_t kept_size() const {
    return std::max({marks.capacity(), positions.capacity(), postorder.capacity(),
                     stack.capacity()});
  }
};
constexpr size_t kKeptCapacity = 1 << 14;

class OrderWalk {
 public:
  OrderWalk() {
    s_.marks.clear();
    s_.positions.clear();
    s_.postorder.clear();
    s_.stack.clear();
  }
  OrderWalk(const OrderWalk&) = delete;
  OrderWalk& operator=(const OrderWalk&) = delete;

  // Marks the blocks reached from the entry and lists them in post-order.
  // The blocks are those of `body`, then those of `more`, positioned after
  // them.
  void run(const HIR& body, std::span<const BasicBlock> more) {
    // Marks by block index from the lowest id, over the ids of the blocks
    // and the entry: a nested function's ids lie in a narrow range of the
    // call's. An id outside the range names no block, and the walk fails
    // on it when it gets there, as on any id without a block.
    uint32_t lowest = body.entry.index();
    uint32_t highest = body.entry.index();
    for (const BlockId id : body.blocks.keys()) {
      lowest = std::min(lowest, id.index());
      highest = std::max(highest, id.index());
    }
    for (const BasicBlock& block : more) {
      lowest = std::min(lowest, block.id.index());
      highest = std::max(highest, block.id.index());
    }
    more_ = more;
    lowest_ = lowest;
    s_.marks.assign(size_t(highest - lowest) + 1, 0);
    s_.positions.assign(size_t(highest - lowest) + 1, 0);
    // The tables keep their size from here on.
    marks_ = s_.marks.data();
    positions_ = s_.positions.data();
    span_ = s_.marks.size();
    uint32_t position = 0;
    for (const BlockId id : body.blocks.keys()) positions_[id.index() - lowest] = ++position;
    for (const BasicBlock& block : more) positions_[block.id.index() - lowest] = ++position;
    // A visit lists its children on the stack last first, so that the
    // first is visited next, each child's whole visit before its next
    // sibling's; below them the step that ends the visit. Marks are read
    // when a visit is popped, as the recursive walk reads them when it
    // reaches the child.
    std::vector<OrderStep>& stack = s_.stack;
    stack.push_back(order_step(body.entry, kEnterUsed));
    while (!stack.empty()) {
      const OrderStep step = stack.back();
      stack.pop_back();
      const BlockId block = step_block(step);
      const uint8_t kind = step_kind(step);
      if (kind == kLeave) {
        s_.postorder.push_back(block);
        continue;
      }
      const bool used = kind == kEnterUsed;
      const uint32_t at = block.index() - lowest;
      if (at >= span_) missing_block(block);
      uint8_t& mark = marks_[at];
      const bool was_visited = (mark & kVisited) != 0;
      const bool was_used = (mark & kUsed) != 0;
      mark |= used ? kVisited | kUsed : kVisited;
      // A second visit walks again only to pass the used flag on.
      if (was_visited && !(used && !was_used)) continue;
      const uint32_t block_position = positions_[at];
      if (block_position == 0) missing_block(block);
      const Terminal& terminal = block_at(body, block_position - 1).terminal;
      // Only the first visit lists the block.
      if (!was_visited) stack.push_back(order_step(block, kLeave));
      // The successors, visited last first, so pushed first to last; the
      // fallthrough, visited before them all, on top.
      const uint8_t child = used ? kEnterUsed : kEnter;
      for_each_terminal_successor(terminal,
                                  [&](BlockId s) { stack.push_back(order_step(s, child)); });
      if (const BlockId* ft = terminal_fallthrough_slot(terminal)) {
        if (used && in_range(*ft)) set(*ft, kFallthrough);
        stack.push_back(order_step(*ft, kEnter));
      }
    }
  }

  // The new map: used blocks handed over by `take` (given the position of
  // the block in `body`; a new block or an rvalue reference to one), blocks
  // reached only as a used construct's fallthrough as empty `Unreachable`
  // placeholders.
  template <typename Take>
  BlockMap ordered(const HIR& body, Allocator& arena, Take take) const {
    // Room for every block reached: the map's regrowth would move them all.
    ordered_detail::HeapStorage<OrderedMapEntry<BlockId, BasicBlock>> storage;
    storage.items.reserve(s_.postorder.size());
    BlockMap ordered(std::move(storage));
    // Its index at once over the function's block ids, when the blocks are
    // too many to scan: built at the first entries and widened as later
    // ones arrive, it would be allocated again and again.
    if (s_.postorder.size() > ordered_detail::kScanLimit) {
      ordered.prepare_index(BlockId::from_usize(lowest_),
                            BlockId::from_usize(lowest_ + uint32_t(s_.marks.size()) - 1));
    }
    // Only a block's first visit lists it, so each id comes once and goes
    // in without a lookup.
    for (size_t i = s_.postorder.size(); i-- > 0;) {
      const BlockId id = s_.postorder[i];
      // A listed block was visited, so it has a position.
      const uint32_t position = positions_[id.index() - lowest_] - 1;
      if (has(id, kUsed)) {
        ordered.append_absent(id, take(position));
      } else if (has(id, kFallthrough)) {
        const BasicBlock& old = block_at(body, position);
        BasicBlock placeholder(arena);
        placeholder.kind = old.kind;
        placeholder.id = id;
        placeholder.preds = clone_in_id_list(old.preds, arena);
        placeholder.terminal.data = UnreachableTerminal{};
        placeholder.terminal.id = old.terminal.id;
        placeholder.terminal.loc = old.terminal.loc;
        ordered.append_absent(id, std::move(placeholder));
      }
    }
    return ordered;
  }

 private:
  // The block at a position of the walk's blocks.
  const BasicBlock& block_at(const HIR& body, uint32_t position) const {
    const uint32_t own = body.blocks.len();
    return position < own ? (body.blocks.begin() + position)->value : more_[position - own];
  }

  bool in_range(BlockId b) const { return b.index() - lowest_ < span_; }
  bool has(BlockId b, uint8_t mark) const { return (marks_[b.index() - lowest_] & mark) != 0; }
  void set(BlockId b, uint8_t mark) { marks_[b.index() - lowest_] |= mark; }

  Kept<OrderScratch, kKeptCapacity> kept_;
  OrderScratch& s_ = *kept_;
  uint32_t lowest_ = 0;
  // `s_.marks` and `s_.positions` as `run` sized them.
  uint8_t* marks_ = nullptr;
  uint32_t* positions_ = nullptr;
  size_t span_ = 0;
  std::span<const BasicBlock> more_;
};

}  // namespace

BlockMap order_blocks_reverse_postorder(const HIR& body, Allocator& arena) {
  OrderWalk walk;
  walk.run(body, {});
  return walk.ordered(body, arena, [&](uint32_t position) {
    return clone_in((body.blocks.begin() + position)->value, arena);
  });
}

BlockMap take_blocks_reverse_postorder(HIR& body, Allocator& arena) {
  return take_blocks_reverse_postorder(body, {}, arena);
}

BlockMap take_blocks_reverse_postorder(HIR& body, std::span<BasicBlock> more, Allocator& arena) {
  OrderWalk walk;
  walk.run(body, more);
  const uint32_t own = body.blocks.len();
  // The block itself as an rvalue: the map moves it once into its entry,
  // with no temporary between (a block is costly to move).
  return walk.ordered(body, arena, [&](uint32_t position) -> BasicBlock&& {
    return std::move(position < own ? (body.blocks.begin() + position)->value
                                    : more[position - own]);
  });
}

namespace {

// A `Try` terminal whose handler is gone, to be turned into a goto.
struct TryRemoval {
  BlockId block, try_block, handler, fallthrough;
  OptSpan loc;
};

void drop_loop_update_if_gone(BasicBlock& block, const BlockMap& blocks) {
  if (auto* loop = std::get_if<ForTerminal>(&block.terminal.data)) {
    if (loop->update && !blocks.contains_key(*loop->update)) loop->update.reset();
  }
}

void drop_do_while_test_if_gone(BasicBlock& block, const BlockMap& blocks) {
  if (const auto* loop = std::get_if<DoWhileTerminal>(&block.terminal.data)) {
    if (blocks.contains_key(loop->test)) return;
    const BlockId target = loop->loop;
    block.terminal.data = GotoTerminal{target, GotoVariant::Break};
  }
}

void note_try_without_handler(BlockId id, const BasicBlock& block, const BlockMap& blocks,
                              std::vector<TryRemoval>& removals) {
  if (const auto* t = std::get_if<TryTerminal>(&block.terminal.data)) {
    if (!blocks.contains_key(t->handler)) {
      removals.push_back({id, t->block, t->handler, t->fallthrough, block.terminal.loc});
    }
  }
}

void remove_try_handlers(HIR& body, const std::vector<TryRemoval>& removals) {
  for (const TryRemoval& r : removals) {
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

}  // namespace

void drop_unreachable_loop_updates(BlockMap& blocks) {
  for (BasicBlock& block : blocks.values_mut()) drop_loop_update_if_gone(block, blocks);
}

void drop_dead_do_while_tests(BlockMap& blocks) {
  for (BasicBlock& block : blocks.values_mut()) drop_do_while_test_if_gone(block, blocks);
}

void remove_unreachable_try_handlers(HIR& body) {
  std::vector<TryRemoval> removals;
  for (const auto& entry : body.blocks) {
    note_try_without_handler(entry.key, entry.value, body.blocks, removals);
  }
  remove_try_handlers(body, removals);
}

void repair_terminals_of_removed_blocks(HIR& body) {
  // Only the try handlers' removal changes which blocks there are, after the
  // walk: the three repairs see the same blocks as one after another.
  std::vector<TryRemoval> removals;
  for (auto& entry : body.blocks) {
    drop_loop_update_if_gone(entry.value, body.blocks);
    drop_do_while_test_if_gone(entry.value, body.blocks);
    note_try_without_handler(entry.key, entry.value, body.blocks, removals);
  }
  remove_try_handlers(body, removals);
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
  // The walk's lists, kept by the thread for the next walk as the ordering
  // walk's are.
  struct Scratch {
    std::vector<uint8_t> visited;  // by block index
    std::vector<BasicBlock*> blocks;  // the same
    // (block, predecessor) as one word, the block's stored id in the low
    // half: written and read whole, where a pair written field by field
    // and popped as one load stalled on every pop.
    std::vector<uint64_t> pending;
  };
  Scratch& kept = *per_thread<Scratch, Scratch>();
  Scratch scratch = std::move(kept);
  // Marks by index from the lowest block id: a nested function's ids lie in
  // a narrow range of the call's. Ids outside the range name no block.
  uint32_t lowest = UINT32_MAX;
  uint32_t highest = 0;
  for (const BlockId id : body.blocks.keys()) {
    lowest = std::min(lowest, id.index());
    highest = std::max(highest, id.index());
  }
  std::vector<uint8_t>& visited = scratch.visited;
  visited.assign(lowest <= highest ? size_t(highest - lowest) + 1 : 0, 0);
  std::vector<BasicBlock*>& blocks = scratch.blocks;
  blocks.assign(visited.size(), nullptr);
  for (auto& entry : body.blocks) {
    entry.value.preds.clear();
    blocks[entry.key.index() - lowest] = &entry.value;
  }
  auto block_of = [&](BlockId id) -> BasicBlock* {
    const uint32_t at = id.index();
    return at >= lowest && at <= highest ? blocks[at - lowest] : nullptr;
  };
  // (block, predecessor), popped in the order the recursive walk visits.
  std::vector<uint64_t>& pending = scratch.pending;
  pending.clear();
  // The entry is the first step popped, the one without a predecessor.
  pending.push_back(body.entry.raw());
  bool entry_step = true;
  while (!pending.empty()) {
    const uint64_t step = pending.back();
    pending.pop_back();
    const bool has_predecessor = !entry_step;
    entry_step = false;
    const BlockId id = BlockId::from_raw(uint32_t(step));
    BasicBlock* block = block_of(id);
    if (block == nullptr) continue;  // named by a terminal, not in the map
    if (has_predecessor) block->preds.insert(BlockId::from_raw(uint32_t(step >> 32)));
    if (visited[id.index() - lowest] != 0) continue;
    visited[id.index() - lowest] = 1;
    // The successors, the first on top; most terminals have a few, listed
    // on the stack.
    BlockId few[8];
    size_t count = 0;
    for_each_terminal_successor(block->terminal, [&](BlockId successor) {
      if (count < std::size(few)) few[count] = successor;
      ++count;
    });
    const uint64_t from = uint64_t(id.raw()) << 32;
    if (count <= std::size(few)) {
      for (size_t i = count; i-- > 0;) pending.push_back(from | few[i].raw());
    } else {
      const BlockIdList successors = each_terminal_successor(block->terminal);
      for (size_t i = successors.size(); i-- > 0;) pending.push_back(from | successors[i].raw());
    }
  }
  if (visited.capacity() <= kKeptCapacity && pending.capacity() <= kKeptCapacity &&
      blocks.capacity() <= kKeptCapacity) {
    kept = std::move(scratch);
  }
}

}  // namespace nuv::vavuv
