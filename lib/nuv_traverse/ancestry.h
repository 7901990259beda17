// The ancestry stack of the traversal: one entry per node whose field is
// being walked, the root sentinel at the bottom.
//
// `AncestorType` is only declared here; its enumerators (one per parent type
// and walked field) are generated beside the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "nuv_data_structures/stack/non_empty_stack.h"

namespace nuv::traverse {

enum class AncestorType : std::uint16_t;

struct Ancestor {
  AncestorType type;
  void* node;

  // The node that owns the walked field; null for the root sentinel.
  void* address() const { return node; }
};
static_assert(sizeof(Ancestor) == 16);

class TraverseAncestry {
 public:
  // Room for this many entries before the stack first grows.
  static constexpr size_t kInitialCapacity = 64;

  TraverseAncestry() : stack_(Ancestor{AncestorType(0), nullptr}, kInitialCapacity) {}
  static TraverseAncestry new_() { return TraverseAncestry(); }

  void push_stack(AncestorType type, void* node) { stack_.push(Ancestor{type, node}); }
  // Names another field of the same parent.
  void retag_stack(AncestorType type) { stack_.last_mut().type = type; }
  // Popping the sentinel is the internal error "Cannot pop all entries".
  void pop_stack() { stack_.pop(); }

  // The top entry (the sentinel when nothing is pushed).
  const Ancestor& parent() const { return stack_.last(); }
  // The entry `level` steps below the top; the sentinel beyond the bottom.
  const Ancestor& ancestor(size_t level) const {
    const size_t len = stack_.len();
    return level < len ? stack_.begin()[len - 1 - level] : stack_.begin()[0];
  }
  // Entries above the sentinel.
  size_t depth() const { return stack_.len() - 1; }
  // The entries above the sentinel, first pushed first (walk it from the
  // back for the innermost ancestor).
  std::span<const Ancestor> ancestors() const { return stack_.as_slice().subspan(1); }

 private:
  NonEmptyStack<Ancestor> stack_;
};

}  // namespace nuv::traverse
