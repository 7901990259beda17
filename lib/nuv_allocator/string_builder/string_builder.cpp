/*
 * Manages the arena buffer behind a growing string. Growth is decided in `reserve` or `grow_one`,
 * which check the new size against `kIsizeMax`, and `place` then moves the three pointers
 * together. Blocks are asked for with alignment 1, and overflow ends in an internal error before
 * any pointer changes.
 */
#include "nuv_allocator/string_builder/string_builder.h"

#include <algorithm>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv {
namespace {

constexpr size_t kIsizeMax = (size_t(1) << 63) - 1;

[[noreturn]] void grow_overflow() {
  internal_error("attempt to grow `StringBuilder` beyond `isize::MAX` bytes");
}

}  // namespace

StringBuilder StringBuilder::with_capacity_in(size_t capacity, Allocator& allocator) {
  StringBuilder b(allocator);
  if (capacity == 0) return b;
  // The text is reproduced as the system states it, unbalanced backquote and all.
  if (capacity > kIsizeMax) internal_error("`capacity` exceeds `isize::MAX");
  b.buf_start_ = static_cast<char*>(allocator.alloc_layout(capacity, 1));
  b.text_end_ = b.buf_start_;
  b.buf_end_ = b.buf_start_ + capacity;
  return b;
}

void StringBuilder::place(size_t new_cap) {
  const size_t old_cap = capacity();
  const size_t used = len();
  char* p;
  // With no capacity the pointers hold only a placeholder address, which must not reach `grow` as
  // an old block.
  if (old_cap == 0) {
    p = static_cast<char*>(allocator_->alloc_layout(new_cap, 1));
  } else {
    // Extends downward in place when this buffer is the newest allocation;
    // otherwise copies the whole old capacity into a fresh block.
    p = static_cast<char*>(allocator_->grow(buf_start_, 1, old_cap, 1, new_cap));
  }
  buf_start_ = p;
  text_end_ = p + used;
  buf_end_ = p + new_cap;
}

void StringBuilder::reserve(size_t additional) {
  const size_t cap = capacity();
  size_t new_cap;
  if (cap == 0) {
    if (additional > kIsizeMax) grow_overflow();
    new_cap = std::max<size_t>(additional, 8);
  } else {
    // The step is added to the whole capacity, ignoring free bytes: capacity 16 and `additional`
    // 100 give 116. Capacity never exceeds `kIsizeMax`, so the subtraction below cannot wrap.
    const size_t step = std::max({cap, additional, size_t(8)});
    if (step > kIsizeMax - cap) grow_overflow();
    new_cap = cap + step;
  }
  place(new_cap);
}

void StringBuilder::grow_one() {
  const size_t cap = capacity();
  if (cap == 0) {
    place(8);
    return;
  }
  const size_t step = std::max<size_t>(cap, 8);
  if (step > kIsizeMax - cap) grow_overflow();
  place(cap + step);
}

bool StringBuilder::write_char(char32_t c) {
  if (c < 0x80) {
    push_byte(uint8_t(c));
    return true;
  }
  char bytes[4];
  push_str({bytes, utf8::encode(c, bytes)});
  return true;
}

}  // namespace nuv
