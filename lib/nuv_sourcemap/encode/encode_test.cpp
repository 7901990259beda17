/*
 * Checks `encode_mappings` in two ways: against fixed expected strings for chosen tokens, and by
 * encoding a long pseudo-random token list and reading it back with a decoder that shares no code
 * with the encoder. The fixed cases cover the digits of a single number, whole segments, a range
 * continued from a given state, a large line gap and the internal errors. The decoder keeps the
 * same kind of running values as `MappingsState`, so a wrong difference shifts later tokens too
 * and shows up when the lists are compared.
 */
#include "nuv_sourcemap/encode/encode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_sourcemap/test_support.h"

namespace nuv::sourcemap {
namespace {

std::string encode_all(const std::vector<SourceMapToken>& tokens) {
  std::string out;
  encode_mappings(tokens, 0, tokens.size(), MappingsState{}, out);
  return out;
}

// The source id is fixed at 0, so the second field of these segments is "A" unless a token with
// another source came before.
SourceMapToken tok(uint32_t dst_line, uint32_t dst_col, uint32_t src_line, uint32_t src_col,
                   uint32_t name_id = kNoId) {
  return {dst_line, dst_col, src_line, src_col, 0, name_id};
}

// The source line and column stay 0 because `decode_mappings` also leaves them 0 for a one-field
// segment; other values would not survive the round trip.
SourceMapToken generated_only(uint32_t dst_line, uint32_t dst_col) {
  return {dst_line, dst_col, 0, 0, kNoId, kNoId};
}

// An independent reading of the "mappings" text back into tokens.
std::optional<std::vector<SourceMapToken>> decode_mappings(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<SourceMapToken> tokens;
  // Running totals are signed 64-bit: a difference between two 32-bit values needs 33 bits with
  // its sign.
  int64_t line = 0, col = 0, source = 0, src_line = 0, src_col = 0, name = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ';') {
      ++line;
      // Only the generated column restarts on a new line; source, source position and name carry
      // over from earlier lines.
      col = 0;
      ++i;
      continue;
    }
    if (text[i] == ',') {
      ++i;
      continue;
    }
    std::vector<int64_t> fields;
    while (i < text.size() && text[i] != ',' && text[i] != ';') {
      uint64_t value = 0;
      int shift = 0;
      for (;;) {
        // Shifts 0 to 35 allow eight digits, one more than the seven that the largest 32-bit
        // difference needs. Text that ends while a continuation bit is set is rejected here as
        // well.
        if (i >= text.size() || shift > 35) return std::nullopt;
        const int d = digit(text[i++]);
        if (d < 0) return std::nullopt;
        // The low five bits of a digit are payload, least significant group first; bit 32 says
        // that another digit follows.
        value |= uint64_t(d & 31) << shift;
        shift += 5;
        if (!(d & 32)) break;
      }
      // The lowest bit is the sign and the rest the magnitude: "hgB" collects 1 + 0 + (1 << 10) =
      // 1025, which is odd, so the result is -512.
      const int64_t magnitude = int64_t(value >> 1);
      fields.push_back((value & 1) ? -magnitude : magnitude);
    }
    // A segment holds the column alone, the column with three source fields, or those four and a
    // name.
    if (fields.size() != 1 && fields.size() != 4 && fields.size() != 5) return std::nullopt;
    col += fields[0];
    SourceMapToken t{uint32_t(line), uint32_t(col), 0, 0, kNoId, kNoId};
    if (fields.size() >= 4) {
      source += fields[1];
      src_line += fields[2];
      src_col += fields[3];
      t.source_id = uint32_t(source);
      t.src_line = uint32_t(src_line);
      t.src_col = uint32_t(src_col);
      if (fields.size() == 5) {
        // Added only when a name is present, so an unnamed token between two named ones leaves the
        // base as it was.
        name += fields[4];
        t.name_id = uint32_t(name);
      }
    }
    tokens.push_back(t);
  }
  return tokens;
}

struct VlqCase {
  uint32_t value;
  uint32_t previous;
  const char* expected;
};

// The generated column of a token without a source is a segment of one VLQ,
// the difference to the previous column.
TEST(EncodeMappingsTest, VlqOfDifferences) {
  // The pairs sit on digit boundaries. The first digit has room for four magnitude bits beside the
  // sign, so 15 fits in "e" (30) while 16 becomes 32 and takes two digits; two digits reach 511.
  // Differences of 0x80000000 and more check that doubling the magnitude does not lose its top
  // bit.
  const VlqCase cases[] = {
      {0, 0, "A"},
      {1, 0, "C"},
      {0, 1, "D"},
      {15, 0, "e"},
      {0, 15, "f"},
      {16, 0, "gB"},
      {0, 16, "hB"},
      {511, 0, "+f"},
      {512, 0, "ggB"},
      {0, 511, "/f"},
      {0, 512, "hgB"},
      {1000, 0, "w+B"},
      {0x7FFFFFFFu, 0, "+/////D"},
      {0x80000000u, 0, "ggggggE"},
      {0, 0x80000000u, "hgggggE"},
      {0xFFFFFFFFu, 0, "+/////H"},
      {0, 0xFFFFFFFFu, "//////H"},
      {0xFFFFFFFFu, 0xFFFFFFFEu, "C"},
  };
  for (const VlqCase& c : cases) {
    MappingsState state;
    state.prev_dst_col = c.previous;
    const std::vector<SourceMapToken> tokens = {generated_only(0, c.value)};
    std::string out;
    encode_mappings(tokens, 0, 1, state, out);
    EXPECT_EQ(out, c.expected) << c.value << " - " << c.previous;
  }
}

struct MappingsCase {
  const char* name;
  std::vector<SourceMapToken> tokens;
  const char* expected;
};

TEST(EncodeMappingsTest, Segments) {
  const MappingsCase cases[] = {
      {"no tokens", {}, ""},
      {"first token at origin", {tok(0, 0, 0, 0)}, "AAAA"},
      {"first token on a later line", {tok(1, 2, 0, 0)}, ";EAAA"},
      {"same line", {tok(0, 0, 0, 0), tok(0, 5, 0, 5)}, "AAAA,KAAK"},
      {"lines 0 and 2", {tok(0, 0, 0, 0), tok(2, 4, 1, 2)}, "AAAA;;IACE"},
      {"column restarts per line, negative source deltas",
       {tok(0, 10, 3, 7), tok(1, 0, 2, 0)},
       "UAGO;AADP"},
      {"multi-character value", {tok(0, 20, 0, 0)}, "oBAAA"},
      {"token without source",
       {tok(0, 0, 0, 0), generated_only(0, 3), tok(0, 6, 1, 1)},
       "AAAA,G,GACC"},
      {"name relative to the last named token",
       {tok(0, 0, 0, 0, 2), tok(0, 1, 0, 1), tok(0, 2, 0, 2, 1)},
       "AAAAE,CAAC,CAACD"},
      {"only the name needs two characters", {tok(0, 0, 0, 0, 16)}, "AAAAgB"},
      {"source id relative", {{0, 0, 0, 0, 3, kNoId}, {0, 1, 0, 0, 1, kNoId}}, "AGAA,CFAA"},
  };
  for (const MappingsCase& c : cases) {
    EXPECT_EQ(encode_all(c.tokens), c.expected) << c.name;
  }
}

TEST(EncodeMappingsTest, RangeContinuesFromGivenState) {
  const std::vector<SourceMapToken> tokens = {tok(0, 0, 0, 0, 0), generated_only(0, 4),
                                              tok(0, 9, 2, 3), tok(1, 1, 2, 8, 1)};
  std::string out = "prefix:";
  // The state left after tokens 0 and 1: column 4, source from token 0.
  MappingsState state;
  // The other fields keep their zero defaults, which is right here because token 0 has line,
  // source, source position and name all 0.
  state.prev_dst_col = 4;
  encode_mappings(tokens, 2, 4, state, out);
  // Token 2 is not the map's first, so its segment begins with ",".
  EXPECT_EQ(out, "prefix:,KAEG;CAAKC");
  // Encoding the whole list must end in the same text that the partial range produced.
  EXPECT_EQ(encode_all(tokens), "AAAAA,I,KAEG;CAAKC");
}

TEST(EncodeMappingsTest, ManyLinesAtOnce) {
  const std::vector<SourceMapToken> tokens = {tok(0, 0, 0, 0), tok(1000000, 0, 1, 0)};
  const std::string out = encode_all(tokens);
  EXPECT_EQ(out, "AAAA" + std::string(1000000, ';') + "AACA");
}

TEST(EncodeMappingsTest, Errors) {
  const std::vector<SourceMapToken> tokens = {tok(0, 0, 0, 0), tok(2, 0, 0, 0), tok(1, 0, 0, 0)};
  std::string out = "kept";
  EXPECT_EQ(internal_error_text([&] { encode_mappings(tokens, 0, 3, MappingsState{}, out); }),
            "sourcemap tokens should be ordered by generated line");
  // The text before the failing token is what was written; nothing past it.
  EXPECT_EQ(out, "keptAAAA;;AAAA");
  // One range ends past the three tokens, the next has its end before its start; both must be
  // refused.
  EXPECT_EQ(internal_error_text([&] { encode_mappings(tokens, 2, 4, MappingsState{}, out); }),
            "range 2..4 out of range for slice of length 3");
  EXPECT_EQ(internal_error_text([&] { encode_mappings(tokens, 2, 1, MappingsState{}, out); }),
            "range 2..1 out of range for slice of length 3");
}

// Tokens with values of every size, decoded by the independent reader.
TEST(EncodeMappingsTest, RoundTrip) {
  // The fixed seed and the plain remainder in `pick` give the same tokens on every platform; the
  // standard distributions may differ between libraries.
  std::mt19937 rng(20240611);
  // The limit is widened before 1 is added: in 32 bits, 0xFFFFFFFF + 1 would wrap to 0 and the
  // remainder would divide by zero.
  const auto pick = [&](uint32_t limit) { return uint32_t(rng() % (uint64_t(limit) + 1)); };
  const auto value = [&]() -> uint32_t {
    switch (rng() % 4) {
      case 0:
        return pick(15);
      case 1:
        return pick(1000);
      case 2:
        return pick(0xFFFFFFFFu);
      default:
        // Values within 3 of the 32-bit maximum, next to small ones, give the largest differences
        // in both directions.
        return 0xFFFFFFFFu - pick(3);
    }
  };
  std::vector<SourceMapToken> tokens;
  uint32_t line = 0;
  for (int i = 0; i < 20000; ++i) {
    // The line only grows or stays, as the encoder demands; columns are drawn freely, so they may
    // go backwards within a line.
    if (rng() % 3 == 0) line += pick(3);
    if (rng() % 8 == 0) {
      tokens.push_back(generated_only(line, value()));
      continue;
    }
    // The limit is one below `kNoId`, so a drawn id is never taken for "none".
    const uint32_t source = rng() % 5 == 0 ? pick(0xFFFFFFFEu) : pick(2);
    const uint32_t name = rng() % 3 == 0 ? pick(0xFFFFFFFEu) : kNoId;
    tokens.push_back({line, value(), value(), value(), source, name});
  }
  const std::string text = encode_all(tokens);
  const auto decoded = decode_mappings(text);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->size(), tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    ASSERT_EQ((*decoded)[i], tokens[i]) << "token " << i;
  }
}

}  // namespace
}  // namespace nuv::sourcemap
