#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/diagnostics/catalogue.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"

namespace nuv::vavuv {

namespace {

struct IncompletePhi {
  Place old_place;
  Place new_place;
};

struct BlockState {
  std::vector<IncompletePhi> incomplete_phis;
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

class SsaRenamer {
 public:
  explicit SsaRenamer(Environment& env) : env_(env) {}

  void copy_predecessors(const HIRFunction& fn) {
    for (const BasicBlock& block : fn.body.blocks.values()) {
      // A view of the block's own list: the lists stay put (they live in
      // the arena) and change only where the walk below resets them.
      predecessors_[block.id] = std::span<const BlockId>(block.preds.begin(), block.preds.end());
    }
  }

  std::optional<NuvDiagnostic> enter_function(HIRFunction& fn, BlockId root_entry);

  // Moves the collected phis onto their blocks.
  void attach_phis(HIRFunction& fn) {
    for (BasicBlock& block : fn.body.blocks.values_mut()) {
      auto it = phis_.find(block.id);
      if (it == phis_.end()) continue;
      for (Phi& phi : it->second) block.phis.push_back(std::move(phi));
      phis_.erase(it);
    }
  }
  const std::vector<FunctionId>& nested_functions() const { return nested_; }

 private:
  IdentifierId make_ssa_identifier(IdentifierId old) {
    const Identifier copy = env_.tables.identifiers[old];
    const IdentifierId id = env_.new_identifier();
    Identifier& fresh = env_.tables.identifiers[id];
    fresh.name = copy.name;
    fresh.loc = copy.loc;
    fresh.declaration_id = copy.declaration_id;
    return id;
  }

  BlockState& state(BlockId block) { return states_[block]; }

  std::optional<NuvDiagnostic> define(Place& place) {
    NUV_CHECK(current_.has_value(), "we need to be in a block to access state!");
    if (undefined_uses_.contains(place.identifier)) {
      const std::string text = identifier_text(env_.tables.identifiers[place.identifier]);
      return todo_enter_ssa_use_before_define(text, place.loc);
    }
    const IdentifierId fresh = make_ssa_identifier(place.identifier);
    auto it = states_.find(*current_);
    NUV_CHECK(it != states_.end(), "state not found for current block");
    set_def(*current_, place.identifier, fresh);
    place.identifier = fresh;
    return std::nullopt;
  }

  void rename_use(Place& place) {
    NUV_CHECK(current_.has_value(), "must be in a block");
    place.identifier = lookup(place, *current_);
  }

  // Phis whose operands are still being looked up, innermost last: the
  // explicit stack that keeps long predecessor chains off the call stack.
  struct PhiFrame {
    BlockId block;
    Place new_place;
    ArenaOrderedMap<BlockId, Place> operands;
    uint32_t next = 0;
  };

  // One lookup step from `block` on: follows single predecessors, and when
  // the block needs a phi, opens its frame on `frames` and answers the
  // phi's identifier at once.
  IdentifierId walk(const Place& use, BlockId block, std::vector<PhiFrame>& frames) {
    const IdentifierId old = use.identifier;
    std::vector<BlockId>& chain = chain_;  // walks do not nest
    chain.clear();
    IdentifierId result = old;
    for (;;) {
      if (auto d = defs_.find(def_key(block, old)); d != defs_.end()) {
        result = d->second;
        break;
      }
      auto p = predecessors_.find(block);
      if (p == predecessors_.end() || p->second.empty()) {
        undefined_uses_.insert(old);
        result = old;
        break;
      }
      if (auto u = unsealed_preds_.find(block); u != unsealed_preds_.end() && u->second > 0) {
        result = make_ssa_identifier(old);
        Place fresh = use;
        fresh.identifier = result;
        state(block).incomplete_phis.push_back({use, fresh});
        set_def(block, old, result);
        break;
      }
      if (p->second.size() == 1) {
        chain.push_back(block);
        block = p->second.front();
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
      const std::span<const BlockId> preds = predecessors_[frames[top].block];
      if (frames[top].next >= preds.size()) {
        PhiFrame done = std::move(frames[top]);
        frames.pop_back();
        phis_[done.block].push_back(Phi{done.new_place, std::move(done.operands)});
        continue;
      }
      const BlockId pred = preds[frames[top].next++];
      const IdentifierId found = walk(use, pred, frames);
      Place operand = use;
      operand.identifier = found;
      frames[top].operands.insert(pred, operand);
    }
  }

  // Lookups do not nest either, and each leaves `frames_` empty.
  IdentifierId lookup(const Place& use, BlockId block) {
    std::vector<PhiFrame>& frames = frames_;
    const IdentifierId result = walk(use, block, frames);
    drain(use, frames, 0);
    return result;
  }

  void add_phi(BlockId block, const Place& old_place, const Place& new_place) {
    std::vector<PhiFrame>& frames = frames_;
    frames.push_back(PhiFrame{block, new_place, ArenaOrderedMap<BlockId, Place>(*env_.arena), 0});
    drain(old_place, frames, 0);
  }

  void fix_incomplete_phis(BlockId block) {
    std::vector<IncompletePhi> pending = std::move(state(block).incomplete_phis);
    state(block).incomplete_phis.clear();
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

  Environment& env_;
  // Each block's definitions as one table keyed by (block, variable), with
  // the blocks that have any, so that restarting a block's state finds them.
  void set_def(BlockId block, IdentifierId old, IdentifierId fresh) {
    defs_[def_key(block, old)] = fresh;
    blocks_with_defs_.insert(block);
  }
  void reset_state(BlockId block) {
    states_[block] = BlockState{};
    if (blocks_with_defs_.erase(block) > 0) {
      absl::erase_if(defs_,
                     [&](const auto& entry) { return (entry.first >> 32) == block.index(); });
    }
  }

  FastHashMap<BlockId, std::span<const BlockId>> predecessors_;
  FastHashMap<BlockId, BlockState> states_;
  FastHashMap<uint64_t, IdentifierId> defs_;
  FastHashSet<BlockId> blocks_with_defs_;
  FastHashMap<BlockId, uint32_t> unsealed_preds_;
  absl::flat_hash_set<IdentifierId, FastHash> undefined_uses_;
  FastHashMap<BlockId, std::vector<Phi>> phis_;
  std::vector<FunctionId> nested_;
  std::optional<BlockId> current_;
  // Scratch lists reused by every lookup of the function.
  std::vector<BlockId> chain_;
  std::vector<PhiFrame> frames_;
};

std::optional<NuvDiagnostic> SsaRenamer::enter_function(HIRFunction& fn, BlockId root_entry) {
  absl::flat_hash_set<BlockId, FastHash> visited;
  std::vector<BlockId> order(fn.body.blocks.keys().begin(), fn.body.blocks.keys().end());
  for (BlockId block_id : order) {
    if (!visited.insert(block_id).second) return invariant_enter_ssa_block_cycle(block_id.index());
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
      for (const Place& captured : inner_ref.context) undefined_uses_.erase(captured.identifier);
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
      predecessors_[inner_entry] = {};
      env_.tables.functions[*nested] = std::move(inner);
    }
    map_terminal_operands(fn.body.blocks[block_id].terminal,
                          [&](Place& place) { rename_use(place); });
    for (BlockId successor : each_terminal_successor(fn.body.blocks[block_id].terminal)) {
      uint32_t count;
      if (auto u = unsealed_preds_.find(successor); u != unsealed_preds_.end()) {
        count = u->second > 0 ? u->second - 1 : 0;
      } else {
        const size_t preds = predecessors_[successor].size();
        count = preds > 0 ? uint32_t(preds - 1) : 0;
      }
      unsealed_preds_[successor] = count;
      if (count == 0 && visited.contains(successor)) fix_incomplete_phis(successor);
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
