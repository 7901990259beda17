#include "vuz_ovozi_vivevozu/inference/align_reactive_scopes_to_block_scopes_hir.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/btree_set.h"
#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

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

// How often a block is pending as a fallthrough and where its last entry
// is, so that a jump finds its target without a search of every construct
// open; `shared` from the time two entries were pending at once until none.
struct PendingAt {
  uint32_t count = 0;
  uint32_t at = 0;
  bool shared = false;
};

bool active_at(const MutableRange& range, InstructionId id) {
  return range.start <= id && id < range.end;
}

// Storage for the nodes of the open scopes' B-tree, kept by the thread
// with the walk's other tables: a node given back waits on a list by its
// size for the next node of that size, so that a walk allocates only past
// the most nodes an earlier walk held at once.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    for (void* node : owned_) ::operator delete(node);
  }

  void* take(size_t bytes) {
    if (FreeList* list = find(bytes); list != nullptr && list->head != nullptr) {
      FreeNode* node = list->head;
      list->head = node->next;
      return node;
    }
    void* node = ::operator new(bytes);
    owned_.push_back(node);
    held_ += bytes;
    return node;
  }
  void give(void* node, size_t bytes) {
    FreeList* list = find(bytes);
    if (list == nullptr) list = &free_.emplace_back(FreeList{bytes, nullptr});
    list->head = ::new (node) FreeNode{list->head};
  }
  size_t held_bytes() const { return held_; }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  struct FreeList {
    size_t bytes;
    FreeNode* head;
  };
  // A tree's nodes come in a few sizes: the lists are scanned.
  FreeList* find(size_t bytes) {
    for (FreeList& list : free_) {
      if (list.bytes == bytes) return &list;
    }
    return nullptr;
  }

  std::vector<FreeList> free_;
  std::vector<void*> owned_;
  size_t held_ = 0;
};

template <typename T>
struct PoolAllocator {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using value_type = T;
  explicit PoolAllocator(NodePool& pool) : pool(&pool) {}
  template <typename U>
  PoolAllocator(const PoolAllocator<U>& other) : pool(other.pool) {}  // NOLINT: rebinding
  T* allocate(size_t n) { return static_cast<T*>(pool->take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { pool->give(p, n * sizeof(T)); }
  friend bool operator==(const PoolAllocator& a, const PoolAllocator& b) {
    return a.pool == b.pool;
  }
  NodePool* pool;
};

// The scopes open at the walk's position. A scope leaves when its range
// ends before a block; constructs widen every open scope. Kept by end, so
// that leaving and the widening of ends touch only the scopes they change;
// the lowering of every open scope's start when a construct is left is
// logged once and applied to a scope when its range is next read, instead
// of sweeping every open scope at every block (a chain of nested
// conditionals keeps all of its scopes open at once).
// The walk's tables, kept by the thread from one function to the next.
struct AlignTables {
  std::vector<uint32_t> applied;
  std::vector<uint32_t> moved;
  std::vector<InstructionId> starts;
  std::vector<std::pair<uint32_t, InstructionId>> lowest;
  std::vector<uint8_t> seen;
  std::vector<PendingFallthrough> fallthroughs;
  std::vector<std::optional<IdRange>> value_blocks;
  std::vector<PendingAt> pending_at;
  std::vector<ReactiveScopeId> open;
  NodePool nodes;
  size_t kept_size() const {
    return std::max({applied.size(), value_blocks.size(), nodes.held_bytes() / 64});
  }
};

class OpenScopes {
 public:
  OpenScopes(HirTables& tables, AlignTables& kept)
      : tables_(tables),
        applied_(kept.applied),
        moved_(kept.moved),
        by_end_(std::less<EndKey>(), PoolAllocator<EndKey>(kept.nodes)),
        starts_(kept.starts),
        lowest_(kept.lowest) {
    applied_.assign(tables.scopes.size(), kClosed);
    starts_.clear();
    lowest_.clear();
  }

  // The scope's range with every logged lowering applied.
  MutableRange& range(ReactiveScopeId scope) {
    MutableRange& range = tables_.scopes[scope].range;
    if (uint32_t* taken = applied(scope); taken != nullptr && *taken != kClosed) {
      if (auto lowest = lowest_start_since(*taken)) {
        range.start = std::min(range.start, *lowest);
      }
      *taken = uint32_t(starts_.size());
    }
    return range;
  }
  bool contains(ReactiveScopeId scope) {
    const uint32_t* taken = applied(scope);
    return taken != nullptr && *taken != kClosed;
  }
  void open(ReactiveScopeId scope) {
    uint32_t* taken = applied(scope);
    if (taken == nullptr) {
      applied_.resize(size_t(scope.index()) + 1, kClosed);
      taken = &applied_[scope.index()];
    }
    if (*taken != kClosed) return;
    *taken = uint32_t(starts_.size());
    by_end_.insert({tables_.scopes[scope].range.end.index(), scope.index()});
  }
  // Sets an open scope's end (its range as read through `range`).
  void set_end(ReactiveScopeId scope, MutableRange& range, InstructionId end) {
    if (end == range.end) return;
    by_end_.erase({range.end.index(), scope.index()});
    range.end = end;
    by_end_.insert({end.index(), scope.index()});
  }
  // Closes every scope whose range ends at or before `at`.
  void close_ended_by(InstructionId at) {
    while (!by_end_.empty() && by_end_.begin()->first <= at.index()) {
      const ReactiveScopeId scope = ReactiveScopeId::from_usize(by_end_.begin()->second);
      (void)range(scope);
      applied_[scope.index()] = kClosed;
      by_end_.erase(by_end_.begin());
    }
  }
  // Every open scope whose end lies after `after` ends no earlier than `end`.
  void extend_ends(InstructionId after, InstructionId end) {
    auto it = by_end_.upper_bound({after.index(), UINT32_MAX});
    std::vector<uint32_t>& moved = moved_;
    moved.clear();
    while (it != by_end_.end() && it->first < end.index()) {
      moved.push_back(it->second);
      it = by_end_.erase(it);
    }
    for (uint32_t scope : moved) {
      tables_.scopes[ReactiveScopeId::from_usize(scope)].range.end = end;
      by_end_.insert({end.index(), scope});
    }
  }
  // Every open scope starts no later than `start`.
  void lower_starts(InstructionId start) {
    while (!lowest_.empty() && lowest_.back().second >= start) lowest_.pop_back();
    lowest_.emplace_back(uint32_t(starts_.size()), start);
    starts_.push_back(start);
  }
  // The open scopes by end (`out` is cleared first).
  void scopes(std::vector<ReactiveScopeId>& out) const {
    out.clear();
    for (const auto& [end, scope] : by_end_) out.push_back(ReactiveScopeId::from_usize(scope));
  }

 private:
  static constexpr uint32_t kClosed = UINT32_MAX;

  // The scope's slot in `applied_`, none past its end.
  uint32_t* applied(ReactiveScopeId scope) {
    return scope.index() < applied_.size() ? &applied_[scope.index()] : nullptr;
  }

  // The lowest start logged at or after `since`, if any was.
  std::optional<InstructionId> lowest_start_since(uint32_t since) const {
    auto it = std::lower_bound(lowest_.begin(), lowest_.end(), since,
                               [](const auto& entry, uint32_t at) { return entry.first < at; });
    if (it == lowest_.end()) return std::nullopt;
    return it->second;
  }

  HirTables& tables_;
  // By scope index: how much of the start log an open scope's range has
  // taken in; kClosed for a scope not open.
  std::vector<uint32_t>& applied_;
  std::vector<uint32_t>& moved_;  // scratch of `extend_ends`
  // (end, scope); a B-tree keeps many entries per node, and its nodes
  // come from the thread's pool.
  using EndKey = std::pair<uint32_t, uint32_t>;
  absl::btree_set<EndKey, std::less<EndKey>, PoolAllocator<EndKey>> by_end_;
  std::vector<InstructionId>& starts_;  // the log of lowered starts
  // The log's suffix minima: entries with rising positions and starts.
  std::vector<std::pair<uint32_t, InstructionId>>& lowest_;
};

class Aligner {
 public:
  Aligner(const HIRFunction& fn, Environment& env, ScopedPlaces* places)
      : fn_(fn),
        env_(env),
        places_(places),
        active_(env.tables, *kept_),
        seen_(kept_->seen),
        fallthroughs_(kept_->fallthroughs),
        value_blocks_(kept_->value_blocks),
        pending_at_(kept_->pending_at),
        open_(kept_->open) {
    seen_.assign(env.tables.scopes.size(), 0);
    fallthroughs_.clear();
    value_blocks_.clear();
    pending_at_.clear();
    if (places_ != nullptr) places_->clear();
    // Value blocks are blocks of the function: a table over its ids.
    uint32_t lowest = UINT32_MAX;
    uint32_t highest = 0;
    for (const BlockId id : fn.body.blocks.keys()) {
      lowest = std::min(lowest, id.index());
      highest = std::max(highest, id.index());
    }
    if (lowest <= highest) {
      lowest_block_ = lowest;
      value_blocks_.assign(size_t(highest - lowest) + 1, std::nullopt);
      pending_at_.assign(size_t(highest - lowest) + 1, PendingAt{});
    }
  }

  void run() {
    for (const BasicBlock& block : fn_.body.blocks.values()) visit(block);
    active_.scopes(open_);
    for (ReactiveScopeId scope : open_) (void)active_.range(scope);
    copy_scope_ranges_to_sharing_identifiers(env_.tables);
  }

 private:
  void visit(const BasicBlock& block) {
    // The block is at hand: its first id needs no lookup by id.
    const InstructionId start = block.instructions.is_empty()
                                    ? block.terminal.id
                                    : fn_.instruction(block.instructions[0]).id;
    active_.close_ended_by(start);
    // A scope still open where a construct is left began inside it: it must
    // begin before the construct instead.
    if (!fallthroughs_.empty() && fallthroughs_.back().block == block.id) {
      const IdRange popped = fallthroughs_.back().range;
      PendingAt& at = *pending(block.id);
      if (--at.count == 0) at.shared = false;
      fallthroughs_.pop_back();
      active_.lower_starts(popped.start);
    }
    // Inside a value block: the statement-level range around it.
    std::optional<IdRange> enclosing;
    if (const std::optional<IdRange>* found = value_block(block.id)) enclosing = *found;

    if (places_ != nullptr) {
      list_block(block, enclosing);
    } else {
      record_block(block, enclosing);
    }

    // A scope open at a construct's terminal stays open to its fallthrough.
    const Terminal& terminal = block.terminal;
    // Through the slot, not an optional: the optional was built on the stack
    // in two parts and read back whole, which stalled each block's step.
    const BlockId* fallthrough = terminal_fallthrough_slot(terminal);
    if (fallthrough != nullptr && terminal.kind() != TerminalKind::Branch) {
      const InstructionId next = first_instruction_id(fn_, *fallthrough);
      active_.extend_ends(terminal.id, next);
      fallthroughs_.push_back({*fallthrough, {terminal.id, next}});
      std::optional<IdRange>* slot = value_block(*fallthrough);
      NUV_CHECK(slot != nullptr && !slot->has_value(), kFallthroughsNotUnique);
      PendingAt& at = *pending(*fallthrough);
      at.shared = ++at.count > 1 || at.shared;
      at.at = uint32_t(fallthroughs_.size() - 1);
      if (enclosing) *slot = *enclosing;
    } else if (const auto* jump = std::get_if<GotoTerminal>(&terminal.data)) {
      // A jump past enclosing blocks (a labelled break) keeps the scopes open
      // across the whole labelled range. The target is the block's first
      // pending entry: its only one, unless it has been pending twice at once.
      auto target = fallthroughs_.end();
      if (const PendingAt* at = pending(jump->block); at != nullptr && at->count > 0) {
        target = fallthroughs_.begin() + at->at;
        if (at->shared) {
          target =
              std::find_if(fallthroughs_.begin(), fallthroughs_.end(),
                           [&](const PendingFallthrough& p) { return p.block == jump->block; });
        }
      }
      if (target != fallthroughs_.end() && target + 1 != fallthroughs_.end()) {
        const InstructionId next = first_instruction_id(fn_, jump->block);
        active_.scopes(open_);
        for (ReactiveScopeId scope : open_) {
          MutableRange& range = active_.range(scope);
          if (range.end <= terminal.id) continue;
          range.start = std::min(range.start, target->range.start);
          active_.set_end(scope, range, std::max(range.end, next));
        }
      }
    }

    for_each_terminal_block_target(terminal, [&](BlockId target) {
      const BlockKind kind = fn_.body.blocks[target].kind;
      // A block of the function: its slot exists.
      std::optional<IdRange>& slot = *value_block(target);
      if (slot.has_value()) return;
      if (kind == BlockKind::Block || kind == BlockKind::Catch) return;
      if (enclosing) {
        slot = *enclosing;
      } else {
        NUV_CHECK(fallthrough != nullptr, kValueBlockWithoutFallthrough);
        slot = IdRange{terminal.id, first_instruction_id(fn_, *fallthrough)};
      }
    });
  }

  // The block's places: an instruction's own lvalue, those of its value,
  // then its operands; the terminal's operands.
  void record_block(const BasicBlock& block, const std::optional<IdRange>& enclosing) {
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn_.instruction(ix);
      const auto record_place = [&](const Place& place) {
        record(place.identifier, instruction.id, enclosing);
      };
      record_place(instruction.lvalue);
      for_each_instruction_value_lvalue(instruction.value, record_place);
      for_each_instruction_value_operand(instruction.value, env_.tables.functions, record_place);
    }
    const Terminal& terminal = block.terminal;
    for_each_terminal_operand(
        terminal, [&](const Place& place) { record(place.identifier, terminal.id, enclosing); });
  }

  // The same walk, listing the places with a scope as it goes.
  void list_block(const BasicBlock& block, const std::optional<IdRange>& enclosing) {
    ScopedPlaces& places = *places_;
    absl::InlinedVector<IdentifierId, 4> assigned;
    for (InstructionIndex ix : block.instructions) {
      const Instruction& instruction = fn_.instruction(ix);
      const InstructionId at = instruction.id;
      places.lvalue_ids.emplace_back(instruction.lvalue.identifier.index(), uint32_t(at.index()));
      if (const auto* call = std::get_if<MethodCall>(&instruction.value)) {
        places.method_calls.emplace_back(call->property.identifier.index(), uint32_t(at.index()));
      }
      const size_t first = places.step_ids.size();
      const bool scoped = record_listed(instruction.lvalue.identifier, at, enclosing);
      assigned.clear();
      for_each_instruction_value_lvalue(instruction.value, [&](const Place& place) {
        if (record_listed(place.identifier, at, enclosing)) assigned.push_back(place.identifier);
      });
      for_each_instruction_value_operand(
          instruction.value, env_.tables.functions, [&](const Place& place) {
            if (record_listed(place.identifier, at, enclosing)) {
              places.step_ids.push_back(place.identifier);
            }
          });
      const uint32_t operands = uint32_t(places.step_ids.size() - first);
      if (scoped) places.step_ids.push_back(instruction.lvalue.identifier);
      places.step_ids.insert(places.step_ids.end(), assigned.begin(), assigned.end());
      const uint32_t lvalues = uint32_t(places.step_ids.size() - first) - operands;
      const bool function_value = std::holds_alternative<FunctionExpression>(instruction.value) ||
                                  std::holds_alternative<ObjectMethod>(instruction.value);
      places.steps.push_back({at, operands, lvalues, function_value});
    }
    const Terminal& terminal = block.terminal;
    const size_t first = places.step_ids.size();
    for_each_terminal_operand(terminal, [&](const Place& place) {
      if (record_listed(place.identifier, terminal.id, enclosing)) {
        places.step_ids.push_back(place.identifier);
      }
    });
    places.steps.push_back({terminal.id, uint32_t(places.step_ids.size() - first), 0, false});
  }

  // `record`, and whether the place has a scope, which it lists.
  bool record_listed(IdentifierId id, InstructionId at, const std::optional<IdRange>& enclosing) {
    const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[id].scope;
    if (!scope) return false;
    places_->met.emplace_back(id, *scope);
    record_scope(*scope, at, enclosing);
    return true;
  }

  // Inline up to the scope, which most places lack.
  void record(IdentifierId id, InstructionId at, const std::optional<IdRange>& enclosing) {
    const std::optional<ReactiveScopeId> scope = env_.tables.identifiers[id].scope;
    if (scope) record_scope(*scope, at, enclosing);
  }
  [[gnu::noinline]] void record_scope(ReactiveScopeId scope, InstructionId at,
                                      const std::optional<IdRange>& enclosing) {
    MutableRange& range = active_.range(scope);
    if (!active_at(range, at)) return;
    active_.open(scope);
    if (scope.index() >= seen_.size()) seen_.resize(size_t(scope.index()) + 1, 0);
    uint8_t& seen = seen_[scope.index()];
    if (seen != 0) return;
    seen = 1;
    if (!enclosing) return;
    range.start = std::min(range.start, enclosing->start);
    active_.set_end(scope, range, std::max(range.end, enclosing->end));
  }

  const HIRFunction& fn_;
  Environment& env_;
  ScopedPlaces* places_;  // listed when given
  // The pending count of a block of the function, by block id.
  PendingAt* pending(BlockId block) {
    const size_t offset = size_t(block.index()) - lowest_block_;
    return block.index() >= lowest_block_ && offset < pending_at_.size() ? &pending_at_[offset]
                                                                         : nullptr;
  }
  // The statement-level range around a value block, by block id.
  std::optional<IdRange>* value_block(BlockId block) {
    const size_t offset = size_t(block.index()) - lowest_block_;
    return block.index() >= lowest_block_ && offset < value_blocks_.size() ? &value_blocks_[offset]
                                                                            : nullptr;
  }

  Kept<AlignTables> kept_;
  OpenScopes active_;
  std::vector<uint8_t>& seen_;  // by scope index
  std::vector<PendingFallthrough>& fallthroughs_;
  // By block index - lowest_block_.
  std::vector<std::optional<IdRange>>& value_blocks_;
  std::vector<PendingAt>& pending_at_;  // the same
  uint32_t lowest_block_ = 0;
  std::vector<ReactiveScopeId>& open_;  // scratch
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
  Aligner(fn, env, nullptr).run();
}

void align_reactive_scopes_to_block_scopes_hir(HIRFunction& fn, Environment& env,
                                               ScopedPlaces& places) {
  Aligner(fn, env, &places).run();
}

}  // namespace nuv::vavuv
