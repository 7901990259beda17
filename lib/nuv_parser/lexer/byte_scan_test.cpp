#include "nuv_parser/lexer/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace nuv::parser::scan {
namespace {

template <typename Set>
const uint8_t* naive(const uint8_t* p, const uint8_t* end) {
  while (p < end && !Set::kTable[*p]) ++p;
  return p;
}

// Buffers of every length up to 80 (so every block/tail split occurs), with
// the stop byte placed at every position or absent, over a background of
// bytes that do not stop. Checks the vector path, the portable path and the
// plain loop agree.
template <typename Set>
void check_set(const std::vector<uint8_t>& background, const std::vector<uint8_t>& stops) {
  std::mt19937 rng(7);
  for (size_t len = 0; len <= 80; ++len) {
    for (size_t at = 0; at <= len; ++at) {
      for (uint8_t stop : stops) {
        std::vector<uint8_t> buf(len + 1);
        for (size_t i = 0; i < len; ++i) buf[i] = background[rng() % background.size()];
        if (at < len) buf[at] = stop;
        buf[len] = stops[0];  // a stop right past the end must never be seen
        const uint8_t* b = buf.data();
        const uint8_t* e = b + len;
        const uint8_t* want = naive<Set>(b, e);
        ASSERT_EQ(find<Set>(b, e), want) << "len " << len << " at " << at;
        ASSERT_EQ(find_portable<Set>(b, e), want) << "len " << len << " at " << at;
        ASSERT_EQ(find_scalar<Set>(b, e), want);
      }
    }
  }
}

TEST(ByteScanTest, AnyOfFindsFirstStop) {
  // Background includes bytes next to the stops in value and high bytes,
  // which catch carries between lanes in the word path.
  check_set<AnyOf<'"', '\\', '\n', '\r'>>(
      {'a', ' ', 0x21, 0x23, 0x5B, 0x5D, 0x0B, 0x0C, 0xFF, 0x80}, {'"', '\\', '\n', '\r'});
  check_set<AnyOf<'*', '\n', '\r', 0xE2>>({'a', 0x2B, 0x29, 0xE1, 0xE3, 0x80, 0xA8, 0x00},
                                          {'*', '\n', '\r', 0xE2});
}

TEST(ByteScanTest, NoneOfFindsFirstByteOutsideTheSet) {
  // Stops adjacent in value to the continuing bytes, and the byte one above
  // a continuing byte after a match (the case a borrowing word test gets
  // wrong).
  check_set<NoneOf<'\t', '\n', '\r', ' '>>({'\t', '\n', '\r', ' '},
                                           {0x08, 0x0B, 0x0C, 0x21, 0x1F, 'x', 0x00, 0x80});
}

TEST(ByteScanTest, IdentifierStopsAtEveryNonPartByte) {
  std::vector<uint8_t> parts;
  std::vector<uint8_t> stops;
  for (int b = 0; b < 256; ++b) (IdentifierStop::kTable[b] ? stops : parts).push_back(uint8_t(b));
  EXPECT_EQ(parts.size(), 64u);  // 52 letters, 10 digits, $ and _
  // Every stop byte is covered by the table check; the block test gets the
  // ones next to the ranges' edges and the high bytes.
  EXPECT_EQ(stops.size(), 192u);
  stops = {0x00, '#', '%',  '/',  ':',  '@',  '[',  '\\', '^',
           '`',  '{', 0x7F, 0x80, 0xC0, 0xDA, 0xFF, 0xE0};
  check_set<IdentifierStop>(parts, stops);
}

}  // namespace
}  // namespace nuv::parser::scan
