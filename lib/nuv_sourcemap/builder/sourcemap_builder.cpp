#include "nuv_sourcemap/builder/sourcemap_builder.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv::sourcemap {
namespace {

static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");

using scan::word::eq_bytes;
using scan::word::kHighs;
using scan::word::load_le64;

[[noreturn, gnu::cold]] void index_out_of_bounds(size_t index, size_t len) {
  internal_error("index out of bounds: the len is " + std::to_string(len) + " but the index is " +
                 std::to_string(index));
}

// Length of the well-formed UTF-8 sequence at `p`, or 0 with `*bad` set to
// the length of its maximal ill-formed prefix (at least 1), which becomes
// one U+FFFD.
size_t utf8_sequence(const uint8_t* p, size_t left, size_t* bad) {
  const uint8_t b0 = p[0];
  size_t n;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    const uint8_t lower = k == 1 ? lo : 0x80;
    const uint8_t upper = k == 1 ? hi : 0xBF;
    if (k >= left || p[k] < lower || p[k] > upper) {
      *bad = k;
      return 0;
    }
  }
  return n;
}

// `bytes` as UTF-8 text, each maximal ill-formed subsequence replaced by
// U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out.push_back(char(p[i++]));
      continue;
    }
    size_t bad = 0;
    const size_t len = utf8_sequence(p + i, n - i, &bad);
    if (len != 0) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

}  // namespace

namespace detail {

uint32_t next_name_id(size_t count) {
  // The all-ones id means "no name", so the last usable id is one below it.
  NUV_CHECK(count < kNoId, "sourcemap names length should fit in u32");
  return uint32_t(count);
}

}  // namespace detail

SourcemapBuilder::SourcemapBuilder(std::string_view source_path, std::string_view source_text)
    : source_text_(source_text) {
  NUV_CHECK(source_text.size() <= UINT32_MAX, "sourcemap source text should fit in u32 offsets");
  owned_texts_.push_back(utf8_lossy(source_path));
  source_path_ = owned_texts_.back();
  const size_t len = source_text.size();
  tokens_.reserve(len / 4);
  names_.reserve(len / 64);
  line_starts_.reserve(len / 24 + 1);
  build_line_tables();
}

void SourcemapBuilder::build_line_tables() {
  const auto* s = reinterpret_cast<const uint8_t*>(source_text_.data());
  const size_t n = source_text_.size();
  size_t line_start = 0;
  line_starts_.push_back({0, ColumnTableId::none()});
  size_t i = 0;
  while (i < n) {
    // Straight to the first byte that ends a line or is not ASCII.
    i = size_t(scan::find<scan::LineFeedReturnOrNonAscii>(s + i, s + n) - s);
    if (i == n) break;
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      if (b == '\r' && i < n && s[i] == '\n') ++i;
      if (b == '\n' || b == '\r') {
        line_start = i;
        line_starts_.push_back({uint32_t(i), ColumnTableId::none()});
      }
      continue;
    }

    // First non-ASCII character of the line: the rest of the line, its
    // terminator included, gets one column per byte.
    const ColumnTableId table_id = ColumnTableId::from_usize(column_tables_.size());
    const uint32_t first = uint32_t(i - line_start);
    const size_t begin = column_data_.size();
    uint32_t column = first;
    bool terminated = false;
    while (i < n) {
      const uint8_t lead = s[i];
      if (lead < 0x80) {
        column_data_.push_back(column);
        ++i;
        if (lead == '\n' || lead == '\r') {
          if (lead == '\r' && i < n && s[i] == '\n') {
            // The LF of a CR LF pair, one column after the CR as on an
            // ASCII line.
            column_data_.push_back(column + 1);
            ++i;
          }
          terminated = true;
          break;
        }
        ++column;
        continue;
      }
      // A malformed or cut-off sequence counts one column per byte, as a
      // decoder reads it.
      const size_t len = utf8::valid_sequence_length(s + i, s + n);
      const bool separator = scan::is_ls_or_ps(s + i, s + n);
      column_data_.insert(column_data_.end(), len, column);
      i += len;
      if (separator) {
        terminated = true;
        break;
      }
      // Two UTF-16 units above U+FFFF; never more columns than bytes.
      column += len == 4 ? 2 : 1;
    }
    // The end-of-text position of a last line without a terminator.
    if (!terminated) column_data_.push_back(column);
    column_tables_.push_back({begin, column_data_.size() - begin, first});
    line_starts_.back().column_table = table_id;
    if (terminated) {
      line_start = i;
      line_starts_.push_back({uint32_t(i), ColumnTableId::none()});
    }
  }
}

uint32_t SourcemapBuilder::find_line(uint32_t offset) {
  // Tuned for printing in source order: the line of the previous lookup or
  // one of the next few is the usual answer; long jumps binary-search.
  const LineStart* lines = line_starts_.data();
  const size_t count = line_starts_.size();
  const auto starts_after = [](uint32_t off, const LineStart& line) { return off < line.start; };
  size_t c = last_line_;
  if (offset < lines[c].start) {
    // Line 0 starts at 0, so c > 0 here and the walk stays in the table.
    size_t steps = 0;
    while (lines[c].start > offset && steps < 16) {
      --c;
      ++steps;
    }
    if (lines[c].start > offset) {
      c = size_t(std::upper_bound(lines, lines + c, offset, starts_after) - lines) - 1;
    }
  } else if (count - c < 17) {
    while (c + 1 < count && lines[c + 1].start <= offset) ++c;
  } else {
    size_t k = 1;
    while (k <= 16 && lines[c + k].start <= offset) ++k;
    if (k <= 16) {
      c += k - 1;
    } else {
      c = size_t(std::upper_bound(lines + c + 17, lines + count, offset, starts_after) - lines) - 1;
    }
  }
  last_line_ = c;
  return uint32_t(c);
}

uint32_t SourcemapBuilder::source_column(uint32_t line, uint32_t offset) const {
  const LineStart& start = line_starts_[line];
  const uint32_t column = offset - start.start;
  if (start.column_table.is_none()) return column;
  const ColumnTable& table = column_tables_[start.column_table.index()];
  if (column < table.first) return column;
  const size_t index = column - table.first;
  // Only an offset past the end of the text falls outside the table.
  if (index >= table.len) index_out_of_bounds(index, table.len);
  return column_data_[table.begin + index];
}

void SourcemapBuilder::scan_generated(std::string_view output) {
  const auto* s = reinterpret_cast<const uint8_t*>(output.data());
  const size_t n = output.size();
  size_t i = generated_scanned_;
  if (i > n) index_out_of_bounds(i, n);
  // A CR that ended the previous scan and an LF that starts this one are
  // one terminator, already counted.
  if (i > 0 && i < n && s[i - 1] == '\r' && s[i] == '\n') ++i;
  uint64_t line = generated_line_;
  uint64_t column = generated_column_;
  while (i < n) {
    if (n - i < 8 && n >= 8) {
      // Most scans cover a few bytes since the last mapping: the last eight
      // bytes of the output, shifted so that only the unscanned ones stay,
      // settle a plain ASCII tail at once.
      const size_t tail = n - i;
      const uint64_t w = load_le64(s + n - 8) >> (64 - 8 * tail);
      if (!(w & kHighs) && !eq_bytes(w, '\r')) {
        // ASCII with LF line ends only: count them, and the columns after
        // the last.
        const uint64_t feeds = eq_bytes(w, '\n');
        if (feeds) {
          line += uint64_t(std::popcount(feeds));
          column = tail - (size_t(63 - std::countl_zero(feeds)) / 8 + 1);
        } else {
          column += tail;
        }
        i = n;
        break;
      }
    }
    if (n - i >= 8) {
      const uint64_t w = load_le64(s + i);
      const uint64_t line_ends = scan::LineFeedOrReturn::stops(w);
      const uint64_t high = w & kHighs;
      if (line_ends) {
        // The lowest marked byte is exact. When only ASCII comes before
        // it, that is one column a byte, and the line end is read below.
        const uint64_t first = line_ends & (~line_ends + 1);
        if ((high & (first - 1)) == 0) {
          const size_t ascii = size_t(std::countr_zero(first)) / 8;
          column += ascii;
          i += ascii;
        }
      } else {
        if (!high) {
          column += 8;
          i += 8;
          continue;
        }
        if (!eq_bytes(w, 0xE2)) {
          // No line separator can start here. UTF-16 units: every byte but
          // continuation bytes (10xxxxxx), plus one more for each lead byte
          // of a four-byte character (11110xxx).
          const uint64_t continuation = high & ~(w << 1);
          const uint64_t four_byte_lead = high & (w << 1) & (w << 2) & (w << 3);
          column +=
              8 - uint64_t(std::popcount(continuation)) + uint64_t(std::popcount(four_byte_lead));
          i += 8;
          continue;
        }
      }
    }
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      if (b == '\n' || b == '\r') {
        if (b == '\r' && i < n && s[i] == '\n') ++i;
        ++line;
        column = 0;
      } else {
        ++column;
      }
    } else if (scan::is_ls_or_ps(s + i, s + n)) {
      i += 3;
      ++line;
      column = 0;
    } else {
      column += uint64_t((b & 0xC0) != 0x80) + uint64_t(b >= 0xF0);
      ++i;
    }
  }
  generated_scanned_ = n;
  generated_line_ = line;
  generated_column_ = column;
}

uint32_t SourcemapBuilder::intern_name(std::string_view name) {
  if (auto it = names_map_.find(name); it != names_map_.end()) return it->second;
  const uint32_t id = detail::next_name_id(names_.size());
  // The printer passes names that are slices of the source text; those are
  // kept as views, anything else is copied so that it cannot dangle.
  const std::less<const char*> before;
  const char* const text_begin = source_text_.data();
  const char* const text_end = text_begin + source_text_.size();
  const bool in_source = !name.empty() && !before(name.data(), text_begin) &&
                         !before(text_end, name.data() + name.size());
  std::string_view kept = name;
  if (!in_source) {
    owned_texts_.emplace_back(name);
    kept = owned_texts_.back();
  }
  names_.push_back(kept);
  names_map_.emplace(kept, id);
  return id;
}

void SourcemapBuilder::add_mapping_slow(std::string_view output, uint32_t source_offset,
                                        std::optional<std::string_view> name) {
  const uint32_t line = find_line(source_offset);
  const uint32_t column = source_column(line, source_offset);
  scan_generated(output);
  NUV_CHECK(generated_line_ <= UINT32_MAX && generated_column_ <= UINT32_MAX,
            "sourcemap generated position should fit in u32");
  const uint32_t name_id = name ? intern_name(*name) : kNoId;
  tokens_.push_back(
      {uint32_t(generated_line_), uint32_t(generated_column_), line, column, 0, name_id});
  last_position_ = source_offset;
}

SourceMap SourcemapBuilder::into_sourcemap() && {
  SourceMap map;
  // The vectors move over with their spare room: shrinking would copy every
  // token for memory that is freed as soon as the map has been handed out.
  map.names = std::move(names_);
  map.tokens = std::move(tokens_);
  map.sources.push_back(source_path_);
  map.sources_content.emplace_back(source_text_);
  // The views above point into these; a deque keeps them where they are.
  map.owned_texts = std::move(owned_texts_);
  // Drop the tables and names map. What is left behaves as a builder over an
  // empty source, so that a call on it after finishing reads nothing stale.
  *this = SourcemapBuilder({}, {});
  return map;
}

}  // namespace nuv::sourcemap
