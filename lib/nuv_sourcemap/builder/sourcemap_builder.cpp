#include "nuv_sourcemap/builder/sourcemap_builder.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/byte_scan.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv::sourcemap {
namespace {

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
}

void SourcemapBuilder::build_line_tables() {
  const auto* s = reinterpret_cast<const uint8_t*>(source_text_.data());
  const size_t n = source_text_.size();
  line_starts_.reserve(n / 24 + 1);
  size_t line_start = 0;
  line_starts_.push_back({0, ColumnTableId::none()});
  size_t i = 0;
  while (i < n) {
#if NUV_SCAN_SSE2
    // ASCII lines 16 bytes at a time, each line end a bit of the block's
    // mask, up to the first non-ASCII byte or the last whole block.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      uint32_t mask =
          uint32_t(_mm_movemask_epi8(scan::LineFeedReturnOrNonAscii::match(v)));
      bool non_ascii = false;
      while (mask != 0) {
        const size_t at = i + size_t(__builtin_ctz(mask));
        const uint8_t b = s[at];
        if (b >= 0x80) {
          non_ascii = true;
          i = at;
          break;
        }
        size_t next = at + 1;
        if (b == '\r' && next < n && s[next] == '\n') ++next;
        line_start = next;
        line_starts_.push_back({uint32_t(next), ColumnTableId::none()});
        // The bits of the bytes before the new line start are done.
        const size_t done = next - i;
        mask = done >= 16 ? 0 : mask & (~0u << done);
      }
      if (non_ascii) break;
      i = std::max(i + 16, line_start);
    }
    if (i >= n) break;
#endif
    // Straight to the first byte that ends a line or is not ASCII.
    i = size_t(scan::find<scan::LineFeedReturnOrNonAscii>(s + i, s + n) - s);
    if (i == n) break;
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      if (b == '\r' && i < n && s[i] == '\n') ++i;
      line_start = i;
      line_starts_.push_back({uint32_t(i), ColumnTableId::none()});
      continue;
    }

    // First non-ASCII character of the line: the rest of the line, its
    // terminator included, gets one column per byte. Find where the line
    // ends first, so that the table is sized once and filled in place.
    size_t stop = i;
    size_t terminator = 0;
    while (true) {
      stop = size_t(scan::find<scan::JsLineTerminatorLead>(s + stop, s + n) - s);
      if (stop == n) break;
      terminator = scan::js_line_terminator_length(s + stop, s + n);
      if (terminator != 0) break;
      ++stop;
    }
    const ColumnTableId table_id = ColumnTableId::from_usize(column_tables_.size());
    const uint32_t first = uint32_t(i - line_start);
    const size_t begin = wide_chars_.size();
    // The end-of-text position of a last line without a terminator counts
    // one byte.
    const size_t entries = stop - i + (terminator != 0 ? terminator : 1);
    // A line or paragraph separator ending the line is a wide character of
    // it too; LF and CR are ASCII.
    const size_t end = terminator == 3 ? stop + 3 : stop;
    uint32_t shift = 0;
    while (i < end) {
      // Only non-ASCII bytes can start a wide character.
      i = size_t(scan::find<scan::LineFeedReturnOrNonAscii>(s + i, s + end) - s);
      if (i == end) break;
      // A malformed or cut-off sequence counts one column per byte, as a
      // decoder reads it. A sequence never runs into the terminator, whose
      // first byte is no continuation byte.
      const size_t len = utf8::valid_sequence_length(s + i, s + n);
      if (len > 1) {
        // Two UTF-16 units above U+FFFF; never more columns than bytes.
        const uint32_t lost = uint32_t(len) - (len == 4 ? 2 : 1);
        const uint32_t at = uint32_t(i - line_start);
        wide_chars_.push_back({at, at + uint32_t(len), shift, shift + lost});
        shift += lost;
      }
      i += len;
    }
    const uint32_t entry_count = uint32_t(entries);
    column_tables_.push_back({begin, wide_chars_.size() - begin, first, entry_count});
    line_starts_.back().column_table = table_id;
    if (terminator != 0) {
      i = stop + terminator;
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

[[gnu::always_inline]] inline uint32_t SourcemapBuilder::source_column(uint32_t line,
                                                                      uint32_t offset) {
  const LineStart& start = line_starts_[line];
  const uint32_t column = offset - start.start;
  if (start.column_table.is_none()) return column;
  const ColumnTable& table = column_tables_[start.column_table.index()];
  if (column < table.first) return column;
  return wide_line_column(table, column);
}

uint32_t SourcemapBuilder::wide_line_column(const ColumnTable& table, uint32_t column) {
  const size_t index = column - table.first;
  // Only an offset past the end of the text falls outside the table.
  if (index >= table.len) index_out_of_bounds(index, table.len);
  // The last wide character that starts at or before the offset. Tokens
  // mostly come in source order: the previous answer or the one after it is
  // tried before a search.
  const WideChar* const chars = wide_chars_.data() + table.begin;
  const WideChar* const chars_end = chars + table.count;
  const auto is_after = [&](const WideChar* w) {
    return (w == chars || w[-1].at <= column) && (w == chars_end || column < w->at);
  };
  const WideChar* after = wide_chars_.data() + wide_hint_;
  if (after < chars || after > chars_end || !is_after(after)) {
    if (after >= chars && after < chars_end && is_after(after + 1)) {
      ++after;
    } else {
      after = std::upper_bound(chars, chars_end, column,
                               [](uint32_t at, const WideChar& wide) { return at < wide.at; });
    }
  }
  wide_hint_ = size_t(after - wide_chars_.data());
  if (after == chars) return column;
  const WideChar& wide = after[-1];
  return column < wide.end ? wide.at - wide.shift_before : column - wide.shift_after;
}

void SourcemapBuilder::resolve(std::string_view output) {
  const auto* s = reinterpret_cast<const uint8_t*>(output.data());
  const size_t n = output.size();
  if (generated_len_ > n) index_out_of_bounds(generated_len_, n);
  if (tokens_.empty()) return;
  build_line_tables();

  // The generated side: the bytes before `i` are counted into `line` and
  // `column` (wider than the token fields, so that an output too large for
  // them is caught instead of wrapping), and [i, plain_end) is ASCII without
  // a line end, one column a byte.
  size_t i = 0;
  size_t plain_end = size_t(scan::find<scan::LineFeedReturnOrNonAscii>(s, s + n) - s);
  uint64_t line = 0;
  uint64_t column = 0;
  const LineStart* const lines = line_starts_.data();
  const size_t line_count = line_starts_.size();
  // The line of the previous token, and where the next one starts.
  size_t c = 0;
  uint32_t c_start = lines[0].start;
  uint32_t c_end = line_count > 1 ? lines[1].start : UINT32_MAX;
  for (SourceMapToken& t : tokens_) {
    const uint64_t at = uint64_t(t.dst_line) | uint64_t(t.dst_col) << 32;
    while (at > plain_end) {
      column += plain_end - i;
      i = plain_end;
      const uint8_t b = s[i];
      if (b == '\n' || b == '\r') {
        ++i;
        // A CR LF is one line end, also when a token sits between the two.
        if (b == '\r' && i < n && s[i] == '\n') ++i;
        ++line;
        column = 0;
      } else if (scan::is_ls_or_ps(s + i, s + n)) {
        i += 3;
        ++line;
        column = 0;
      } else {
        // UTF-16 units: one for a lead byte, two for a four-byte lead.
        column += uint64_t((b & 0xC0) != 0x80) + uint64_t(b >= 0xF0);
        ++i;
      }
      plain_end = size_t(scan::find<scan::LineFeedReturnOrNonAscii>(s + i, s + n) - s);
    }
    const uint64_t generated_column = at > i ? column + (at - i) : column;
    // Neither the line nor the column exceeds the output's length.
    if (n > UINT32_MAX) [[unlikely]] {
      NUV_CHECK((line | generated_column) <= UINT32_MAX,
                "sourcemap generated position should fit in u32");
    }

    // The source side: the line of the previous token is the usual answer.
    const uint32_t offset = t.src_line;
    if (offset < c_start || offset >= c_end) [[unlikely]] {
      last_line_ = c;
      c = find_line(offset);
      c_start = lines[c].start;
      c_end = c + 1 < line_count ? lines[c + 1].start : UINT32_MAX;
    }
    t.dst_line = uint32_t(line);
    t.dst_col = uint32_t(generated_column);
    t.src_line = uint32_t(c);
    t.src_col = source_column(uint32_t(c), offset);
  }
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
  if (output.size() < generated_len_) index_out_of_bounds(generated_len_, output.size());
  generated_len_ = output.size();
  const uint32_t name_id = name ? intern_name(*name) : kNoId;
  tokens_.push_back(pending_token(output.size(), source_offset, name_id));
  last_position_ = source_offset;
}

SourceMap SourcemapBuilder::into_sourcemap(std::string_view output) && {
  resolve(output);
  SourceMap map;
  // The vectors move over with their spare room: shrinking would copy every
  // token for memory that is freed as soon as the map has been handed out.
  map.tokens = std::move(tokens_);
  map.names = std::move(names_);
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
