#include "nuv_sourcemap/encode/encode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::sourcemap {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Room one token may take besides its ";" run: a "," and five VLQs of at
// most seven characters (a 32-bit magnitude doubled plus a sign is 33 bits).
constexpr size_t kTokenRoom = 1 + 5 * 7;
constexpr size_t kGrowStep = 64 * 1024;
constexpr size_t kFirstStep = 256;

// The VLQ value of `a - b`: the magnitude doubled, the low bit set when
// negative. 33 bits at most.
inline uint64_t vlq_value(uint32_t a, uint32_t b) {
  const int64_t d = int64_t(a) - int64_t(b);
  const uint64_t negative = uint64_t(d) >> 63;
  // |d| * 2 + sign, without a branch: (d ^ -neg) + neg is |d|.
  return ((uint64_t(d) ^ (0 - negative)) + negative) << 1 | negative;
}

// The one character of the VLQ of each difference in [-32, 31], indexed by
// the difference plus 32; 0 where it takes two characters (|d| > 15).
constexpr std::array<uint8_t, 64> kOneChar = [] {
  std::array<uint8_t, 64> table{};
  for (int d = -32; d < 32; ++d) {
    const int v = d < 0 ? -d * 2 + 1 : d * 2;
    table[size_t(d + 32)] = v < 32 ? uint8_t(kBase64[v]) : 0;
  }
  return table;
}();

inline char* write_vlq(char* p, uint64_t v) {
  while (v >= 32) {
    *p++ = kBase64[(v & 31) | 32];
    v >>= 5;
  }
  *p++ = kBase64[v];
  return p;
}

// Stores `word` with its low byte first.
inline void store_le64(char* p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  std::memcpy(p, &word, 8);
}

// Grows `out` to at least `pos + need` bytes (the text ends at `pos`), by
// one step, and returns its data.
[[gnu::noinline]] char* grow_text(std::string& out, size_t pos, size_t need, size_t& step) {
  const size_t target = pos + std::max(need, step);
  step = std::min(step * 2, kGrowStep);
  if (target > out.capacity()) out.reserve(std::max(target, out.capacity() * 2));
  out.resize(target);
  return out.data();
}

[[noreturn, gnu::cold]] void range_out_of_bounds(size_t first, size_t end, size_t len) {
  internal_error("range " + std::to_string(first) + ".." + std::to_string(end) +
                 " out of range for slice of length " + std::to_string(len));
}

}  // namespace

void encode_mappings(std::span<const SourceMapToken> tokens, size_t first, size_t end,
                     MappingsState state, std::string& out) {
  if (first > end || end > tokens.size()) range_out_of_bounds(first, end, tokens.size());
  if (first == end) return;

  // Write through a raw cursor into the string grown ahead of it; each token
  // checks for room once and then stores without bounds checks. The size
  // runs ahead of the cursor by at most one step, so that the zero fill of
  // `resize` touches little more memory than the text needs. The first step
  // is the room the caller reserved and the steps double from there: a small
  // map then fills a few bytes, not a whole step.
  const size_t start = out.size();
  size_t step = std::clamp(out.capacity() - start, kFirstStep, kGrowStep);
  char* base = grow_text(out, start, kTokenRoom + 1, step);
  char* limit = base + out.size();
  char* p = base + start;
  // The running state, kept in locals so that it stays in registers.
  uint32_t prev_line = state.prev_dst_line;
  uint32_t prev_col = state.prev_dst_col;
  uint32_t prev_source = state.prev_source_id;
  uint32_t prev_src_line = state.prev_src_line;
  uint32_t prev_src_col = state.prev_src_col;
  uint32_t prev_name = state.prev_name_id;

  for (size_t i = first; i < end; ++i) {
    const SourceMapToken& t = tokens[i];
    size_t semicolons = 0;
    if (t.dst_line != prev_line) {
      if (t.dst_line < prev_line) [[unlikely]] {
        out.resize(size_t(p - base));
        internal_error("sourcemap tokens should be ordered by generated line");
      }
      semicolons = t.dst_line - prev_line;
    }
    if (size_t(limit - p) < kTokenRoom + semicolons) [[unlikely]] {
      const size_t pos = size_t(p - base);
      base = grow_text(out, pos, kTokenRoom + semicolons, step);
      limit = base + out.size();
      p = base + pos;
    }
    if (semicolons != 0) {
      if (semicolons == 1) {
        *p = ';';
      } else {
        std::memset(p, ';', semicolons);
      }
      p += semicolons;
      prev_line = t.dst_line;
      prev_col = 0;
    } else if (i != 0) {
      *p++ = ',';
    }

    const uint32_t col = prev_col;
    prev_col = t.dst_col;
    if (t.source_id == kNoId) {
      p = write_vlq(p, vlq_value(t.dst_col, col));
      continue;
    }
    const bool has_name = t.name_id != kNoId;
    // Each difference biased by 32: below 64 it indexes the one-character
    // table, which holds 0 where the value takes more characters. A token
    // without a name encodes a zero difference there, never written.
    const uint64_t d0 = uint64_t(int64_t(t.dst_col) - int64_t(col) + 32);
    const uint64_t d1 = uint64_t(int64_t(t.source_id) - int64_t(prev_source) + 32);
    const uint64_t d2 = uint64_t(int64_t(t.src_line) - int64_t(prev_src_line) + 32);
    const uint64_t d3 = uint64_t(int64_t(t.src_col) - int64_t(prev_src_col) + 32);
    const uint64_t d4 = has_name ? uint64_t(int64_t(t.name_id) - int64_t(prev_name) + 32) : 32;
    uint64_t word = 0;
    if ((d0 | d1 | d2 | d3 | d4) < 64) {
      word = uint64_t(kOneChar[d0]) | uint64_t(kOneChar[d1]) << 8 | uint64_t(kOneChar[d2]) << 16 |
             uint64_t(kOneChar[d3]) << 24 | uint64_t(kOneChar[d4]) << 32;
    }
    constexpr uint64_t kLows = 0x0101010101ull;
    constexpr uint64_t kHighs = 0x8080808080ull;
    if (((word - kLows) & ~word & kHighs) == 0) {
      // The common case: every value is one character (no byte of the word
      // is 0). One 8-byte store; the room check above left more than 8
      // bytes free.
      store_le64(p, word);
      p += has_name ? 5 : 4;
    } else {
      p = write_vlq(p, vlq_value(t.dst_col, col));
      p = write_vlq(p, vlq_value(t.source_id, prev_source));
      p = write_vlq(p, vlq_value(t.src_line, prev_src_line));
      p = write_vlq(p, vlq_value(t.src_col, prev_src_col));
      if (has_name) p = write_vlq(p, vlq_value(t.name_id, prev_name));
    }
    if (has_name) prev_name = t.name_id;
    prev_source = t.source_id;
    prev_src_line = t.src_line;
    prev_src_col = t.src_col;
  }
  out.resize(size_t(p - base));
}

}  // namespace nuv::sourcemap
