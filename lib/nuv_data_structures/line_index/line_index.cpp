/*
 * Scans a text once for line breaks, records the byte offset after each one, and answers later
 * queries by binary search in that ascending table. `get_line_column` validates the offset, finds
 * its line, then counts UTF-16 units from the line start up to the offset. The index holds offsets
 * only, so the caller must pass the same text again for the column.
 */
#include "nuv_data_structures/line_index/line_index.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv {

namespace {

// Appends the start of every line after the first.
template <typename Lead, size_t (*length)(const uint8_t*, const uint8_t*)>
void find_line_starts(std::string_view text, std::vector<uint32_t>& starts) {
  const auto* const begin = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = begin + text.size();
  const uint8_t* p = begin;
  while ((p = scan::find<Lead>(p, end)) != end) {
    const size_t k = length(p, end);
    // A lead byte need not start a break: the C2 of C2 A0 does not, so step past it and search on.
    if (k == 0) {
      ++p;
      continue;
    }
    p += k;
    // Recorded even when the break ends the text: "ab\n" gives starts 0 and 3, the last line being
    // empty.
    starts.push_back(uint32_t(p - begin));
  }
}

}  // namespace

LineIndex::LineIndex(std::string_view text, LineEnds ends) {
  // Must come before the narrowing below, since offsets are stored in 32 bits.
  NUV_CHECK(text.size() <= UINT32_MAX, "line index over a text of 4 GiB or more");
  len_ = uint32_t(text.size());
  line_starts_.push_back(0);
  switch (ends) {
    case LineEnds::Unicode:
      find_line_starts<scan::UnicodeLineBreakLead, scan::unicode_line_break_length>(text,
                                                                                    line_starts_);
      break;
    case LineEnds::LineFeedOrReturn:
      find_line_starts<scan::LineFeedOrReturn, scan::line_feed_or_return_length>(text,
                                                                                 line_starts_);
      break;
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
    const uint64_t w = scan::word::load_le64(reinterpret_cast<const uint8_t*>(p + i));
    // The shift brings bit 6 of each byte up to bit 7; bits crossing in from the neighbouring byte
    // land low and are masked off.
    const uint64_t continuation = w & ~(w << 1) & scan::word::kHighs;
    const uint64_t lead4 = w & (w << 1) & (w << 2) & (w << 3) & scan::word::kHighs;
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

std::pair<uint32_t, uint32_t> get_line_column(const LineIndex& index, uint32_t offset,
                                              std::string_view text) {
  if (offset > index.len_bytes()) internal_error("called `Result::unwrap()` on an `Err` value");
  if (offset > text.size() || !utf8::is_char_boundary(text, offset)) {
    internal_error("byte index " + std::to_string(offset) + " is not a char boundary");
  }
  const uint32_t line = index.line_of(offset);
  const uint32_t start = index.line_start(line);
  return {line, LineIndex::utf16_units(text.substr(start, offset - start))};
}

}  // namespace nuv
