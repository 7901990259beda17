/*
 * Starts from the text of `f64_to_js_string` and replaces it with another spelling of the same
 * number only when that is strictly shorter, so a tie keeps the earlier form. Hexadecimal is tried
 * first, then the forms that fold zeros into an exponent, and last the one that removes the
 * decimal point. Each candidate is built in its own `Buf`, because the views it copies from point
 * into the current one.
 */
#include "nuv_ecmascript/number_literal/number_literal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "nuv_ecmascript/number_to_string/number_to_string.h"

namespace nuv {
namespace {

// A working text of at most 40 bytes.
struct Buf {
  char bytes[48];
  size_t len = 0;
  std::string_view view() const { return {bytes, len}; }
  // Copies without checking the length, so `s` must fit in `bytes`.
  void assign(std::string_view s) {
    std::memcpy(bytes, s.data(), s.size());
    len = s.size();
  }
};

// Appends the decimal form of `v` and returns the new length.
size_t append_int(char* at, long long v) { return size_t(std::to_chars(at, at + 24, v).ptr - at); }

}  // namespace

InlineString shortest_number_text(double x) {
  Buf r;
  {
    char s[40];
    const size_t n = f64_to_js_string(x, s);
    // Drops the zero of "0.5" and the plus of "1e+21"; a lone "0" stays.
    for (size_t i = 0; i < n; ++i) {
      if (i == 0 && s[0] == '0' && n > 1 && s[1] == '.') continue;
      if (s[i] == '+' && i > 0 && s[i - 1] == 'e') continue;
      r.bytes[r.len++] = s[i];
    }
  }

  bool took_hex = false;
  // NaN fails the first test. Infinity fails the second, as infinity minus infinity is NaN.
  if (x >= 0 && x - std::trunc(x) == 0) {
    // Hexadecimal digits of x as an unsigned 128-bit value (saturating).
    // The digit count is known before anything is written, so a long form
    // (from 2^116 on it exceeds the inline buffer) is never built.
    unsigned __int128 u;
    // Converting a double too large for the integer type is undefined, hence the cap. Its 32
    // digits are never shorter than the exponent text of such a number.
    if (x >= 0x1p128) {
      u = ~(unsigned __int128)0;
    } else {
      u = (unsigned __int128)x;
    }
    int digits = 1;
    for (unsigned __int128 t = u >> 4; t; t >>= 4) ++digits;
    if (size_t(2 + digits) < r.len) {
      Buf h;
      h.bytes[0] = '0';
      h.bytes[1] = 'x';
      for (int i = digits - 1; i >= 0; --i) {
        h.bytes[2 + i] = "0123456789abcdef"[int(u & 15)];
        u >>= 4;
      }
      h.len = size_t(2 + digits);
      r = h;
      took_hex = true;
    }
  }

  // A hexadecimal text may end in zeros too, but "e" is a digit there: folding 0x1000 into 0x1e3
  // would change the value.
  if (!took_hex) {
    // Leading zeros of a fraction: ".0001" -> "1e-4".
    if (x - std::trunc(x) != 0 && r.len > 2 && r.bytes[0] == '.' && r.bytes[1] == '0') {
      size_t z = 0;
      while (1 + z < r.len && r.bytes[1 + z] == '0') ++z;
      Buf c;
      const std::string_view rest = r.view().substr(1 + z);
      std::memcpy(c.bytes, rest.data(), rest.size());
      c.len = rest.size();
      c.bytes[c.len++] = 'e';
      c.bytes[c.len++] = '-';
      // The exponent is the number of digits after the dot: ".0001" has four, giving "1e-4".
      c.len += append_int(c.bytes + c.len, (long long)(r.len - 1));
      if (c.len < r.len) r = c;
    }
    // Trailing zeros: "1000" -> "1e3".
    const std::string_view v = r.view();
    if (!v.empty() && v.back() == '0' && v.find_first_not_of('0') != std::string_view::npos) {
      size_t z = 0;
      while (z < v.size() && v[v.size() - 1 - z] == '0') ++z;
      Buf c;
      c.assign(v.substr(0, v.size() - z));
      c.bytes[c.len++] = 'e';
      c.len += append_int(c.bytes + c.len, (long long)z);
      // The strict comparison also rejects texts whose zeros belong to an exponent: "1e100" would
      // become "1e1e2", which is equally long.
      if (c.len < r.len) r = c;
    }
  }

  // Exponent shift: "1.5e-7" -> "15e-8".
  {
    const std::string_view v = r.view();
    const size_t dot = v.find('.');
    if (dot != std::string_view::npos) {
      const size_t e = v.find('e', dot + 1);
      if (e != std::string_view::npos) {
        const std::string_view exp_text = v.substr(e + 1);
        long long exp = 0;
        const char* first = exp_text.data();
        const char* last = first + exp_text.size();
        if (first < last && *first == '+') ++first;
        auto res = std::from_chars(first, last, exp);
        const bool is_int = first < last && res.ec == std::errc() && res.ptr == last &&
                            !(exp_text.size() == 1 && (exp_text[0] == '-' || exp_text[0] == '+'));
        if (is_int) {
          const size_t f = e - dot - 1;
          Buf c;
          c.assign(v.substr(0, dot));
          std::memcpy(c.bytes + c.len, v.data() + dot + 1, f);
          c.len += f;
          c.bytes[c.len++] = 'e';
          // Moving the dot past `f` digits lowers the exponent by `f`: "1.5e-7" has one, so -7
          // becomes -8.
          c.len += append_int(c.bytes + c.len, exp - (long long)f);
          if (c.len < r.len) r = c;
        }
      }
    }
  }

  InlineString out;
  for (size_t i = 0; i < r.len; ++i) out.push(uint8_t(r.bytes[i]));
  return out;
}

}  // namespace nuv
