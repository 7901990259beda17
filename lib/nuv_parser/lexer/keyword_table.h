// The keyword lookup, inline for the identifier handlers (lexer-internal).
//
// One perfect-hash probe picks the only keyword a text can be; the text is
// then compared with it as two 64-bit words when 16 bytes can be read from
// the text's start, which is the case everywhere but the last 16 bytes of
// the source.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "nuv_parser/lexer/token_kind.h"
#include "nuv_syntax/perfect_hash/perfect_hash.h"

namespace nuv::parser::keyword_detail {

struct KeywordEntry {
  alignas(16) char text[16];  // NUL-padded
  uint8_t length;
  TokenKind kind;
};

#include "nuv_parser/lexer/keyword_table.inc"

static_assert(kKeywordMaxLength < 16);

// The masks that keep the first n bytes of a text read as two 64-bit words.
struct WordMasks {
  uint64_t lo;
  uint64_t hi;
};
inline constexpr auto kWordMasks = [] {
  std::array<WordMasks, 16> masks{};
  for (size_t n = 0; n < 16; ++n) {
    const size_t lo_bytes = n < 8 ? n : 8;
    const size_t hi_bytes = n < 8 ? 0 : n - 8;
    masks[n].lo = lo_bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * lo_bytes)) - 1;
    masks[n].hi = (uint64_t(1) << (8 * hi_bytes)) - 1;
  }
  return masks;
}();

// `readable`: how many bytes may be read from `text.data()` (at least
// text.size()). `kStartsLower`: the caller has seen that the first byte is
// a-z already (the lexer's dispatch on it).
template <bool kStartsLower = false>
inline TokenKind lookup(std::string_view text, size_t readable) {
  const size_t n = text.size();
  if (n < kKeywordMinLength || n > kKeywordMaxLength) return TokenKind::Ident;
  if constexpr (!kStartsLower) {
    const uint8_t first = uint8_t(text[0]);
    if (first < 'a' || first > 'z') return TokenKind::Ident;
  }
  const KeywordEntry& entry =
      kKeywordTable[perfect_hash::slot(text, kKeywordShape, kKeywordDisplacement)];
  if (entry.length != n) return TokenKind::Ident;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (readable >= 16) {
    uint64_t lo, hi, want_lo, want_hi;
    std::memcpy(&lo, text.data(), 8);
    std::memcpy(&hi, text.data() + 8, 8);
    std::memcpy(&want_lo, entry.text, 8);
    std::memcpy(&want_hi, entry.text + 8, 8);
    // Keep the text's own bytes; the entry is zero past its length.
    const WordMasks& keep = kWordMasks[n];
    return ((lo & keep.lo) ^ want_lo) | ((hi & keep.hi) ^ want_hi) ? TokenKind::Ident
                                                                     : entry.kind;
  }
#endif
  (void)readable;
  return std::memcmp(entry.text, text.data(), n) == 0 ? entry.kind : TokenKind::Ident;
}

}  // namespace nuv::parser::keyword_detail
