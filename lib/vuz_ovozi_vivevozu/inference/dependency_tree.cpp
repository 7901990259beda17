#include "vuz_ovozi_vivevozu/inference/dependency_tree.h"

#include <algorithm>
#include <utility>

namespace nuv::vavuv {

bool same_dependency_path(const ArenaVec<DependencyPathEntry>& a,
                          const ArenaVec<DependencyPathEntry>& b) {
  if (a.size() != b.size()) return false;
  for (uint32_t i = 0; i < a.size(); ++i) {
    if (a[i].property != b[i].property || a[i].optional != b[i].optional) return false;
  }
  return true;
}

// --- HoistableTree

HoistableTree::HoistableTree(const std::vector<ReactiveScopeDependency>& non_null_paths) {
  // A node reached both by an optional first step and otherwise takes the
  // optional reading: those paths go first, and the first path to make a
  // node fixes its flag.
  std::vector<const ReactiveScopeDependency*> order;
  order.reserve(non_null_paths.size());
  for (const ReactiveScopeDependency& p : non_null_paths) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(),
                   [](const ReactiveScopeDependency* a, const ReactiveScopeDependency* b) {
                     const bool a_first = !a->path.is_empty() && a->path[0].optional;
                     const bool b_first = !b->path.is_empty() && b->path[0].optional;
                     return a_first && !b_first;
                   });
  for (const ReactiveScopeDependency* p : order) {
    uint32_t current;
    if (auto found = roots_.find(p->identifier.index()); found != roots_.end()) {
      current = found->second;
    } else {
      current = uint32_t(nodes_.size());
      nodes_.push_back(Node{p->path.is_empty() || !p->path[0].optional, p->reactive, {}});
      roots_.emplace(p->identifier.index(), current);
    }
    for (uint32_t i = 0; i < p->path.size(); ++i) {
      const std::string_view property = p->path[i].property;
      if (std::optional<uint32_t> next = child(current, property)) {
        current = *next;
        continue;
      }
      const bool non_null = i + 1 == p->path.size() || !p->path[i + 1].optional;
      const uint32_t made = uint32_t(nodes_.size());
      nodes_.push_back(Node{non_null, false, {}});
      nodes_[current].children.emplace_back(property, made);
      current = made;
    }
  }
}

std::optional<uint32_t> HoistableTree::root(IdentifierId identifier) const {
  auto found = roots_.find(identifier.index());
  if (found == roots_.end()) return std::nullopt;
  return found->second;
}

std::optional<uint32_t> HoistableTree::child(uint32_t node, std::string_view property) const {
  for (const auto& [name, id] : nodes_[node].children) {
    if (name == property) return id;
  }
  return std::nullopt;
}

// --- DependencyTree

std::optional<uint32_t> DependencyTree::child(uint32_t node, std::string_view property) const {
  for (uint32_t id : nodes_[node].children) {
    if (nodes_[id].property == property) return id;
  }
  return std::nullopt;
}

void DependencyTree::add_dependency(const HoistableTree& hoistable,
                                    const ReactiveScopeDependency& dependency) {
  uint32_t node;
  if (auto found = index_.find(dependency.identifier.index()); found != index_.end()) {
    node = roots_[found->second].node;
  } else {
    node = uint32_t(nodes_.size());
    nodes_.push_back(Node{{}, dependency.loc, kUnconditionalAccess, 0, {}});
    index_.emplace(dependency.identifier.index(), uint32_t(roots_.size()));
    roots_.push_back(Root{dependency.identifier, dependency.reactive, node});
  }
  std::optional<uint32_t> h = hoistable.root(dependency.identifier);
  for (const DependencyPathEntry& step : dependency.path) {
    uint8_t access;
    std::optional<uint32_t> next;
    if (h && hoistable.node(*h).non_null) {
      access = kUnconditionalAccess;
      next = hoistable.child(*h, step.property);
    } else if (step.optional) {
      access = kOptionalAccess;
      if (h) next = hoistable.child(*h, step.property);
    } else {
      break;  // reading further could throw before the scope runs
    }
    if (std::optional<uint32_t> existing = child(node, step.property)) {
      nodes_[*existing].access |= access;
      nodes_[*existing].load_flag |= step.load_flag;
      node = *existing;
    } else {
      const uint32_t made = uint32_t(nodes_.size());
      nodes_.push_back(Node{step.property, step.loc, access, step.load_flag, {}});
      nodes_[node].children.push_back(made);
      node = made;
    }
    h = next;
  }
  nodes_[node].access |= kOptionalDependency;
}

std::vector<ReactiveScopeDependency> DependencyTree::collect_minimal_dependencies(
    Allocator& arena) const {
  std::vector<ReactiveScopeDependency> out;
  // Depth first without recursion: paths may be as long as the source's
  // member chains. Each frame is a node and the next child to visit.
  struct Frame {
    uint32_t node;
    uint32_t next_child;
  };
  std::vector<Frame> stack;
  std::vector<DependencyPathEntry> path;
  for (const Root& root : roots_) {
    stack.push_back(Frame{root.node, 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const Node& node = nodes_[frame.node];
      if (frame.next_child == 0 && (node.access & kOptionalDependency) != 0) {
        ReactiveScopeDependency d;
        d.identifier = root.identifier;
        d.reactive = root.reactive;
        d.path = ArenaVec<DependencyPathEntry>::with_capacity_in(path.size(), arena);
        for (const DependencyPathEntry& step : path) d.path.push(step);
        d.loc = node.loc;
        out.push_back(d);
        frame.next_child = uint32_t(node.children.size());  // hides what is below
      }
      if (frame.next_child == node.children.size()) {
        stack.pop_back();
        if (!path.empty() && !stack.empty()) path.pop_back();
        continue;
      }
      const uint32_t id = node.children[frame.next_child++];
      const Node& child_node = nodes_[id];
      path.push_back(DependencyPathEntry{child_node.property, child_node.loc,
                                         (child_node.access & kUnconditionalAccess) == 0,
                                         child_node.load_flag});
      stack.push_back(Frame{id, 0});
    }
    path.clear();
  }
  return out;
}

std::vector<ReactiveScopeDependency> minimal_dependencies(
    const std::vector<ReactiveScopeDependency>& candidates,
    const std::vector<ReactiveScopeDependency>& non_null_paths, Allocator& arena) {
  const HoistableTree hoistable(non_null_paths);
  DependencyTree tree;
  for (const ReactiveScopeDependency& candidate : candidates) {
    tree.add_dependency(hoistable, candidate);
  }
  return tree.collect_minimal_dependencies(arena);
}

}  // namespace nuv::vavuv
