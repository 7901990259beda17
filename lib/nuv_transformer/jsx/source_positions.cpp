#include "nuv_transformer/jsx/source_positions.h"

#include <cstddef>
#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv::transformer {
namespace {

// Block size of the unit table: a lookup scans at most this many bytes
// twice (counting by byte needs no character boundary at block edges).
constexpr uint32_t kBlock = 1024;

}  // namespace

SourcePositions::SourcePositions(std::string_view text)
    : text_(text), lines_(text, LineEnds::Unicode) {
  block_units_.reserve(text.size() / kBlock + 1);
  uint32_t units = 0;
  for (size_t start = 0; start <= text.size(); start += kBlock) {
    block_units_.push_back(units);
    units += LineIndex::utf16_units(text.substr(start, kBlock));
  }
}

uint32_t SourcePositions::units_before(uint32_t offset) const {
  const uint32_t block = offset / kBlock;
  return block_units_[block] +
         LineIndex::utf16_units(text_.substr(size_t(block) * kBlock, offset % kBlock));
}

std::pair<uint32_t, uint32_t> SourcePositions::position(uint32_t offset) const {
  if (offset > text_.size()) internal_error("called `Result::unwrap()` on an `Err` value");
  if (!utf8::is_char_boundary(text_, offset)) {
    internal_error("byte index " + std::to_string(offset) + " is not a char boundary");
  }
  const uint32_t line = lines_.line_of(offset);
  const uint32_t column = units_before(offset) - units_before(lines_.line_start(line));
  return {line + 1, column + 1};
}

}  // namespace nuv::transformer
