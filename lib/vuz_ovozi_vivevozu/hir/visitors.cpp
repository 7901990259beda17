/*
 * Gathers the ids met by the header's walks into lists, and tracks which reactive scopes enclose
 * the block being visited. A scope terminal leaves entries for its body and its fallthrough, and
 * `record_scopes` later acts on them when it reaches those blocks, so blocks must come in body
 * order.
 */
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

BlockIdList terminal_block_targets(const Terminal& terminal) {
  BlockIdList out;
  for_each_terminal_block_target(terminal, [&](BlockId id) { out.push_back(id); });
  return out;
}

absl::InlinedVector<IdentifierId, 4> terminal_operand_ids(const Terminal& terminal) {
  absl::InlinedVector<IdentifierId, 4> out;
  for_each_terminal_operand(terminal, [&](const Place& p) { out.push_back(p.identifier); });
  return out;
}

// The instruction's own lvalue comes first, then the places its value assigns: destructuring into
// `[a, b]` gives three ids.
absl::InlinedVector<IdentifierId, 4> instruction_lvalue_ids(const Instruction& instruction) {
  absl::InlinedVector<IdentifierId, 4> out;
  out.push_back(instruction.lvalue.identifier);
  for_each_instruction_value_lvalue(instruction.value,
                                   [&](const Place& p) { out.push_back(p.identifier); });
  return out;
}

// The table is needed because function expressions and object methods read the context places of
// their lowered function.
absl::InlinedVector<IdentifierId, 4> instruction_value_operand_ids(const InstructionValue& value,
                                                                   const FunctionTable& functions) {
  absl::InlinedVector<IdentifierId, 4> out;
  for_each_instruction_value_operand(value, functions,
                                    [&](const Place& p) { out.push_back(p.identifier); });
  return out;
}

ScopeBlockTraversal::BlockInfos::~BlockInfos() {
  // Only the slots that were set are emptied; the table keeps its length, so the cost follows the
  // entries made, not the highest block id.
  for (const uint32_t i : kept_->set) kept_->by_id[i].reset();
  kept_->set.clear();
}

const ScopeBlockTraversal::BlockInfo& ScopeBlockTraversal::BlockInfos::operator[](
    BlockId id) const {
  const BlockInfo* info = get(id);
  NUV_CHECK(info != nullptr, kUnwrapNone);
  return *info;
}

void ScopeBlockTraversal::BlockInfos::insert(BlockId id, const BlockInfo& info) {
  const uint32_t i = id.index();
  if (i >= kept_->by_id.size()) kept_->by_id.resize(size_t(i) + 1);
  // Tested before the slot is written, so an index is listed once even if its entry is replaced.
  if (!kept_->by_id[i]) kept_->set.push_back(i);
  kept_->by_id[i] = info;
}

void ScopeBlockTraversal::record_scopes(const BasicBlock& block) {
  // This runs before the terminal is looked at, so a fallthrough block closes its scope before it
  // can open another. If block 0 opens a scope with body 1 and fallthrough 2, recording 1 pushes
  // the scope and recording 2 pops it.
  if (const BlockInfo* info = block_infos.get(block.id)) {
    if (info->kind == InfoKind::End) {
      NUV_CHECK(!active_scopes.empty() && active_scopes.back() == info->scope,
                kScopeFallthroughMismatch);
      active_scopes.pop_back();
    } else {
      active_scopes.push_back(info->scope);
    }
  }
  const TerminalKind kind = block.terminal.kind();
  if (kind == TerminalKind::Scope || kind == TerminalKind::PrunedScope) {
    BlockId body;
    BlockId fallthrough;
    ReactiveScopeId scope;
    if (const auto* s = std::get_if<ScopeTerminal>(&block.terminal.data)) {
      body = s->block, fallthrough = s->fallthrough, scope = s->scope;
    } else {
      const auto& p = std::get<PrunedScopeTerminal>(block.terminal.data);
      body = p.block, fallthrough = p.fallthrough, scope = p.scope;
    }
    // A block has room for one entry, so one already claimed by an earlier terminal fails here.
    NUV_CHECK(!block_infos.contains_key(body) && !block_infos.contains_key(fallthrough),
              kScopeBlocksNotUnique);
    const bool pruned = kind == TerminalKind::PrunedScope;
    block_infos.insert(body, BlockInfo{InfoKind::Begin, pruned, scope});
    block_infos.insert(fallthrough, BlockInfo{InfoKind::End, pruned, scope});
  }
}

}  // namespace nuv::vavuv
