// UTF-8 encoding and decoding shared by every stage that walks text by
// character. Inputs are valid UTF-8 (the binding checks what the host hands
// over); the decoder still never reads past the end it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nuv::utf8 {

// Whether every byte is below 0x80.
inline bool is_ascii(std::string_view text) {
  const char* s = text.data();
  size_t n = text.size();
  // Eight bytes at a time: any set high bit means non-ASCII.
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, s, 8);
    if ((word & 0x8080808080808080ull) != 0) return false;
    s += 8;
    n -= 8;
  }
  for (; n != 0; --n, ++s) {
    if (uint8_t(*s) >= 0x80) return false;
  }
  return true;
}

// Writes `c` (a Unicode scalar value) into `out`; returns the byte count.
inline size_t encode(char32_t c, char out[4]) {
  if (c < 0x80) {
    out[0] = char(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = char(0xC0 | (c >> 6));
    out[1] = char(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (c >> 18));
  out[1] = char(0x80 | ((c >> 12) & 0x3F));
  out[2] = char(0x80 | ((c >> 6) & 0x3F));
  out[3] = char(0x80 | (c & 0x3F));
  return 4;
}

// Byte length of the character whose lead byte is `lead` (1 for a stray
// continuation byte, so that a walk always advances).
inline size_t sequence_length(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

inline bool is_char_boundary(std::string_view text, size_t index) {
  if (index == 0 || index == text.size()) return true;
  if (index > text.size()) return false;
  return (uint8_t(text[index]) & 0xC0) != 0x80;
}

// Length of the well-formed sequence at `text[i]` (its lead byte and as
// many continuation bytes as it announces), or 1 when it is not one.
inline size_t valid_sequence_length(const uint8_t* p, const uint8_t* end) {
  const size_t n = sequence_length(*p);
  if (n == 1 || size_t(end - p) < n) return 1;
  for (size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 1;
  }
  return n;
}
inline size_t valid_sequence_length(std::string_view text, size_t i) {
  const auto* base = reinterpret_cast<const uint8_t*>(text.data());
  return valid_sequence_length(base + i, base + text.size());
}

// Decodes the character at `text[*pos]` and advances `*pos` past it. Text
// may be any bytes: a stray continuation byte, a lead byte without its
// continuation bytes (truncated, or followed by something else) yields
// U+FFFD and consumes just that byte, so the bytes after it keep their own
// meaning.
inline char32_t decode(std::string_view text, size_t* pos) {
  const size_t i = *pos;
  const uint8_t b0 = uint8_t(text[i]);
  if (b0 < 0x80) {
    *pos = i + 1;
    return b0;
  }
  const size_t n = sequence_length(b0);
  if (n == 1 || i + n > text.size()) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (size_t k = 1; k < n; ++k) {
    if ((uint8_t(text[i + k]) & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
  }
  char32_t c;
  if (n == 2) {
    c = char32_t(b0 & 0x1F) << 6 | (uint8_t(text[i + 1]) & 0x3F);
  } else if (n == 3) {
    c = char32_t(b0 & 0x0F) << 12 | char32_t(uint8_t(text[i + 1]) & 0x3F) << 6 |
        (uint8_t(text[i + 2]) & 0x3F);
  } else {
    c = char32_t(b0 & 0x07) << 18 | char32_t(uint8_t(text[i + 1]) & 0x3F) << 12 |
        char32_t(uint8_t(text[i + 2]) & 0x3F) << 6 | (uint8_t(text[i + 3]) & 0x3F);
  }
  *pos = i + n;
  return c;
}

}  // namespace nuv::utf8
