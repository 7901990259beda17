// Bulk scans over text bytes: find the first byte of a class.
//
// The lexer's hot loops (identifier runs, string bodies, comments, template
// chunks, white space after a line break, JSX text) and every line table
// (diagnostics, the line index, source maps, comment reflowing) reduce to
// "skip bytes until one of a few classes". Each class is a type with a
// 256-entry table (the portable scalar test) and, on x86-64, an SSE2 test of
// 16 bytes at once. The portable path tests 8 bytes at a time with word
// arithmetic where the class has a word test, so 64-bit Arm (which has no
// SSE2) stays off the byte-at-a-time loop for the common classes.
//
// Each stage has its own idea of a line end; the named line-terminator sets
// below keep them apart, with the length of the terminator at a stop.
//
// Every scan is bounded by `end`: a block is loaded only when 16 (or 8)
// bytes remain, the rest is tested byte by byte. The source is a view of
// exactly its bytes; nothing past `end` is ever read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#define NUV_SCAN_SSE2 1
#else
#define NUV_SCAN_SSE2 0
#endif

namespace nuv::scan {

using ByteTable = std::array<bool, 256>;

// Word arithmetic on 8 bytes, the first byte lowest.
namespace word {
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;
constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Full;

// High bit set in exactly the bytes of `w` equal to `b`. The additions stay
// inside each byte (at most 0x7F + 0x7F), so no flag leaks into a
// neighbour; the NoneOf classes rely on that.
inline uint64_t eq_bytes(uint64_t w, uint64_t b) {
  const uint64_t x = w ^ (b * kOnes);
  return ~(((x & kLows) + kLows) | x | kLows);
}

// High bit set in the bytes of `w` that are not ASCII.
inline uint64_t non_ascii(uint64_t w) { return w & kHighs; }

// High bit set in exactly the ASCII bytes of `w` in [lo, hi] (hi at most
// 0x7F). The biased sums stay within each byte, so nothing carries across.
inline uint64_t in_ascii_range(uint64_t w, uint8_t lo, uint8_t hi) {
  const uint64_t low = w & kLows;
  return (kOnes * (0x80u + hi) - low) & (low + kOnes * (0x80u - lo)) & ~w & kHighs;
}

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}
}  // namespace word

constexpr ByteTable table_of(std::initializer_list<uint8_t> bytes) {
  ByteTable t{};
  for (uint8_t b : bytes) t[b] = true;
  return t;
}

// Stops at any of `Bytes`.
template <uint8_t... Bytes>
struct AnyOf {
  static constexpr ByteTable kTable = table_of({Bytes...});
  static constexpr bool kSwar = true;
  // High bit set in the stops of `w`, exactly.
  static uint64_t stops(uint64_t w) { return (word::eq_bytes(w, Bytes) | ...); }
#if NUV_SCAN_SSE2
  static __m128i match(__m128i v) {
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(Bytes))))), ...);
    return m;
  }
#endif
};

// Stops at every byte except `Bytes`.
template <uint8_t... Bytes>
struct NoneOf {
  static constexpr ByteTable kTable = [] {
    ByteTable t = table_of({Bytes...});
    for (bool& b : t) b = !b;
    return t;
  }();
  static constexpr bool kSwar = true;
  // Exact per byte, as eq_bytes is: the first stop is the first byte
  // without a hit.
  static uint64_t stops(uint64_t w) { return ~(word::eq_bytes(w, Bytes) | ...) & word::kHighs; }
#if NUV_SCAN_SSE2
  static __m128i match(__m128i v) {
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(Bytes))))), ...);
    return _mm_xor_si128(m, _mm_set1_epi8(char(0xFF)));
  }
#endif
};

// Stops at every byte that is not an ASCII identifier part ($, 0-9, A-Z, _,
// a-z); in particular at `\` and at every byte of 0x80 and above.
struct IdentifierStop {
  static constexpr ByteTable kTable = [] {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) {
      const bool part = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                        (b >= '0' && b <= '9') || b == '$' || b == '_';
      t[size_t(b)] = !part;
    }
    return t;
  }();
  static constexpr bool kSwar = false;
#if NUV_SCAN_SSE2
  // x - lo <= hi - lo, unsigned, as min(x - lo, k) == x - lo.
  static __m128i in_range(__m128i v, char lo, char span) {
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(span)), t);
  }
  static __m128i match(__m128i v) {
    const __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 25);
    const __m128i digit = in_range(v, '0', 9);
    const __m128i dollar = _mm_cmpeq_epi8(v, _mm_set1_epi8('$'));
    const __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
    const __m128i part = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(dollar, under));
    return _mm_xor_si128(part, _mm_set1_epi8(char(0xFF)));
  }
#endif
};

// Line-terminator sets. Each names one stage's idea of a line end by the
// bytes that can begin one; the `*_length` functions below confirm a stop.

// LF and CR (CR LF is one end): code frames of diagnostics.
using LineFeedOrReturn = AnyOf<'\n', '\r'>;

// ECMAScript line terminators: LF, CR, and 0xE2, the first byte of LINE
// SEPARATOR (E2 80 A8) and PARAGRAPH SEPARATOR (E2 80 A9). The lexer and the
// printer's comment lines.
using JsLineTerminatorLead = AnyOf<'\n', '\r', 0xE2>;

// The line breaks editors count: LF, VT, FF, CR (0x0A-0x0D), and every
// non-ASCII byte, since NEL (C2 85), LS and PS are multi-byte. The line
// index of source locations.
struct UnicodeLineBreakLead {
  static constexpr ByteTable kTable = [] {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = (b >= 0x0A && b <= 0x0D) || b >= 0x80;
    return t;
  }();
  static constexpr bool kSwar = true;
  static uint64_t stops(uint64_t w) {
    return word::in_ascii_range(w, 0x0A, 0x0D) | word::non_ascii(w);
  }
#if NUV_SCAN_SSE2
  static __m128i match(__m128i v) {
    // movemask reads the high bit, which the non-ASCII bytes carry already.
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
    const __m128i breaks = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(3)), t);
    return _mm_or_si128(breaks, v);
  }
#endif
};

// LF, CR and every non-ASCII byte: where a line of source-map columns stops
// being one column per byte, or ends (LS and PS included, as non-ASCII).
struct LineFeedReturnOrNonAscii {
  static constexpr ByteTable kTable = [] {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = b == '\n' || b == '\r' || b >= 0x80;
    return t;
  }();
  static constexpr bool kSwar = true;
  static uint64_t stops(uint64_t w) { return LineFeedOrReturn::stops(w) | word::non_ascii(w); }
#if NUV_SCAN_SSE2
  static __m128i match(__m128i v) { return _mm_or_si128(LineFeedOrReturn::match(v), v); }
#endif
};

// The scalar loop: four table tests per step.
template <typename Set>
inline const uint8_t* find_scalar(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 4) {
    if (Set::kTable[p[0]]) return p;
    if (Set::kTable[p[1]]) return p + 1;
    if (Set::kTable[p[2]]) return p + 2;
    if (Set::kTable[p[3]]) return p + 3;
    p += 4;
  }
  while (p < end && !Set::kTable[*p]) ++p;
  return p;
}

// The portable path: 8 bytes per step for classes with a word test, the
// scalar loop otherwise.
template <typename Set>
inline const uint8_t* find_portable(const uint8_t* p, const uint8_t* end) {
  if constexpr (Set::kSwar) {
    while (end - p >= 8) {
      const uint64_t hit = Set::stops(word::load_le64(p));
      if (hit) return p + (__builtin_ctzll(hit) >> 3);
      p += 8;
    }
  }
  return find_scalar<Set>(p, end);
}

// The first byte in [p, end) that belongs to `Set`, or `end`.
template <typename Set>
inline const uint8_t* find(const uint8_t* p, const uint8_t* end) {
#if NUV_SCAN_SSE2
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(Set::match(v));
    if (mask) return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
  return find_scalar<Set>(p, end);
#else
  return find_portable<Set>(p, end);
#endif
}

// Byte length of the LF, CR or CR LF at `p`, or 0; `p` is below `end`.
inline size_t line_feed_or_return_length(const uint8_t* p, const uint8_t* end) {
  if (*p == '\n') return 1;
  if (*p != '\r') return 0;
  return end - p >= 2 && p[1] == '\n' ? 2 : 1;
}

// Whether LINE SEPARATOR or PARAGRAPH SEPARATOR starts at `p`.
inline bool is_ls_or_ps(const uint8_t* p, const uint8_t* end) {
  return end - p >= 3 && p[0] == 0xE2 && p[1] == 0x80 && (p[2] | 1) == 0xA9;
}

// Byte length of the ECMAScript line terminator at `p` (LF, CR, CR LF, LS,
// PS), or 0.
inline size_t js_line_terminator_length(const uint8_t* p, const uint8_t* end) {
  if (*p < 0x80) return line_feed_or_return_length(p, end);
  return is_ls_or_ps(p, end) ? 3 : 0;
}

// Byte length of the Unicode line break at `p` (LF, VT, FF, CR, CR LF, NEL,
// LS, PS), or 0.
inline size_t unicode_line_break_length(const uint8_t* p, const uint8_t* end) {
  const uint8_t b = *p;
  if (b >= 0x0A && b <= 0x0D) return b == 0x0D && end - p >= 2 && p[1] == '\n' ? 2 : 1;
  if (b == 0xC2) return end - p >= 2 && p[1] == 0x85 ? 2 : 0;
  return is_ls_or_ps(p, end) ? 3 : 0;
}

}  // namespace nuv::scan
