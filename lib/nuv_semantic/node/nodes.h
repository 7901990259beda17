// The node tables: for every node the semantic walk numbered, its kind, the
// scope current when it was reached, its parent and a flags byte.
//
// Built only when a later stage needs parent links (the Vavuv compiler);
// otherwise the builder keeps just the stack of open nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include "nuv_index/index/index.h"
#include "nuv_ast/generated/ast_kind.h"
#include "nuv_semantic/scoping/columns.h"
#include "nuv_syntax/ids/ids.h"

namespace nuv::semantic {

using nuv::NodeId;
using nuv::ScopeId;
// The node-kind codes are the tree's own table.
using ast::AstKind;
using ast::ast_kind_name;
using ast::kAstKindCount;
using ast::kAstKindOf;

// A node with its kind (what the ancestry stack holds and the ancestry
// queries answer).
struct AstRef {
  const void* node = nullptr;
  NodeId id;
  AstKind kind = AstKind::Program;

  // The node as `T`, or null when it is of another type.
  template <typename T>
  const T* as() const {
    return kind == kAstKindOf<T> ? static_cast<const T*>(node) : nullptr;
  }
};
static_assert(sizeof(AstRef) == 16);

// One row of the node tables.
struct AstNode {
  const void* node = nullptr;
  ScopeId scope_id;  // current when the node was created
  AstKind kind = AstKind::Program;

  template <typename T>
  const T* as() const {
    return kind == kAstKindOf<T> ? static_cast<const T*>(node) : nullptr;
  }
};
static_assert(sizeof(AstNode) == 16);

// One row per node: the node with its kind and scope, its parent and the
// flags byte, side by side. The builder pushes a row at every node it
// numbers, so a push is one capacity check and one 24-byte store; the
// compiler reads a node and its parent together when it walks up. It keeps
// its own storage rather than being a one-column `ColumnTable`: that one
// stores a row from memory, which costs this push a stack round trip (about
// a sixth more instructions per push).
class AstNodes {
 public:
  AstNodes() = default;
  ~AstNodes() { std::free(rows_); }
  AstNodes(const AstNodes&) = delete;
  AstNodes& operator=(const AstNodes&) = delete;
  AstNodes(AstNodes&& other) noexcept
      : rows_(std::exchange(other.rows_, nullptr)),
        len_(std::exchange(other.len_, 0)),
        cap_(std::exchange(other.cap_, 0)) {}
  AstNodes& operator=(AstNodes&& other) noexcept {
    if (this != &other) {
      std::free(rows_);
      rows_ = std::exchange(other.rows_, nullptr);
      len_ = std::exchange(other.len_, 0);
      cap_ = std::exchange(other.cap_, 0);
    }
    return *this;
  }

  uint32_t len() const { return len_; }
  bool empty() const { return len_ == 0; }

  const AstNode& get_node(NodeId id) const { return rows_[row(id)].node; }
  AstKind kind(NodeId id) const { return get_node(id).kind; }
  // The Program's parent is the Program.
  NodeId parent_id(NodeId id) const { return rows_[row(id)].parent; }
  uint8_t flags(NodeId id) const { return rows_[row(id)].flags; }
  uint8_t& flags_mut(NodeId id) { return rows_[row(id)].flags; }
  AstRef get_ref(NodeId id) const {
    const AstNode& node = get_node(id);
    return AstRef{node.node, id, node.kind};
  }

  // The kinds of the node's ancestors, parent first, ending with the
  // Program's (nothing for the Program itself).
  class AncestorKinds {
   public:
    class iterator {
     public:
      using value_type = AstKind;
      using difference_type = std::ptrdiff_t;
      iterator() = default;
      iterator(const AstNodes* nodes, NodeId at) : nodes_(nodes), at_(at) {}
      AstKind operator*() const { return nodes_->kind(at_); }
      iterator& operator++() {
        at_ = at_ == NodeId::from_usize(0) ? NodeId::none() : nodes_->parent_id(at_);
        return *this;
      }
      iterator operator++(int) {
        iterator before = *this;
        ++*this;
        return before;
      }
      bool operator==(const iterator& other) const { return at_ == other.at_; }

     private:
      const AstNodes* nodes_ = nullptr;
      NodeId at_;  // none at the end
    };
    iterator begin() const { return first_; }
    iterator end() const { return iterator(first_nodes_, NodeId::none()); }

   private:
    friend class AstNodes;
    AncestorKinds(const AstNodes* nodes, NodeId first)
        : first_(nodes, first), first_nodes_(nodes) {}
    iterator first_;
    const AstNodes* first_nodes_;
  };
  AncestorKinds ancestor_kinds(NodeId id) const {
    const NodeId first = id == NodeId::from_usize(0) ? NodeId::none() : parent_id(id);
    return AncestorKinds(this, first);
  }

  // --- Filled by the semantic builder

  // Room for `count` rows in all (on an empty table: exactly that many).
  void reserve(uint32_t count) {
    if (count > cap_) grow_to(columns_detail::grown_capacity(cap_, count));
  }
  // Inlined into the walk's node-table instance: an outlined push would take
  // its row through memory.
  [[gnu::always_inline]] void push(const AstNode& node, NodeId parent) {
    if (len_ == cap_) [[unlikely]]
      return push_growing(node, parent);
    store(len_, node, parent);
    ++len_;
  }
  size_t capacity() const { return cap_; }

 private:
  struct Row {
    AstNode node;
    NodeId parent;
    uint8_t flags = 0;
  };
  static_assert(sizeof(Row) == 24);

  uint32_t row(NodeId id) const {
    const uint32_t index = id.index();
    if (index >= len_) [[unlikely]]
      index_detail::index_out_of_bounds(index, len_);
    return index;
  }
  // The node whole, padding included, then the parent with a zero flags
  // byte and padding: a row built in registers is stored as it stands.
  void store(uint32_t at, const AstNode& node, NodeId parent) {
    static_assert(offsetof(Row, parent) == sizeof(AstNode));
    static_assert(offsetof(Row, flags) == sizeof(AstNode) + sizeof(NodeId));
    char* to = reinterpret_cast<char*>(rows_ + at);
    std::memcpy(to, &node, sizeof(AstNode));
    uint64_t tail = 0;
    std::memcpy(&tail, &parent, sizeof(NodeId));
    std::memcpy(to + sizeof(AstNode), &tail, sizeof(tail));
  }
  // Out of line and reached by a tail call, so a push that need not grow
  // saves no registers for it. The node is a copy: it may be a row of this
  // table, which the growth frees.
  [[gnu::noinline]] void push_growing(AstNode node, NodeId parent) {
    grow_to(columns_detail::grown_capacity(cap_, uint64_t(len_) + 1));
    store(len_, node, parent);
    ++len_;
  }
  [[gnu::noinline]] void grow_to(uint32_t new_cap) {
    const uint64_t bytes = uint64_t(new_cap) * sizeof(Row);
    if (bytes > uint64_t(PTRDIFF_MAX)) columns_detail::capacity_overflow();
    auto* rows = static_cast<Row*>(columns_detail::allocate(size_t(bytes)));
    if (len_ != 0) std::memcpy(static_cast<void*>(rows), rows_, size_t(len_) * sizeof(Row));
    std::free(rows_);
    rows_ = rows;
    cap_ = new_cap;
  }

  Row* rows_ = nullptr;
  uint32_t len_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace nuv::semantic
