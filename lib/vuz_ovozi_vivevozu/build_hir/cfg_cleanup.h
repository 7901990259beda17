// The canonical form of a function's graph: blocks in reverse post-order from
// the entry, unreachable blocks gone, terminals that named removed blocks
// repaired, instructions and terminals numbered in block order, and every
// predecessor set filled. The lowering runs these once per function; passes
// that edit the graph call the ones they need again.
//
// Every walk is iterative and keeps the visiting order of the recursive
// definition, so deep graphs cannot overflow the stack.
#pragma once

#include <span>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

using BlockMap = OrderedMap<BlockId, BasicBlock>;

// A new block map in reverse post-order; blocks reached only as a used
// construct's fallthrough stay as empty `Unreachable` blocks.
BlockMap order_blocks_reverse_postorder(const HIR& body, Allocator& arena);
// The same order, with the used blocks moved out of `body` instead of
// copied; those left in it are the blocks the new map dropped.
BlockMap take_blocks_reverse_postorder(HIR& body, Allocator& arena);
// The same over the blocks of `body` and those of `more` together, for a
// caller that made new blocks and would otherwise add them to the map only
// for the ordering; those of `more` it keeps are moved out too.
BlockMap take_blocks_reverse_postorder(HIR& body, std::span<BasicBlock> more, Allocator& arena);
// Clears the update of `For` terminals whose update block is gone.
void drop_unreachable_loop_updates(BlockMap& blocks);
// Turns `DoWhile` terminals whose test block is gone into gotos.
void drop_dead_do_while_tests(BlockMap& blocks);
// Turns `Try` terminals whose handler is gone into gotos.
void remove_unreachable_try_handlers(HIR& body);
// The three above, one after another, in one walk over the blocks.
void repair_terminals_of_removed_blocks(HIR& body);
// Numbers every listed instruction and every terminal from 1 in block order.
void number_instructions(BlockMap& blocks, std::vector<Instruction>& instructions);
// Recomputes every block's predecessors from the successors reachable from
// the entry.
void mark_predecessors(HIR& body);

}  // namespace nuv::vavuv
