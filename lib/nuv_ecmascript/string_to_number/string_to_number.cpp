/*
 * Turns ECMAScript source text into the nearest double. string_to_number trims the text, settles
 * the empty and Infinity cases, then sends unsigned 0b, 0o and 0x forms to a radix path and
 * everything else to parse_decimal_literal. The decimal path checks the grammar itself before
 * std::from_chars computes the value, because the two do not accept the same texts. The radix path
 * collects bits in an integer and rounds a single time. Malformed input gives NaN; nothing here
 * throws or keeps state.
 */
#include "nuv_ecmascript/string_to_number/string_to_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "nuv_allocator/text/utf8.h"
#include "nuv_ecmascript/white_space/white_space.h"

namespace nuv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Line terminators are listed separately because is_ecmascript_white_space does not include them.
bool is_trimmed(char32_t c) {
  return is_ecmascript_white_space(c) || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

std::string_view trim(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    if (!is_trimmed(utf8::decode(s, &next))) break;
    i = next;
  }
  s.remove_prefix(i);
  while (!s.empty()) {
    // Scanning from the end, step back over UTF-8 continuation bytes (10xxxxxx) to the lead byte,
    // so a multi-byte character such as U+2028 is decoded and removed whole.
    size_t start = s.size() - 1;
    while (start > 0 && (uint8_t(s[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    if (!is_trimmed(utf8::decode(s, &pos))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 is above every radix, so one `>= radix` test rejects non-digits and digits too large for
  // the radix alike.
  return 99;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double power_of_two_radix_value(std::string_view digits, int radix) {
  const int bits = radix == 2 ? 1 : radix == 8 ? 3 : 4;
  uint64_t m = 0;
  int shift = 0;        // binary digits dropped below m
  bool sticky = false;  // any dropped digit nonzero
  for (char c : digits) {
    if (c == '_') continue;
    const uint64_t d = uint64_t(digit_value(c));
    // The top `bits` bits must be free or the shift would lose leading digits. Once they are
    // occupied m stays fixed, so every later digit takes the other branch.
    if ((m >> (64 - bits)) == 0) {
      m = (m << bits) | d;
    } else {
      // m already holds at least 60 significant bits, more than a double
      // keeps plus its rounding bit: later digits only count as sticky.
      sticky |= d != 0;
      shift += bits;
    }
  }
  if (m == 0) return 0;
  const int n = 64 - __builtin_clzll(m);
  if (n <= 53) return std::ldexp(double(m), shift);
  const int drop = n - 53;
  uint64_t keep = m >> drop;
  const uint64_t rem = m & ((uint64_t(1) << drop) - 1);
  const uint64_t half = uint64_t(1) << (drop - 1);
  // Ties go to the even neighbour unless a dropped digit lifts the value above half. For
  // 0x20000000000003, n is 54 and drop 1: keep is 2^52 + 1, rem equals half and keep is odd, so
  // the result is (2^52 + 2) * 2 = 2^53 + 4.
  if (rem > half || (rem == half && (sticky || (keep & 1)))) ++keep;
  return std::ldexp(double(keep), shift + drop);
}

double parse_decimal_literal(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const size_t mantissa_start = i;
  size_t int_digits = 0, frac_digits = 0;
  while (i < n && is_digit(s[i])) ++i, ++int_digits;
  const size_t int_end = i;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i, ++frac_digits;
  }
  if (int_digits + frac_digits == 0) return kNaN;
  const size_t mantissa_end = i;
  long long exp = 0;
  bool exp_negative = false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i == n || !is_digit(s[i])) return kNaN;
    while (i < n && is_digit(s[i])) {
      // Stops accumulating so that a very long exponent cannot overflow, while the loop still
      // consumes its digits.
      if (exp < 100000000) exp = exp * 10 + (s[i] - '0');
      ++i;
    }
  }
  if (i != n) return kNaN;

  // The standard parser does not take a leading '+'.
  const std::string_view body = s.substr(mantissa_start);
  double value = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), value,
                             std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Decide between overflow and underflow by the decimal magnitude.
    long long magnitude = exp_negative ? -exp : exp;
    size_t lead = mantissa_start;
    while (lead < int_end && s[lead] == '0') ++lead;
    // The magnitude is the decimal point's position relative to the first nonzero digit: 1e400
    // gives 400 + 1 and becomes infinity, 1e-400 gives -400 + 1 and becomes zero.
    if (lead < int_end) {
      magnitude += (long long)(int_end - lead);
    } else {
      size_t z = int_end + 1;
      while (z < mantissa_end && s[z] == '0') ++z;
      magnitude -= (long long)(z - int_end - 1);
    }
    value = magnitude > 0 ? kInf : 0.0;
  } else if (res.ec != std::errc() || res.ptr != body.data() + body.size()) {
    return kNaN;
  }
  return negative ? -value : value;
}

double string_to_number(std::string_view text) {
  const std::string_view s = trim(text);
  if (s.empty()) return 0;
  if (s == "Infinity" || s == "+Infinity") return kInf;
  if (s == "-Infinity") return -kInf;
  {
    size_t i = 0;
    while (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (s.size() - i >= 3 && (s[i] | 0x20) == 'i' && (s[i + 1] | 0x20) == 'n' &&
        (s[i + 2] | 0x20) == 'f') {
      return kNaN;
    }
  }
  // A bare "0x" goes to the decimal parser, which gives NaN for the leftover letter. So does
  // "-0x10", since radix forms take no sign.
  if (s.size() <= 2 || s[0] != '0') return parse_decimal_literal(s);
  int radix;
  switch (s[1] | 0x20) {
    case 'b':
      radix = 2;
      break;
    case 'o':
      radix = 8;
      break;
    case 'x':
      radix = 16;
      break;
    default:
      return parse_decimal_literal(s);
  }
  const std::string_view rest = s.substr(2);
  for (char c : rest) {
    // This also rejects `_`, which power_of_two_radix_value would skip.
    if (digit_value(c) >= radix) return kNaN;
  }
  uint64_t small = 0;
  const int bits = radix == 2 ? 1 : radix == 8 ? 3 : 4;
  // At most 32 bits, such as eight hex digits, convert to double exactly, so no rounding is
  // needed.
  if (rest.size() * bits <= 32) {
    for (char c : rest) small = small * radix + uint64_t(digit_value(c));
    return double(small);
  }
  return power_of_two_radix_value(rest, radix);
}

}  // namespace nuv
