// A growable UTF-8 string in the arena. The finished text is taken as a view
// that stays valid as long as the arena.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"

namespace nuv {

class StringBuilder {
 public:
  explicit StringBuilder(Allocator& allocator) : allocator_(&allocator) {}

  static StringBuilder new_in(Allocator& allocator) { return StringBuilder(allocator); }
  static StringBuilder with_capacity_in(size_t capacity, Allocator& allocator);

  size_t len() const { return size_t(text_end_ - buf_start_); }
  size_t capacity() const { return size_t(buf_end_ - buf_start_); }
  bool is_empty() const { return text_end_ == buf_start_; }
  std::string_view as_str() const { return {buf_start_, len()}; }
  // The built text; valid as long as the arena.
  std::string_view into_str() const { return as_str(); }
  // First byte of the buffer (for tests of placement).
  const char* buf_start() const { return buf_start_; }

  void push_byte(uint8_t byte) {
    if (text_end_ == buf_end_) [[unlikely]] grow_one();
    *text_end_++ = char(byte);
  }
  void push_str(std::string_view text) {
    if (size_t(buf_end_ - text_end_) < text.size()) reserve(text.size());
    if (!text.empty()) std::memcpy(text_end_, text.data(), text.size());
    text_end_ += text.size();
  }
  // Appends a Unicode scalar value as UTF-8.
  void push(char32_t c) { write_char(c); }

  // The formatter's two write requests; both always succeed.
  bool write_str(std::string_view text) {
    push_str(text);
    return true;
  }
  bool write_char(char32_t c);

  // Growth steps; `reserve` is called only when fewer bytes are free.
  void reserve(size_t additional);
  void grow_one();

 private:
  static char* placeholder() { return reinterpret_cast<char*>(uintptr_t(1)); }
  void place(size_t new_cap);

  char* buf_start_ = placeholder();
  char* text_end_ = placeholder();
  char* buf_end_ = placeholder();
  Allocator* allocator_;
};

}  // namespace nuv
