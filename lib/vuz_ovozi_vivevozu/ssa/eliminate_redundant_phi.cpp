#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/hir/visitors.h"
#include "vuz_ovozi_vivevozu/ssa/enter_ssa.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace {

// The one identifier besides its own that every operand of `phi` names,
// if there is one: the phi is then redundant and stands for it. `same`
// holds that identifier (none for a phi naming only itself).
bool is_redundant(const Phi& phi, std::optional<IdentifierId>& same) {
  same.reset();
  for (const Place& operand : phi.operands.values()) {
    const IdentifierId id = operand.identifier;
    if (id == phi.place.identifier || (same && *same == id)) continue;
    if (same) return false;
    same = id;
  }
  return true;
}

// The function an instruction value lowers, if any.
std::optional<FunctionId> nested_function(const InstructionValue& value) {
  if (const auto* f = std::get_if<FunctionExpression>(&value)) return f->lowered_func;
  if (const auto* m = std::get_if<ObjectMethod>(&value)) return m->lowered_func;
  return std::nullopt;
}

inline constexpr std::string_view kEmptyPhi = "Expected phis to be non-empty";

// identifier -> the identifier its uses stand for; one step, no chains.
// Entries and block marks carry stamps instead of being cleared: an entry
// counts for the call whose stamp it carries, a block mark for the walk of
// one function. Each thread keeps the storage for the next call (one that
// starts while another is in progress finds it taken and starts afresh).
class RewriteTable {
 public:
  explicit RewriteTable(size_t identifiers) : s_(*kept_) {
    if (s_.clock >= (1u << 31)) {
      std::fill(s_.entries.begin(), s_.entries.end(), Entry{});
      std::fill(s_.visited.begin(), s_.visited.end(), 0u);
      s_.clock = 0;
    }
    stamp_ = ++s_.clock;
    if (s_.entries.size() < identifiers) s_.entries.resize(identifiers);
    identifiers_ = identifiers;
  }
  RewriteTable(const RewriteTable&) = delete;
  RewriteTable& operator=(const RewriteTable&) = delete;

  void rewrite(Place& place) const {
    const size_t i = place.identifier.index();
    if (i < identifiers_ && s_.entries[i].stamp == stamp_) {
      place.identifier = IdentifierId::from_usize(s_.entries[i].to);
    }
  }
  void set(IdentifierId from, IdentifierId to) {
    const size_t i = from.index();
    if (i >= identifiers_) return;  // made after the pass began: nothing reads it
    Entry& entry = s_.entries[i];
    if (entry.stamp != stamp_) ++count;
    entry = Entry{stamp_, to.index()};
  }

  // A stamp for the walk of one function's blocks.
  uint32_t walk_stamp() {
    NUV_CHECK(s_.clock < UINT32_MAX, "eliminate_redundant_phi: too many functions");
    return ++s_.clock;
  }
  bool visited(BlockId block, uint32_t walk) const {
    return block.index() < s_.visited.size() && s_.visited[block.index()] == walk;
  }
  void visit(BlockId block, uint32_t walk) {
    if (block.index() >= s_.visited.size()) s_.visited.resize(size_t(block.index()) + 1, 0);
    s_.visited[block.index()] = walk;
  }

  size_t count = 0;

 private:
  struct Entry {
    uint32_t stamp = 0;
    uint32_t to = 0;
  };
  struct Storage {
    std::vector<Entry> entries;
    std::vector<uint32_t> visited;  // by block
    uint32_t clock = 0;
    size_t kept_size() const { return std::max(entries.capacity(), visited.capacity()); }
  };
  Kept<Storage> kept_;
  Storage& s_;
  uint32_t stamp_ = 0;
  size_t identifiers_ = 0;
};

void eliminate_in(HIRFunction& fn, Environment& env, RewriteTable& table) {
  // A block's own mark is set after its predecessors are looked at.
  const uint32_t walk = table.walk_stamp();
  bool back_edge = false;
  for (;;) {
    const size_t before = table.count;
    // The loop changes what blocks hold, never which blocks there are.
    for (auto& entry : fn.body.blocks) {
      const BlockId block_id = entry.key;
      BasicBlock& block = entry.value;
      if (!back_edge) {
        for (BlockId pred : block.preds) {
          if (!table.visited(pred, walk)) {
            back_edge = true;
            break;
          }
        }
      }
      table.visit(block_id, walk);

      // The phis that stay are moved down over the dropped ones, in order.
      size_t kept = 0;
      for (Phi& phi : block.phis) {
        for (Place& operand : phi.operands.values_mut()) table.rewrite(operand);
        std::optional<IdentifierId> same;
        if (!is_redundant(phi, same)) {
          if (&block.phis[kept] != &phi) block.phis[kept] = std::move(phi);
          ++kept;
          continue;
        }
        NUV_CHECK(same.has_value(), kEmptyPhi);
        table.set(phi.place.identifier, *same);
      }
      block.phis.erase(block.phis.begin() + std::ptrdiff_t(kept), block.phis.end());

      for (InstructionIndex index : block.instructions) {
        Instruction& instruction = fn.instruction(index);
        table.rewrite(instruction.lvalue);
        map_instruction_value_lvalues(instruction.value,
                                      [&](Place& place) { table.rewrite(place); });
        map_instruction_value_operands(instruction.value, env.tables.functions,
                                       [&](Place& place) { table.rewrite(place); });
        if (const std::optional<FunctionId> nested = nested_function(instruction.value)) {
          HIRFunction inner = std::move(env.tables.functions[*nested]);
          eliminate_in(inner, env, table);
          env.tables.functions[*nested] = std::move(inner);
        }
      }
      map_terminal_operands(block.terminal, [&](Place& place) { table.rewrite(place); });
    }
    if (!(table.count > before && back_edge)) break;
  }
}

// True when some phi of `fn` or of a function nested in it has operands
// that all name one identifier besides its own. Without one, the first pass
// records no rewrite and so changes nothing, and no second pass runs. The
// nested functions are all in the environment's table (one a pass has taken
// out is the function in hand or one around it), so the table is searched
// instead of the instructions: a function it holds that `fn` does not reach
// may give a yes where the search through the instructions would say no,
// and the pass then walks `fn` once and changes nothing.
bool has_redundant_phi(const HIRFunction& fn, const Environment& env) {
  auto any_in = [](const HIRFunction& f) {
    for (const BasicBlock& block : f.body.blocks.values()) {
      for (const Phi& phi : block.phis) {
        std::optional<IdentifierId> same;
        if (is_redundant(phi, same)) return true;
      }
    }
    return false;
  };
  if (any_in(fn)) return true;
  for (const HIRFunction& nested : env.tables.functions.raw()) {
    if (any_in(nested)) return true;
  }
  return false;
}

}  // namespace

void eliminate_redundant_phi(HIRFunction& fn, Environment& env) {
  if (!has_redundant_phi(fn, env)) return;
  RewriteTable table(env.tables.identifiers.size());
  eliminate_in(fn, env, table);
}

}  // namespace nuv::vavuv
