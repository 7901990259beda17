// Bulk scans over the source bytes: find the first byte of a class.
//
// The lexer's hot loops (identifier runs, string bodies, comments, template
// chunks, white space after a line break, JSX text) all reduce to "skip
// bytes until one of a few classes". Each class is a type with a 256-entry
// table (the portable scalar test) and, on x86-64, an SSE2 test of 16 bytes
// at once. The portable path tests 8 bytes at a time with word arithmetic
// where the class is a small set of byte values, so 64-bit Arm (which has no
// SSE2) stays off the byte-at-a-time loop for the common classes.
//
// Every scan is bounded by `end`: a block is loaded only when 16 (or 8)
// bytes remain, the rest is tested byte by byte. The source is a view of
// exactly its bytes; nothing past `end` is ever read.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#define NUV_LEXER_SSE2 1
#else
#define NUV_LEXER_SSE2 0
#endif

namespace nuv::parser::scan {

using ByteTable = std::array<bool, 256>;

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
  static constexpr bool kInvert = false;
  static constexpr uint64_t kBytes[] = {Bytes...};
#if NUV_LEXER_SSE2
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
  static constexpr bool kInvert = true;
  static constexpr uint64_t kBytes[] = {Bytes...};
#if NUV_LEXER_SSE2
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
#if NUV_LEXER_SSE2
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

namespace detail {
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

inline uint64_t load_le64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}
}  // namespace detail

// The portable path: 8 bytes per step for byte-set classes, the scalar loop
// otherwise.
template <typename Set>
inline const uint8_t* find_portable(const uint8_t* p, const uint8_t* end) {
  if constexpr (Set::kSwar) {
    while (end - p >= 8) {
      const uint64_t w = detail::load_le64(p);
      uint64_t hit = 0;
      for (uint64_t b : Set::kBytes) hit |= detail::eq_bytes(w, b);
      if constexpr (Set::kInvert) {
        // The first stop is the first byte without a hit.
        const uint64_t miss = ~hit & detail::kHighs;
        if (miss) return p + (__builtin_ctzll(miss) >> 3);
      } else if (hit) {
        return p + (__builtin_ctzll(hit) >> 3);
      }
      p += 8;
    }
  }
  return find_scalar<Set>(p, end);
}

// The first byte in [p, end) that belongs to `Set`, or `end`.
template <typename Set>
inline const uint8_t* find(const uint8_t* p, const uint8_t* end) {
#if NUV_LEXER_SSE2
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

}  // namespace nuv::parser::scan
