#include "nuv_allocator/text/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

namespace nuv::scan {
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

TEST(ByteScanTest, LineTerminatorSetsStopAtTheirLeadBytes) {
  // Bytes next to 0x0A-0x0D and to 0x80 in value catch an off-by-one range
  // test or a carry between lanes.
  const std::vector<uint8_t> ascii = {'a', ' ', 0x09, 0x0E, 0x00, 0x7F, 0x2F};
  check_set<UnicodeLineBreakLead>(ascii, {0x0A, 0x0B, 0x0C, 0x0D, 0x80, 0xC2, 0xE2, 0xFF});
  check_set<LineFeedReturnOrNonAscii>({'a', 0x0B, 0x0C, 0x0E, 0x09, 0x7F},
                                      {'\n', '\r', 0x80, 0x85, 0xE2, 0xFF});
  check_set<LineFeedOrReturn>({'a', 0x0B, 0x0C, 0x0E, 0x8A, 0x8D}, {'\n', '\r'});
  check_set<JsLineTerminatorLead>({'a', 0x0B, 0xE1, 0xE3, 0x80, 0xA8}, {'\n', '\r', 0xE2});
}

TEST(ByteScanTest, LineTerminatorLengths) {
  struct Case {
    std::string_view text;  // the terminator candidate starts at 0
    size_t lf_cr, js, unicode;
  };
  const Case cases[] = {
      {"\n", 1, 1, 1},           {"\r", 1, 1, 1},
      {"\r\n", 2, 2, 2},         {"\n\r", 1, 1, 1},
      {"\v", 0, 0, 1},           {"\f", 0, 0, 1},
      {"\xC2\x85", 0, 0, 2},     {"\xC2\xA0", 0, 0, 0},
      {"\xC2", 0, 0, 0},         {"\xE2\x80\xA8", 0, 3, 3},
      {"\xE2\x80\xA9", 0, 3, 3}, {"\xE2\x80\xAA", 0, 0, 0},
      {"\xE2\x80", 0, 0, 0},     {"x", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.text.data());
    const uint8_t* end = p + c.text.size();
    EXPECT_EQ(line_feed_or_return_length(p, end), c.lf_cr) << c.text;
    EXPECT_EQ(js_line_terminator_length(p, end), c.js) << c.text;
    EXPECT_EQ(unicode_line_break_length(p, end), c.unicode) << c.text;
  }
  // A CR at the end never looks past it, whatever the buffer holds there.
  const uint8_t cr_lf[] = {'\r', '\n'};
  EXPECT_EQ(line_feed_or_return_length(cr_lf, cr_lf + 1), 1u);
  EXPECT_EQ(unicode_line_break_length(cr_lf, cr_lf + 1), 1u);
  const uint8_t ls[] = {0xE2, 0x80, 0xA8};
  EXPECT_EQ(js_line_terminator_length(ls, ls + 2), 0u);
}

}  // namespace
}  // namespace nuv::scan
