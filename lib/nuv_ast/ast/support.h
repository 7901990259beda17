// Small pieces the generated node model is built from: the optional one-byte
// enumeration, the unassigned node id and node allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_syntax/ids/ids.h"

namespace nuv::regexp {
// The parsed pattern of a regular-expression literal; owned by the
// regular-expression subsystem, held by the tree only behind a pointer.
struct Pattern;
}  // namespace nuv::regexp

namespace nuv::ast {

// The `node_id` of a node nobody has numbered yet: all 32 bits set.
inline constexpr NodeId kUnassignedNodeId = NodeId::from_raw(kNodeIdPlaceholder);

// A one-byte enumeration whose field may be absent; absence is the byte
// `kNoneValue`, which no enumerator uses.
template <typename E, uint8_t kNoneValue>
class OptionalByte {
 public:
  constexpr OptionalByte() = default;
  constexpr OptionalByte(E value) : raw_(uint8_t(value)) {}  // NOLINT: implicit by design

  static constexpr OptionalByte none() { return OptionalByte(); }

  constexpr bool has_value() const { return raw_ != kNoneValue; }
  constexpr explicit operator bool() const { return has_value(); }
  // The value; calling this on an absent value is a caller bug.
  constexpr E value() const {
    NUV_CHECK(has_value(), kUnwrapNone);
    return E(raw_);
  }
  constexpr E value_or(E fallback) const { return has_value() ? E(raw_) : fallback; }
  constexpr uint8_t raw() const { return raw_; }

  friend constexpr bool operator==(OptionalByte, OptionalByte) = default;
  friend constexpr bool operator==(OptionalByte a, E b) { return a.raw_ == uint8_t(b); }

 private:
  uint8_t raw_ = kNoneValue;
};

// Node allocation: every node gets at least 8-byte alignment and is written
// once. Nodes are trivially copyable, so the copy is the construction.
template <typename T>
T* alloc_node(Allocator& allocator, const T& node) {
  constexpr size_t kAlign = alignof(T) < 8 ? 8 : alignof(T);
  return ::new (allocator.alloc_layout(sizeof(T), kAlign)) T(node);
}

}  // namespace nuv::ast
