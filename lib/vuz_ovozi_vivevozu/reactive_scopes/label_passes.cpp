#include "vuz_ovozi_vivevozu/reactive_scopes/label_passes.h"

#include <string>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/kept_storage.h"
#include "vuz_ovozi_vivevozu/reactive_scopes/visitors.h"

namespace nuv::vavuv {
namespace {

using BlockSet = DenseIdSet;

inline constexpr std::string_view kInvalidLabel = "Unexpected break/continue to invalid label: ";

// The target of a break or continue statement, if it is one.
std::optional<BlockId> jump_target(const ReactiveTerminalStatement& statement) {
  if (const auto* b = std::get_if<ReactiveBreakTerminal>(&statement.terminal)) return b->target;
  if (const auto* c = std::get_if<ReactiveContinueTerminal>(&statement.terminal)) {
    return c->target;
  }
  return std::nullopt;
}

BlockId* jump_target_slot(ReactiveTerminalStatement& statement) {
  if (auto* b = std::get_if<ReactiveBreakTerminal>(&statement.terminal)) return &b->target;
  if (auto* c = std::get_if<ReactiveContinueTerminal>(&statement.terminal)) return &c->target;
  return nullptr;
}

bool is_labeled_jump(const ReactiveTerminalStatement& statement) {
  if (const auto* b = std::get_if<ReactiveBreakTerminal>(&statement.terminal)) {
    return b->target_kind == ReactiveTerminalTargetKind::Labeled;
  }
  if (const auto* c = std::get_if<ReactiveContinueTerminal>(&statement.terminal)) {
    return c->target_kind == ReactiveTerminalTargetKind::Labeled;
  }
  return false;
}

// Only what stands at the top or in scopes is examined: the walk does not go
// into terminals.
class BreakTargetCheck : public ReactiveFunctionVisitor<BreakTargetCheck> {
 public:
  ReactiveStatus visit_instruction(ReactiveInstruction&) { return std::nullopt; }
  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    if (statement.label) seen_.insert(statement.label->id.index());
    if (std::optional<BlockId> target = jump_target(statement)) {
      if (!seen_.contains(target->index())) {
        internal_error(std::string(kInvalidLabel) + debug_block_id(target->index()));
      }
    }
    return std::nullopt;
  }

 private:
  BlockSet seen_;
};

// The pruning walks the statements by hand: it rewrites nothing but label
// statements, each dissolved into its block, and the generic transform's
// answer per statement cost more than the pruning's own steps. Children
// come first, in the transform's order, so a label is judged after every
// jump inside it; a block with a label to dissolve is rebuilt once, at its
// end.
class PruneUnusedLabels {
 public:
  void block(ReactiveBlock& block) {
    rebuild_statements(
        block, budget_, [&](ReactiveStatement& statement) -> std::optional<ReactiveBlock> {
          switch (statement.kind()) {
            case ReactiveStatement::Kind::Instruction:
              break;
            case ReactiveStatement::Kind::Terminal:
              if (terminal(*statement.terminal())) {
                return std::get<ReactiveLabelTerminal>(statement.terminal()->terminal).block;
              }
              break;
            case ReactiveStatement::Kind::Scope:
              this->block(statement.scope()->instructions);
              break;
            case ReactiveStatement::Kind::PrunedScope:
              this->block(statement.pruned_scope()->instructions);
              break;
          }
          return std::nullopt;
        });
  }

 private:
  // Whether the statement, a label nothing jumps to, dissolves.
  bool terminal(ReactiveTerminalStatement& statement) {
    for_each_terminal_block(statement, [&](ReactiveBlock& child) { block(child); });
    if (is_labeled_jump(statement)) used_.insert(jump_target(statement)->index());
    if (statement.label && used_.contains(statement.label->id.index())) return false;
    if (std::holds_alternative<ReactiveLabelTerminal>(statement.terminal)) return true;
    if (statement.label) statement.label->implicit = true;
    return false;
  }

  BlockSet used_;
  NestingBudget budget_;
};

// One walk lists the labels in the order they first appear (the numbering
// order) and, in the same order, every slot that names a block: a scope's
// early-return label, a statement's label (an implicit one too) and a
// break's or continue's target. The rewriting then goes through the slots
// instead of walking the tree again; no slot moves meanwhile, since nothing
// changes the tree or the scope table.
class CollectLabels : public ReactiveFunctionVisitor<CollectLabels> {
 public:
  CollectLabels(Environment& env, KeptVector<BlockId>& order, KeptVector<BlockId*>& slots)
      : ReactiveFunctionVisitor(env), order_(order), slots_(slots) {}

  ReactiveStatus visit_instruction(ReactiveInstruction&) { return std::nullopt; }
  ReactiveStatus visit_scope(ReactiveScopeBlock& scope) {
    ReactiveScope& record = env().tables.scopes[scope.scope];
    if (record.early_return_value) {
      order_.push_back(record.early_return_value->label);
      slots_.push_back(&record.early_return_value->label);
    }
    return visit_block(scope.instructions);
  }
  ReactiveStatus visit_terminal(ReactiveTerminalStatement& statement) {
    if (statement.label) {
      if (!statement.label->implicit) order_.push_back(statement.label->id);
      slots_.push_back(&statement.label->id);
    }
    if (BlockId* target = jump_target_slot(statement)) slots_.push_back(target);
    return traverse_terminal(statement);
  }

 private:
  KeptVector<BlockId>& order_;
  KeptVector<BlockId*>& slots_;
};

// Old block id -> new one; an entry without a number gets the next one when
// it is first read.
class Renumbering {
 public:
  explicit Renumbering(uint32_t block_count) : block_count_(block_count) {}

  BlockId get(BlockId old) {
    const uint32_t i = old.index();
    NUV_CHECK(i < block_count_, "index out of bounds: the block id is past the function's blocks");
    if (const BlockId* known = table_.find(i); known != nullptr && *known) return *known;
    const BlockId assigned = BlockId::from_usize(next_++);
    table_.at(i) = assigned;
    return assigned;
  }

 private:
  uint32_t block_count_;
  DenseTable<BlockId> table_;  // absent ids for unassigned entries
  uint32_t next_ = 0;
};

}  // namespace

void assert_well_formed_break_targets(ReactiveFunction& fn) {
  BreakTargetCheck check;
  (void)check.visit_block(fn.body);
}

std::optional<NuvDiagnostic> prune_unused_labels(ReactiveFunction& fn, Environment& env) {
  // Without a label there is nothing to dissolve or mark.
  if (!fn.may_hold_labels) return std::nullopt;
  (void)env;
  PruneUnusedLabels().block(fn.body);
  return std::nullopt;
}

void renumber_block_labels(ReactiveFunction& fn, Environment& env) {
  KeptVector<BlockId> order;
  KeptVector<BlockId*> slots;
  CollectLabels collect(env, order, slots);
  (void)collect.visit_block(fn.body);
  Renumbering numbers(env.tables.blocks.peek());
  for (BlockId id : order) numbers.get(id);
  // In walk order, as a rewriting walk would meet them: a slot met twice
  // (a scope in two places) is renumbered twice, as such a walk does.
  for (BlockId* slot : slots) *slot = numbers.get(*slot);
}

}  // namespace nuv::vavuv
