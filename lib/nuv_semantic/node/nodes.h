// The node tables: for every node the semantic walk numbered, its kind, the
// scope current when it was reached, its parent and a flags byte.
//
// Built only when a later stage needs parent links (the Vavuv compiler);
// otherwise the builder keeps just the stack of open nodes.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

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

// The rows, the parents and the flags are three columns of one block: the
// builder pushes a row at every node it numbers, so a push is one capacity
// check and three stores.
class AstNodes {
 public:
  uint32_t len() const { return rows_.len(); }
  bool empty() const { return rows_.len() == 0; }

  const AstNode& get_node(NodeId id) const { return rows_.column<0>()[row(id)]; }
  AstKind kind(NodeId id) const { return get_node(id).kind; }
  // The Program's parent is the Program.
  NodeId parent_id(NodeId id) const { return rows_.column<1>()[row(id)]; }
  uint8_t flags(NodeId id) const { return rows_.column<2>()[row(id)]; }
  uint8_t& flags_mut(NodeId id) { return rows_.column<2>()[row(id)]; }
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
    if (count > rows_.len()) rows_.reserve(count - rows_.len());
  }
  void push(const AstNode& node, NodeId parent) { (void)rows_.push(node, parent, uint8_t(0)); }
  size_t capacity() const { return rows_.capacity(); }

 private:
  uint32_t row(NodeId id) const {
    const uint32_t index = id.index();
    if (index >= rows_.len()) [[unlikely]]
      index_detail::index_out_of_bounds(index, rows_.len());
    return index;
  }

  // node row, parent, flags.
  ColumnTable<AstNode, NodeId, uint8_t> rows_;
};

}  // namespace nuv::semantic
