#include "nuv_allocator/vec/arena_vec.h"

#include "nuv_allocator/check/internal_error.h"

namespace nuv::vec_detail {

void capacity_overflow() { internal_error("capacity overflow"); }

void index_past_len() { internal_error("assertion failed: index <= len"); }

}  // namespace nuv::vec_detail
