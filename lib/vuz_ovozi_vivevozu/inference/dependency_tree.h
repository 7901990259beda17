// Reduces the values a reactive scope reads to the list it must watch: each
// read path is cut back to the part that is safe to read before the scope
// runs, and a path is dropped when a shorter path of the same root is
// watched already (a change of `a.b` shows as a change of `a`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_allocator/arena/allocator.h"
#include "vuz_ovozi_vivevozu/hir/hir.h"

namespace nuv::vavuv {

// Same length, and at every step the same property and optional flag.
bool same_dependency_path(const ArenaVec<DependencyPathEntry>& a,
                          const ArenaVec<DependencyPathEntry>& b);

inline constexpr uint32_t kNoTreeNode = UINT32_MAX;

// Finds a tree node's child by property. A node with few children is
// searched along its sibling list; one with many (a literal reading
// thousands of properties of one object) through a table, since scanning
// its list at each insertion would cost the square of their number.
class ChildIndex {
 public:
  // Children a node may have before its own are kept in the table.
  static constexpr uint32_t kScanLimit = 8;

  // `Nodes` is a vector of nodes with `property`, `first_child`,
  // `next_sibling` and `child_count`.
  template <typename Nodes>
  std::optional<uint32_t> find(const Nodes& nodes, uint32_t node, std::string_view property) const {
    if (nodes[node].child_count > kScanLimit) {
      auto found = table_.find(Key{node, property});
      if (found == table_.end()) return std::nullopt;
      return found->second;
    }
    for (uint32_t id = nodes[node].first_child; id != kNoTreeNode; id = nodes[id].next_sibling) {
      ++steps_;
      if (nodes[id].property == property) return id;
    }
    return std::nullopt;
  }
  // Records `child`, just linked as the last child of `parent`.
  template <typename Nodes>
  void added(const Nodes& nodes, uint32_t parent, uint32_t child) {
    const uint32_t count = nodes[parent].child_count;
    if (count < kScanLimit + 1) return;
    if (count == kScanLimit + 1) {
      for (uint32_t id = nodes[parent].first_child; id != kNoTreeNode;
           id = nodes[id].next_sibling) {
        table_.emplace(Key{parent, nodes[id].property}, id);
      }
      return;
    }
    table_.emplace(Key{parent, nodes[child].property}, child);
  }
  void clear() { table_.clear(); }
  // The siblings looked at by list searches so far: the work the table
  // saves.
  uint64_t steps() const { return steps_; }

 private:
  struct Key {
    uint32_t parent = 0;
    std::string_view property{};
    friend bool operator==(const Key&, const Key&) = default;
    template <typename H>
    friend H AbslHashValue(H h, const Key& key) {
      return H::combine(std::move(h), key.parent, key.property);
    }
  };
  absl::flat_hash_map<Key, uint32_t> table_;
  mutable uint64_t steps_ = 0;
};

// The roots of a tree by identifier index. A scope reads from a few roots:
// up to `kScanLimit` they are searched in the order made, without hashing;
// past it (a scope reading hundreds of values) through a table, so that a
// lookup never scans them all.
class RootIndex {
 public:
  static constexpr uint32_t kScanLimit = 8;

  std::optional<uint32_t> find(uint32_t identifier) const {
    if (roots_.size() <= kScanLimit) {
      for (const Entry& entry : roots_) {
        ++steps_;
        if (entry.identifier == identifier) return entry.value;
      }
      return std::nullopt;
    }
    auto found = table_.find(identifier);
    if (found == table_.end()) return std::nullopt;
    return found->second;
  }
  // Records a root `find` does not know.
  void add(uint32_t identifier, uint32_t value) {
    roots_.push_back(Entry{identifier, value});
    if (roots_.size() <= kScanLimit) return;
    if (roots_.size() == kScanLimit + 1) {
      for (const Entry& entry : roots_) table_.emplace(entry.identifier, entry.value);
      return;
    }
    table_.emplace(identifier, value);
  }
  void clear() {
    // The table holds entries only once the list has outgrown the scan.
    if (roots_.size() > kScanLimit) table_.clear();
    roots_.clear();
  }
  // The roots looked at by list searches so far: the work the table saves.
  uint64_t steps() const { return steps_; }

 private:
  struct Entry {
    uint32_t identifier;
    uint32_t value;
  };
  std::vector<Entry> roots_;
  absl::flat_hash_map<uint32_t, uint32_t> table_;
  mutable uint64_t steps_ = 0;
};

// The paths known non-null where a scope begins: property reads from a node
// with `non_null` set cannot throw there.
class HoistableTree {
 public:
  // A node's children are a list through `next_sibling`, in the order made.
  struct Node {
    bool non_null = false;
    bool reactive = false;  // roots only: the flag of the path that made it
    std::string_view property{};
    uint32_t first_child = kNoTreeNode;
    uint32_t last_child = kNoTreeNode;
    uint32_t next_sibling = kNoTreeNode;
    uint32_t child_count = 0;
  };

  HoistableTree() = default;
  explicit HoistableTree(const std::vector<ReactiveScopeDependency>& non_null_paths) {
    reset(non_null_paths);
  }
  // Rebuilds the tree from `non_null_paths`, keeping the storage.
  void reset(const std::vector<ReactiveScopeDependency>& non_null_paths);

  std::optional<uint32_t> root(IdentifierId identifier) const;
  std::optional<uint32_t> child(uint32_t node, std::string_view property) const;
  const Node& node(uint32_t id) const { return nodes_[id]; }
  // Siblings looked at by child searches since the tree was made.
  uint64_t search_steps() const { return children_.steps(); }
  // Roots looked at by root searches since the tree was made.
  uint64_t root_search_steps() const { return roots_.steps(); }

 private:
  uint32_t make(Node node);
  void append_child(uint32_t parent, uint32_t child);

  std::vector<Node> nodes_;
  ChildIndex children_;
  RootIndex roots_;  // identifier -> node
  std::vector<const ReactiveScopeDependency*> order_;
};

// Bit 0: read on some way that reaches the node without an optional step;
// bit 1: the node itself is wanted. Kinds merge by OR.
enum AccessKind : uint8_t {
  kOptionalAccess = 0,
  kUnconditionalAccess = 1,
  kOptionalDependency = 2,
  kUnconditionalDependency = 3,
};

// The candidates of one scope, merged into one tree per root in the order
// they were first met.
class DependencyTree {
 public:
  // Adds `dependency` cut to its longest prefix that is safe to read given
  // `hoistable`, and marks the end of that prefix as wanted.
  void add_dependency(const HoistableTree& hoistable, const ReactiveScopeDependency& dependency);

  // The wanted nodes in order of first insertion, depth first; a wanted
  // node hides everything below it. Paths are allocated in `arena`.
  std::vector<ReactiveScopeDependency> collect_minimal_dependencies(Allocator& arena) const;
  // The same, appended to `out`.
  void collect_minimal_dependencies(Allocator& arena,
                                    std::vector<ReactiveScopeDependency>& out) const;

  // Empties the tree, keeping the storage.
  void clear();
  // Siblings looked at by child searches since the tree was made.
  uint64_t search_steps() const { return children_.steps(); }
  // Roots looked at by root searches since the tree was made.
  uint64_t root_search_steps() const { return index_.steps(); }

 private:
  struct Node {
    std::string_view property{};  // none for a root
    OptSpan loc{};
    uint8_t access = kUnconditionalAccess;
    uint8_t load_flag = 0;  // the OR of the flags of the steps merged here
    // Children in insertion order, as a list through `next_sibling`.
    uint32_t first_child = kNoTreeNode;
    uint32_t last_child = kNoTreeNode;
    uint32_t next_sibling = kNoTreeNode;
    uint32_t child_count = 0;
  };
  struct Root {
    IdentifierId identifier{};
    bool reactive = false;
    uint32_t node = 0;
  };
  struct Frame {
    uint32_t node;
    uint32_t next_child;  // kNoTreeNode: none left
    bool fresh;           // not looked at yet
  };

  std::optional<uint32_t> child(uint32_t node, std::string_view property) const;

  std::vector<Node> nodes_;
  ChildIndex children_;
  std::vector<Root> roots_;                        // in insertion order
  RootIndex index_;                                // identifier -> position in roots_
  // Scratch of the depth-first walk.
  mutable std::vector<Frame> stack_;
  mutable std::vector<DependencyPathEntry> path_;
};

// The minimal list for one scope's candidates, in their order, given the
// paths known non-null at its start.
std::vector<ReactiveScopeDependency> minimal_dependencies(
    const std::vector<ReactiveScopeDependency>& candidates,
    const std::vector<ReactiveScopeDependency>& non_null_paths, Allocator& arena);
// The same into `out`, emptied first, so that a caller going through many
// scopes keeps one list.
void minimal_dependencies(std::span<const ReactiveScopeDependency> candidates,
                          const std::vector<ReactiveScopeDependency>& non_null_paths,
                          Allocator& arena, std::vector<ReactiveScopeDependency>& out);

}  // namespace nuv::vavuv
