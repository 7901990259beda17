#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

struct IncompletePhi {
  Place old_place;
  Place new_place;
};

// The key of one block's definition of one variable, in the renamer's one
// table of definitions.
uint64_t def_key(BlockId block, IdentifierId old) {
  return (uint64_t(block.index()) << 32) | old.index();
}

// "x$3", or "$3" for a temporary.
std::string identifier_text(const Identifier& identifier) {
  std::string out = identifier.name ? std::string(identifier.name->value) : std::string();
  return out + "$" + std::to_string(identifier.id.index());
}

// Phis whose operands are still being looked up, innermost last: the
// explicit stack that keeps long predecessor chains off the call stack.
struct PhiFrame {
  BlockId block;
  Place new_place;
  ArenaOrderedMap<BlockId, Place> operands;
  uint32_t next = 0;
};

constexpr uint32_t kNoCount = UINT32_MAX;

// A variable's latest definition. Most lookups ask for it (a temporary is
// read in the block that made it), so it stays out of the table of the
// others until a definition in another block replaces it.
struct LastDef {
  uint32_t block = UINT32_MAX;
  uint32_t generation = 0;
  IdentifierId fresh{};
};

// The renamer's tables, indexed by block or identifier number. Each thread
// keeps the last renaming's storage for the next one (a renaming that
// starts while another is in progress finds it taken and starts afresh);
// storage grown past `kKeptCapacity` entries is freed instead.
struct RenamerTables {
  std::vector<std::span<const BlockId>> predecessors;
  std::vector<std::vector<IncompletePhi>> incomplete_phis;
  std::vector<std::vector<Phi>> phis;
  std::vector<uint32_t> unsealed_preds;  // kNoCount: not yet seen
  std::vector<uint8_t> has_defs;
  // Bumped when a block's definitions are dropped: marks its cached ones stale.
  std::vector<uint32_t> generations;
  std::vector<LastDef> last_defs;  // by the variable's identifier
  std::vector<uint8_t> undefined_uses;
  std::vector<uint32_t> visited;  // the stamp of the function walk that visited the block
  uint32_t stamp = 0;
  FastHashMap<uint64_t, IdentifierId> defs;
  std::vector<BlockId> chain;
  std::vector<PhiFrame> frames;

  void reset(size_t blocks, size_t identifiers) {
    predecessors.assign(blocks, {});
    for (std::vector<IncompletePhi>& list : incomplete_phis) list.clear();
    incomplete_phis.resize(blocks);
    for (std::vector<Phi>& list : phis) list.clear();
    phis.resize(blocks);
    unsealed_preds.assign(blocks, kNoCount);
    has_defs.assign(blocks, 0);
    generations.assign(blocks, 0);
    last_defs.assign(identifiers, LastDef{});
    visited.assign(blocks, 0);
    stamp = 0;
    undefined_uses.assign(identifiers, 0);
    defs.clear();
    chain.clear();
    frames.clear();
  }

  size_t kept_size() const {
    return std::max({predecessors.capacity(), last_defs.capacity(), defs.capacity()});
  }
};

constexpr size_t kKeptCapacity = 1 << 14;

class SsaRenamer {
 public:
  explicit SsaRenamer(Environment& env) : env_(env) {
    t_.reset(env.tables.blocks.peek(), env.tables.identifiers.size());
  }
  SsaRenamer(const SsaRenamer&) = delete;
  SsaRenamer& operator=(const SsaRenamer&) = delete;

  void copy_predecessors(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // A view of the block's own list: the lists stay put (they live in
      // the arena) and change only where the walk below resets them.
      predecessors(block.id) = std::span<const BlockId>(block.preds.begin(), block.preds.end());
    }
  }

  std::optional<NuvDiagnostic> enter_function(HIRFunction& fn, BlockId root_entry);

  // Moves the collected phis onto their blocks.
  void attach_phis(HIRFunction& fn) {
    for (BasicBlock& block : fn.body.blocks.values_mut()) {
      if (block.id.index() >= t_.phis.size()) continue;
      std::vector<Phi>& list = t_.phis[block.id.index()];
      if (list.empty()) continue;
      block.phis.reserve(block.phis.size() + list.size());
      for (Phi& phi : list) block.phis.push_back(std::move(phi));
      list.clear();
    }
  }
  const std::vector<FunctionId>& nested_functions() const { return nested_; }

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
  std::span<const BlockId>& predecessors(BlockId block) {
    return slot(t_.predecessors, block.index(), {});
  }
  uint32_t& unsealed(BlockId block) { return slot(t_.unsealed_preds, block.index(), kNoCount); }
  std::vector<IncompletePhi>& incomplete_phis(BlockId block) {
    return slot(t_.incomplete_phis, block.index(), {});
  }
  std::vector<Phi>& phis(BlockId block) { return slot(t_.phis, block.index(), {}); }
  uint8_t& undefined_use(IdentifierId id) {
    return slot(t_.undefined_uses, id.index(), uint8_t(0));
  }
  bool is_undefined_use(IdentifierId id) const {
    return id.index() < t_.undefined_uses.size() && t_.undefined_uses[id.index()] != 0;
  }

  IdentifierId make_ssa_identifier(IdentifierId old) {
    const Identifier& source = env_.tables.identifiers[old];
    const std::optional<IdentifierName> name = source.name;
    const OptSpan loc = source.loc;
    const DeclarationId declaration = source.declaration_id;
    const IdentifierId id = env_.new_identifier();
    Identifier& fresh = env_.tables.identifiers[id];
    fresh.name = name;
    fresh.loc = loc;
    fresh.declaration_id = declaration;
    return id;
  }

  std::optional<NuvDiagnostic> define(Place& place) {
    NUV_CHECK(current_.has_value(), "we need to be in a block to access state!");
    if (is_undefined_use(place.identifier)) {
      const std::string text = identifier_text(env_.tables.identifiers[place.identifier]);
      return todo_enter_ssa_use_before_define(text, place.loc);
    }
    const IdentifierId fresh = make_ssa_identifier(place.identifier);
    set_def(*current_, place.identifier, fresh);
    place.identifier = fresh;
    return std::nullopt;
  }

  void rename_use(Place& place) {
    NUV_CHECK(current_.has_value(), "must be in a block");
    place.identifier = lookup(place, *current_);
  }

  // One lookup step from `block` on: follows single predecessors, and when
  // the block needs a phi, opens its frame on `frames` and answers the
  // phi's identifier at once.
  IdentifierId walk(const Place& use, BlockId block, std::vector<PhiFrame>& frames) {
    const IdentifierId old = use.identifier;
    std::vector<BlockId>& chain = t_.chain;  // walks do not nest
    chain.clear();
    IdentifierId result = old;
    for (;;) {
      if (const std::optional<IdentifierId> d = find_def(block, old)) {
        result = *d;
        break;
      }
      const std::span<const BlockId> preds = predecessors(block);
      if (preds.empty()) {
        undefined_use(old) = 1;
        result = old;
        break;
      }
      if (const uint32_t u = unsealed(block); u != kNoCount && u > 0) {
        result = make_ssa_identifier(old);
        Place fresh = use;
        fresh.identifier = result;
        incomplete_phis(block).push_back({use, fresh});
        set_def(block, old, result);
        break;
      }
      if (preds.size() == 1) {
        chain.push_back(block);
        block = preds.front();
        continue;
      }
      result = make_ssa_identifier(old);
      set_def(block, old, result);
      Place fresh = use;
      fresh.identifier = result;
      frames.push_back(PhiFrame{block, fresh, ArenaOrderedMap<BlockId, Place>(*env_.arena), 0});
      break;
    }
    for (BlockId b : chain) set_def(b, old, result);
    return result;
  }

  // Completes every open phi frame above `floor`.
  void drain(const Place& use, std::vector<PhiFrame>& frames, size_t floor) {
    while (frames.size() > floor) {
      const size_t top = frames.size() - 1;
      const std::span<const BlockId> preds = predecessors(frames[top].block);
      if (frames[top].next >= preds.size()) {
        PhiFrame done = std::move(frames[top]);
        frames.pop_back();
        phis(done.block).push_back(Phi{done.new_place, std::move(done.operands)});
        continue;
      }
      const BlockId pred = preds[frames[top].next++];
      const IdentifierId found = walk(use, pred, frames);
      Place operand = use;
      operand.identifier = found;
      frames[top].operands.insert(pred, operand);
    }
  }

  // Lookups do not nest either, and each leaves the frames empty.
  IdentifierId lookup(const Place& use, BlockId block) {
    std::vector<PhiFrame>& frames = t_.frames;
    const IdentifierId result = walk(use, block, frames);
    drain(use, frames, 0);
    return result;
  }

  void add_phi(BlockId block, const Place& old_place, const Place& new_place) {
    std::vector<PhiFrame>& frames = t_.frames;
    frames.push_back(PhiFrame{block, new_place, ArenaOrderedMap<BlockId, Place>(*env_.arena), 0});
    drain(old_place, frames, 0);
  }

  void fix_incomplete_phis(BlockId block) {
    std::vector<IncompletePhi> pending = std::move(incomplete_phis(block));
    incomplete_phis(block).clear();
    for (const IncompletePhi& phi : pending) add_phi(block, phi.old_place, phi.new_place);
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
  // finds them.
  // The variable's latest definition sits in `last_defs`; the table holds
  // each other (block, variable) pair's latest one.
  uint32_t& generation(uint32_t block) { return slot(t_.generations, block, 0u); }
  void set_def(BlockId block, IdentifierId old, IdentifierId fresh) {
    LastDef& last = slot(t_.last_defs, old.index(), LastDef{});
    if (last.block != UINT32_MAX && last.block != block.index() &&
        last.generation == generation(last.block)) {
      t_.defs[def_key(BlockId::from_usize(last.block), old)] = last.fresh;
    }
    last = LastDef{block.index(), generation(block.index()), fresh};
    slot(t_.has_defs, block.index(), uint8_t(0)) = 1;
  }
  std::optional<IdentifierId> find_def(BlockId block, IdentifierId old) {
    if (slot(t_.has_defs, block.index(), uint8_t(0)) == 0) return std::nullopt;
    if (old.index() < t_.last_defs.size()) {
      const LastDef& last = t_.last_defs[old.index()];
      if (last.block == block.index() && last.generation == generation(block.index())) {
        return last.fresh;
      }
    }
    if (auto d = t_.defs.find(def_key(block, old)); d != t_.defs.end()) return d->second;
    return std::nullopt;
  }
  void reset_state(BlockId block) {
    incomplete_phis(block).clear();
    uint8_t& has = slot(t_.has_defs, block.index(), uint8_t(0));
    if (has != 0) {
      has = 0;
      ++generation(block.index());
      absl::erase_if(t_.defs,
                     [&](const auto& entry) { return (entry.first >> 32) == block.index(); });
    }
  }

  Environment& env_;
  Kept<RenamerTables, kKeptCapacity> kept_;
  RenamerTables& t_ = *kept_;
  std::vector<FunctionId> nested_;
  std::optional<BlockId> current_;
};

std::optional<NuvDiagnostic> SsaRenamer::enter_function(HIRFunction& fn, BlockId root_entry) {
  // Blocks belong to one function each: a stamp of this walk marks its own.
  NUV_CHECK(t_.stamp < UINT32_MAX, "enter_ssa: too many functions");
  const uint32_t stamp = ++t_.stamp;
  auto visited = [&](BlockId block) -> uint32_t& { return slot(t_.visited, block.index(), 0u); };
  std::vector<BlockId> order(fn.body.blocks.keys().begin(), fn.body.blocks.keys().end());
  for (BlockId block_id : order) {
    if (visited(block_id) == stamp) return invariant_enter_ssa_block_cycle(block_id.index());
    visited(block_id) = stamp;
    current_ = block_id;
    reset_state(block_id);
    if (block_id == root_entry) {
      if (!fn.context.is_empty()) return invariant_ssa_outer_function_context();
      if (auto e = define_params(fn)) return e;
    }
    BasicBlock& block = fn.body.blocks[block_id];
    for (InstructionIndex index : block.instructions) {
      Instruction& instruction = fn.instruction(index);
      map_instruction_value_operands(instruction.value, env_.tables.functions,
                                     [&](Place& place) { rename_use(place); });
      std::optional<NuvDiagnostic> failure;
      auto define_into = [&](Place& place) {
        if (!failure) failure = define(place);
      };
      std::visit(
          [&](auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, DeclareLocal> || std::is_same_v<V, StoreLocal>) {
              define_into(v.lvalue.place);
            } else if constexpr (std::is_same_v<V, Destructure>) {
              map_pattern_operands(v.lvalue.pattern, define_into);
            } else if constexpr (std::is_same_v<V, PrefixUpdate> ||
                                 std::is_same_v<V, PostfixUpdate>) {
              define_into(v.lvalue);
            }
          },
          instruction.value);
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
      nested_.push_back(*nested);
      const BlockId inner_entry = inner_ref.body.entry;
      BasicBlock& entry_block = inner_ref.body.blocks[inner_entry];
      if (!entry_block.preds.is_empty()) return invariant_ssa_function_entry_has_predecessors();
      entry_block.preds.insert(block_id);
      copy_predecessors(inner_ref);
      if (auto e = define_params(inner_ref)) return e;
      HIRFunction inner = std::move(inner_ref);
      if (auto e = enter_function(inner, root_entry)) return e;
      current_ = block_id;
      inner.body.blocks[inner_entry].preds.clear();
      predecessors(inner_entry) = {};
      env_.tables.functions[*nested] = std::move(inner);
    }
    map_terminal_operands(fn.body.blocks[block_id].terminal,
                          [&](Place& place) { rename_use(place); });
    for (BlockId successor : each_terminal_successor(fn.body.blocks[block_id].terminal)) {
      uint32_t count;
      uint32_t& unsealed_count = unsealed(successor);
      if (unsealed_count != kNoCount) {
        count = unsealed_count > 0 ? unsealed_count - 1 : 0;
      } else {
        const size_t preds = predecessors(successor).size();
        count = preds > 0 ? uint32_t(preds - 1) : 0;
      }
      unsealed(successor) = count;
      if (count == 0 && visited(successor) == stamp) fix_incomplete_phis(successor);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<NuvDiagnostic> enter_ssa(HIRFunction& fn, Environment& env) {
  SsaRenamer renamer(env);
  renamer.copy_predecessors(fn);
  if (auto e = renamer.enter_function(fn, fn.body.entry)) return e;
  renamer.attach_phis(fn);
  for (FunctionId id : renamer.nested_functions()) renamer.attach_phis(env.tables.functions[id]);
  return std::nullopt;
}

}  // namespace nuv::vavuv
