// Buffer management shared by `Stack` and `NonEmptyStack`.
//
// The typed stacks keep only their three pointers and the inline fast paths;
// allocation and growth live here, out of line and untyped, so that every
// entry type shares one copy of the cold code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nuv::stack_detail {

// The largest byte size a stack buffer may reach: the largest multiple of the
// entry size that stays within a signed 64-bit byte count.
constexpr size_t max_capacity(size_t entry_size) { return size_t(INT64_MAX) / entry_size; }

// A fresh buffer of `bytes` bytes (malloc; `align` at most that of
// `max_align_t`). Failure raises the allocation-failure internal error.
void* allocate(size_t bytes, size_t align);
void deallocate(void* buffer);

// The byte size a buffer of `old_bytes` grows to: double, capped at the
// maximum. Raises "Cannot grow beyond `Self::MAX_CAPACITY`" when the buffer
// is already at the maximum.
size_t grown_byte_size(size_t old_bytes, size_t entry_size);

struct Grown {
  std::byte* start;
  std::byte* end;
};

// Reallocates `start` (holding `old_bytes`, contents preserved) to its grown
// size. The first free position afterwards is `start + old_bytes`.
Grown grow(void* start, size_t old_bytes, size_t entry_size, size_t align);

[[noreturn]] void cannot_pop_all_entries();

}  // namespace nuv::stack_detail
