#include "vuz_ovozi_vivevozu/inference/build_reactive_scope_terminals_hir.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/build_hir/cfg_cleanup.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/assertions.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

struct Item {
  ReactiveScopeId scope;
  InstructionId start;
  InstructionId end;
  BlockId fallthrough;  // drawn when the scope begins
  uint32_t order = 0;   // the position it was met at
};

// Either the start of a scope (a `Scope` terminal into `body`) or its end
// (a break to `fallthrough`), at instruction `at`.
struct Rewrite {
  bool starts = false;
  InstructionId at;
  BlockId body;
  BlockId fallthrough;
  ReactiveScopeId scope;
};

// The pass's tables, kept by the thread from one function to the next.
struct TerminalTables {
  std::vector<ReactiveScopeId> scopes;
  std::vector<Item> items;
  std::vector<Item> open;
  std::vector<Rewrite> rewrites;
  std::vector<BasicBlock> more;  // the pieces after each split block's first
  FastHashMap<BlockId, BlockId> final_blocks;
  size_t kept_size() const { return std::max({items.size(), more.size()}); }
};

// Fills `rewrites` (the next to apply last), or returns the Invariant.
std::optional<NuvDiagnostic> plan(std::span<const ReactiveScopeId> scopes, Environment& env,
                                  TerminalTables& t) {
  std::vector<Item>& items = t.items;
  items.clear();
  for (ReactiveScopeId scope : scopes) {
    const MutableRange& range = env.tables.scopes[scope].range;
    items.push_back({scope, range.start, range.end, BlockId{}, uint32_t(items.size())});
  }
  // By start, the enclosing first; scopes alike keep the order they were met.
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end > b.end;
    return a.order < b.order;
  });
  std::vector<Rewrite>& rewrites = t.rewrites;
  rewrites.clear();
  rewrites.reserve(2 * items.size());
  // The scopes begun and not yet ended, each with the fallthrough drawn for
  // it when it began.
  std::vector<Item>& open = t.open;
  open.clear();
  auto close = [&](const Item& item) {
    rewrites.push_back({false, item.end, BlockId{}, item.fallthrough, item.scope});
  };
  for (Item& item : items) {
    while (!open.empty()) {
      const Item& top = open.back();
      if (item.start < top.end && item.end > top.end) {
        return invariant_invalid_block_nesting(
            uint32_t(top.start.index()), uint32_t(top.end.index()), uint32_t(item.start.index()),
            uint32_t(item.end.index()));
      }
      if (item.start < top.end) break;
      close(top);
      open.pop_back();
    }
    const BlockId body = env.next_block_id();
    item.fallthrough = env.next_block_id();
    rewrites.push_back({true, item.start, body, item.fallthrough, item.scope});
    open.push_back(item);
  }
  while (!open.empty()) {
    close(open.back());
    open.pop_back();
  }
  std::reverse(rewrites.begin(), rewrites.end());
  return std::nullopt;
}

class Splitter {
 public:
  Splitter(HIRFunction& fn, Allocator& arena, TerminalTables& tables)
      : fn_(fn),
        arena_(arena),
        rewrites_(tables.rewrites),
        more_(tables.more),
        final_blocks_(tables.final_blocks) {
    more_.clear();
    final_blocks_.clear();
  }

  // The order of the blocks does not matter here: the graph is put in
  // reverse post-order after. A split block's first piece keeps its id and
  // takes its place; the other pieces go to `more`, which the ordering
  // takes with the map.
  void run() {
    const uint32_t count = fn_.body.blocks.len();
    // Every rewrite adds one block.
    more_.reserve(rewrites_.size());
    // A block past the last rewrite is not split: the walk ends there.
    for (uint32_t position = 0; position < count && !rewrites_.empty(); ++position) {
      split(position);
    }
    repoint_phis();
  }

 private:
  struct Context {
    BlockId next_id;
    OrderedSet<BlockId> next_preds;
    uint32_t first_unmoved = 0;
  };

  // A piece after the first, made at the end of `more_`: `instructions`
  // from the context's first unmoved one up to `until`. Made in its slot
  // rather than returned: the move out of a block just written field by
  // field on the stack read it back in wide parts, and stalled on each.
  BasicBlock& piece(const ArenaVec<InstructionIndex>& instructions, BlockKind kind,
                    Context& context, uint32_t until) {
    BasicBlock& block = more_.emplace_back(arena_);
    block.id = context.next_id;
    block.kind = kind;
    block.instructions.extend(std::span<const InstructionIndex>(
        instructions.begin() + context.first_unmoved, until - context.first_unmoved));
    block.preds = std::move(context.next_preds);
    return block;
  }

  static constexpr uint32_t kNotSplit = UINT32_MAX;

  // Where the next rewrite falls inside the block: the first instruction
  // at or after it, the instruction count for the terminal, kNotSplit when
  // it falls after the block (or none is left).
  uint32_t split_at(const BasicBlock& source) const {
    if (rewrites_.empty()) return kNotSplit;
    const InstructionId next = rewrites_.back().at;
    const uint32_t count = source.instructions.len();
    for (uint32_t k = 0; k < count; ++k) {
      if (next <= fn_.instruction(source.instructions[k]).id) return k;
    }
    return next <= source.terminal.id ? count : kNotSplit;
  }

  void split(uint32_t position) {
    BasicBlock& source = (fn_.body.blocks.begin() + position)->value;
    const uint32_t first_split = split_at(source);
    if (first_split == kNotSplit) return;
    const uint32_t count = source.instructions.len();
    const InstructionId terminal_id = source.terminal.id;
    // The block becomes its first piece in place (its id, kind, phis and
    // predecessors are the piece's): its instructions and terminal move out
    // here for the pieces after, which go to `more_` as made.
    ArenaVec<InstructionIndex> instructions(arena_);
    Terminal terminal;
    Context context{source.id, OrderedSet<BlockId>(arena_), 0};
    bool first = true;
    // Before `first_split` every id is below the next rewrite's: no piece
    // ends there, and a rewrite falls at `first_split`.
    for (uint32_t k = first_split; k <= count; ++k) {
      const InstructionId at =
          k < count ? fn_.instruction((first ? source.instructions : instructions)[k]).id
                    : terminal_id;
      while (!rewrites_.empty() && rewrites_.back().at <= at) {
        const Rewrite rewrite = rewrites_.back();
        rewrites_.pop_back();
        BasicBlock* block = &source;
        if (first) {
          instructions = std::move(source.instructions);
          terminal = std::move(source.terminal);
          source.instructions = ArenaVec<InstructionIndex>(arena_);
          source.instructions.extend(std::span<const InstructionIndex>(instructions.begin(), k));
          source.terminal = Terminal{};
        } else {
          block = &piece(instructions, source.kind, context, k);
        }
        first = false;
        if (rewrite.starts) {
          block->terminal.data = ScopeTerminal{rewrite.body, rewrite.fallthrough, rewrite.scope};
        } else {
          block->terminal.data = GotoTerminal{rewrite.fallthrough, GotoVariant::Break};
        }
        block->terminal.id = rewrite.at;
        context.next_preds = OrderedSet<BlockId>(arena_);
        context.next_preds.insert(block->id);
        context.next_id = rewrite.starts ? rewrite.body : rewrite.fallthrough;
        context.first_unmoved = k;
      }
    }
    if (first) return;  // no rewrite fell inside after all: the block is as it was
    BasicBlock& last = piece(instructions, source.kind, context, count);
    last.terminal = std::move(terminal);
    final_blocks_.emplace(source.id, last.id);
  }

  // A phi operand that came from a split block now comes from the piece
  // that kept the block's terminal; such operands move to the end.
  void repoint_phis() {
    if (final_blocks_.empty()) return;
    for (BasicBlock& block : fn_.body.blocks.values_mut()) repoint_phis(block);
    for (BasicBlock& block : more_) repoint_phis(block);
  }
  void repoint_phis(BasicBlock& block) {
    for (Phi& phi : block.phis) {
      bool any = false;
      for (const auto& operand : phi.operands) any |= final_blocks_.contains(operand.key);
      if (!any) continue;
      ArenaOrderedMap<BlockId, Place> operands(arena_);
      for (const auto& operand : phi.operands) {
        if (!final_blocks_.contains(operand.key)) operands.insert(operand.key, operand.value);
      }
      for (const auto& operand : phi.operands) {
        auto it = final_blocks_.find(operand.key);
        if (it != final_blocks_.end()) operands.insert(it->second, operand.value);
      }
      phi.operands = std::move(operands);
    }
  }

  HIRFunction& fn_;
  Allocator& arena_;
  std::vector<Rewrite>& rewrites_;  // the next to apply last
  std::vector<BasicBlock>& more_;
  FastHashMap<BlockId, BlockId>& final_blocks_;
};

void fix_ranges(const HIRFunction& fn, HirTables& tables) {
  for (const BasicBlock& block : fn.body.blocks.values()) {
    std::optional<std::pair<ReactiveScopeId, BlockId>> scope;
    if (const auto* s = std::get_if<ScopeTerminal>(&block.terminal.data)) {
      scope.emplace(s->scope, s->fallthrough);
    } else if (const auto* p = std::get_if<PrunedScopeTerminal>(&block.terminal.data)) {
      scope.emplace(p->scope, p->fallthrough);
    }
    if (!scope) continue;
    MutableRange& range = tables.scopes[scope->first].range;
    range.start = block.terminal.id;
    range.end = first_instruction_id(fn, scope->second);
  }
  copy_scope_ranges_to_sharing_identifiers(tables);
}

bool has_places(const BasicBlock& block) {
  bool any = !block.instructions.is_empty();
  if (!any) for_each_terminal_operand(block.terminal, [&](const Place&) { any = true; });
  return any;
}

// The blocks with a place: an instruction or a terminal operand.
uint32_t blocks_with_places(const BlockMap& blocks, std::span<const BasicBlock> more) {
  uint32_t count = 0;
  for (const BasicBlock& block : blocks.values()) count += has_places(block) ? 1 : 0;
  for (const BasicBlock& block : more) count += has_places(block) ? 1 : 0;
  return count;
}

// The pass over the scopes in `scopes`, which may be the tables' own list.
std::optional<NuvDiagnostic> build_terminals(HIRFunction& fn, Environment& env,
                                             std::span<const ReactiveScopeId> scopes,
                                             TerminalTables& kept, bool* places_kept) {
  if (auto error = plan(scopes, env, kept)) return error;
  NUV_CHECK(env.arena != nullptr, kUnwrapNone);
  Allocator& arena = *env.arena;
  Splitter(fn, arena, kept).run();
  // The ordering moves the blocks it keeps whole and leaves placeholders
  // without places: the count tells whether it dropped any place.
  const uint32_t before =
      places_kept != nullptr ? blocks_with_places(fn.body.blocks, kept.more) : 0;
  fn.body.blocks = take_blocks_reverse_postorder(fn.body, kept.more, arena);
  // The pieces' husks hold the call's storage too.
  kept.more.clear();
  if (places_kept != nullptr) *places_kept = blocks_with_places(fn.body.blocks, {}) == before;
  mark_predecessors(fn.body);
  number_instructions(fn.body.blocks, fn.instructions);
  fix_ranges(fn, env.tables);
  return std::nullopt;
}

}  // namespace

std::optional<NuvDiagnostic> build_reactive_scope_terminals_hir(HIRFunction& fn, Environment& env) {
  Kept<TerminalTables> kept;
  collect_reactive_scopes_into(fn, env.tables, kept->scopes);
  return build_terminals(fn, env, kept->scopes, *kept, nullptr);
}

std::optional<NuvDiagnostic> build_reactive_scope_terminals_hir(
    HIRFunction& fn, Environment& env, std::span<const ReactiveScopeId> scopes, bool* places_kept) {
  Kept<TerminalTables> kept;
  return build_terminals(fn, env, scopes, *kept, places_kept);
}

}  // namespace nuv::vavuv
