/*
 * Provides the untyped malloc, realloc and free behind both stacks, turning a failed request into
 * an internal error instead of a null result.
 */
#include "nuv_data_structures/stack/common.h"

#include <cstdlib>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"

namespace nuv::stack_detail {

void* allocate(size_t bytes, size_t align) {
  void* p = std::malloc(bytes);
  if (p == nullptr) [[unlikely]]
    Allocator::allocation_failure(bytes, align);
  return p;
}

// `free` accepts null, so a stack that owns no buffer can be destroyed too.
void deallocate(void* buffer) { std::free(buffer); }

size_t grown_byte_size(size_t old_bytes, size_t entry_size) {
  // The division rounds down, so the cap is a whole number of entries.
  const size_t max_bytes = max_capacity(entry_size) * entry_size;
  // old_bytes <= max_bytes < 2^63, so the doubling cannot wrap.
  size_t new_bytes = old_bytes * 2;
  if (new_bytes > max_bytes) {
    if (old_bytes >= max_bytes) internal_error("Cannot grow beyond `Self::MAX_CAPACITY`");
    new_bytes = max_bytes;
  }
  return new_bytes;
}

Grown grow(void* start, size_t old_bytes, size_t entry_size, size_t align) {
  const size_t new_bytes = grown_byte_size(old_bytes, entry_size);
  // The block may move, so the caller must replace every pointer into it.
  void* p = std::realloc(start, new_bytes);
  if (p == nullptr) [[unlikely]]
    Allocator::allocation_failure(new_bytes, align);
  auto* s = static_cast<std::byte*>(p);
  return {s, s + new_bytes};
}

void cannot_pop_all_entries() { internal_error("Cannot pop all entries"); }

}  // namespace nuv::stack_detail
