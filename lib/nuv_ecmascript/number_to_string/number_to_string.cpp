/*
 * Writes a double as ECMAScript's Number::toString does: `shortest_digits` extracts the digits and
 * the decimal exponent, and `f64_to_js_string` places the point, zeros or exponent around them.
 */
#include "nuv_ecmascript/number_to_string/number_to_string.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace nuv {

// The value is 0.DIGITS times ten to the `n`: 123.456 gives "123456" and n = 3. The sign is
// dropped, and `x` must be finite.
ShortestDigits shortest_digits(double x) {
  // Scientific form of the shortest round-trip text: d[.ddd]e[+-]XX.
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  ShortestDigits d{};
  const char* p = buf;
  const char* end = res.ptr;
  while (p < end && *p != 'e') {
    if (*p != '.') d.digits[d.len++] = *p;
    ++p;
  }
  int exp = 0;
  // `from_chars` accepts a minus but not a plus, so a plus is skipped.
  std::from_chars(p + 1 + (p[1] == '+'), end, exp);
  d.n = exp + 1;
  return d;
}

// Returns the length and writes no terminating zero.
size_t f64_to_js_string(double x, char* out) {
  if (std::isnan(x)) {
    std::memcpy(out, "NaN", 3);
    return 3;
  }
  if (std::isinf(x)) {
    if (x > 0) {
      std::memcpy(out, "Infinity", 8);
      return 8;
    }
    std::memcpy(out, "-Infinity", 9);
    return 9;
  }
  // Negative zero also ends here, so it gets no sign.
  if (x == 0) {
    out[0] = '0';
    return 1;
  }
  char* o = out;
  if (x < 0) *o++ = '-';
  const ShortestDigits d = shortest_digits(x);
  const int k = d.len;
  const int n = d.n;
  // 1000 has one digit and n = 4, so three zeros follow.
  if (k <= n && n <= 21) {
    std::memcpy(o, d.digits, k);
    o += k;
    for (int i = 0; i < n - k; ++i) *o++ = '0';
  } else if (0 < n && n <= 21) {
    std::memcpy(o, d.digits, n);
    o += n;
    *o++ = '.';
    std::memcpy(o, d.digits + n, k - n);
    o += k - n;
  } else if (-6 < n && n <= 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -n; ++i) *o++ = '0';
    std::memcpy(o, d.digits, k);
    o += k;
  } else {
    *o++ = d.digits[0];
    if (k > 1) {
      *o++ = '.';
      std::memcpy(o, d.digits + 1, k - 1);
      o += k - 1;
    }
    *o++ = 'e';
    const int e = n - 1;
    *o++ = e < 0 ? '-' : '+';
    o = std::to_chars(o, o + 8, e < 0 ? -e : e).ptr;
  }
  return size_t(o - out);
}

std::string f64_to_js_string(double x) {
  char buf[40];
  return std::string(buf, f64_to_js_string(x, buf));
}

}  // namespace nuv
