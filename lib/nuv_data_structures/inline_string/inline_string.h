// A fixed-capacity ASCII string held by value: the result of the number
// formatting, short enough to live on the stack and be copied freely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {

class InlineString {
 public:
  static constexpr size_t CAPACITY = 31;

  constexpr InlineString() = default;
  static constexpr InlineString new_() { return InlineString(); }

  void push(uint8_t byte) {
    NUV_CHECK(len_ < CAPACITY, "assertion failed: self.len.to_usize() < CAPACITY");
    NUV_CHECK(byte < 0x80, "assertion failed: byte.is_ascii()");
    bytes_[len_++] = char(byte);
  }

  constexpr std::string_view as_str() const { return {bytes_, len_}; }
  constexpr size_t len() const { return len_; }
  constexpr bool is_empty() const { return len_ == 0; }

 private:
  char bytes_[CAPACITY] = {};
  uint8_t len_ = 0;
};

static_assert(sizeof(InlineString) == 32);

}  // namespace nuv
