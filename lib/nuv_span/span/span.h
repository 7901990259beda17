// A byte range of the call's UTF-8 source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nuv {

struct Span {
  uint32_t start = 0;
  uint32_t end = 0;

  constexpr Span() = default;
  constexpr Span(uint32_t start_, uint32_t end_) : start(start_), end(end_) {}

  static constexpr Span new_(uint32_t start, uint32_t end) { return Span(start, end); }
  // An empty span at one offset.
  static constexpr Span empty_at(uint32_t at) { return Span(at, at); }

  constexpr uint32_t size() const { return end - start; }
  constexpr bool is_empty() const { return start == end; }

  // The smallest span covering both.
  static constexpr Span merge(Span a, Span b) {
    return Span(a.start < b.start ? a.start : b.start, a.end > b.end ? a.end : b.end);
  }
  constexpr Span merge(Span other) const { return merge(*this, other); }

  // text[start, end). Outside the text or off a character boundary is an
  // internal error.
  std::string_view source_text(std::string_view text) const;

  // The span as one 64-bit word: start in the low half, end in the high half.
  constexpr uint64_t as_u64() const { return uint64_t(start) | uint64_t(end) << 32; }

  friend constexpr bool operator==(Span, Span) = default;
};

static_assert(sizeof(Span) == 8);

// "Span { start: 2, end: 9 }"; numbers in lowercase hexadecimal when `hex`.
std::string debug_text(Span span, bool hex = false);

}  // namespace nuv
