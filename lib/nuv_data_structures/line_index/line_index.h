// The line table of a text: byte offset to line, and to line and UTF-16
// column, for source positions that tools count the way editors do (the JSX
// source-location metadata) and for the code frames of diagnostics.
//
// `LineIndex` is built once over the whole source text and kept for many
// lookups: it records the offset at which every line begins, so a lookup is
// a binary search plus a UTF-16 count over one line prefix. Which bytes end a
// line is the caller's choice among the named sets.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace nuv {

enum class LineEnds : uint8_t {
  // LF, VT, FF, CR, CR LF (one break), NEL (U+0085), LS (U+2028) and PS
  // (U+2029): the line breaks editors count.
  Unicode,
  // LF, CR and CR LF: the lines of a code frame.
  LineFeedOrReturn,
};

class LineIndex {
 public:
  // `text` is valid UTF-8 below 4 GiB.
  explicit LineIndex(std::string_view text, LineEnds ends = LineEnds::Unicode);
  static LineIndex from_str(std::string_view text) { return LineIndex(text); }

  // Byte length of the indexed text.
  uint32_t len_bytes() const { return len_; }
  // Number of lines: line breaks + 1.
  uint32_t line_count() const { return uint32_t(line_starts_.size()); }
  // The line (from 0) holding `offset`, an offset within the text. An offset
  // between the CR and the LF of a pair belongs to the line the pair ends.
  uint32_t line_of(uint32_t offset) const;
  // Byte offset at which `line` begins.
  uint32_t line_start(uint32_t line) const { return line_starts_[line]; }

  // UTF-16 code units in `text`: characters of 1 to 3 UTF-8 bytes count 1,
  // 4-byte characters 2.
  static uint32_t utf16_units(std::string_view text);

 private:
  std::vector<uint32_t> line_starts_;  // ascending, first 0
  uint32_t len_ = 0;
};

// (line, column) of byte `offset` of `text`, both from 0, the column in
// UTF-16 code units. `index` must have been built over `text`. An offset past
// the end or off a character boundary is an internal error.
std::pair<uint32_t, uint32_t> get_line_column(const LineIndex& index, uint32_t offset,
                                              std::string_view text);

}  // namespace nuv
