#include "vuz_ovozi_vivevozu/inference/non_null_paths.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

// --- NodeSet

NodeSet::NodeSet(std::initializer_list<PathNodeId> ids) {
  for (PathNodeId id : ids) insert(id);
}

bool NodeSet::insert(PathNodeId id) {
  if (id < kWordIds) {
    const uint64_t bit = uint64_t{1} << id;
    const bool fresh = (bits_ & bit) == 0;
    bits_ |= bit;
    return fresh;
  }
  auto it = std::lower_bound(far_.begin(), far_.end(), id);
  if (it != far_.end() && *it == id) return false;
  far_.insert(it, id);
  return true;
}

bool NodeSet::erase(PathNodeId id) {
  if (id < kWordIds) {
    const uint64_t bit = uint64_t{1} << id;
    const bool held = (bits_ & bit) != 0;
    bits_ &= ~bit;
    return held;
  }
  auto it = std::lower_bound(far_.begin(), far_.end(), id);
  if (it == far_.end() || *it != id) return false;
  far_.erase(it);
  return true;
}

void NodeSet::union_bounded(const NodeSet& other, size_t max_added) {
  if (max_added == 0) return;
  // The word's new members come first, as the smallest; a bound the word
  // cannot reach is not counted against.
  uint64_t fresh = other.bits_ & ~bits_;
  if (max_added < kWordIds && count_bits(fresh) > max_added) {
    uint64_t kept = 0;
    for (size_t n = 0; n < max_added; ++n) {
      kept |= fresh & (~fresh + 1);  // the lowest bit left
      fresh &= fresh - 1;
    }
    fresh = kept;
  }
  bits_ |= fresh;
  if (other.far_.empty()) return;
  max_added -= count_bits(fresh);
  if (max_added == 0) return;
  // Then the list's: first those of `other` that are new, up to the bound;
  // then a merge from the back, in place.
  const PathNodeId *a = far_.data(), *a_end = a + far_.size();
  const PathNodeId *b = other.far_.data(), *b_end = b + other.far_.size();
  size_t far_added = 0;
  for (; b != b_end && far_added < max_added; ++b) {
    while (a != a_end && *a < *b) ++a;
    if (a == a_end || *a != *b) ++far_added;
  }
  if (far_added == 0) return;
  const PathNodeId* taken = other.far_.data();
  size_t j = size_t(b - taken);  // members of `other` looked at
  size_t i = far_.size();
  size_t k = i + far_added;
  far_.resize(k);
  PathNodeId* out = far_.data();
  while (j > 0) {
    const PathNodeId next = taken[j - 1];
    if (i > 0 && out[i - 1] > next) {
      out[--k] = out[--i];
    } else if (i > 0 && out[i - 1] == next) {
      out[--k] = out[--i];
      --j;
    } else {
      out[--k] = next;
      --j;
    }
  }
}

bool NodeSet::far_includes(const NodeSet& other) const {
  return std::includes(far_.begin(), far_.end(), other.far_.begin(), other.far_.end());
}

void NodeSet::intersect_with(const NodeSet& other) {
  bits_ &= other.bits_;
  if (far_.empty()) return;
  const PathNodeId *b = other.far_.data(), *b_end = b + other.far_.size();
  size_t kept = 0;
  for (PathNodeId id : far_) {
    while (b != b_end && *b < id) ++b;
    if (b == b_end) break;
    if (*b == id) far_[kept++] = id;
  }
  far_.resize(kept);
}

void NodeSet::assign_intersection(const NodeSet& a, const NodeSet& b) {
  bits_ = a.bits_ & b.bits_;
  far_.clear();
  const PathNodeId *x = a.far_.data(), *x_end = x + a.far_.size();
  const PathNodeId *y = b.far_.data(), *y_end = y + b.far_.size();
  while (x != x_end && y != y_end) {
    if (*x < *y) {
      ++x;
    } else if (*y < *x) {
      ++y;
    } else {
      far_.push_back(*x);
      ++x;
      ++y;
    }
  }
}

// --- PathNodeRegistry

void PathNodeRegistry::reset(Allocator& arena) {
  arena_ = &arena;
  nodes_.clear();
  optional_.clear();
  optional_word_ = 0;
  roots_.clear();
  children_.clear();
}

PathNodeId PathNodeRegistry::root_node(IdentifierId identifier, bool reactive, OptSpan loc) {
  auto it = roots_.find(identifier.index());
  if (it != roots_.end()) return it->second;
  const PathNodeId id = PathNodeId(nodes_.size());
  PathNode node;
  node.full_path.identifier = identifier;
  node.full_path.reactive = reactive;
  node.full_path.path = ArenaVec<DependencyPathEntry>(*arena_);
  node.full_path.loc = loc;
  nodes_.push_back(std::move(node));
  optional_.push_back(0);
  roots_.emplace(identifier.index(), id);
  return id;
}

PathNodeId PathNodeRegistry::child_node(PathNodeId parent_id, const DependencyPathEntry& step) {
  const ChildKey key{parent_id, step.optional, step.property};
  if (auto it = children_.find(key); it != children_.end()) return it->second;
  const PathNode& parent = nodes_[parent_id];
  PathNode child;
  child.full_path.identifier = parent.full_path.identifier;
  child.full_path.reactive = parent.full_path.reactive;
  child.full_path.path =
      ArenaVec<DependencyPathEntry>::with_capacity_in(parent.full_path.path.len() + 1, *arena_);
  for (const DependencyPathEntry& s : parent.full_path.path) child.full_path.path.push(s);
  child.full_path.path.push(step);
  child.full_path.loc = step.loc;
  child.has_optional = parent.has_optional || step.optional;
  child.parent = parent_id;
  child.optional_step = step.optional;
  const PathNodeId id = PathNodeId(nodes_.size());
  optional_.push_back(child.has_optional ? 1 : 0);
  if (child.has_optional && id < NodeSet::kWordIds) optional_word_ |= uint64_t{1} << id;
  nodes_.push_back(std::move(child));
  children_.emplace(key, id);
  return id;
}

PathNodeId PathNodeRegistry::node_of(const ReactiveScopeDependency& dependency) {
  PathNodeId id = root_node(dependency.identifier, dependency.reactive, dependency.loc);
  for (const DependencyPathEntry& step : dependency.path) id = child_node(id, step);
  return id;
}

// --- BlockNodeSets

void BlockNodeSets::set(BlockId block, NodeSet nodes) { entry(block) = std::move(nodes); }

NodeSet& BlockNodeSets::entry(BlockId block) {
  const uint32_t index = block.index();
  if (present_.empty()) {
    base_ = index;
  } else if (index < base_) {
    // Room below the lowest id so far: the entries move up.
    const size_t shift = base_ - index;
    sets_.insert(sets_.begin(), shift, NodeSet{});
    present_.insert(present_.begin(), shift, 0);
    base_ = index;
  }
  const size_t at = index - base_;
  if (at >= present_.size()) {
    // Kept sets past the window stay, for the blocks the window reaches next.
    if (sets_.size() <= at) sets_.resize(at + 1);
    present_.resize(at + 1, 0);
  }
  if (present_[at] == 0) ++count_;
  present_[at] = 1;
  return sets_[at];
}

void BlockNodeSets::clear() {
  // The sets stay, emptied, for the window the next use places; the list
  // of sets may be longer than that of marks. Only the sets under the
  // marks were filled since the last clearing.
  const size_t used = std::min(sets_.size(), present_.size());
  for (size_t i = 0; i < used; ++i) sets_[i].clear(kKeptIds);
  if (sets_.size() > kKeptSets) sets_.resize(kKeptSets);
  present_.clear();
  base_ = 0;
  count_ = 0;
}

void BlockNodeSets::reserve_range(BlockId low, BlockId high) {
  if (count_ != 0 || high.index() < low.index()) return;
  base_ = low.index();
  const size_t span = size_t(high.index() - low.index()) + 1;
  // With no set present every kept set is empty: they stay, storage and all.
  if (sets_.size() < span) sets_.resize(span);
  present_.assign(span, 0);
}

// --- Per-block facts

bool is_immutable_at(IdentifierId identifier, InstructionId at, const NonNullContext& context,
                     const Environment& env) {
  if (context.nested_immutable != nullptr) {
    return context.nested_immutable->contains(identifier.index());
  }
  if (identifier.index() >= env.tables.identifiers.size()) return false;
  const Identifier& id = env.tables.identifiers[identifier];
  const MutableRange& range = id.mutable_range;
  if (uint64_t(range.end.index()) <= uint64_t(range.start.index()) + 1) return true;
  if (!id.scope || id.scope->index() >= env.tables.scopes.size()) return true;
  const MutableRange& scope_range = env.tables.scopes[*id.scope].range;
  if (at < scope_range.start || at >= scope_range.end) return true;
  return context.known_immutable.contains(identifier.index());
}

namespace {

struct InnerSets {
  BlockNodeSets sets;
  size_t kept_size() const { return sets.size(); }
};

struct NonNullCollector {
  const Environment& env;
  NestingBudget budget{};
  // What each invoked function deeper down invokes, kept from the walk of
  // the function around it.
  InvokedFunctionsMemo own_memo{};
  InvokedFunctionsMemo* invoked_memo = &own_memo;

  ReactiveScopeDependency bare(const Place& place, Allocator& arena) const {
    return ReactiveScopeDependency::of_place(place, arena);
  }

  // The node of what is read through `object`: its temporary path, else
  // the object itself; the same for every read through it, since the table
  // does not change while the facts are collected. Kept per identifier
  // index (0: not yet, else 1 + the node); the thread keeps the table's
  // storage with every entry 0, and each collector puts back to 0 the
  // entries it set.
  struct ObjectNodes {
    std::vector<PathNodeId> nodes;
    std::vector<uint32_t> set;  // the entries of `nodes` set
    size_t kept_size() const { return nodes.size(); }
  };
  Kept<ObjectNodes> kept_nodes{};
  std::vector<PathNodeId>& node_by_object = kept_nodes->nodes;
  bool nodes_sized = false;

  ~NonNullCollector() {
    for (uint32_t index : kept_nodes->set) node_by_object[index] = 0;
    kept_nodes->set.clear();
  }

  // `entry` is the object's temporary path, or none for the object itself.
  PathNodeId object_node(const Place& object, const ReactiveScopeDependency* entry,
                         PathNodeRegistry& registry) {
    auto node = [&] {
      return entry ? registry.node_of(*entry)
                   : registry.node_of(bare(object, registry.arena()));
    };
    const size_t index = object.identifier.index();
    if (object.identifier.is_none() || index >= env.tables.identifiers.size()) return node();
    if (!nodes_sized) {
      if (node_by_object.size() < env.tables.identifiers.size()) {
        node_by_object.resize(env.tables.identifiers.size(), 0);
      }
      nodes_sized = true;
    }
    if (node_by_object[index] == 0) {
      // `node()` may intern, which touches no entry here.
      const PathNodeId made = node();
      node_by_object[index] = made + 1;
      kept_nodes->set.push_back(uint32_t(index));
    }
    return node_by_object[index] - 1;
  }

  // The objects a manual-memoization dependency reads from: `x.y.z` proves
  // `x` and `x.y`, up to the first optional step (and at most as long as a
  // temporary's path).
  void add_memo_dependencies(const StartMemoize& memo, InstructionId at,
                             const NonNullContext& context, NodeSet& set) const {
    PathNodeRegistry& registry = context.registry;
    for (const ManualMemoDependency& dep : *memo.deps) {
      if (!dep.root_place) continue;
      const Place& root = *dep.root_place;
      if (!is_immutable_at(root.identifier, at, context, env)) continue;
      PathNodeId node = registry.root_node(root.identifier, root.reactive, dep.loc);
      const uint32_t steps = std::min(dep.path.len(), kMaxPathSteps);
      for (uint32_t i = 0; i < steps; ++i) {
        if (dep.path[i].optional) break;
        set.insert(node);
        node = registry.child_node(node, dep.path[i]);
      }
    }
  }

  void add_invoked_function(FunctionId inner_id, const HIRFunction& inner, InstructionId at,
                            const NonNullContext& context, NodeSet& set) {
    // Deeper down, the set of the outermost invoked function holds: it is
    // shared, not copied per level.
    IdentifierIdSet own_immutable;
    const IdentifierIdSet* inner_immutable = context.nested_immutable;
    if (inner_immutable == nullptr) {
      for (const Place& captured : inner.context) {
        if (is_immutable_at(captured.identifier, at, context, env)) {
          own_immutable.insert(captured.identifier.index());
        }
      }
      inner_immutable = &own_immutable;
    }
    std::optional<FunctionIdSet> kept = invoked_memo->take(inner_id);
    const FunctionIdSet inner_invoked =
        kept ? std::move(*kept) : find_invoked_functions(inner, env, invoked_memo);
    const IdentifierIdSet no_known_immutable;
    const NonNullContext inner_context{context.temporaries, no_known_immutable,
                                       context.non_null_at_block, inner_invoked,
                                       inner_immutable, context.registry};
    // The inner function's sets, kept by the thread for the next one; a
    // function invoked deeper down gets its own while these are in use.
    Kept<InnerSets> kept_sets;
    BlockNodeSets& sets = kept_sets->sets;
    budget.run([&] { sets = collect(inner, inner_context, std::move(sets)); });
    sets = propagate_non_null_paths(inner, std::move(sets), context.registry);
    if (const NodeSet* entry = sets.find(inner.body.entry)) set.union_with(*entry);
  }

  BlockNodeSets collect(const HIRFunction& fn, const NonNullContext& context,
                        BlockNodeSets storage = {}) {
    PathNodeRegistry& registry = context.registry;
    NodeSet base;
    if (fn.fn_type == VavuvFunctionType::Component && fn.params.len() > 0) {
      if (const Place* props = std::get_if<Place>(&fn.params[0])) {
        base.insert(registry.root_node(props->identifier, true, props->loc));
      }
    }
    const bool memo_guarantees = env.config.enable_preserve_existing_memoization_guarantees;
    BlockNodeSets result = std::move(storage);
    result.clear();
    if (!fn.body.blocks.is_empty()) {
      uint32_t low = UINT32_MAX;
      uint32_t high = 0;
      for (const auto& [block_id, block] : fn.body.blocks) {
        low = std::min(low, block_id.index());
        high = std::max(high, block_id.index());
      }
      result.reserve_range(BlockId::from_usize(low), BlockId::from_usize(high));
    }
    for (const auto& [block_id, block] : fn.body.blocks) {
      // Filled in place: the walk below touches no other block's set.
      NodeSet& set = result.entry(block_id);
      if (!base.empty() || !set.empty()) set = base;
      if (!context.non_null_at_block.empty()) {
        if (auto it = context.non_null_at_block.find(block_id.index());
            it != context.non_null_at_block.end()) {
          set.insert(registry.node_of(it->second));
        }
      }
      for (InstructionIndex index : block.instructions) {
        const Instruction& instr = fn.instruction(index);
        // What is read through, and its temporary path if it has one; the
        // path's root is what must not change.
        const Place* object = nullptr;
        const ReactiveScopeDependency* entry = nullptr;
        if (const auto* load = std::get_if<PropertyLoad>(&instr.value)) {
          entry = context.temporaries.find(load->object.identifier);
          object = &load->object;
        } else if (const auto* destructure = std::get_if<Destructure>(&instr.value)) {
          if ((entry = context.temporaries.find(destructure->value.identifier))) {
            object = &destructure->value;
          }
        } else if (const auto* computed = std::get_if<ComputedLoad>(&instr.value)) {
          if ((entry = context.temporaries.find(computed->object.identifier))) {
            object = &computed->object;
          }
        } else if (const auto* memo = std::get_if<StartMemoize>(&instr.value)) {
          if (memo_guarantees && memo->deps && !memo->deps->empty()) {
            add_memo_dependencies(*memo, instr.id, context, set);
          }
        } else if (const auto* f = std::get_if<FunctionExpression>(&instr.value)) {
          if (context.invoked_functions.contains(f->lowered_func) &&
              f->lowered_func.index() < env.tables.functions.size()) {
            add_invoked_function(f->lowered_func, env.tables.functions[f->lowered_func], instr.id,
                                 context, set);
          }
        }
        if (object != nullptr &&
            is_immutable_at(entry ? entry->identifier : object->identifier, instr.id, context,
                            env)) {
          set.insert(object_node(*object, entry, registry));
        }
      }
    }
    return result;
  }
};

}  // namespace

BlockNodeSets collect_non_null_paths(const HIRFunction& fn, const Environment& env,
                                     const NonNullContext& context, BlockNodeSets storage) {
  NonNullCollector collector{env};
  if (context.invoked_memo != nullptr) collector.invoked_memo = context.invoked_memo;
  return collector.collect(fn, context, std::move(storage));
}

// --- Propagation

namespace {

// Optional steps whose object is known non-null in the block become plain:
// with `a` in the set, a?.b is a.b there, which may in turn settle a.b?.c.
void normalize_optional_paths(NodeSet& set, PathNodeRegistry& registry) {
  NodeSet optional;
  for (PathNodeId id : set) {
    if (registry.has_optional(id)) optional.insert(id);
  }
  if (optional.empty()) return;
  for (bool changed = true; changed;) {
    changed = false;
    const NodeSet snapshot = optional;
    for (PathNodeId id : snapshot) {
      // A path none of whose optional steps reads from a member of the set
      // is rebuilt as itself.
      bool plain_step = false;
      for (PathNodeId node = id; registry.node(node).parent && !plain_step;
           node = *registry.node(node).parent) {
        plain_step = registry.node(node).optional_step && set.contains(*registry.node(node).parent);
      }
      if (!plain_step) continue;
      // A copy: interning below may move the registry's nodes.
      const ReactiveScopeDependency path = registry.node(id).full_path;
      PathNodeId cur = registry.root_node(path.identifier, path.reactive, path.loc);
      for (const DependencyPathEntry& step : path.path) {
        DependencyPathEntry rebuilt = step;
        if (step.optional && set.contains(cur)) rebuilt.optional = false;
        cur = registry.child_node(cur, rebuilt);
      }
      if (cur == id) continue;
      optional.erase(id);
      optional.insert(cur);
      set.erase(id);
      set.insert(cur);
      changed = true;
    }
  }
}

enum class VisitState : uint8_t { Unvisited, Active, Done };

// Each block's neighbours in one direction: one slice of a flat list per
// block index, built once per run.
struct Adjacency {
  std::vector<uint32_t> first;  // by block slot
  std::vector<uint32_t> count;  // by block slot
  std::vector<BlockId> list;
  uint32_t base = 0;  // the lowest block id of the function

  void size_for(size_t ids) {
    first.assign(ids, 0);
    count.assign(ids, 0);
  }
  std::span<const BlockId> of(BlockId block) const {
    const uint32_t index = block.index() - base;
    if (index >= count.size() || count[index] == 0) return {};
    return std::span<const BlockId>(list).subspan(first[index], count[index]);
  }
};

bool any_optional(const NodeSet& set, const PathNodeRegistry& registry) {
  return registry.any_optional(set);
}

// The working state of one propagation; each thread keeps one for the
// next function, so that its lists keep their storage.
//
// A sweep is a depth-first walk from every block in turn, neighbours first;
// a block is settled once its neighbours are visited, from those of them
// not still on the walk. The graph does not change between rounds, so every
// round settles the blocks in the same order from the same neighbours: the
// walk is made once per direction and its order replayed. A block whose
// last settling in a direction changed nothing, and whose own facts and
// whose neighbours' facts have not changed since, would change nothing
// again and is passed over.
struct Propagation {
  PathNodeRegistry* registry = nullptr;
  BlockNodeSets working;
  Adjacency predecessors;  // in the blocks' own order
  Adjacency successors;    // ascending
  // By block slot: the id less the lowest id of the function, since the
  // ids of one function's blocks lie close together but not near 0. Every
  // block and predecessor id of the function has a slot.
  uint32_t base = 0;
  uint32_t slot(BlockId block) const { return block.index() - base; }
  std::vector<VisitState> state;
  std::vector<NodeSet*> facts_at;    // by block slot: the set in `working`, or none
  std::vector<uint8_t> normalized_;  // by block slot: normalized once
  // By block slot: the settling that last changed the block's facts (0:
  // none), and per direction the last settling that left them as they were
  // or changed them plainly (0: none since they last changed otherwise).
  std::vector<uint32_t> changed_at;
  std::vector<uint32_t> quiet_at[2];
  uint32_t clock = 0;
  // Scratch of `settle`, kept so that its storage is reused.
  NodeSet agreed;
  NodeSet previous;

  // One settling of a sweep: the block and the neighbours it reads, as a
  // slice of `reads`.
  struct Read {
    uint32_t block;
    const NodeSet* facts;
  };
  struct Step {
    uint32_t block;
    NodeSet* own;
    uint32_t first;
    uint32_t count;
  };
  std::vector<Read> reads;
  std::vector<Step> steps[2];  // forward, backward

  bool visited(BlockId block) const { return state[slot(block)] != VisitState::Unvisited; }

  std::span<const BlockId> neighbours(BlockId block, bool forward) const {
    return forward ? predecessors.of(block) : successors.of(block);
  }

  // Notes where the walk settles `block`: it reads the neighbours that are
  // visited and off the walk, and have facts.
  [[gnu::always_inline]] void record(BlockId block, std::span<const BlockId> around,
                                     std::vector<Step>& out) {
    const uint32_t first = uint32_t(reads.size());
    for (BlockId n : around) {
      const uint32_t at = slot(n);
      if (state[at] == VisitState::Active) continue;
      const NodeSet* facts = facts_at[at];
      if (facts == nullptr) continue;
      reads.push_back(Read{at, facts});
    }
    NodeSet* own = facts_at[slot(block)];
    NUV_CHECK(own != nullptr, kMissingNonNullBlock);
    state[slot(block)] = VisitState::Done;
    out.push_back(Step{slot(block), own, first, uint32_t(reads.size()) - first});
  }

  // The depth-first visit of one sweep from `root`, kept on an explicit
  // stack (reused across sweeps) so that long graphs cannot exhaust the
  // thread's.
  struct Frame {
    BlockId block;
    std::span<const BlockId> around;
    size_t next = 0;
  };
  std::vector<Frame> stack;

  [[gnu::always_inline]] void plan_from(BlockId root, bool forward, std::vector<Step>& out) {
    const uint32_t at = slot(root);
    if (state[at] != VisitState::Unvisited) return;
    // Most blocks come after their neighbours in this order: with every
    // neighbour visited, the walk settles the root at once, reading those
    // with facts. Between roots no block is on the walk, so a visited
    // neighbour is done.
    const std::span<const BlockId> around = neighbours(root, forward);
    const size_t first = reads.size();
    for (BlockId n : around) {
      const uint32_t s = slot(n);
      if (state[s] == VisitState::Unvisited) {
        reads.resize(first);
        walk_from(root, forward, out);
        return;
      }
      if (const NodeSet* facts = facts_at[s]) reads.push_back(Read{s, facts});
    }
    NodeSet* own = facts_at[at];
    NUV_CHECK(own != nullptr, kMissingNonNullBlock);
    state[at] = VisitState::Done;
    out.push_back(Step{at, own, uint32_t(first), uint32_t(reads.size() - first)});
  }

  // The same for a root with a neighbour not visited yet.
  [[gnu::noinline]] void walk_from(BlockId root, bool forward, std::vector<Step>& out) {
    stack.clear();
    state[slot(root)] = VisitState::Active;
    stack.push_back(Frame{root, neighbours(root, forward)});
    while (!stack.empty()) {
      Frame& top = stack.back();
      bool descended = false;
      while (top.next < top.around.size()) {
        const BlockId n = top.around[top.next++];
        if (visited(n)) continue;
        state[slot(n)] = VisitState::Active;
        stack.push_back(Frame{n, neighbours(n, forward)});  // invalidates `top`
        descended = true;
        break;
      }
      if (descended) continue;
      record(top.block, top.around, out);
      stack.pop_back();
    }
  }

  // The block's new facts from what every neighbour it reads agrees on.
  // Whether the set changed. A set that gains nothing and was normalized
  // before stays as it is: normalizing gives a set that normalizing again
  // leaves alone. `plain`: it changed by taking the agreed facts alone, with
  // no optional step on either side, so that it now holds them all (or is
  // full) and settling it again from the same sets changes nothing.
  bool settle(const Step& step, bool& plain) {
    NodeSet& own = *step.own;
    const NodeSet* common = nullptr;
    if (step.count == 1) {
      common = reads[step.first].facts;
    } else if (step.count > 1) {
      agreed.assign_intersection(*reads[step.first].facts, *reads[step.first + 1].facts);
      for (uint32_t i = 2; i < step.count && !agreed.empty(); ++i) {
        agreed.intersect_with(*reads[step.first + i].facts);
      }
      common = &agreed;
    }
    // What the set may still take: with neither side past the word it
    // holds at most the word's ids, far under the bound, and takes at most
    // as many, so the bound is not counted.
    const bool word_only = own.far().empty() && (common == nullptr || common->far().empty());
    const size_t own_size = word_only ? 0 : own.size();
    const size_t room = word_only                           ? SIZE_MAX
                        : own_size < kMaxAgreedNonNullFacts ? kMaxAgreedNonNullFacts - own_size
                                                            : 0;
    static_assert(kMaxAgreedNonNullFacts >= 2 * NodeSet::kWordIds);
    const bool gains = common != nullptr && room != 0 && !own.includes(*common);
    uint8_t& normalized = normalized_[step.block];
    if (!gains && normalized != 0) return false;
    normalized = 1;
    // Without optional steps normalizing leaves the set alone, and a set
    // that gains has grown.
    if (!any_optional(own, *registry) && !(gains && any_optional(*common, *registry))) {
      if (gains) own.union_with(*common, room);
      plain = gains;
      return gains;
    }
    previous = own;
    if (gains) own.union_with(*common, room);
    normalize_optional_paths(own, *registry);
    return !(own == previous);
  }

  // A settling that changed nothing, or changed the set plainly, is one
  // after which the same settling, with neither the block's facts nor those
  // it reads changed since, changes nothing: it is passed over.
  bool run(const Step& step, int direction) {
    uint32_t& quiet = quiet_at[direction][step.block];
    if (quiet != 0 && changed_at[step.block] <= quiet) {
      bool stale = false;
      for (uint32_t i = 0; i < step.count && !stale; ++i) {
        stale = changed_at[reads[step.first + i].block] >= quiet;
      }
      if (!stale) return false;
    }
    const uint32_t now = ++clock;
    bool plain = false;
    if (settle(step, plain)) {
      changed_at[step.block] = now;
      quiet = plain ? now : 0;
      return true;
    }
    quiet = now;
    return false;
  }

  std::vector<BlockId> order;
  std::vector<uint32_t> fill;  // scratch of the successor lists
  bool busy = false;
};

}  // namespace

BlockNodeSets propagate_non_null_paths(const HIRFunction& fn, BlockNodeSets sets,
                                       PathNodeRegistry& registry) {
  // With no fact in any block there is nothing to agree on or to make
  // plain: every set stays empty. A block without a set goes the long way,
  // to its internal error.
  bool settled = true;
  for (const auto& [block_id, block] : fn.body.blocks) {
    const NodeSet* set = sets.find(block_id);
    if (set == nullptr || !set->empty()) {
      settled = false;
      break;
    }
  }
  if (settled) return sets;
  Propagation& shared = *per_thread<Propagation, Propagation>();
  std::unique_ptr<Propagation> own;
  Propagation* lease = &shared;
  if (shared.busy) {
    own = std::make_unique<Propagation>();
    lease = own.get();
  }
  struct Release {
    Propagation* p;
    ~Release() { p->busy = false; }
  } release{lease};
  lease->busy = true;
  Propagation& p = *lease;
  p.registry = &registry;
  p.working = std::move(sets);
  p.predecessors.list.clear();
  p.successors.list.clear();
  p.stack.clear();
  p.reads.clear();
  p.steps[0].clear();
  p.steps[1].clear();
  std::vector<BlockId>& order = p.order;
  order.clear();
  order.reserve(fn.body.blocks.len());
  uint32_t low = UINT32_MAX;
  uint32_t high = 0;
  size_t edge_count = 0;
  for (const auto& [block_id, block] : fn.body.blocks) {
    order.push_back(block_id);
    low = std::min(low, block_id.index());
    high = std::max(high, block_id.index());
    for (BlockId pred : block.preds) {
      low = std::min(low, pred.index());
      high = std::max(high, pred.index());
    }
    edge_count += block.preds.len();
  }
  if (order.empty()) low = high = 0;
  const size_t ids = size_t(high - low) + 1;
  p.base = low;
  p.predecessors.base = low;
  p.successors.base = low;
  p.state.assign(ids, VisitState::Unvisited);
  // Looked up once: the walks below read each set several times.
  p.facts_at.resize(ids);
  for (size_t i = 0; i < ids; ++i) p.facts_at[i] = p.working.find(BlockId::from_usize(low + i));
  p.normalized_.assign(ids, 0);
  p.changed_at.assign(ids, 0);
  p.quiet_at[0].assign(ids, 0);
  p.quiet_at[1].assign(ids, 0);
  p.clock = 0;
  // Predecessors as each block lists them; successors counted per
  // predecessor, placed, then each run sorted into ascending, distinct ids.
  p.predecessors.size_for(ids);
  p.predecessors.list.reserve(edge_count);
  p.successors.size_for(ids);
  for (const auto& [block_id, block] : fn.body.blocks) {
    const uint32_t first = uint32_t(p.predecessors.list.size());
    for (BlockId pred : block.preds) {
      p.predecessors.list.push_back(pred);
      ++p.successors.count[p.slot(pred)];
    }
    p.predecessors.first[p.slot(block_id)] = first;
    p.predecessors.count[p.slot(block_id)] = uint32_t(p.predecessors.list.size()) - first;
  }
  uint32_t next = 0;
  for (size_t i = 0; i < ids; ++i) {
    p.successors.first[i] = next;
    next += p.successors.count[i];
  }
  p.fill.assign(p.successors.first.begin(), p.successors.first.end());
  p.successors.list.resize(next);
  for (const auto& [block_id, block] : fn.body.blocks) {
    for (BlockId pred : block.preds) p.successors.list[p.fill[p.slot(pred)]++] = block_id;
  }
  for (size_t i = 0; i < ids; ++i) {
    if (p.successors.count[i] < 2) continue;
    const auto begin = p.successors.list.begin() + p.successors.first[i];
    const auto end = begin + p.successors.count[i];
    std::sort(begin, end);
    p.successors.count[i] = uint32_t(std::unique(begin, end) - begin);
  }
  // A sweep reads each edge at most once: room for both, so that noting a
  // settling never grows a list.
  p.reads.reserve(2 * edge_count);
  p.steps[0].reserve(order.size());
  p.steps[1].reserve(order.size());
  std::fill(p.state.begin(), p.state.end(), VisitState::Unvisited);
  for (BlockId id : order) p.plan_from(id, true, p.steps[0]);
  std::fill(p.state.begin(), p.state.end(), VisitState::Unvisited);
  for (auto it = order.rbegin(); it != order.rend(); ++it) p.plan_from(*it, false, p.steps[1]);
  for (uint32_t round = 0; round < kNonNullPropagationRounds; ++round) {
    bool changed = false;
    for (const Propagation::Step& step : p.steps[0]) changed |= p.run(step, 0);
    for (const Propagation::Step& step : p.steps[1]) changed |= p.run(step, 1);
    if (!changed) break;
  }
  return std::move(p.working);
}

}  // namespace nuv::vavuv
