// ECMAScript Number::toString (radix 10) and the decimal digits behind it.
#pragma once

#include <cstdint>
#include <string>

namespace nuv {

// The shortest decimal digits that read back to |x| (x finite, nonzero),
// and the exponent n such that |x| = 0.d1d2...dk × 10^n.
struct ShortestDigits {
  char digits[20];
  int len;
  int n;
};
ShortestDigits shortest_digits(double x);

// Number::toString(x): "NaN", "Infinity", "-Infinity", plain notation for
// 1e-6 <= |x| < 1e21, exponent notation with an explicit sign otherwise.
std::string f64_to_js_string(double x);

// The same text written into `out` (at least 32 bytes); returns its length.
size_t f64_to_js_string(double x, char* out);

}  // namespace nuv
