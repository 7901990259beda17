// Collects the source-map tokens of one print.
//
// The printer calls `add_mapping` right before it writes a piece of syntax;
// the builder records where that piece lands in the output and where it came
// from in the source, both as zero-based lines and UTF-16 columns. A mapping
// only records the two byte offsets; the finished map turns them into lines
// and columns in one pass, the source side through line tables built then,
// the generated side by one walk over the final output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_index/index/index.h"
#include "nuv_sourcemap/sourcemap/source_map.h"
#include "nuv_sourcemap/sourcemap/token.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::sourcemap {

struct ColumnTableTag {
  static constexpr const char* kName = "ColumnTableId";
};
using ColumnTableId = Idx<ColumnTableTag>;

class SourcemapBuilder {
 public:
  // `source_path` may hold any bytes: each invalid UTF-8 sequence becomes
  // U+FFFD in the map's only "sources" entry. `source_text` is borrowed and
  // must outlive the builder and the map it turns into; it must be shorter
  // than 4 GiB.
  SourcemapBuilder(std::string_view source_path, std::string_view source_text);

  // Views into `owned_texts_` survive a move, not a copy.
  SourcemapBuilder(SourcemapBuilder&&) = default;
  SourcemapBuilder& operator=(SourcemapBuilder&&) = default;
  SourcemapBuilder(const SourcemapBuilder&) = delete;
  SourcemapBuilder& operator=(const SourcemapBuilder&) = delete;

  // Adds a token at the end of `output` (the whole output so far, a prefix of
  // the output the map is finished with) for the source byte offset
  // `source_offset`, with `name` when given. A repeat of the previous
  // token's source offset adds nothing. A name that is not a view into the
  // source text is copied.
  void add_mapping(std::string_view output, uint32_t source_offset,
                   std::optional<std::string_view> name = std::nullopt) {
    if (last_position_ == source_offset) return;
    const uint64_t at = output.size();
    if (!name.has_value() && at >= generated_len_) [[likely]] {
      generated_len_ = at;
      tokens_.push_back(pending_token(at, source_offset, kNoId));
      last_position_ = source_offset;
      return;
    }
    add_mapping_slow(output, source_offset, name);
  }

  // The finished map for the whole output `output`: the path as the only
  // source, the source text as its only content, and the tokens in the order
  // added.
  SourceMap into_sourcemap(std::string_view output) &&;

 private:
  struct LineStart {
    uint32_t start;
    // Present for a line that holds a non-ASCII character.
    ColumnTableId column_table;
  };
  // A character of more than one UTF-16 unit's worth of bytes, at byte
  // offsets [at, end) of its line. `shift_before` and `shift_after` are the
  // bytes beyond UTF-16 units of such characters of the line before it and
  // through it: a byte's column is its offset less that shift, and every
  // byte of the character has the column of its first.
  struct WideChar {
    uint32_t at;
    uint32_t end;
    uint32_t shift_before;
    uint32_t shift_after;
  };
  // The columns of a line from its first non-ASCII byte on: that byte's
  // offset in the line `first` (also its column, everything before it being
  // ASCII), the wide characters `wide_chars_[begin, begin + count)` in line
  // order, and `len`, the bytes from `first` through the terminator (one
  // more for the end of a last line without one): offsets beyond have no
  // column.
  struct ColumnTable {
    size_t begin;
    size_t count;
    uint32_t first;
    uint32_t len;
  };

  // A token as added, in the layout `tokens_` describes.
  static SourceMapToken pending_token(uint64_t at, uint32_t source_offset, uint32_t name_id) {
    return {uint32_t(at), uint32_t(at >> 32), source_offset, 0, 0, name_id};
  }
  void add_mapping_slow(std::string_view output, uint32_t source_offset,
                        std::optional<std::string_view> name);
  void build_line_tables();
  uint32_t find_line(uint32_t offset);
  uint32_t source_column(uint32_t line, uint32_t offset);
  uint32_t wide_line_column(const ColumnTable& table, uint32_t column);
  void resolve(std::string_view output);
  uint32_t intern_name(std::string_view name);

  std::string_view source_path_;
  std::vector<std::string_view> names_;
  FastHashMap<std::string_view, uint32_t> names_map_;
  // Until the map is finished, a token holds byte offsets: the output
  // offset split over `dst_line` (low half) and `dst_col` (high half), the
  // source offset in `src_line`. Finishing turns them into positions in
  // place.
  std::vector<SourceMapToken> tokens_;
  std::vector<LineStart> line_starts_;
  std::vector<ColumnTable> column_tables_;
  std::vector<WideChar> wide_chars_;
  // Source offset of the last token; a value no u32 offset equals when none.
  uint64_t last_position_ = UINT64_MAX;
  std::string_view source_text_;
  // Output length at the last token: the output never shrinks below it.
  size_t generated_len_ = 0;
  size_t last_line_ = 0;
  // Index into `wide_chars_` of the wide character after the last column
  // looked up there.
  size_t wide_hint_ = 0;
  // The path and the names that are not views into the source. Stable
  // addresses: `names_`, `names_map_` and `source_path_` view into it.
  std::deque<std::string> owned_texts_;
};

namespace detail {
// The id of a new name when `count` names exist; stops the process when it
// would reach the "none" id.
uint32_t next_name_id(size_t count);
}  // namespace detail

}  // namespace nuv::sourcemap
