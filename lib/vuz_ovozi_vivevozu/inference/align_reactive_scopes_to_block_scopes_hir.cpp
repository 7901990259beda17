#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

namespace {

constexpr std::string_view kFallthroughsNotUnique = "Expect hir blocks to have unique fallthroughs";
constexpr std::string_view kValueBlockWithoutFallthrough = "Expected a fallthrough for value block";

struct IdRange {
  InstructionId start;
  InstructionId end;
};

struct PendingFallthrough {
  BlockId block;
  IdRange range;
};

bool active_at(const MutableRange& range, InstructionId id) {
  return range.start <= id && id < range.end;
}

class Aligner {
 public:
  Aligner(const HIRFunction& fn, Environment& env) : fn_(fn), env_(env) {}

  void run() {
    for (const BasicBlock& block : fn_.body.blocks.values()) visit(block);
    copy_scope_ranges_to_sharing_identifiers(env_.tables);
  }

 private:
  MutableRange& range_of(ReactiveScopeId scope) { return env_.tables.scopes[scope].range; }

  void visit(const BasicBlock& block) {
    const InstructionId start = first_instruction_id(fn_, block.id);
    for (auto it = active_.begin(); it != active_.end();) {
      auto current = it++;
      if (range_of(*current).end <= start) active_.erase(current);
    }
    // A scope still open where a construct is left began inside it: it must
    // begin before the construct instead.
    if (!fallthroughs_.empty() && fallthroughs_.back().block == block.id) {
      const IdRange popped = fallthroughs_.back().range;
      fallthroughs_.pop_back();
      for (ReactiveScopeId scope : active_) {
        MutableRange& range = range_of(scope);
        range.start = std::min(range.start, popped.start);
      }
    }
    // Inside a value block: the statement-level range around it.
    std::optional<IdRange> enclosing;
    if (const IdRange* found = value_blocks_.get(block.id)) enclosing = *found;

    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn_.instruction(ix);
      for (IdentifierId id : instruction_lvalue_ids(instruction)) {
        record(id, instruction.id, enclosing);
      }
      for (IdentifierId id :
           instruction_value_operand_ids(instruction.value, env_.tables.functions)) {
        record(id, instruction.id, enclosing);
      }
    }
    const Terminal& terminal = block.terminal;
    for (IdentifierId id : terminal_operand_ids(terminal)) record(id, terminal.id, enclosing);

    // A scope open at a construct's terminal stays open to its fallthrough.
    const std::optional<BlockId> fallthrough = terminal_fallthrough(terminal);
    if (fallthrough && terminal.kind() != TerminalKind::Branch) {
      const InstructionId next = first_instruction_id(fn_, *fallthrough);
      for (ReactiveScopeId scope : active_) {
        MutableRange& range = range_of(scope);
        if (range.end > terminal.id) range.end = std::max(range.end, next);
      }
      fallthroughs_.push_back({*fallthrough, {terminal.id, next}});
      NUV_CHECK(!value_blocks_.contains_key(*fallthrough), kFallthroughsNotUnique);
      if (enclosing) value_blocks_.insert(*fallthrough, *enclosing);
    } else if (const auto* jump = std::get_if<GotoTerminal>(&terminal.data)) {
      // A jump past enclosing blocks (a labelled break) keeps the scopes open
      // across the whole labelled range.
      auto target =
          std::find_if(fallthroughs_.begin(), fallthroughs_.end(),
                       [&](const PendingFallthrough& p) { return p.block == jump->block; });
      if (target != fallthroughs_.end() && target + 1 != fallthroughs_.end()) {
        const InstructionId next = first_instruction_id(fn_, jump->block);
        for (ReactiveScopeId scope : active_) {
          MutableRange& range = range_of(scope);
          if (range.end <= terminal.id) continue;
          range.start = std::min(range.start, target->range.start);
          range.end = std::max(range.end, next);
        }
      }
    }

    for (BlockId target : terminal_block_targets(terminal)) {
      if (value_blocks_.contains_key(target)) continue;
      const BlockKind kind = fn_.body.blocks[target].kind;
      if (kind == BlockKind::Block || kind == BlockKind::Catch) continue;
      if (enclosing) {
        value_blocks_.insert(target, *enclosing);
      } else {
        NUV_CHECK(fallthrough.has_value(), kValueBlockWithoutFallthrough);
        value_blocks_.insert(target, IdRange{terminal.id, first_instruction_id(fn_, *fallthrough)});
      }
    }
  }

  void record(IdentifierId id, InstructionId at, const std::optional<IdRange>& enclosing) {
    const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[id].scope;
    if (!scope) return;
    MutableRange& range = range_of(*scope);
    if (!active_at(range, at)) return;
    active_.insert(*scope);
    if (!seen_.insert(*scope).second || !enclosing) return;
    range.start = std::min(range.start, enclosing->start);
    range.end = std::max(range.end, enclosing->end);
  }

  const HIRFunction& fn_;
  Environment& env_;
  FastHashSet<ReactiveScopeId> active_;
  FastHashSet<ReactiveScopeId> seen_;
  std::vector<PendingFallthrough> fallthroughs_;
  OrderedMap<BlockId, IdRange> value_blocks_;
};

}  // namespace

InstructionId first_instruction_id(const HIRFunction& fn, BlockId block) {
  const BasicBlock& found = fn.body.blocks[block];
  if (found.instructions.is_empty()) return found.terminal.id;
  return fn.instruction(found.instructions[0]).id;
}

void copy_scope_ranges_to_sharing_identifiers(HirTables& tables) {
  for (Identifier& identifier : tables.identifiers) {
    if (!identifier.scope) continue;
    const MutableRange& range = tables.scopes[*identifier.scope].range;
    if (identifier.mutable_range.range_id != range.range_id) continue;
    identifier.mutable_range.start = range.start;
    identifier.mutable_range.end = range.end;
  }
}

void align_reactive_scopes_to_block_scopes_hir(HIRFunction& fn, Environment& env) {
  Aligner(fn, env).run();
}

}  // namespace nuv::vavuv
