// The ids of the HIR: 32-bit indices stored complemented (absent is zero),
// and the counters that hand them out.
#pragma once

#include <cstdint>
#include <string>

#include "nuv_index/index/index.h"

namespace nuv::vavuv {

NUV_DEFINE_INDEX_TYPE(BlockId);
NUV_DEFINE_INDEX_TYPE(IdentifierId);
NUV_DEFINE_INDEX_TYPE(DeclarationId);
NUV_DEFINE_INDEX_TYPE(InstructionId);
NUV_DEFINE_INDEX_TYPE(ReactiveScopeId);
NUV_DEFINE_INDEX_TYPE(TypeId);
NUV_DEFINE_INDEX_TYPE(FunctionId);
// A position in a function's instruction table. Kept apart from
// `InstructionId`, which is the evaluation order and is renumbered.
NUV_DEFINE_INDEX_TYPE(InstructionIndex);

// Hands out ids in increasing order; past the last index it raises the
// id-overflow internal error.
template <typename Id>
class IdCounter {
 public:
  IdCounter() = default;
  // Tests start near the limit to reach the overflow.
  static IdCounter starting_at(uint32_t next) {
    IdCounter c;
    c.next_ = next;
    return c;
  }
  Id next() {
    const Id id = Id::from_usize(next_);
    ++next_;
    return id;
  }
  uint32_t peek() const { return next_; }

 private:
  uint64_t next_ = 0;
};

// "bb3", the form messages and printouts use.
inline std::string block_name(BlockId id) { return "bb" + std::to_string(id.index()); }

}  // namespace nuv::vavuv
