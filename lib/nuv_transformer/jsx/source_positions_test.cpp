#include "nuv_transformer/jsx/source_positions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::transformer {
namespace {

TEST(SourcePositions, LinesAndUtf16Columns) {
  // VT, FF and NEL end lines as editors count them; CR LF is one break.
  const std::string text = "ab\ncd\r\nef\vg\fh\xC2\x85i\xE2\x80\xA9j 😀x";
  const SourcePositions positions(text);
  struct Case {
    size_t offset;
    uint32_t line, column;
  } cases[] = {
      {0, 1, 1},
      {1, 1, 2},
      {3, 2, 1},
      {7, 3, 1},
      {10, 4, 1},
      {12, 5, 1},
      {15, 6, 1},
      {text.find("j"), 7, 1},
      {text.find("x"), 7, 5},  // the emoji counts two
      {text.size(), 7, 6},
  };
  for (const Case& c : cases) {
    const auto [line, column] = positions.position(uint32_t(c.offset));
    EXPECT_EQ(line, c.line) << c.offset;
    EXPECT_EQ(column, c.column) << c.offset;
  }
}

TEST(SourcePositions, BadOffsetsAreInternalErrors) {
  const std::string text = "a😀";
  const SourcePositions positions(text);
  EXPECT_THROW(positions.position(2), InternalError);
  EXPECT_THROW(positions.position(uint32_t(text.size() + 1)), InternalError);
}

// Every position on one 20 MB line, in a reasonable time: each lookup scans
// at most a block, not the line.
TEST(SourcePositions, LinearOnAVeryLongLine) {
  std::string text;
  const std::string piece = "<é/>";
  while (text.size() < (size_t(20) << 20)) text += piece;
  const SourcePositions positions(text);
  const auto start = std::chrono::steady_clock::now();
  uint64_t sum = 0;
  for (size_t offset = 0; offset < text.size(); offset += piece.size()) {
    sum += positions.position(uint32_t(offset)).second;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t count = text.size() / piece.size();
  // Columns 1, 5, 9, ...: each piece is four UTF-16 units.
  EXPECT_EQ(sum, count + 4 * (count * (count - 1) / 2));
  EXPECT_LT(seconds, 30.0);
}

}  // namespace
}  // namespace nuv::transformer
