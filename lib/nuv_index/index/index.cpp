/*
 * Holds the non-template failure and text helpers behind Idx and IndexVec.
 */
#include "nuv_index/index/index.h"

namespace nuv::index_detail {

void index_overflow() { internal_error("index_vec index overflow"); }

void index_out_of_bounds(size_t index, size_t len) {
  internal_error("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                 std::to_string(index));
}

// Complementing again recovers the index: raw 0xFFFFFFFE prints as 1.
std::string debug_text(const char* name, uint32_t raw) {
  return std::string(name) + "(" + std::to_string(~raw) + ")";
}

}  // namespace nuv::index_detail
