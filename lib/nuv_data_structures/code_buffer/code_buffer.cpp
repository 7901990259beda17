/*
 * Manages the single heap block behind the buffer: growing it, moving it between buffers and
 * giving its text away. The block comes from realloc and must go back through free; a null pointer
 * with zero length and capacity is the empty state, which moves and into_string leave behind. The
 * inline appends in the header come here only when the block is full.
 */
#include "nuv_data_structures/code_buffer/code_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv {

namespace {
// Byte vectors stay within a signed 64-bit size.
constexpr size_t kMaxBytes = size_t(INT64_MAX);
}  // namespace

CodeBuffer::~CodeBuffer() { std::free(data_); }

CodeBuffer::CodeBuffer(CodeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      len_(std::exchange(other.len_, 0)),
      cap_(std::exchange(other.cap_, 0)),
      indent_width_(other.indent_width_),
      indent_char_(other.indent_char_) {}

CodeBuffer& CodeBuffer::operator=(CodeBuffer&& other) noexcept {
  // Without this test a self-move would free the very bytes it is about to keep.
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    len_ = std::exchange(other.len_, 0);
    cap_ = std::exchange(other.cap_, 0);
    indent_width_ = other.indent_width_;
    indent_char_ = other.indent_char_;
  }
  return *this;
}

void CodeBuffer::grow_for(size_t additional) {
  // Compared by subtraction because `len_ + additional` could wrap around.
  if (additional > kMaxBytes - len_) internal_error("capacity overflow");
  // Amortised growth: at least double, at least what is needed, at least 8.
  const size_t new_cap = std::max({cap_ * 2, len_ + additional, size_t(8)});
  // On the first growth `data_` is null and realloc acts as malloc.
  void* p = std::realloc(data_, new_cap);
  if (p == nullptr) [[unlikely]]
    Allocator::allocation_failure(new_cap, 1);
  data_ = static_cast<char*>(p);
  cap_ = new_cap;
}

void CodeBuffer::push_byte_slow(uint8_t byte) {
  grow_for(1);
  data_[len_++] = char(byte);
}

void CodeBuffer::print_char(char32_t c) {
  char bytes[4];
  print_str({bytes, utf8::encode(c, bytes)});
}

std::string CodeBuffer::into_string() && {
  std::string text(as_str());
  // The text was copied out above; nulling the pointer keeps the destructor from freeing the block
  // twice.
  std::free(std::exchange(data_, nullptr));
  len_ = cap_ = 0;
  return text;
}

}  // namespace nuv
