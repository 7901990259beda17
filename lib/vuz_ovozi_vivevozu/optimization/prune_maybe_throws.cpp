/*
 * Looks at each block ending in a `MaybeThrow` and clears its handler when none of its
 * instructions may throw, noting in a table which block now runs into the continuation. If an edge
 * went, the graph is rebuilt, numbered and merged. Phi operands whose key is no longer a
 * predecessor are then moved to the block the table names. The table must be filled before the
 * rebuild, because the removed blocks can no longer be read afterwards.
 */
#include "vuz_ovozi_vivevozu/optimization/prune_maybe_throws.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/assertions.h"
#include "vuz_ovozi_vivevozu/optimization/merge_consecutive_blocks.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

// Errs on the side of throwing: a kind not listed here takes the default and keeps its handler.
bool instruction_may_throw(const InstructionValue& value) {
  switch (value_kind(value)) {
    case InstructionValueKind::DeclareLocal:
    case InstructionValueKind::DeclareContext:
    case InstructionValueKind::Primitive:
    case InstructionValueKind::JsxText:
    case InstructionValueKind::TypeCastExpression:
    case InstructionValueKind::ObjectMethod:
    case InstructionValueKind::RegExpLiteral:
    case InstructionValueKind::MetaProperty:
    case InstructionValueKind::FunctionExpression:
    case InstructionValueKind::Debugger:
    case InstructionValueKind::StartMemoize:
    case InstructionValueKind::FinishMemoize:
      return false;
    case InstructionValueKind::ObjectExpression:
      for (const ObjectExpressionProperty& p : std::get<ObjectExpression>(value).properties) {
        if (std::holds_alternative<SpreadPattern>(p)) return true;
        // Turning a computed key into a property key can run user code, so `{a: x}` cannot throw
        // while `{[k]: x}` may.
        if (std::holds_alternative<ComputedKey>(std::get<ObjectProperty>(p).key)) return true;
      }
      return false;
    case InstructionValueKind::ArrayExpression:
      for (const ArrayElement& e : std::get<ArrayExpression>(value).elements) {
        if (std::holds_alternative<SpreadPattern>(e)) return true;
      }
      return false;
    default:
      return true;
  }
}

namespace {
// Block -> the block that now falls into it without a handler edge.
struct HandlerMapping {
  std::vector<std::optional<BlockId>> by_block;
  size_t kept_size() const { return by_block.capacity(); }
};
}  // namespace

std::optional<NuvDiagnostic> prune_maybe_throws(HIRFunction& fn, HirTables& tables) {
  // Made when first needed (most functions prune nothing), in storage the
  // thread keeps.
  std::optional<Kept<HandlerMapping>> kept;
  std::vector<std::optional<BlockId>>* mapping = nullptr;
  auto slot = [&](BlockId id) -> std::optional<BlockId>& {
    if (mapping == nullptr) {
      kept.emplace();
      mapping = &(*kept)->by_block;
      uint32_t size = 0;
      // Sized by the highest id, so blocks 0, 3 and 7 give 8 slots. The first call comes while all
      // blocks are still present, so ids removed later fit too.
      for (BlockId key : fn.body.blocks.keys()) size = std::max(size, key.index() + 1);
      mapping->assign(size, std::nullopt);
    }
    NUV_CHECK(id.index() < mapping->size(), "index out of bounds");
    return (*mapping)[id.index()];
  };
  bool changed = false;
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    auto* maybe = std::get_if<MaybeThrowTerminal>(&block.terminal.data);
    if (maybe == nullptr) continue;
    bool throws = false;
    for (InstructionIndex index : block.instructions) {
      if (instruction_may_throw(fn.instruction(index).value)) {
        throws = true;
        break;
      }
    }
    if (throws) continue;
    // Follows a chain back to its start: with bb1 to bb2 to bb3 all pruned, slot 2 holds bb1, so
    // slot 3 gets bb1 as well, not bb2.
    const BlockId source = slot(block.id).value_or(block.id);
    slot(maybe->continuation) = source;
    maybe->handler.reset();
    changed = true;
  }
  if (!changed) return std::nullopt;

  Allocator& arena = *fn.body.blocks[fn.body.entry].instructions.allocator();
  fn.body.blocks = take_blocks_reverse_postorder(fn.body, arena);
  drop_unreachable_loop_updates(fn.body.blocks);
  drop_dead_do_while_tests(fn.body.blocks);
  remove_unreachable_try_handlers(fn.body);
  number_instructions(fn.body.blocks, fn.instructions);
  merge_consecutive_blocks(fn, tables);

  std::vector<std::pair<size_t, std::pair<BlockId, BlockId>>> moves;
  for (BasicBlock& block : fn.body.blocks.values_mut()) {
    // The moves are gathered first because changing the operands would disturb the loop that reads
    // them.
    moves.clear();
    for (size_t p = 0; p < block.phis.size(); ++p) {
      for (const auto& entry : block.phis[p].operands) {
        if (block.preds.contains(entry.key)) continue;
        const std::optional<BlockId> mapped = slot(entry.key);
        // A lost predecessor that no pruned edge explains leaves no block to move the operand to,
        // so the run ends with an error.
        if (!mapped) {
          return invariant_prune_maybe_throws_phi_mapping(entry.key.index(), block.id.index());
        }
        moves.push_back({p, {entry.key, *mapped}});
      }
    }
    for (const auto& [p, move] : moves) {
      Phi& phi = block.phis[p];
      const Place place = *phi.operands.remove(move.first);
      phi.operands.insert(move.second, place);
    }
  }
  if (auto error = assert_consistent_identifiers(fn, tables.identifiers)) return error;
  return assert_terminal_successors_exist(fn);
}

}  // namespace nuv::vavuv
