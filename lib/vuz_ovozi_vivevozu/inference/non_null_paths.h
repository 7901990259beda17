// Paths known non-null per block: a block that reads a property of a value
// proves the value non-null there (it would have thrown otherwise), a
// component's props are never null, and what every way into or out of a
// block proves holds in it too. Paths are interned as small integers so that
// the per-block sets are a word of bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/environment/environment.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"
#include "vuz_ovozi_vivevozu/inference/find_invoked_functions.h"
#include "vuz_ovozi_vivevozu/inference/temporary_paths.h"

namespace nuv::vavuv {

using PathNodeId = uint32_t;

// A set of node ids, ascending and without duplicates. A function interns
// a few dozen paths at most, so the ids below 64 are the bits of one word:
// the unions, intersections and tests of the propagation are a few word
// operations. Larger ids sit in a sorted list after them.
class NodeSet {
 public:
  static constexpr PathNodeId kWordIds = 64;

  // The bits set in `word`, counted in line: the build targets no
  // instruction of its own for it, and the library's count is a call.
  static size_t count_bits(uint64_t word) {
    word = word - ((word >> 1) & 0x5555555555555555u);
    word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
    word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return size_t((word * 0x0101010101010101u) >> 56);
  }

  // The members in ascending order: the word's bits, then the list.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = PathNodeId;
    using difference_type = std::ptrdiff_t;
    using pointer = const PathNodeId*;
    using reference = PathNodeId;

    Iterator() = default;
    PathNodeId operator*() const {
      return bits_ != 0 ? PathNodeId(std::countr_zero(bits_)) : *far_;
    }
    Iterator& operator++() {
      if (bits_ != 0) {
        bits_ &= bits_ - 1;
      } else {
        ++far_;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.bits_ == b.bits_ && a.far_ == b.far_;
    }

   private:
    friend class NodeSet;
    Iterator(uint64_t bits, const PathNodeId* far) : bits_(bits), far_(far) {}
    uint64_t bits_ = 0;
    const PathNodeId* far_ = nullptr;
  };

  NodeSet() = default;
  NodeSet(std::initializer_list<PathNodeId> ids);

  bool contains(PathNodeId id) const {
    if (id < kWordIds) return ((bits_ >> id) & 1) != 0;
    return std::binary_search(far_.begin(), far_.end(), id);
  }
  // Whether it was new.
  bool insert(PathNodeId id);
  // Whether it was there.
  bool erase(PathNodeId id);
  // Adds the members of `other`, at most `max_added` of them, the smallest
  // first.
  void union_with(const NodeSet& other, size_t max_added = SIZE_MAX) {
    if (max_added >= kWordIds && other.far_.empty()) {
      bits_ |= other.bits_;  // nothing past the word, and no bound to bite
      return;
    }
    union_bounded(other, max_added);
  }
  // Whether it holds every member of `other`.
  bool includes(const NodeSet& other) const {
    if ((other.bits_ & ~bits_) != 0) return false;
    return other.far_.empty() || far_includes(other);
  }
  // Keeps the members that `other` holds too.
  void intersect_with(const NodeSet& other);
  // Becomes the members both `a` and `b` hold, keeping its own storage.
  void assign_intersection(const NodeSet& a, const NodeSet& b);

  size_t size() const { return count_bits(bits_) + far_.size(); }
  bool empty() const { return bits_ == 0 && far_.empty(); }
  // The members below `kWordIds`, as bits, and the others.
  uint64_t word() const { return bits_; }
  std::span<const PathNodeId> far() const { return far_; }
  // Empties the set; a list it holds for more than `max_kept` ids is freed,
  // a shorter one kept for the next members.
  void clear(size_t max_kept) {
    bits_ = 0;
    if (far_.capacity() > max_kept) {
      std::vector<PathNodeId>().swap(far_);
    } else {
      far_.clear();
    }
  }
  Iterator begin() const { return Iterator(bits_, far_.data()); }
  Iterator end() const { return Iterator(0, far_.data() + far_.size()); }
  friend bool operator==(const NodeSet& a, const NodeSet& b) {
    return a.bits_ == b.bits_ && a.far_ == b.far_;
  }

 private:
  void union_bounded(const NodeSet& other, size_t max_added);
  bool far_includes(const NodeSet& other) const;

  uint64_t bits_ = 0;
  std::vector<PathNodeId> far_;  // the members from `kWordIds` on, ascending
};

// One interned path.
struct PathNode {
  ReactiveScopeDependency full_path{};
  bool has_optional = false;
  // The node one step shorter (a root has none) and whether the last step
  // is optional.
  std::optional<PathNodeId> parent{};
  bool optional_step = false;
};

// The interned paths of one run; ids grow from 0 in creation order, nodes
// are never removed.
class PathNodeRegistry {
 public:
  explicit PathNodeRegistry(Allocator& arena) : arena_(&arena) {}
  // A registry to `reset` before use.
  PathNodeRegistry() = default;

  // Forgets every node, keeping the storage, for a run whose paths are
  // allocated in `arena`.
  void reset(Allocator& arena);

  // The identifier's root; a new one takes `reactive` and `loc`, an existing
  // one keeps its own.
  PathNodeId root_node(IdentifierId identifier, bool reactive, OptSpan loc);
  // The child along `step` (optional steps and plain ones apart), made when
  // missing.
  PathNodeId child_node(PathNodeId node, const DependencyPathEntry& step);
  // The node of a whole path: its root, then a child per step.
  PathNodeId node_of(const ReactiveScopeDependency& dependency);

  const PathNode& node(PathNodeId id) const { return nodes_[id]; }
  // `node(id).has_optional`, from a list of their own that sets scan.
  bool has_optional(PathNodeId id) const { return optional_[id] != 0; }
  // Whether a member of `set` has an optional step.
  bool any_optional(const NodeSet& set) const {
    if ((set.word() & optional_word_) != 0) return true;
    for (PathNodeId id : set.far()) {
      if (optional_[id] != 0) return true;
    }
    return false;
  }
  size_t size() const { return nodes_.size(); }
  Allocator& arena() const { return *arena_; }

 private:
  // A node's child along one step: the parent, the step's optional flag
  // and its property text. One table for every node, so that a node with
  // children costs no table of its own.
  struct ChildKey {
    PathNodeId parent = 0;
    bool optional = false;
    std::string_view property{};
    friend bool operator==(const ChildKey&, const ChildKey&) = default;
    template <typename H>
    friend H AbslHashValue(H h, const ChildKey& key) {
      return H::combine(std::move(h), key.parent, key.optional, key.property);
    }
  };

  Allocator* arena_ = nullptr;
  std::vector<PathNode> nodes_;
  std::vector<uint8_t> optional_;  // by node
  uint64_t optional_word_ = 0;     // the same for the nodes below `NodeSet::kWordIds`
  absl::flat_hash_map<uint32_t, PathNodeId> roots_;  // by `IdentifierId` index
  absl::flat_hash_map<ChildKey, PathNodeId> children_;
};

using IdentifierIdSet = absl::flat_hash_set<uint32_t>;  // `IdentifierId` indices

// Block (by index) -> the paths known non-null in it. The blocks of one
// function have ids close together, so the sets sit in one array from the
// lowest id set.
class BlockNodeSets {
 public:
  const NodeSet* find(BlockId block) const {
    const uint32_t index = block.index();
    if (index < base_ || index - base_ >= present_.size() || present_[index - base_] == 0) {
      return nullptr;
    }
    return &sets_[index - base_];
  }
  NodeSet* find(BlockId block) { return const_cast<NodeSet*>(std::as_const(*this).find(block)); }
  void set(BlockId block, NodeSet nodes);
  // The block's set, made empty when missing, to fill in place: storage
  // a cleared map kept is reused.
  NodeSet& entry(BlockId block);
  // Makes room for the blocks `low` to `high` (inclusive) of an empty map,
  // so that setting them moves no set.
  void reserve_range(BlockId low, BlockId high);
  size_t size() const { return count_; }
  // Empties the map; the sets keep their storage (up to a bound each) for
  // the blocks of the next function.
  void clear();

 private:
  // A set's storage past this many ids is freed when the map is cleared.
  static constexpr size_t kKeptIds = 64;
  // Sets past this many are freed when the map is cleared.
  static constexpr size_t kKeptSets = 4096;
  // By block index - base_; empty when absent. May run past `present_`,
  // with empty sets whose storage is kept.
  std::vector<NodeSet> sets_;
  std::vector<uint8_t> present_;  // by block index - base_
  uint32_t base_ = 0;
  size_t count_ = 0;
};

// What the per-block collection reads.
struct NonNullContext {
  // The temporary paths without the optional-chain ones.
  const TemporaryTable& temporaries;
  const IdentifierIdSet& known_immutable;
  // Optional block (by index) -> a path known non-null inside it.
  const absl::flat_hash_map<uint32_t, ReactiveScopeDependency>& non_null_at_block;
  const FunctionIdSet& invoked_functions;
  // Inside an invoked nested function: its captured identifiers that do not
  // change while it may run; instruction ids are not compared then.
  const IdentifierIdSet* nested_immutable = nullptr;
  PathNodeRegistry& registry;
  // The answers kept by the walk that found `invoked_functions`, handed
  // on to the invoked functions' own walks; none: they are found afresh.
  InvokedFunctionsMemo* invoked_memo = nullptr;
};

// Whether the identifier's value is not being mutated at `at`.
bool is_immutable_at(IdentifierId identifier, InstructionId at, const NonNullContext& context,
                     const Environment& env);

// A set for every block of `fn`, from what the block itself proves.
// `storage` is a map whose storage the result reuses, emptied first.
BlockNodeSets collect_non_null_paths(const HIRFunction& fn, const Environment& env,
                                     const NonNullContext& context, BlockNodeSets storage = {});

// Rounds of a sweep over the predecessors (forward) and one over the
// successors (backward) of every block, adding to a block what all its
// neighbours agree on and turning its optional steps from a non-null base
// into plain ones, until nothing changes or 100 rounds have run. Returns
// the new map. A block without a set is the internal error
// "missing non-null propagation block".
BlockNodeSets propagate_non_null_paths(const HIRFunction& fn, BlockNodeSets sets,
                                       PathNodeRegistry& registry);

inline constexpr uint32_t kNonNullPropagationRounds = 100;
// What a block takes from its neighbours stops at this many facts: along a
// long chain of blocks the facts would otherwise pile up with the square of
// its length. Fewer facts only make dependencies coarser.
inline constexpr size_t kMaxAgreedNonNullFacts = 1024;
inline constexpr std::string_view kMissingNonNullBlock = "missing non-null propagation block";

}  // namespace nuv::vavuv
