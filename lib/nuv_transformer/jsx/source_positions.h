// Line and UTF-16 column of byte offsets of one source text, for the
// positions that JSX development builds pass to the runtime. Built once per
// file; each lookup costs a binary search over the lines and a scan of at
// most one block of bytes, so many elements on one very long line stay
// linear.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_data_structures/line_index/line_index.h"

namespace nuv::transformer {

class SourcePositions {
 public:
  explicit SourcePositions(std::string_view text);

  // (line, column) of `offset`, both from 1; the column counts UTF-16 code
  // units from the start of the line. Lines end as editors count them (LF,
  // VT, FF, CR, CR LF, NEL, LS, PS). An offset past the end or off a
  // character boundary is an internal error.
  std::pair<uint32_t, uint32_t> position(uint32_t offset) const;

 private:
  // UTF-16 code units in the text before `offset`.
  uint32_t units_before(uint32_t offset) const;

  std::string_view text_;
  LineIndex lines_;
  // Units before the start of each block of `kBlock` bytes.
  std::vector<uint32_t> block_units_;
};

}  // namespace nuv::transformer
