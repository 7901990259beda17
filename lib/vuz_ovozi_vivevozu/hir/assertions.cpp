#include "vuz_ovozi_vivevozu/hir/assertions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_index/index/index.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

// Marks by dense id (identifier or scope number), below the size of the
// table the ids index. Each thread keeps the marks for the next check: a
// mark is the number of the check that set it, so a check starts with none
// set without clearing any. A check that starts while another is in
// progress finds them taken and starts afresh.
class Marks {
 public:
  explicit Marks(size_t size) {
    Storage& s = *s_;
    if (++s.check == 0) {
      // The numbers wrapped: every old mark could match again.
      std::fill(s.marks.begin(), s.marks.end(), 0);
      s.check = 1;
    }
    if (s.marks.size() < size) s.marks.resize(size, 0);
  }
  Marks(const Marks&) = delete;
  Marks& operator=(const Marks&) = delete;
  // Marks `index` (below the size); whether it was unmarked.
  bool insert(size_t index) {
    Storage& s = *s_;
    if (s.marks[index] == s.check) return false;
    s.marks[index] = s.check;
    return true;
  }
  // The marks and the number a mark of this check holds, for a loop that
  // keeps them in registers: a byte written through the table could alias
  // any other table the loop reads, which `insert` would load again.
  uint8_t* raw() { return s_->marks.data(); }
  uint8_t stamp() { return s_->check; }

 private:
  struct Storage {
    // One byte a mark: the numbers wrap every 255 checks, when the marks
    // are cleared once.
    std::vector<uint8_t> marks;
    uint8_t check = 0;  // the number of the latest check
    size_t kept_size() const { return marks.capacity(); }
  };
  static constexpr size_t kKeptCapacity = size_t(1) << 18;
  Kept<Storage, kKeptCapacity> s_;
};

}  // namespace

std::optional<NuvDiagnostic> assert_consistent_identifiers(
    const HIRFunction& function, const IndexVec<IdentifierId, Identifier>& identifiers) {
  Marks seen(identifiers.size());
  // The checks of `instruction` and of the identifier table, against
  // bounds read once.
  const Instruction* const instructions = function.instructions.data();
  const size_t instruction_count = function.instructions.size();
  const Identifier* const table = identifiers.raw().data();
  const size_t identifier_count = identifiers.size();
  uint8_t* const marks = seen.raw();
  const uint8_t stamp = seen.stamp();
  for (const BasicBlock& block : function.body.blocks.values()) {
    for (InstructionIndex ix : block.instructions) {
      NUV_CHECK(ix.is_some() && ix.index() < instruction_count, kUnwrapNone);
      const Place& lvalue = instructions[ix.index()].lvalue;
      const size_t id = lvalue.identifier.index();
      if (id >= identifier_count) [[unlikely]] {
        index_detail::index_out_of_bounds(id, identifier_count);
      }
      const Identifier& identifier = table[id];
      if (identifier.name) {
        return invariant_lvalue_not_temporary(identifier.name->value, lvalue.loc);
      }
      const bool first = marks[id] != stamp;
      marks[id] = stamp;
      if (!first) {
        const std::string text = std::string(effect_text(lvalue.effect)) + " $" +
                                 std::to_string(lvalue.identifier.index());
        return invariant_lvalue_assigned_twice(text, lvalue.loc);
      }
    }
  }
  return std::nullopt;
}

namespace {
// The blocks of a function by id less its lowest: a nested function's ids
// lie in a narrow range of the call's. Kept by the thread for the next use.
struct PresentBlocks {
  std::vector<uint8_t> present;
  size_t kept_size() const { return present.size(); }
};
}  // namespace

namespace {
// The lowest and highest block id of the function; lowest > highest when it
// has no block.
std::pair<uint32_t, uint32_t> block_id_bounds(const HIRFunction& function) {
  uint32_t lowest = UINT32_MAX;
  uint32_t highest = 0;
  for (const BlockId id : function.body.blocks.keys()) {
    lowest = std::min(lowest, id.index());
    highest = std::max(highest, id.index());
  }
  return {lowest, highest};
}
}  // namespace

std::optional<NuvDiagnostic> assert_terminal_successors_exist(const HIRFunction& function) {
  const auto& blocks = function.body.blocks;
  const std::pair<uint32_t, uint32_t> bounds = block_id_bounds(function);
  const uint32_t lowest = bounds.first;
  const uint32_t highest = bounds.second;
  if (lowest > highest) return std::nullopt;
  Kept<PresentBlocks> kept;
  std::vector<uint8_t>& present = kept->present;
  present.assign(size_t(highest - lowest) + 1, 0);
  for (const BlockId id : blocks.keys()) present[id.index() - lowest] = 1;
  for (const BasicBlock& block : blocks.values()) {
    // The first target without a block, if any.
    std::optional<BlockId> unknown;
    for_each_terminal_block_target(block.terminal, [&](BlockId target) {
      const uint32_t at = target.index();
      if (!unknown && (at < lowest || at > highest || present[at - lowest] == 0)) {
        unknown = target;
      }
    });
    if (unknown) {
      return invariant_terminal_successor_unknown(
          unknown->index(), terminal_kind_name(block.terminal.kind()), block.terminal.loc);
    }
  }
  return std::nullopt;
}

namespace {
// The predecessor check's tables, by block id less the function's lowest,
// kept by the thread for the next check.
struct EdgeTables {
  std::vector<uint8_t> present;
  std::vector<uint32_t> first;      // each block's slice of `from`, one past the last too
  std::vector<uint32_t> next;       // scratch of the fill
  std::vector<BlockId> from;        // the blocks whose terminal leads to each block
  std::vector<uint32_t> stamp;      // the block whose sources were marked last
  size_t kept_size() const { return std::max(present.size(), from.size()); }
};
constexpr uint32_t kNoStamp = UINT32_MAX;
}  // namespace

std::optional<NuvDiagnostic> assert_terminal_preds_exist(const HIRFunction& function) {
  const auto& blocks = function.body.blocks;
  const std::pair<uint32_t, uint32_t> bounds = block_id_bounds(function);
  const uint32_t lowest = bounds.first;
  const uint32_t highest = bounds.second;
  if (lowest > highest) return std::nullopt;
  const size_t span = size_t(highest - lowest) + 1;
  auto slot = [&](BlockId id) -> size_t {
    return id.index() >= lowest && id.index() <= highest ? id.index() - lowest : span;
  };
  // The blocks that lead to each block, grouped by a counting sort, so that
  // a block with many successors (a switch) is not scanned again for each.
  Kept<EdgeTables> kept;
  EdgeTables& t = *kept;
  t.present.assign(span, 0);
  t.first.assign(span + 1, 0);
  for (const auto& [id, block] : blocks) {
    t.present[id.index() - lowest] = 1;
    for_each_terminal_successor(block.terminal, [&](BlockId successor) {
      if (const size_t at = slot(successor); at < span) ++t.first[at + 1];
    });
  }
  for (size_t i = 1; i <= span; ++i) t.first[i] += t.first[i - 1];
  t.from.resize(t.first[span]);
  t.next.assign(t.first.begin(), t.first.end() - 1);
  for (const auto& [id, block] : blocks) {
    const BlockId source = id;
    for_each_terminal_successor(block.terminal, [&](BlockId successor) {
      if (const size_t at = slot(successor); at < span) t.from[t.next[at]++] = source;
    });
  }
  t.stamp.assign(span, kNoStamp);
  for (const BasicBlock& block : blocks.values()) {
    const size_t at = block.id.index() - lowest;
    for (uint32_t i = t.first[at]; i < t.first[at + 1]; ++i) {
      t.stamp[t.from[i].index() - lowest] = uint32_t(at);
    }
    for (BlockId pred : block.preds) {
      const size_t p = slot(pred);
      if (p == span || t.present[p] == 0) {
        return invariant_predecessor_block_missing(block.id.index(), pred.index());
      }
      if (t.stamp[p] != uint32_t(at)) {
        return invariant_predecessor_not_successor(block.id.index(), pred.index());
      }
    }
  }
  return std::nullopt;
}

std::vector<ReactiveScopeId> collect_reactive_scopes(const HIRFunction& function,
                                                     const HirTables& tables) {
  std::vector<ReactiveScopeId> result;
  collect_reactive_scopes_into(function, tables, result);
  return result;
}

namespace {
// Out of line: most places have no scope.
[[gnu::noinline]] void collect_scope(ReactiveScopeId scope, const HirTables& tables, Marks& seen,
                                     std::vector<ReactiveScopeId>& result) {
  const MutableRange& range = tables.scopes[scope].range;
  if (range.start == range.end) return;
  if (seen.insert(scope.index())) result.push_back(scope);
}
}  // namespace

void collect_reactive_scopes_into(const HIRFunction& function, const HirTables& tables,
                                  std::vector<ReactiveScopeId>& result) {
  result.clear();
  Marks seen(tables.scopes.size());
  auto visit = [&](const Place& place) {
    const std::optional<ReactiveScopeId> scope = tables.identifiers[place.identifier].scope;
    if (scope) collect_scope(*scope, tables, seen, result);
  };
  for (const BasicBlock& block : function.body.blocks.values()) {
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = function.instruction(ix);
      visit(instruction.lvalue);
      for_each_instruction_value_lvalue(instruction.value, visit);
      for_each_instruction_value_operand(instruction.value, tables.functions, visit);
    }
    for_each_terminal_operand(block.terminal, visit);
  }
}

namespace {
struct Item {
  uint32_t start;
  uint32_t end;
};

// The nesting check's lists, kept by the thread for the next check.
struct NestingLists {
  std::vector<ReactiveScopeId> scopes;
  std::vector<Item> items;
  std::vector<Item> sorted;
  std::vector<Item> open;
  size_t kept_size() const {
    return std::max({scopes.capacity(), items.capacity(), sorted.capacity(), open.capacity()});
  }
};

// Enclosing items first among equal starts. Items that compare equal are
// equal, so any sort gives the one order.
bool item_before(const Item& a, const Item& b) {
  return a.start != b.start ? a.start < b.start : a.end > b.end;
}

std::optional<NuvDiagnostic> check_nesting(const HIRFunction& function, const HirTables& tables,
                                           std::span<const ReactiveScopeId> scopes,
                                           NestingLists& lists) {
  std::vector<Item>& items = lists.items;
  items.clear();
  const auto& blocks = function.body.blocks;
  for (const BasicBlock& block : blocks.values()) {
    // Through the slot, not an optional: the optional was built on the stack
    // in two parts and read back whole, which stalled each block's step.
    const BlockId* fallthrough = terminal_fallthrough_slot(block.terminal);
    if (fallthrough == nullptr) continue;
    const BasicBlock* next = blocks.get(*fallthrough);
    if (next == nullptr) {
      return invariant_terminal_successor_unknown(
          fallthrough->index(), terminal_kind_name(block.terminal.kind()), block.terminal.loc);
    }
    const InstructionId start = next->instructions.is_empty()
                                    ? next->terminal.id
                                    : function.instruction(next->instructions[0]).id;
    items.push_back(Item{block.terminal.id.index(), start.index()});
  }
  const auto terminals_end = std::ptrdiff_t(items.size());
  for (ReactiveScopeId scope : scopes) {
    const MutableRange& range = tables.scopes[scope].range;
    items.push_back(Item{range.start.index(), range.end.index()});
  }
  // The terminals come in block order, which the numbering follows: then
  // only the scopes are sorted, and the two runs merged.
  std::vector<Item>* order = &items;
  const auto middle = items.begin() + terminals_end;
  if (std::is_sorted(items.begin(), middle, item_before)) {
    if (!std::is_sorted(middle, items.end(), item_before)) {
      std::sort(middle, items.end(), item_before);
    }
    lists.sorted.resize(items.size());
    std::merge(items.begin(), middle, middle, items.end(), lists.sorted.begin(), item_before);
    order = &lists.sorted;
  } else {
    std::sort(items.begin(), items.end(), item_before);
  }
  std::vector<Item>& open = lists.open;
  open.clear();
  for (const Item& item : *order) {
    while (!open.empty() && open.back().end <= item.start) open.pop_back();
    if (!open.empty() && open.back().end > item.start && open.back().end < item.end) {
      return invariant_invalid_block_nesting(open.back().start, open.back().end, item.start,
                                             item.end);
    }
    open.push_back(item);
  }
  return std::nullopt;
}

}  // namespace

std::optional<NuvDiagnostic> assert_valid_block_nesting(const HIRFunction& function,
                                                        const HirTables& tables) {
  Kept<NestingLists> kept;
  collect_reactive_scopes_into(function, tables, kept->scopes);
  return check_nesting(function, tables, kept->scopes, *kept);
}

std::optional<NuvDiagnostic> assert_valid_block_nesting(const HIRFunction& function,
                                                        const HirTables& tables,
                                                        std::span<const ReactiveScopeId> scopes) {
  Kept<NestingLists> kept;
  return check_nesting(function, tables, scopes, *kept);
}

std::string_view var_ref_kind_text(VarRefKind kind) {
  switch (kind) {
    case VarRefKind::Local:
      return "local";
    case VarRefKind::Context:
      return "context";
    case VarRefKind::Destructure:
      return "destructure";
  }
  NUV_UNREACHABLE();
}

}  // namespace nuv::vavuv
