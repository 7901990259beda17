#include "nuv_data_structures/rope/rope.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHigh = kOnes * 0x80;
constexpr uint64_t kLow7 = kOnes * 0x7F;

uint64_t load_word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Marks (bit 7 of the byte) every byte that may start a line break: LF, VT,
// FF, CR, and any non-ASCII byte (NEL, LS and PS are multi-byte). Exact per
// byte: the biased sums stay within each byte, so nothing carries across.
uint64_t break_candidates(uint64_t w) {
  const uint64_t low = w & kLow7;
  const uint64_t in_0a_0d =
      (kOnes * (127 + 0x0E) - low) & ~w & (low + kOnes * (127 - 0x09)) & kHigh;
  return in_0a_0d | (w & kHigh);
}

// Byte length of the line break at `text[i]`, or 0 when none starts there.
size_t break_length(std::string_view text, size_t i) {
  const uint8_t b = uint8_t(text[i]);
  if (b >= 0x0A && b <= 0x0D) {
    return b == 0x0D && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  }
  if (b == 0xC2) {
    return i + 1 < text.size() && uint8_t(text[i + 1]) == 0x85 ? 2 : 0;
  }
  if (b == 0xE2) {
    return i + 2 < text.size() && uint8_t(text[i + 1]) == 0x80 && (uint8_t(text[i + 2]) | 1) == 0xA9
               ? 3
               : 0;
  }
  return 0;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
  NUV_CHECK(text.size() <= UINT32_MAX, "line index over a text of 4 GiB or more");
  len_ = uint32_t(text.size());
  line_starts_.push_back(0);
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      const uint64_t m = break_candidates(load_word(text.data() + i));
      if (m == 0) {
        i += 8;
        continue;
      }
      // Jump to the first candidate byte.
      if constexpr (std::endian::native == std::endian::little)
        i += size_t(std::countr_zero(m)) >> 3;
    }
    const size_t k = break_length(text, i);
    if (k == 0) {
      ++i;
      continue;
    }
    i += k;
    line_starts_.push_back(uint32_t(i));
  }
}

uint32_t LineIndex::line_of(uint32_t offset) const {
  // The last line start at or before the offset. A CR LF pair's line start is
  // after the LF, so an offset between the two stays on the earlier line.
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  return uint32_t(it - line_starts_.begin()) - 1;
}

uint32_t LineIndex::utf16_units(std::string_view text) {
  // Units = bytes − continuation bytes (10xxxxxx) + 4-byte lead bytes
  // (11110xxx), counted eight bytes at a time.
  const char* p = text.data();
  const size_t n = text.size();
  size_t units = n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = load_word(p + i);
    const uint64_t continuation = w & ~(w << 1) & kHigh;
    const uint64_t lead4 = w & (w << 1) & (w << 2) & (w << 3) & kHigh;
    units -= size_t(std::popcount(continuation));
    units += size_t(std::popcount(lead4));
  }
  for (; i < n; ++i) {
    const uint8_t b = uint8_t(p[i]);
    units -= (b & 0xC0) == 0x80;
    units += b >= 0xF0;
  }
  return uint32_t(units);
}

std::pair<uint32_t, uint32_t> get_line_column(const LineIndex& rope, uint32_t offset,
                                              std::string_view text) {
  if (offset > rope.len_bytes()) internal_error("called `Result::unwrap()` on an `Err` value");
  if (offset > text.size() || !utf8::is_char_boundary(text, offset)) {
    internal_error("byte index " + std::to_string(offset) + " is not a char boundary");
  }
  const uint32_t line = rope.line_of(offset);
  const uint32_t start = rope.line_start(line);
  return {line, LineIndex::utf16_units(text.substr(start, offset - start))};
}

}  // namespace nuv
