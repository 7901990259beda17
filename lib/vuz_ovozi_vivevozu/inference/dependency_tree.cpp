/*
 * Cuts what one scope reads down to a short list of paths that still covers every read. The known
 * non-null paths become a `HoistableTree` first, since each candidate added to the
 * `DependencyTree` is checked against it step by step; a depth-first walk then turns the marked
 * nodes back into paths. Nodes refer to each other by index, so the links hold when the vectors
 * grow. `minimal_dependencies` runs these stages in order on a pair of trees kept per thread, and
 * the resulting paths are copied into the caller's arena because the next call rebuilds the trees.
 */
#include "vuz_ovozi_vivevozu/inference/dependency_tree.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {
namespace {

// Both trees keep a node's children as a list through first, last and next
// links: `child` becomes the last child of `parent`.
template <typename Nodes>
void link_last_child(Nodes& nodes, uint32_t parent, uint32_t child) {
  // Both nodes must be in the vector already; nothing is added here, so the reference holds. With
  // children 4 and 7, linking 9 points 7 at 9 and leaves `first_child` at 4.
  auto& p = nodes[parent];
  if (p.last_child == kNoTreeNode) {
    p.first_child = child;
  } else {
    nodes[p.last_child].next_sibling = child;
  }
  p.last_child = child;
  ++p.child_count;
}

}  // namespace

bool same_dependency_path(const ArenaVec<DependencyPathEntry>& a,
                          const ArenaVec<DependencyPathEntry>& b) {
  if (a.size() != b.size()) return false;
  for (uint32_t i = 0; i < a.size(); ++i) {
    // `loc` and `load_flag` are left out, so one path read at two places compares equal.
    if (a[i].property != b[i].property || a[i].optional != b[i].optional) return false;
  }
  return true;
}

// --- HoistableTree

uint32_t HoistableTree::make(Node node) {
  nodes_.push_back(node);
  return uint32_t(nodes_.size() - 1);
}

// Linking comes first because `added` reads the new child count and, at the ninth child, walks the
// whole list to fill its table; in the other order the newest child would be missing from that
// table.
void HoistableTree::append_child(uint32_t parent, uint32_t child) {
  link_last_child(nodes_, parent, child);
  children_.added(nodes_, parent, child);
}

void HoistableTree::reset(const std::vector<ReactiveScopeDependency>& non_null_paths) {
  nodes_.clear();
  children_.clear();
  roots_.clear();
  // A node reached both by an optional first step and otherwise takes the
  // optional reading: those paths go first, and the first path to make a
  // node fixes its flag.
  order_.clear();
  order_.reserve(non_null_paths.size());
  // Pointers into the caller's list, followed only during this call.
  for (const ReactiveScopeDependency& p : non_null_paths) order_.push_back(&p);
  // A stable partition by that flag is the stable sort by it, without the
  // sort's buffer when no path starts optionally.
  const auto starts_optional = [](const ReactiveScopeDependency* p) {
    return !p->path.is_empty() && p->path[0].optional;
  };
  // Given `a` and `a?.b`, the second goes first and makes root `a` with `non_null` false; the bare
  // `a` then finds that root and leaves it so. Stability keeps the caller's order within each
  // group, which decides the flags of deeper nodes.
  if (std::any_of(order_.begin(), order_.end(), starts_optional)) {
    std::stable_partition(order_.begin(), order_.end(), starts_optional);
  }
  for (const ReactiveScopeDependency* p : order_) {
    uint32_t current;
    if (std::optional<uint32_t> found = roots_.find(p->identifier.index())) {
      current = *found;
    } else {
      current = make(Node{p->path.is_empty() || !p->path[0].optional, p->reactive});
      roots_.add(p->identifier.index(), current);
    }
    for (uint32_t i = 0; i < p->path.size(); ++i) {
      const std::string_view property = p->path[i].property;
      if (std::optional<uint32_t> next = child(current, property)) {
        current = *next;
        continue;
      }
      // A node's flag comes from the step after it: in `a?.b.c`, `b` is non-null because `.c` is
      // plain, while in `a.b?.c` it is not. The end of a path is itself the value known non-null.
      const bool non_null = i + 1 == p->path.size() || !p->path[i + 1].optional;
      const uint32_t made = make(Node{non_null, false, property});
      append_child(current, made);
      current = made;
    }
  }
}

std::optional<uint32_t> HoistableTree::root(IdentifierId identifier) const {
  return roots_.find(identifier.index());
}

std::optional<uint32_t> HoistableTree::child(uint32_t node, std::string_view property) const {
  return children_.find(nodes_, node, property);
}

// --- DependencyTree

void DependencyTree::clear() {
  // `index_` holds positions in `roots_`, and the roots and the child table hold node indexes, so
  // all four are emptied together; a leftover entry would point into the next scope's nodes.
  nodes_.clear();
  children_.clear();
  roots_.clear();
  index_.clear();
}

std::optional<uint32_t> DependencyTree::child(uint32_t node, std::string_view property) const {
  return children_.find(nodes_, node, property);
}

void DependencyTree::add_dependency(const HoistableTree& hoistable,
                                    const ReactiveScopeDependency& dependency) {
  uint32_t node;
  if (std::optional<uint32_t> found = index_.find(dependency.identifier.index())) {
    node = roots_[*found].node;
  } else {
    node = uint32_t(nodes_.size());
    // Later candidates of this root change neither its `loc` nor its `reactive` flag.
    nodes_.push_back(Node{{}, dependency.loc, kUnconditionalAccess, 0});
    index_.add(dependency.identifier.index(), uint32_t(roots_.size()));
    roots_.push_back(Root{dependency.identifier, dependency.reactive, node});
  }
  // A candidate without a path marks its root alone: nothing non-null is
  // asked.
  if (dependency.path.is_empty()) {
    nodes_[node].access |= kOptionalDependency;
    return;
  }
  // `h` follows the same steps through the non-null paths and turns empty once they say nothing of
  // the current value. For `props.a.b` with only `props` non-null, `a` is taken, `h` becomes empty
  // and the plain step `b` stops the loop, so `props.a` is marked.
  std::optional<uint32_t> h = hoistable.root(dependency.identifier);
  for (const DependencyPathEntry& step : dependency.path) {
    uint8_t access;
    std::optional<uint32_t> next;
    if (h && hoistable.node(*h).non_null) {
      // The base is non-null here, so an optional step loses its flag: `a?.b` with `a` known
      // becomes `a.b`.
      access = kUnconditionalAccess;
      next = hoistable.child(*h, step.property);
    } else if (step.optional) {
      access = kOptionalAccess;
      if (h) next = hoistable.child(*h, step.property);
    } else {
      break;  // reading further could throw before the scope runs
    }
    if (std::optional<uint32_t> existing = child(node, step.property)) {
      // OR only adds bits, so a node an earlier candidate marked as wanted stays wanted when a
      // longer path passes through it.
      nodes_[*existing].access |= access;
      nodes_[*existing].load_flag |= step.load_flag;
      node = *existing;
    } else {
      const uint32_t made = uint32_t(nodes_.size());
      nodes_.push_back(Node{step.property, step.loc, access, step.load_flag});
      link_last_child(nodes_, node, made);
      children_.added(nodes_, node, made);
      node = made;
    }
    h = next;
  }
  // After a stop at the first step `node` is still the root, so the whole root is watched.
  nodes_[node].access |= kOptionalDependency;
}

std::vector<ReactiveScopeDependency> DependencyTree::collect_minimal_dependencies(
    Allocator& arena) const {
  std::vector<ReactiveScopeDependency> out;
  collect_minimal_dependencies(arena, out);
  return out;
}

void DependencyTree::collect_minimal_dependencies(
    Allocator& arena, std::vector<ReactiveScopeDependency>& out) const {
  // Depth first without recursion: paths may be as long as the source's
  // member chains. Each frame is a node and the next child to visit.
  std::vector<Frame>& stack = stack_;
  // Both lists are members changed under `const`, so walks of one tree must not overlap.
  std::vector<DependencyPathEntry>& path = path_;
  stack.clear();
  path.clear();
  for (const Root& root : roots_) {
    stack.push_back(Frame{root.node, kNoTreeNode, true});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const Node& node = nodes_[frame.node];
      if (frame.fresh) {
        frame.fresh = false;
        frame.next_child = node.first_child;
        if ((node.access & kOptionalDependency) != 0) {
          ReactiveScopeDependency d;
          d.identifier = root.identifier;
          d.reactive = root.reactive;
          // The scratch path goes on changing, so each result gets its own copy.
          d.path = ArenaVec<DependencyPathEntry>::with_capacity_in(path.size(), arena);
          for (const DependencyPathEntry& step : path) d.path.push(step);
          d.loc = node.loc;
          out.push_back(d);
          frame.next_child = kNoTreeNode;  // hides what is below
        }
      }
      if (frame.next_child == kNoTreeNode) {
        stack.pop_back();
        // The root's frame added no step, so popping the last frame takes none off.
        if (!path.empty() && !stack.empty()) path.pop_back();
        continue;
      }
      const uint32_t id = frame.next_child;
      const Node& child_node = nodes_[id];
      // Moved on before the push, as the walk resumes from here once the child's subtree is done.
      frame.next_child = child_node.next_sibling;
      // A step is optional when bit 0 is clear: access 2 gives `?.`, access 3 a plain step.
      path.push_back(DependencyPathEntry{child_node.property, child_node.loc,
                                         (child_node.access & kUnconditionalAccess) == 0,
                                         child_node.load_flag});
      stack.push_back(Frame{id, kNoTreeNode, true});  // invalidates `frame`
    }
    path.clear();
  }
}

std::vector<ReactiveScopeDependency> minimal_dependencies(
    const std::vector<ReactiveScopeDependency>& candidates,
    const std::vector<ReactiveScopeDependency>& non_null_paths, Allocator& arena) {
  std::vector<ReactiveScopeDependency> out;
  minimal_dependencies(std::span<const ReactiveScopeDependency>(candidates), non_null_paths, arena,
                       out);
  return out;
}

void minimal_dependencies(std::span<const ReactiveScopeDependency> candidates,
                          const std::vector<ReactiveScopeDependency>& non_null_paths,
                          Allocator& arena, std::vector<ReactiveScopeDependency>& out) {
  // Neither input may view `out`, whose elements end here.
  out.clear();
  // The trees of the thread, reused scope after scope; a fresh pair should
  // this ever run inside itself.
  struct Trees {
    HoistableTree hoistable;
    DependencyTree tree;
    bool busy = false;
  };
  Trees& shared = *per_thread<Trees, Trees>();
  std::unique_ptr<Trees> own;
  Trees* trees = &shared;
  if (shared.busy) {
    own = std::make_unique<Trees>();
    trees = own.get();
  }
  // Declared after `own`, so it runs before that pair is destroyed. It clears the flag on
  // exceptions too; a flag left set would make later calls on the thread build their own pair.
  struct Release {
    Trees* trees;
    ~Release() { trees->busy = false; }
  } release{trees};
  trees->busy = true;
  trees->hoistable.reset(non_null_paths);
  trees->tree.clear();
  // Candidate order fixes the order of the results and whose `reactive` flag a root keeps.
  for (const ReactiveScopeDependency& candidate : candidates) {
    trees->tree.add_dependency(trees->hoistable, candidate);
  }
  trees->tree.collect_minimal_dependencies(arena, out);
}

}  // namespace nuv::vavuv
