/*
 * Replaces calls such as (() => x)() with the body of the called function. The scan in run() walks
 * a queue of blocks, remembers unnamed function expressions held in temporaries, and forgets one
 * as soon as it is seen used as an ordinary operand. When a remembered function is called,
 * inline_call() cuts the caller's block at the call, moves the body's blocks and instructions into
 * the caller and queues the remainder as a new block. Block order, instruction numbers and
 * predecessor sets are stale until run() rebuilds them after the last splice.
 */
#include "vuz_ovozi_vivevozu/optimization/inline_iifes.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/hir/clone.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

// Gives the index the next push_back will fill, so call it just before the push and with nothing
// appended in between.
InstructionIndex next_index(const HIRFunction& fn) {
  NUV_CHECK(fn.instructions.size() < UINT32_MAX - 1, "index_vec index overflow");
  return InstructionIndex::from_usize(fn.instructions.size());
}

Place temporary_place(Environment& env, OptSpan loc) {
  const IdentifierId id = env.new_identifier();
  env.tables.identifiers[id].loc = loc;
  return Place{id, Effect::Unknown, false, std::nullopt};
}

class Inliner {
 public:
  Inliner(HIRFunction& fn, Environment& env, Allocator& arena)
      : fn_(fn), env_(env), arena_(arena), candidates_(kept_->candidates) {
    // The map is kept by the thread and may still hold entries from an earlier function, whose ids
    // mean nothing here.
    candidates_.clear();
  }

  void run() {
    std::vector<BlockId>& queue = kept_->queue;
    queue.assign(fn_.body.blocks.keys().begin(), fn_.body.blocks.keys().end());
    for (size_t q = 0; q < queue.size(); ++q) {
      BasicBlock& block = fn_.body.blocks[queue[q]];
      if (block.kind != BlockKind::Block && block.kind != BlockKind::Catch) continue;
      for (uint32_t i = 0; i < block.instructions.len(); ++i) {
        const Instruction& instruction = fn_.instruction(block.instructions[i]);
        if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
          if (!env_.tables.identifiers[instruction.lvalue.identifier].name && !f->name) {
            candidates_.insert_or_assign(instruction.lvalue.identifier, f->lowered_func);
            const uint32_t id = instruction.lvalue.identifier.index();
            lowest_candidate_ = std::min(lowest_candidate_, id);
            highest_candidate_ = std::max(highest_candidate_, id);
            continue;
          }
        }
        if (const auto* call = std::get_if<CallExpression>(&instruction.value)) {
          auto it = candidates_.find(call->callee.identifier);
          if (!call->args.is_empty() || it == candidates_.end()) continue;
          const HIRFunction& callee = env_.tables.functions[it->second];
          if (!callee.params.is_empty() || callee.async || callee.generator) continue;
          // The splice adds blocks and grows the instruction table, so block, instruction and call
          // may dangle afterwards. The break leaves them unused, and the rest of this block is
          // scanned when its continuation comes up in the queue.
          queue.push_back(inline_call(queue[q], i, call->callee.identifier, it->second));
          break;
        }
        if (candidates_.empty()) continue;
        // Only an id between the lowest and highest candidate ever entered
        // can be one: the others need no lookup.
        for_each_instruction_value_operand(
            instruction.value, env_.tables.functions, [&](const Place& p) {
              const uint32_t id = p.identifier.index();
              if (id >= lowest_candidate_ && id <= highest_candidate_)
                candidates_.erase(p.identifier);
            });
      }
    }
    if (inlined_.empty()) return;
    for (BasicBlock& block : fn_.body.blocks.values_mut()) {
      // The calls are gone by now, so the function expressions that fed them are dropped too;
      // their table entries were emptied by inline_call().
      ArenaVec<InstructionIndex> kept(arena_);
      for (InstructionIndex index : block.instructions) {
        if (!inlined_.contains(fn_.instruction(index).lvalue.identifier)) kept.push(index);
      }
      block.instructions = kept;
    }
    // The order matters: spliced blocks were appended at the end with cleared predecessor sets,
    // and merging reads those sets to find blocks with a single predecessor.
    fn_.body.blocks = take_blocks_reverse_postorder(fn_.body, arena_);
    number_instructions(fn_.body.blocks, fn_.instructions);
    mark_predecessors(fn_.body);
    merge_consecutive_blocks(fn_, env_.tables);
  }

 private:
  // Returns the continuation block, which holds the rest of the caller's
  // block and is examined in its turn.
  BlockId inline_call(BlockId block_id, uint32_t position, IdentifierId callee, FunctionId id) {
    inlined_.insert(callee);
    // Leaves an empty function under this id, so other ids in the table stay valid.
    HIRFunction inner = std::exchange(env_.tables.functions[id], HIRFunction{});
    BasicBlock& block = fn_.body.blocks[block_id];
    // Copied, because the call is cut from the block below and the instruction table grows.
    const Place result = fn_.instruction(block.instructions[position]).lvalue;

    const BlockId continuation_id = env_.next_block_id();
    BasicBlock continuation(arena_);
    continuation.id = continuation_id;
    continuation.kind = block.kind;
    for (uint32_t i = position + 1; i < block.instructions.len(); ++i) {
      continuation.instructions.push(block.instructions[i]);
    }
    continuation.terminal = clone_in(block.terminal, arena_);
    block.instructions.truncate(position);
    const Terminal former = block.terminal;

    // single_return holds the kind of the last exit seen, so it counts just when there is one
    // exit. A return plus a throw gives exits == 2, and a lone throw gives false; both take the
    // labelled form.
    uint32_t exits = 0;
    bool single_return = false;
    for (const BasicBlock& b : inner.body.blocks.values()) {
      const TerminalKind kind = b.terminal.kind();
      if (kind == TerminalKind::Return || kind == TerminalKind::Throw) {
        ++exits;
        single_return = kind == TerminalKind::Return;
      }
    }
    single_return = single_return && exits == 1;

    // The body's instructions move to the end of the caller's table.
    const uint32_t shift = uint32_t(fn_.instructions.size());
    for (Instruction& instruction : inner.instructions) {
      fn_.instructions.push_back(std::move(instruction));
    }
    for (BasicBlock& b : inner.body.blocks.values_mut()) {
      for (InstructionIndex& index : b.instructions) {
        index = InstructionIndex::from_usize(index.index() + shift);
      }
    }

    if (single_return) {
      block.terminal.data = GotoTerminal{inner.body.entry, GotoVariant::Break};
      for (BasicBlock& b : inner.body.blocks.values_mut()) {
        b.preds.clear();
        const auto* ret = std::get_if<ReturnTerminal>(&b.terminal.data);
        if (ret == nullptr) continue;
        // The load takes over the lvalue of the removed call, so later uses of the result need no
        // rewriting. It must be built before the terminal is replaced, since ret points into that
        // terminal.
        Instruction load;
        load.lvalue = result;
        load.value = LoadLocal{ret->value, b.terminal.loc};
        load.loc = b.terminal.loc;
        const InstructionIndex index = next_index(fn_);
        fn_.instructions.push_back(std::move(load));
        b.instructions.push(index);
        b.terminal.data = GotoTerminal{continuation_id, GotoVariant::Break};
      }
    } else {
      block.terminal = Terminal{LabelTerminal{inner.body.entry, continuation_id, std::nullopt},
                                InstructionId::from_usize(0), former.loc};
      // With several exits or none that returns, the result becomes a variable: declared here with
      // Let ahead of the label, then reassigned at each return. An unnamed result is promoted
      // because it is no longer a plain temporary.
      Instruction declare;
      declare.lvalue = temporary_place(env_, result.loc);
      declare.value = DeclareLocal{LValue{result, InstructionKind::Let}, result.loc};
      const InstructionIndex declare_index = next_index(fn_);
      fn_.instructions.push_back(std::move(declare));
      block.instructions.push(declare_index);
      if (!env_.tables.identifiers[result.identifier].name) {
        promote_temporary(env_.tables, arena_, result.identifier);
      }
      for (BasicBlock& b : inner.body.blocks.values_mut()) {
        b.preds.clear();
        const auto* ret = std::get_if<ReturnTerminal>(&b.terminal.data);
        if (ret == nullptr) continue;
        const OptSpan loc = b.terminal.loc;
        Instruction store;
        store.lvalue = temporary_place(env_, loc);
        store.value = StoreLocal{LValue{result, InstructionKind::Reassign}, ret->value, loc};
        store.loc = loc;
        const InstructionIndex index = next_index(fn_);
        fn_.instructions.push_back(std::move(store));
        b.instructions.push(index);
        b.terminal = Terminal{GotoTerminal{continuation_id, GotoVariant::Break},
                              InstructionId::from_usize(0), loc};
      }
    }
    // Inserting may move the stored blocks, so block must not be used from here on. Body blocks
    // keep their ids, which therefore have to differ from those of the caller.
    fn_.body.blocks.insert(continuation_id, std::move(continuation));
    for (auto& entry : inner.body.blocks) {
      fn_.body.blocks.insert(entry.key, std::move(entry.value));
    }
    return continuation_id;
  }

  // The queue of blocks to examine and the functions that may be called
  // where they are made, kept by the thread for the next call.
  struct Tables {
    std::vector<BlockId> queue;
    FastHashMap<IdentifierId, FunctionId> candidates;
    size_t kept_size() const { return std::max(queue.capacity(), candidates.size()); }
  };

  HIRFunction& fn_;
  Environment& env_;
  Allocator& arena_;
  Kept<Tables> kept_;
  // Refers into kept_, which must stay declared before it so that it is initialized first.
  FastHashMap<IdentifierId, FunctionId>& candidates_;
  // The starting range is empty, so no id passes the test. It is not narrowed when a candidate is
  // erased: it may let through ids that are not candidates, but never misses one.
  uint32_t lowest_candidate_ = UINT32_MAX;
  uint32_t highest_candidate_ = 0;
  FastHashSet<IdentifierId> inlined_;
};

}  // namespace

void inline_iifes(HIRFunction& fn, Environment& env) {
  if (fn.body.blocks.is_empty()) return;
  // New lists come from the allocator of the entry block, so they live as long as the function's
  // existing ones. This lookup is why a function without blocks returns first.
  Allocator& arena = *fn.body.blocks[fn.body.entry].instructions.allocator();
  Inliner(fn, env, arena).run();
}

}  // namespace nuv::vavuv
