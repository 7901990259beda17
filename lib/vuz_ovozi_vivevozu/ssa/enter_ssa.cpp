#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

struct IncompletePhi {
  Place old_place;
  Place new_place;
};

// Each block's latest definition of each variable, in one open-addressed
// table. Entries carry the stamp their block had when they were made: a
// block's stamp changes when its definitions are dropped, so its old
// entries go stale without being looked for, and an entry stamped before
// the current renaming began counts as an empty slot, so starting a
// renaming empties the table without touching it.
class DefTable {
 public:
  // Starts a renaming whose stamps are all at least `epoch`. The renaming
  // probes only the first slots, about as many as `expected` entries need,
  // so that a small function after a large one touches a small table.
  void begin(uint32_t epoch, size_t expected) {
    epoch_ = epoch;
    used_ = 0;
    size_t size = kMinSize;
    while (size < expected && size < slots_.size()) size *= 2;
    resize_to(std::min(size, slots_.size()));
  }
  // Forgets every entry, for when the stamps start over.
  void wipe() { std::fill(slots_.begin(), slots_.end(), Slot{}); }

  // `stamp`: the block's current stamp.
  std::optional<IdentifierId> find(uint32_t block, uint32_t old, uint32_t stamp) const {
    if (size_ == 0) return std::nullopt;
    for (size_t i = home(block, old);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.stamp < epoch_) return std::nullopt;
      if (s.block == block && s.old == old) {
        if (s.stamp != stamp) return std::nullopt;
        return IdentifierId::from_usize(s.fresh);
      }
    }
  }

  // `live(block)`: the current stamp of a block, to drop stale entries
  // when the table grows.
  template <typename Live>
  void set(uint32_t block, uint32_t old, uint32_t fresh, uint32_t stamp, Live&& live) {
    if (2 * (used_ + 1) > size_) grow(live);
    for (size_t i = home(block, old);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.stamp < epoch_) {
        s = Slot{block, old, fresh, stamp};
        ++used_;
        return;
      }
      if (s.block == block && s.old == old) {
        s.fresh = fresh;
        s.stamp = stamp;
        return;
      }
    }
  }

  size_t capacity() const { return slots_.size(); }

 private:
  static constexpr size_t kMinSize = 64;

  struct Slot {
    uint32_t block = 0;
    uint32_t old = 0;
    uint32_t fresh = 0;
    uint32_t stamp = 0;  // below the epoch: empty
  };

  size_t home(uint32_t block, uint32_t old) const {
    const uint64_t key = (uint64_t(block) << 32) | old;
    return size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }

  // `size`: zero or a power of two no larger than the storage.
  void resize_to(size_t size) {
    size_ = size;
    mask_ = size == 0 ? 0 : size - 1;
    shift_ = size == 0 ? 63 : 64 - uint32_t(std::countr_zero(size));
  }

  template <typename Live>
  [[gnu::noinline]] void grow(Live&& live) {
    // Only live entries move; the table doubles when they fill a quarter.
    // Slots past the probed ones hold only earlier renamings' entries,
    // which count as empty.
    moving_.clear();
    // At most half the probed slots are in use: room for them all at once.
    moving_.reserve(size_ / 2 + 1);
    for (size_t i = 0; i < size_; ++i) {
      Slot& s = slots_[i];
      if (s.stamp >= epoch_ && s.stamp == live(s.block)) moving_.push_back(s);
      s = Slot{};
    }
    size_t size = kMinSize;
    while (size < 4 * (moving_.size() + 1)) size *= 2;
    if (slots_.size() < size) slots_.resize(size);
    resize_to(size);
    used_ = 0;
    for (const Slot& s : moving_) {
      size_t i = home(s.block, s.old);
      while (slots_[i].stamp >= epoch_) i = (i + 1) & mask_;
      slots_[i] = s;
      ++used_;
    }
  }

  std::vector<Slot> slots_;
  std::vector<Slot> moving_;  // the live entries while the table grows
  size_t size_ = 0;           // the slots probed, from the first
  size_t mask_ = 0;
  uint32_t shift_ = 63;
  uint32_t epoch_ = 1;
  size_t used_ = 0;
};

// "x$3", or "$3" for a temporary.
std::string identifier_text(const Identifier& identifier) {
  std::string out = identifier.name ? std::string(identifier.name->value) : std::string();
  return out + "$" + std::to_string(identifier.id.index());
}

// Phis whose operands are still being looked up, innermost last: the
// explicit stack that keeps long predecessor chains off the call stack.
// The phi's place and its operands' are the place of the use that made it,
// each with an identifier of its own; the identifiers found so far wait in
// `RenamerTables::operands`, one slot per predecessor from `first`, and
// only a phi that stays gets its map of places.
struct PhiFrame {
  BlockId block;
  IdentifierId phi;
  uint32_t first = 0;
  uint32_t next = 0;
  // Whether the phi is dropped when its operands agree: never for one whose
  // identifier uses already read (of a block that was not sealed), else as
  // its block's `eager` says.
  bool removable = false;
};

constexpr uint32_t kNoCount = UINT32_MAX;
// Single-predecessor steps past which a lookup records its answer on the
// way.
constexpr uint32_t kLongWalk = 8;

// What the renamer keeps per variable. `def_*`: its latest definition by
// an instruction or a parameter. Most lookups ask for it (a temporary is
// read in the block that made it), so it stays out of the table of the
// others until a definition in another block replaces it. `use_*`: what
// the latest lookup of a use found in the block of the use, so that the
// variable's next use there need not look again.
struct VarState {
  uint32_t def_block = UINT32_MAX;
  uint32_t def_generation = 0;
  IdentifierId def{};
  uint32_t use_block = UINT32_MAX;
  uint32_t use_generation = 0;
  IdentifierId use{};
};

// What the renamer knows of one block, in one record so that a step of a
// lookup reads one place.
struct BlockState {
  const BlockId* preds = nullptr;  // a view of the block's own list
  uint32_t pred_count = 0;
  uint32_t unsealed = kNoCount;  // kNoCount: not yet seen
  // The block's stamp, renewed when its definitions are dropped: marks its
  // recorded ones stale. Stamps come from `clock`, which only grows.
  uint32_t generation = 0;
  bool has_defs = false;
  // Phis of the block are dropped as they are completed when they turn out
  // redundant (see `RenamerTables::forward`).
  bool eager = false;
  // One bit per variable number modulo 64 of the entries the table holds
  // for the block: a lookup passing through probes the table only when its
  // variable's bit is set.
  uint64_t tabled = 0;
};
// Half a cache line, so that a lookup's step reads one line; the walks'
// own stamps, read once per block, sit in `BlockMarks`.
static_assert(sizeof(BlockState) == 32);

constexpr uint32_t kNoPhi = UINT32_MAX;

struct BlockMarks {
  uint32_t visited = 0;  // the stamp of the function walk that visited the block
  uint32_t copied = 0;   // the stamp of the copy of its function's predecessor lists
  // The block's kept phis, a chain through `RenamerTables::kept_phis` in
  // the order they were made.
  uint32_t first_phi = kNoPhi;
  uint32_t last_phi = kNoPhi;
  uint32_t phi_count = 0;
};

// A phi that stays, until it moves onto its block; `next`: the block's
// next one.
struct KeptPhi {
  Phi phi;
  uint32_t next = kNoPhi;
};

// The renamer's tables, indexed by block or identifier number. Each thread
// keeps the last renaming's storage for the next one (a renaming that
// starts while another is in progress finds it taken and starts afresh);
// storage grown past `kKeptCapacity` entries is freed instead.
struct RenamerTables {
  std::vector<BlockState> blocks;
  std::vector<BlockMarks> marks;  // by block, beside `blocks`
  std::vector<std::vector<IncompletePhi>> incomplete_phis;
  // Every block's kept phis in one list, so that no block needs a list of
  // its own; emptied when they move onto their blocks.
  std::vector<KeptPhi> kept_phis;
  std::vector<VarState> vars;  // by the variable's identifier
  std::vector<uint8_t> undefined_uses;
  uint32_t stamp = 0;
  uint32_t clock = 0;
  uint32_t epoch = 0;  // the stamp every block starts the renaming with
  DefTable defs;
  std::vector<PhiFrame> frames;
  // The open frames' operand slots, the first `operand_top` of them; the
  // list only grows, so that opening a frame writes no slot (each is
  // written before its frame completes).
  std::vector<IdentifierId> operands;
  uint32_t operand_top = 0;
  // The incomplete phis of the block being sealed, while they are added.
  std::vector<IncompletePhi> pending;
  std::vector<FunctionId> nested;  // the nested functions, in the order met
  // In a function without back edges, inside functions without them, a phi
  // whose operands all name one identifier is dropped as it is completed,
  // and that identifier stands for it from then on: `forward` maps the
  // dropped phis' identifiers (numbered from `base`) to it, plus one; zero
  // for the others. Without a back edge every operand of such a phi is an
  // identifier defined before it, so the phi is one the elimination would
  // drop, its uses would name that identifier, and the elimination's rounds
  // over the function and those around it are one each: it drops the same
  // phis and puts the same identifiers in their places.
  uint32_t base = 0;
  std::vector<uint32_t> forward;
  uint32_t copy_stamp = 0;  // of the latest copy of a function's predecessor lists

  void reset(size_t block_count, size_t identifiers) {
    // Stamps of earlier renamings lie below the new epoch; well before the
    // clock could wrap, it starts over on an emptied table.
    if (clock >= (1u << 31)) {
      defs.wipe();
      clock = 0;
    }
    epoch = ++clock;
    defs.begin(epoch, 4 * identifiers);
    blocks.assign(block_count, fresh_block());
    marks.assign(block_count, BlockMarks{});
    for (std::vector<IncompletePhi>& list : incomplete_phis) list.clear();
    incomplete_phis.resize(block_count);
    kept_phis.clear();
    vars.assign(identifiers, VarState{});
    stamp = 0;
    undefined_uses.assign(identifiers, 0);
    frames.clear();
    operand_top = 0;
    pending.clear();
    nested.clear();
    copy_stamp = 0;  // the blocks' stamps start over with them
    base = uint32_t(identifiers);
    forward.clear();
  }

  BlockState fresh_block() const {
    BlockState state;
    state.generation = epoch;
    return state;
  }

  size_t kept_size() const {
    return std::max(
        {blocks.capacity(), vars.capacity(), defs.capacity(), forward.capacity(),
         kept_phis.capacity()});
  }
};

constexpr size_t kKeptCapacity = 1 << 14;

class SsaRenamer {
 public:
  explicit SsaRenamer(Environment& env) : env_(env) {
    t_.reset(env.tables.blocks.peek(), env.tables.identifiers.size());
    sync_tables();
  }
  // Phis that never reached their blocks (the renaming failed) go while
  // the call that made them is in progress.
  ~SsaRenamer() { t_.kept_phis.clear(); }
  SsaRenamer(const SsaRenamer&) = delete;
  SsaRenamer& operator=(const SsaRenamer&) = delete;

  // `eager`: whether the function's phis may be dropped as they are
  // completed (none of the functions around it has a back edge); they are
  // when the function has none either. `creator`: the block that creates a
  // nested function, its entry's predecessor.
  void copy_predecessors(const HIRFunction& fn, bool eager,
                         std::optional<BlockId> creator = std::nullopt) {
    NUV_CHECK(t_.copy_stamp < UINT32_MAX, "enter_ssa: too many functions");
    const uint32_t stamp = ++t_.copy_stamp;
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // A view of the block's own list: the lists stay put (they live in
      // the arena) and change only where the walk below resets them.
      BlockState& state = block_state(block.id);
      state.preds = block.preds.begin();
      state.pred_count = block.preds.len();
      // A predecessor not yet copied is the block itself or comes later in
      // block order.
      if (eager) {
        for (BlockId pred : block.preds) {
          if (block_marks(pred).copied != stamp && pred != creator) eager = false;
        }
      }
      block_marks(block.id).copied = stamp;
    }
    for (const BasicBlock& block : fn.body.blocks.values()) block_state(block.id).eager = eager;
  }

  std::optional<NuvDiagnostic> enter_function(HIRFunction& fn, BlockId root_entry);

  // Moves the collected phis onto their blocks.
  void attach_phis(HIRFunction& fn) {
    for (BasicBlock& block : fn.body.blocks.values_mut()) {
      if (block.id.index() >= t_.marks.size()) continue;
      BlockMarks& marks = t_.marks[block.id.index()];
      if (marks.phi_count == 0) continue;
      block.phis.reserve(block.phis.size() + marks.phi_count);
      for (uint32_t at = marks.first_phi; at != kNoPhi; at = t_.kept_phis[at].next) {
        block.phis.push_back(std::move(t_.kept_phis[at].phi));
      }
      marks.first_phi = kNoPhi;
      marks.last_phi = kNoPhi;
      marks.phi_count = 0;
    }
  }
  const std::vector<FunctionId>& nested_functions() const { return t_.nested; }

 private:
  // The slot of `block` (or `id`) in a table; ids past the tables' sizes
  // (none the counters hand out) grow them.
  template <typename T>
  static T& slot(std::vector<T>& table, size_t index, const T& fill) {
    if (index < table.size()) [[likely]] return table[index];
    return grow(table, index, fill);
  }
  template <typename T>
  [[gnu::noinline]] static T& grow(std::vector<T>& table, size_t index, const T& fill) {
    table.resize(index + 1, fill);
    return table[index];
  }
  [[gnu::always_inline]] BlockState& block_state(BlockId block) {
    if (block.index() < block_count_) [[likely]] return blocks_[block.index()];
    return grow_blocks(block);
  }
  [[gnu::noinline]] BlockState& grow_blocks(BlockId block) {
    BlockState& state = grow(t_.blocks, block.index(), t_.fresh_block());
    t_.marks.resize(t_.blocks.size());
    sync_tables();
    return state;
  }
  // The walks' stamps of `block`; `block_state` keeps both tables the same
  // size.
  BlockMarks& block_marks(BlockId block) {
    block_state(block);
    return t_.marks[block.index()];
  }
  // The tables' storage as the lookups read it at every step, so that a
  // bound is one compare with a number at hand; renewed whenever a table
  // grows.
  void sync_tables() {
    blocks_ = t_.blocks.data();
    block_count_ = t_.blocks.size();
    vars_ = t_.vars.data();
    var_count_ = t_.vars.size();
  }
  // The identifier that stands for `id`: itself unless it is a dropped phi's.
  IdentifierId resolve(IdentifierId id) const {
    // Below `base` the difference wraps past every index of the list.
    const size_t i = size_t(id.index()) - size_t(t_.base);
    if (i < t_.forward.size() && t_.forward[i] != 0) {
      return IdentifierId::from_usize(t_.forward[i] - 1);
    }
    return id;
  }
  // Ends the completed phi of `frame`, whose operands' identifiers are in
  // its slots: it is dropped when it may be and they all name one
  // identifier, else it goes onto its block's list.
  void complete(const Place& use, const PhiFrame& frame) {
    // A phi that stays names what stands for each operand, as the
    // elimination would have it: also one of a function with back edges,
    // whose lookups may pass through the blocks of one around it.
    const std::span<const BlockId> preds = predecessors(frame.block);
    const size_t count = preds.size();
    IdentifierId* const found = t_.operands.data() + frame.first;
    const IdentifierId phi = frame.phi;
    if (count > 0) {
      // Every operand is resolved: a phi that stays names them all.
      const IdentifierId first = resolve(found[0]);
      found[0] = first;
      bool agree = true;
      for (size_t i = 1; i < count; ++i) {
        const IdentifierId id = resolve(found[i]);
        found[i] = id;
        agree &= id == first;
      }
      if (frame.removable && agree && first != phi && phi.index() >= t_.base) {
        const size_t i = size_t(phi.index()) - t_.base;
        // Phis are numbered upwards: room for the next ones at once.
        if (i >= t_.forward.size()) [[unlikely]] {
          t_.forward.resize(std::max(i + 1, 2 * t_.forward.size() + 64), 0);
        }
        t_.forward[i] = first.index() + 1;
        return;
      }
    }
    Place place = use;
    place.identifier = phi;
    Phi kept{place, ArenaOrderedMap<BlockId, Place>(*env_.arena)};
    // One operand per predecessor: room for them all at once.
    kept.operands.reserve(uint32_t(preds.size()));
    for (size_t i = 0; i < preds.size(); ++i) {
      place.identifier = found[i];
      kept.operands.insert(preds[i], place);
    }
    const size_t at = t_.kept_phis.size();
    NUV_CHECK(at < kNoPhi, "enter_ssa: too many phis");
    t_.kept_phis.push_back(KeptPhi{std::move(kept), kNoPhi});
    BlockMarks& marks = block_marks(frame.block);
    if (marks.last_phi == kNoPhi) {
      marks.first_phi = uint32_t(at);
    } else {
      t_.kept_phis[marks.last_phi].next = uint32_t(at);
    }
    marks.last_phi = uint32_t(at);
    ++marks.phi_count;
  }

  std::span<const BlockId> predecessors(BlockId block) {
    const BlockState& state = block_state(block);
    return {state.preds, state.pred_count};
  }
  std::vector<IncompletePhi>& incomplete_phis(BlockId block) {
    return slot(t_.incomplete_phis, block.index(), {});
  }
  uint8_t& undefined_use(IdentifierId id) {
    return slot(t_.undefined_uses, id.index(), uint8_t(0));
  }
  bool is_undefined_use(IdentifierId id) const {
    return id.index() < t_.undefined_uses.size() && t_.undefined_uses[id.index()] != 0;
  }
  [[gnu::always_inline]] VarState& var(IdentifierId id) {
    if (id.index() < var_count_) [[likely]] return vars_[id.index()];
    return grow_vars(id);
  }
  [[gnu::noinline]] VarState& grow_vars(IdentifierId id) {
    VarState& state = grow(t_.vars, id.index(), VarState{});
    sync_tables();
    return state;
  }

  IdentifierId make_ssa_identifier(IdentifierId old) { return env_.new_identifier_like(old); }

  // Inline, so that a caller sees the answer is none but where the
  // variable was read before.
  [[gnu::always_inline]] std::optional<NuvDiagnostic> define(Place& place) {
    NUV_CHECK(current_.has_value(), "we need to be in a block to access state!");
    if (is_undefined_use(place.identifier)) [[unlikely]] return use_before_define(place);
    const IdentifierId fresh = make_ssa_identifier(place.identifier);
    set_def(*current_, place.identifier, fresh);
    place.identifier = fresh;
    return std::nullopt;
  }
  [[gnu::noinline]] NuvDiagnostic use_before_define(const Place& place) {
    const std::string text = identifier_text(env_.tables.identifiers[place.identifier]);
    return todo_enter_ssa_use_before_define(text, place.loc);
  }

  void rename_use(Place& place) {
    NUV_CHECK(current_.has_value(), "must be in a block");
    // Most uses read a definition of their own block, or what an earlier
    // use there found.
    const IdentifierId old = place.identifier;
    const uint32_t block = current_->index();
    {
      const VarState& v = var(old);
      const uint32_t generation = block_state(*current_).generation;
      if (v.def_block == block && v.def_generation == generation) {
        place.identifier = v.def;
        return;
      }
      if (v.use_block == block && v.use_generation == generation) {
        place.identifier = v.use;
        return;
      }
    }
    const IdentifierId found = lookup(place, *current_);
    place.identifier = found;
    // A use that found no definition is looked up again next time, as it
    // marks the variable undefined each time; the lookup may have grown
    // the tables.
    if (found == old) return;
    VarState& v = var(old);
    v.use_block = block;
    v.use_generation = block_state(*current_).generation;
    v.use = found;
  }

  // What every walk of one lookup reads of its variable, read once: the
  // walks of a lookup and of the phis it opens are all for the variable of
  // its use, and none of them defines a variable or records a use's
  // answer, so its latest definition and use stay as they were.
  struct WalkedVariable {
    IdentifierId old;
    uint64_t bit;  // the variable's bit in `BlockState::tabled`
    VarState state;
  };
  WalkedVariable walked(IdentifierId old) {
    return {old, uint64_t{1} << (old.index() & 63), var(old)};
  }

  // One lookup from `block` on: follows single predecessors up to a block
  // that knows the variable or needs a phi for it. What those blocks answer
  // is recorded, and the blocks on the way record it too when the way was
  // long, so that later lookups from below stop early (a chain of nested
  // conditionals reads the same variables at every depth), or when no
  // definition was found: a later lookup through them then finds that
  // without reaching the block that marks the variable undefined again.
  // When a block needs a phi, its frame opens and the phi's identifier is
  // the answer at once. `w`: the variable of `use`, as `walked` has it.
  [[gnu::always_inline]] IdentifierId walk(const Place& use, const WalkedVariable& w,
                                           BlockId block) {
    const IdentifierId old = w.old;
    const uint64_t bit = w.bit;
    const VarState& v = w.state;
    const BlockId start = block;
    uint32_t steps = 0;
    IdentifierId result;
    for (;;) {
      const BlockState& state = block_state(block);
      if (v.def_block == block.index() && v.def_generation == state.generation) {
        result = v.def;
        break;
      }
      if ((state.tabled & bit) != 0) {
        if (const std::optional<IdentifierId> d =
                t_.defs.find(block.index(), old.index(), state.generation)) {
          // A dropped phi's identifier may wait here.
          result = resolve(*d);
          break;
        }
      }
      // What an earlier use there found: closures nested in closures read
      // the outer variables at every depth.
      if (v.use_block == block.index() && v.use_generation == state.generation) {
        result = v.use;
        break;
      }
      if (state.pred_count == 0) {
        undefined_use(old) = 1;
        steps = kLongWalk;
        result = old;
        break;
      }
      // Seen (not kNoCount) and still waiting for a predecessor.
      if (state.unsealed - 1 < kNoCount - 1) {
        result = make_ssa_identifier(old);
        Place fresh = use;
        fresh.identifier = result;
        incomplete_phis(block).push_back({use, fresh});
        remember(block, old, result);
        break;
      }
      if (state.pred_count == 1) {
        block = state.preds[0];
        ++steps;
        continue;
      }
      // Read before the tables change.
      const uint32_t pred_count = state.pred_count;
      const bool eager = state.eager;
      result = make_ssa_identifier(old);
      remember(block, old, result);
      open_frame(block, pred_count, result, eager);
      break;
    }
    if (steps >= kLongWalk) {
      for (BlockId b = start; b != block; b = block_state(b).preds[0]) remember(b, old, result);
    }
    return result;
  }

  [[gnu::always_inline]] void open_frame(BlockId block, uint32_t pred_count, IdentifierId phi,
                                         bool removable) {
    const uint32_t first = t_.operand_top;
    const size_t end = size_t(first) + pred_count;
    NUV_CHECK(end < UINT32_MAX, "enter_ssa: too many phi operands");
    if (end > t_.operands.size()) [[unlikely]] {
      t_.operands.resize(std::max(end, 2 * t_.operands.size() + 64));
    }
    t_.operand_top = uint32_t(end);
    t_.frames.push_back(PhiFrame{block, phi, first, 0, removable});
  }

  // Completes every open phi frame.
  [[gnu::noinline]] void drain(const Place& use, const WalkedVariable& w) {
    std::vector<PhiFrame>& frames = t_.frames;
    while (!frames.empty()) {
      const size_t top = frames.size() - 1;
      const BlockState& state = block_state(frames[top].block);
      const uint32_t next = frames[top].next;
      if (next >= state.pred_count) {
        complete(use, frames[top]);
        t_.operand_top = frames[top].first;
        frames.pop_back();
        continue;
      }
      frames[top].next = next + 1;
      const BlockId pred = state.preds[next];
      // The walk may open a frame above this one.
      const IdentifierId found = walk(use, w, pred);
      t_.operands[frames[top].first + next] = found;
    }
  }

  // Lookups do not nest either, and each leaves the frames empty.
  [[gnu::noinline]] IdentifierId lookup(const Place& use, BlockId block) {
    const WalkedVariable w = walked(use.identifier);
    const IdentifierId result = walk(use, w, block);
    if (!t_.frames.empty()) drain(use, w);
    return resolve(result);
  }

  void add_phi(BlockId block, const Place& old_place, const Place& new_place) {
    open_frame(block, block_state(block).pred_count, new_place.identifier, false);
    drain(old_place, walked(old_place.identifier));
  }

  // Sealing does not nest, and adding a phi only opens incomplete phis of
  // blocks not yet sealed: the block's list and the kept one trade places,
  // so that neither loses its room.
  void fix_incomplete_phis(BlockId block) {
    std::vector<IncompletePhi>& pending = t_.pending;
    pending.clear();
    pending.swap(incomplete_phis(block));
    for (const IncompletePhi& phi : pending) add_phi(block, phi.old_place, phi.new_place);
    pending.clear();
  }

  // The own name first, then the parameters.
  std::optional<NuvDiagnostic> define_params(HIRFunction& fn) {
    if (fn.self_binding) {
      if (auto e = define(*fn.self_binding)) return e;
    }
    for (Param& param : fn.params) {
      Place& place = std::holds_alternative<Place>(param) ? std::get<Place>(param)
                                                          : std::get<SpreadPattern>(param).place;
      if (auto e = define(place)) return e;
    }
    return std::nullopt;
  }

  // Each block's definitions as one table keyed by (block, variable), with
  // marks on the blocks that have any, so that restarting a block's state
  // finds them. A variable's latest definition sits in `vars`; the table
  // holds each other (block, variable) pair's latest one, and what lookups
  // recorded.
  void set_def(BlockId block, IdentifierId old, IdentifierId fresh) {
    VarState& v = var(old);
    if (v.def_block != UINT32_MAX && v.def_block != block.index()) {
      const uint32_t stamp = block_state(BlockId::from_usize(v.def_block)).generation;
      if (v.def_generation == stamp) table(v.def_block, old, v.def, stamp);
    }
    BlockState& state = block_state(block);
    v.def_block = block.index();
    v.def_generation = state.generation;
    v.def = fresh;
    state.has_defs = true;
  }
  // What a lookup found at `block`. A definition made there later comes
  // before it: it is the variable's latest one until another block's
  // replaces it, which then moves it over this entry.
  void remember(BlockId block, IdentifierId old, IdentifierId found) {
    BlockState& state = block_state(block);
    state.has_defs = true;
    table(block.index(), old, found, state.generation);
  }
  void table(uint32_t block, IdentifierId old, IdentifierId fresh, uint32_t stamp) {
    t_.defs.set(block, old.index(), fresh.index(), stamp, [&](uint32_t b) {
      return block_state(BlockId::from_usize(b)).generation;
    });
    block_state(BlockId::from_usize(block)).tabled |= uint64_t{1} << (old.index() & 63);
  }
  void reset_state(BlockId block) {
    incomplete_phis(block).clear();
    BlockState& state = block_state(block);
    if (state.has_defs) {
      state.has_defs = false;
      state.tabled = 0;
      NUV_CHECK(t_.clock < UINT32_MAX, "enter_ssa: too many blocks");
      state.generation = ++t_.clock;
    }
  }

  Environment& env_;
  Kept<RenamerTables, kKeptCapacity> kept_;
  RenamerTables& t_ = *kept_;
  std::optional<BlockId> current_;
  BlockState* blocks_ = nullptr;
  size_t block_count_ = 0;
  VarState* vars_ = nullptr;
  size_t var_count_ = 0;
};

std::optional<NuvDiagnostic> SsaRenamer::enter_function(HIRFunction& fn, BlockId root_entry) {
  // Blocks belong to one function each: a stamp of this walk marks its own.
  NUV_CHECK(t_.stamp < UINT32_MAX, "enter_ssa: too many functions");
  const uint32_t stamp = ++t_.stamp;
  auto visited = [&](BlockId block) -> uint32_t& { return block_marks(block).visited; };
  // The walk changes what blocks hold, never which blocks there are; a
  // nested function's blocks live in a function of their own.
  for (auto& entry : fn.body.blocks) {
    const BlockId block_id = entry.key;
    BasicBlock& block = entry.value;
    if (visited(block_id) == stamp) return invariant_enter_ssa_block_cycle(block_id.index());
    visited(block_id) = stamp;
    current_ = block_id;
    reset_state(block_id);
    if (block_id == root_entry) {
      if (!fn.context.is_empty()) return invariant_ssa_outer_function_context();
      if (auto e = define_params(fn)) return e;
    }
    for (InstructionIndex index : block.instructions) {
      Instruction& instruction = fn.instruction(index);
      map_instruction_value_operands(instruction.value, env_.tables.functions,
                                     [&](Place& place) { rename_use(place); });
      std::optional<NuvDiagnostic> failure;
      auto define_into = [&](Place& place) {
        if (!failure) failure = define(place);
      };
      // Five kinds define a variable of their own: tests of the tag, most
      // of them failing alike, instead of a jump through a table per
      // instruction.
      InstructionValue& value = instruction.value;
      if (auto* store = std::get_if<StoreLocal>(&value)) {
        define_into(store->lvalue.place);
      } else if (auto* declare = std::get_if<DeclareLocal>(&value)) {
        define_into(declare->lvalue.place);
      } else if (auto* destructure = std::get_if<Destructure>(&value)) {
        map_pattern_operands(destructure->lvalue.pattern, define_into);
      } else if (auto* prefix = std::get_if<PrefixUpdate>(&value)) {
        define_into(prefix->lvalue);
      } else if (auto* postfix = std::get_if<PostfixUpdate>(&value)) {
        define_into(postfix->lvalue);
      }
      if (failure) return failure;
      if (auto e = define(instruction.lvalue)) return e;

      std::optional<FunctionId> nested;
      if (const auto* f = std::get_if<FunctionExpression>(&instruction.value)) {
        nested = f->lowered_func;
      } else if (const auto* m = std::get_if<ObjectMethod>(&instruction.value)) {
        nested = m->lowered_func;
      }
      if (!nested) continue;
      HIRFunction& inner_ref = env_.tables.functions[*nested];
      for (const Place& captured : inner_ref.context) undefined_use(captured.identifier) = 0;
      t_.nested.push_back(*nested);
      const BlockId inner_entry = inner_ref.body.entry;
      BasicBlock& entry_block = inner_ref.body.blocks[inner_entry];
      if (!entry_block.preds.is_empty()) return invariant_ssa_function_entry_has_predecessors();
      entry_block.preds.insert(block_id);
      copy_predecessors(inner_ref, block_state(block_id).eager, block_id);
      if (auto e = define_params(inner_ref)) return e;
      HIRFunction inner = std::move(inner_ref);
      if (auto e = enter_function(inner, root_entry)) return e;
      current_ = block_id;
      inner.body.blocks[inner_entry].preds.clear();
      block_state(inner_entry).pred_count = 0;
      env_.tables.functions[*nested] = std::move(inner);
    }
    map_terminal_operands(block.terminal,
                          [&](Place& place) { rename_use(place); });
    // The successors as the terminal names them, without a list of them.
    for_each_terminal_successor(block.terminal, [&](BlockId successor) {
      uint32_t count;
      BlockState& state = block_state(successor);
      if (state.unsealed != kNoCount) {
        count = state.unsealed > 0 ? state.unsealed - 1 : 0;
      } else {
        count = state.pred_count > 0 ? state.pred_count - 1 : 0;
      }
      state.unsealed = count;
      if (count == 0 && visited(successor) == stamp) fix_incomplete_phis(successor);
    });
  }
  return std::nullopt;
}

}  // namespace

std::optional<NuvDiagnostic> enter_ssa(HIRFunction& fn, Environment& env) {
  SsaRenamer renamer(env);
  renamer.copy_predecessors(fn, true);
  if (auto e = renamer.enter_function(fn, fn.body.entry)) return e;
  renamer.attach_phis(fn);
  for (FunctionId id : renamer.nested_functions()) renamer.attach_phis(env.tables.functions[id]);
  return std::nullopt;
}

}  // namespace nuv::vavuv
