/*
 * Decides whether characters and whole texts qualify as identifiers, using a class table for ASCII
 * and two-level bit tables for the rest. The name check tests the first character on its own, then
 * runs through ASCII in groups of eight, four and one, and falls back to going character by
 * character, decoding where needed, once it meets a non-ASCII byte.
 */
#include "nuv_syntax/identifier/identifier.h"

#include <cstring>

#include "nuv_allocator/text/utf8.h"

namespace nuv {

namespace {

// One block of code points: a bit per code point for each class.
struct IdBlock {
  uint64_t start[4];
  uint64_t part[4];
};

#include "nuv_syntax/identifier/identifier_tables.inc"

static_assert(sizeof(IdBlock::start) * 8 == size_t(1) << kIdBlockShift);

// c must be below kIdLimit; the callers test that first.
inline const IdBlock& id_block(char32_t c) { return kIdBlocks[kIdBlockIndex[c >> kIdBlockShift]]; }

// For U+00E9 the low byte is 233, so this reads word 3, bit 41.
inline bool bit(const uint64_t* words, char32_t c) { return (words[(c >> 6) & 3] >> (c & 63)) & 1; }

}  // namespace

bool is_non_ascii_id_start(char32_t c) { return c < kIdLimit && bit(id_block(c).start, c); }

bool is_non_ascii_id_continue(char32_t c) { return c < kIdLimit && bit(id_block(c).part, c); }

namespace {

// The byte must be below 0x80, as the table has 128 entries.
inline uint8_t id_class(const uint8_t* p) { return ASCII_ID_CLASS[*p]; }

}  // namespace

bool is_identifier_name(std::string_view text) {
  if (text.empty()) return false;
  const auto* const begin = reinterpret_cast<const uint8_t*>(text.data());
  const auto* const end = begin + text.size();
  const uint8_t* p = begin;

  if (*p < 0x80) {
    if (!(id_class(p) & kIdStartBit)) return false;
    ++p;
  } else {
    size_t pos = 0;
    if (!is_non_ascii_id_start(utf8::decode(text, &pos))) return false;
    p += pos;
  }

  // Plain ASCII, a group at a time while the group has no byte above 127.
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (word & 0x8080808080808080ull) break;
    // The AND keeps the continue bit just when all eight bytes have it.
    const uint8_t all = id_class(p) & id_class(p + 1) & id_class(p + 2) & id_class(p + 3) &
                        id_class(p + 4) & id_class(p + 5) & id_class(p + 6) & id_class(p + 7);
    if (!(all & kIdContinueBit)) return false;
    p += 8;
  }
  // Also useful after the break above, as the group's first four bytes may still be ASCII.
  if (end - p >= 4) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    if (!(word & 0x80808080u)) {
      const uint8_t all = id_class(p) & id_class(p + 1) & id_class(p + 2) & id_class(p + 3);
      if (!(all & kIdContinueBit)) return false;
      p += 4;
    }
  }
  while (p < end && *p < 0x80) {
    if (!(id_class(p) & kIdContinueBit)) return false;
    ++p;
  }

  // From the first non-ASCII byte on, character by character.
  size_t pos = size_t(p - begin);
  while (pos < text.size()) {
    const uint8_t b = uint8_t(text[pos]);
    if (b < 0x80) {
      if (!(ASCII_ID_CLASS[b] & kIdContinueBit)) return false;
      ++pos;
    } else if (!is_non_ascii_id_continue(utf8::decode(text, &pos))) {
      return false;
    }
  }
  return true;
}

}  // namespace nuv
