// Numeric literal tokens and their values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "nuv_parser/lexer/lexer.h"
#include "nuv_parser/lexer/lexer_test_util.h"
#include "nuv_parser/lexer/number_value.h"

namespace nuv::parser {
namespace {

using testing::ErrorAt;
using testing::errors_of;
using K = TokenKind;
using E = DeferredErrorKind;

// One source text with what lexing it must give. The kinds include the closing Eof, since lex_all
// keeps it, and errors hold byte offsets in the order they were recorded, because the vectors are
// compared element by element.
struct TokenCase {
  std::string_view source;
  std::vector<K> kinds;
  std::vector<ErrorAt> errors;
  bool separator = false;  // of the first token
};

TEST(NumberTest, LiteralTokens) {
  const TokenCase cases[] = {
      {"0", {K::Decimal, K::Eof}, {}},
      {"1_000", {K::Decimal, K::Eof}, {}, true},
      {"0n 12n", {K::DecimalBigInt, K::DecimalBigInt, K::Eof}, {}},
      {"0x1Fn 0b1n 0o7n", {K::HexBigInt, K::BinaryBigInt, K::OctalBigInt, K::Eof}, {}},
      {"0XaB_cD 0B1_0 0O7_7", {K::Hex, K::Binary, K::Octal, K::Eof}, {}, true},
      {"1. 1.5 .5 1.5e3 1.e2 .5e-1",
       {K::Float, K::Float, K::Float, K::Float, K::Float, K::Float, K::Eof},
       {}},
      {"1e5 1E+5 1e-5 0e0",
       {K::PositiveExponential, K::PositiveExponential, K::NegativeExponential,
        K::PositiveExponential, K::Eof},
       {}},
      // Legacy literals: octal while the digits are, else a decimal with a
      // leading zero, which alone takes a fraction.
      {"017", {K::Octal, K::Eof}, {}},
      {"08.5", {K::Float, K::Eof}, {}},
      {"019e1", {K::PositiveExponential, K::Eof}, {}},
      {"07.5", {K::Octal, K::Float, K::Eof}, {}},
      {"1..toString", {K::Float, K::Dot, K::Ident, K::Eof}, {}},
      // Separator errors are recorded, lexing goes on.
      {"1_", {K::Decimal, K::Eof}, {{E::UnexpectedEnd, 2, 2}}, true},
      {"1_;", {K::Decimal, K::Semicolon, K::Eof}, {{E::InvalidCharacter, 2, 2}}, true},
      {"1e", {K::PositiveExponential, K::Eof}, {{E::UnexpectedEnd, 2, 2}}},
      {"1e;", {K::PositiveExponential, K::Semicolon, K::Eof}, {{E::InvalidCharacter, 2, 2}}},
      {"1e+", {K::PositiveExponential, K::Eof}, {{E::UnexpectedEnd, 3, 3}}},
      // ... but an identifier right after a number ends the token stream.
      {"1__0", {K::Eof}, {{E::InvalidCharacter, 2, 2}, {E::InvalidNumberEnd, 2, 4}}, true},
      {"3in x", {K::Eof}, {{E::InvalidNumberEnd, 1, 3}}},
      {"1.5px", {K::Eof}, {{E::InvalidNumberEnd, 3, 5}}},
      {"0b102", {K::Eof}, {{E::InvalidNumberEnd, 4, 5}}},
      {"0_1", {K::Eof}, {{E::InvalidNumberEnd, 1, 3}}},
      {"07e1", {K::Eof}, {{E::InvalidNumberEnd, 2, 4}}},
      {"1n2", {K::Eof}, {{E::InvalidNumberEnd, 2, 3}}},
      {"1\u00E9", {K::Eof}, {{E::InvalidNumberEnd, 1, 3}}},
      // Errors right after a radix prefix end lexing too.
      {"0x_1", {K::Eof}, {{E::InvalidCharacter, 2, 2}}},
      {"0x1__2", {K::Eof}, {{E::InvalidCharacter, 4, 4}}},
      {"0b", {K::Eof}, {{E::UnexpectedEnd, 2, 2}}},
      {"0o8", {K::Eof}, {{E::InvalidCharacter, 2, 2}}},
      {"0x1_", {K::Eof}, {{E::UnexpectedEnd, 4, 4}}},
  };
  for (const TokenCase& c : cases) {
    // A new lexer for each case keeps the error list of one source out of the next comparison.
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    // Errors gather in the lexer while tokens are read, so the whole text must be lexed before
    // errors() is compared.
    const std::vector<Token> tokens = testing::lex_all(lexer);
    EXPECT_EQ(testing::kinds_of(tokens), c.kinds) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
    // An error that ends the stream can make Eof the first token, as with `3in x`. There is then
    // no number token whose separator flag could be compared.
    if (tokens[0].kind != K::Eof) {
      EXPECT_EQ(tokens[0].has_separator, c.separator) << c.source;
    }
  }
}

// Lexes one token and passes its text, kind and separator flag to parse_number_value. The literal
// must lex as Decimal, Binary, Octal or Hex: a float, exponent or BigInt kind would reach the
// unreachable default there.
double value_of(std::string_view literal) {
  Allocator arena;
  Lexer lexer(arena, literal, testing::module());
  const Token t = lexer.read_token();
  // The token must cover the whole literal, else the value would be that of a prefix only.
  EXPECT_EQ(t.span(), Span(0, uint32_t(literal.size()))) << literal;
  return parse_number_value(lexer.token_source_text(t), t.kind, t.has_separator);
}

TEST(NumberTest, IntegerValues) {
  // The rows fall on both sides of the lengths that small_value handles directly: 19 characters
  // for decimal, 21 for octal and 16 for hex, separators counted. So `0xFFFFFFFFFFFFFFFF` is
  // summed exactly in 64 bits and rounds to 2^64 in the cast, while the 22 digits of
  // `0o1777777777777777777777` take the shared conversion to the same double.
  const std::pair<std::string_view, double> cases[] = {
      {"0", 0},
      {"0x10", 16},
      {"0b101", 5},
      {"0o17", 15},
      {"017", 15},
      {"09", 9},
      {"1_000", 1000},
      {"0xFF_FF", 65535},
      {"9007199254740993", 9007199254740992.0},          // 2^53 + 1 rounds to even
      {"9999999999999999999", 1e19},                     // 19 digits: integer path
      {"18446744073709551617", 18446744073709551616.0},  // 20 digits: decimal conversion
      {"1_8446_7440_7370_9551_617", 18446744073709551616.0},
      {"0xFFFFFFFFFFFFFFFF", 18446744073709551616.0},
      {"0x1FFFFFFFFFFFFF", 9007199254740991.0},
      // 2^64 + 2^11 lies exactly between two doubles: ties to even.
      {"0x10000000000000800", 18446744073709551616.0},
      {"0x10000000000000801", 18446744073709555712.0},
      {"0x1_0000_0000_0000_0801", 18446744073709555712.0},
      {"0o1777777777777777777777", 18446744073709551616.0},
      {"0o1000000000000000000000", 9223372036854775808.0},
  };
  // The comparison is exact, so a result one rounding step away fails.
  for (const auto& [literal, value] : cases) EXPECT_EQ(value_of(literal), value) << literal;
}

// Only strings above 4096 characters enter the digit count in radix_digits_to_f64. The 100000
// zeros and a 1 below do: one significant digit gives (1 - 1) * 4 = 0 bits, under 1024, so the
// text is still converted and not taken for infinity.
TEST(NumberTest, LongPowerOfTwoDigitStrings) {
  EXPECT_EQ(hex_digits_to_f64(std::string(64, 'f')), 1.157920892373162e77);
  EXPECT_EQ(hex_digits_to_f64(""), 0.0);
  // 1024 binary digits, the longest that can still be finite: 2^1023 is the largest power of two a
  // double holds.
  EXPECT_EQ(binary_digits_to_f64("1" + std::string(1023, '0')), std::ldexp(1.0, 1023));
  // The rounded mantissa carries into 2^1024.
  EXPECT_EQ(binary_digits_to_f64(std::string(1024, '1')), std::numeric_limits<double>::infinity());
  // At 1101 digits this stays below the 4096 guard, so the infinity comes from the shared
  // conversion itself.
  EXPECT_EQ(binary_digits_to_f64("1" + std::string(1100, '0')),
            std::numeric_limits<double>::infinity());
  // Leading zeros count for nothing, however many.
  EXPECT_EQ(hex_digits_to_f64(std::string(100000, '0') + "1"), 1.0);
  EXPECT_EQ(hex_digits_to_f64_with_separators("1_0000_0000_0000_0000_1"),
            hex_digits_to_f64("1" + std::string(16, '0') + "1"));
  EXPECT_EQ(octal_digits_to_f64_with_separators("7_7"), 63.0);
  // A tie decided by a non-zero digit far below the rounding position.
  EXPECT_EQ(hex_digits_to_f64("20000000000001" + std::string(40, '0') + "1"),
            std::ldexp(1.0, 217) + std::ldexp(1.0, 165));
}

// Decimal text of a power-of-two-radix digit string, by repeated
// multiply-and-add on a decimal string: slow, obviously right.
std::string naive_decimal(std::string_view digits, int radix) {
  // The most significant digit comes first. For "ff" in radix 16, the first f turns "0" into "15";
  // the second gives 5*16+15 = 95, writes 5 and carries 9, then 1*16+9 = 25, writes 5 and carries
  // 2, which makes "255".
  std::string dec = "0";
  for (char c : digits) {
    int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    int carry = d;
    for (size_t i = dec.size(); i-- > 0;) {
      const int v = (dec[i] - '0') * radix + carry;
      dec[i] = char('0' + v % 10);
      carry = v / 10;
    }
    // The carry can reach 15 in radix 16 and so need two new digits: "9f" gives 9*16+15 = 159,
    // which leaves 9 and puts 5, then 1, in front.
    while (carry) {
      dec.insert(dec.begin(), char('0' + carry % 10));
      carry /= 10;
    }
  }
  // For a zero value no other digit is found, and substr would throw on npos.
  const size_t nz = dec.find_first_not_of('0');
  return nz == std::string::npos ? "0" : dec.substr(nz);
}

TEST(NumberTest, BigIntValues) {
  Allocator arena;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0xffn", "255"},
      {"1_000n", "1000"},
      {"0x0n", "0"},
      {"0x000n", "0"},
      {"0n", "0"},
      {"0b1010n", "10"},
      {"0o777n", "511"},
      {"0x10000000000000000n", "18446744073709551616"},
      {"0xDEAD_BEEFn", "3735928559"},
  };
  for (const auto& [literal, value] : cases) {
    Lexer lexer(arena, literal, testing::module());
    const Token t = lexer.read_token();
    // Stops the test here, because the code below cuts off the last character as the `n` suffix.
    ASSERT_TRUE(is_bigint_kind(t.kind)) << literal;
    const std::string_view text = lexer.token_source_text(t);
    // parse_bigint_value takes the plain kinds only, so the BigInt kind is mapped back;
    // DecimalBigInt keeps the initial value.
    K kind = K::Decimal;
    switch (t.kind) {
      case K::BinaryBigInt:
        kind = K::Binary;
        break;
      case K::OctalBigInt:
        kind = K::Octal;
        break;
      case K::HexBigInt:
        kind = K::Hex;
        break;
      default:
        break;
    }
    // The `n` is removed here but the radix prefix stays, as parse_bigint_value drops those two
    // characters itself.
    EXPECT_EQ(parse_bigint_value(text.substr(0, text.size() - 1), kind, t.has_separator, arena),
              value)
        << literal;
  }
  EXPECT_EQ(parse_bigint_value("0x1" + std::string(25, '0'), K::Hex, false, arena),
            "1267650600228229401496703205376");  // 2^100
  // A decimal without separators is the source slice itself.
  const std::string_view plain = "123";
  // Comparing addresses makes an equal copy fail. Such a result is valid only as long as the
  // source text.
  EXPECT_EQ(parse_bigint_value(plain, K::Decimal, false, arena).data(), plain.data());

  // Random long digit strings against the naive conversion.
  // Lengths reach past the limits where the conversion switches to halving
  // and the multiplication to Karatsuba; the shapes include all-ones values
  // (longest carries) and powers of two.
  std::mt19937 rng(11);
  for (int radix : {2, 8, 16}) {
    // Eight hex digits or 32 binary digits fill one 32-bit limb, and one more starts the next.
    // 1601 binary digits can need 51 limbs, just past the 48 converted directly, and 4500 hex
    // digits up to 563.
    for (int len : {1, 7, 8, 9, 31, 32, 33, 64, 65, 200, 1000, 1601, 3000, 4500}) {
      for (int shape = 0; shape < 3; ++shape) {
        std::string digits;
        for (int i = 0; i < len; ++i) {
          const char top = "0123456789abcdef"[radix - 1];
          digits.push_back(shape == 0   ? "0123456789abcdef"[rng() % radix]
                           : shape == 1 ? top
                                        : (i == 0 ? '1' : '0'));
        }
        // Octal needs the `0o` form here, since two characters are dropped whatever they are.
        const std::string prefix = radix == 2 ? "0b" : radix == 8 ? "0o" : "0x";
        const K kind = radix == 2 ? K::Binary : radix == 8 ? K::Octal : K::Hex;
        EXPECT_EQ(parse_bigint_value(prefix + digits, kind, false, arena),
                  naive_decimal(digits, radix))
            << prefix << digits.substr(0, 40) << " (" << len << " digits, shape " << shape << ")";
      }
    }
  }
}

}  // namespace
}  // namespace nuv::parser
