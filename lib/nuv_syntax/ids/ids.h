// The ids that syntax-tree cells hold and the semantic tables index: 32-bit
// indices stored complemented, 0 meaning none.
#pragma once

#include "nuv_index/index/index.h"

namespace nuv {

NUV_DEFINE_INDEX_TYPE(NodeId);
NUV_DEFINE_INDEX_TYPE(ScopeId);
NUV_DEFINE_INDEX_TYPE(SymbolId);
NUV_DEFINE_INDEX_TYPE(ReferenceId);

// The stored value of a `node_id` cell that has not been numbered yet: all
// 32 bits set (the complement of index 0).
inline constexpr uint32_t kNodeIdPlaceholder = 0xFFFFFFFFu;

}  // namespace nuv
