#include "nuv_parser/lexer/number_value.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ecmascript/string_to_number/string_to_number.h"

namespace nuv::parser {
namespace {

inline uint32_t digit_value(char c) {
  const uint8_t b = uint8_t(c);
  return b <= '9' ? uint32_t(b & 0x0F) : uint32_t((b & 0x0F) + 9);
}

int bits_of(int radix) { return radix == 2 ? 1 : radix == 8 ? 3 : 4; }

double radix_digits_to_f64(std::string_view digits, int radix) {
  // The shared conversion counts dropped bits in an int. Only a digit
  // string of hundreds of millions of digits could overflow it, and any
  // string with more than 1024 significant bits is infinite anyway.
  if (digits.size() > 4096) {
    size_t i = 0;
    while (i < digits.size() && (digits[i] == '0' || digits[i] == '_')) ++i;
    size_t significant = 0;
    for (; i < digits.size() && significant <= 1100; ++i) significant += digits[i] != '_';
    if ((significant - (significant > 0)) * size_t(bits_of(radix)) >= 1024) {
      return std::numeric_limits<double>::infinity();
    }
  }
  return power_of_two_radix_value(digits, radix);
}

// Exact value of at most 64 bits' worth of digits.
uint64_t small_value(std::string_view digits, uint32_t radix, bool has_separator) {
  uint64_t value = 0;
  for (char c : digits) {
    if (has_separator && c == '_') continue;
    value = value * radix + digit_value(c);
  }
  return value;
}

std::string without_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '_') out.push_back(c);
  }
  return out;
}

// Arbitrary-precision support for BigInt values: numbers as base-10^9
// digit vectors (least significant first). The binary value is converted by
// halves, high * 2^(32m) + low, so that the cost is that of a few large
// multiplications (Karatsuba) instead of one division pass per nine output
// digits; a literal of millions of digits must not stall the parse.
constexpr uint32_t kBase = 1000000000u;
constexpr size_t kSchoolbookLimit = 40;  // below this many digits, multiply directly
constexpr size_t kHornerLimit = 48;      // below this many limbs, convert directly

using Digits = std::vector<uint32_t>;

void trim(Digits& d) {
  while (!d.empty() && d.back() == 0) d.pop_back();
}

// r[0 .. na + nb) += a * b; r has room for the product.
void multiply_schoolbook(const uint32_t* a, size_t na, const uint32_t* b, size_t nb, uint32_t* r) {
  for (size_t i = 0; i < na; ++i) {
    const uint64_t ai = a[i];
    if (ai == 0) continue;
    uint64_t carry = 0;
    for (size_t j = 0; j < nb; ++j) {
      const uint64_t cur = r[i + j] + ai * b[j] + carry;
      r[i + j] = uint32_t(cur % kBase);
      carry = cur / kBase;
    }
    for (size_t k = i + nb; carry != 0; ++k) {
      const uint64_t cur = r[k] + carry;
      r[k] = uint32_t(cur % kBase);
      carry = cur / kBase;
    }
  }
}

// r += x * kBase^offset; the sum must fit in r.
void add_shifted(Digits& r, size_t offset, const Digits& x) {
  uint32_t carry = 0;
  size_t i = 0;
  for (; i < x.size(); ++i) {
    uint32_t v = r[offset + i] + x[i] + carry;
    carry = v >= kBase;
    if (carry) v -= kBase;
    r[offset + i] = v;
  }
  for (size_t k = offset + i; carry != 0; ++k) {
    uint32_t v = r[k] + 1;
    carry = v >= kBase;
    if (carry) v -= kBase;
    r[k] = v;
  }
}

// x -= y, where x >= y.
void subtract(Digits& x, const Digits& y) {
  uint32_t borrow = 0;
  size_t i = 0;
  for (; i < y.size(); ++i) {
    const uint32_t take = y[i] + borrow;
    borrow = x[i] < take;
    x[i] = borrow ? x[i] + kBase - take : x[i] - take;
  }
  for (; borrow != 0; ++i) {
    borrow = x[i] == 0;
    x[i] = borrow ? kBase - 1 : x[i] - 1;
  }
}

Digits sum(const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  Digits r(std::max(na, nb) + 1, 0);
  for (size_t i = 0; i < na; ++i) r[i] = a[i];
  Digits y(b, b + nb);
  add_shifted(r, 0, y);
  trim(r);
  return r;
}

Digits multiply(const uint32_t* a, size_t na, const uint32_t* b, size_t nb) {
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  if (nb == 0) return {};
  Digits r(na + nb, 0);
  if (nb < kSchoolbookLimit) {
    multiply_schoolbook(a, na, b, nb, r.data());
  } else if (na >= 2 * nb) {
    // Unbalanced: the longer factor in pieces as long as the shorter.
    for (size_t off = 0; off < na; off += nb) {
      Digits part = multiply(a + off, std::min(nb, na - off), b, nb);
      trim(part);
      add_shifted(r, off, part);
    }
  } else {
    // Karatsuba: a = a1*B^h + a0, b = b1*B^h + b0 (b1 is not empty, as nb > h).
    const size_t h = na / 2;
    Digits z0 = multiply(a, h, b, h);
    Digits z2 = multiply(a + h, na - h, b + h, nb - h);
    const Digits sa = sum(a, h, a + h, na - h);
    const Digits sb = sum(b, h, b + h, nb - h);
    Digits z1 = multiply(sa.data(), sa.size(), sb.data(), sb.size());
    trim(z0);
    trim(z2);
    trim(z1);
    subtract(z1, z0);
    subtract(z1, z2);
    trim(z1);
    add_shifted(r, 0, z0);
    add_shifted(r, h, z1);
    add_shifted(r, 2 * h, z2);
  }
  trim(r);
  return r;
}

// The decimal digits of binary limbs (base 2^32, least significant first).
// powers[k] holds 2^(32 * 2^k) and is filled on demand.
Digits limbs_to_decimal(const uint32_t* limbs, size_t n, std::vector<Digits>& powers) {
  if (n <= kHornerLimit) {
    Digits d;
    for (size_t i = n; i-- > 0;) {
      // d = d * 2^32 + limb
      uint64_t carry = limbs[i];
      for (uint32_t& digit : d) {
        const uint64_t cur = (uint64_t(digit) << 32) + carry;
        digit = uint32_t(cur % kBase);
        carry = cur / kBase;
      }
      while (carry != 0) {
        d.push_back(uint32_t(carry % kBase));
        carry /= kBase;
      }
    }
    return d;
  }
  // The low half is the largest power of two of limbs below n.
  size_t k = 0;
  while ((size_t(2) << k) < n) ++k;
  const size_t m = size_t(1) << k;
  while (powers.size() <= k) {
    if (powers.empty()) {
      powers.push_back({294967296u, 4u});  // 2^32
    } else {
      const Digits& p = powers.back();
      powers.push_back(multiply(p.data(), p.size(), p.data(), p.size()));
    }
  }
  const Digits low = limbs_to_decimal(limbs, m, powers);
  const Digits high = limbs_to_decimal(limbs + m, n - m, powers);
  Digits r = multiply(high.data(), high.size(), powers[k].data(), powers[k].size());
  r.resize(std::max(r.size(), low.size()) + 1, 0);
  add_shifted(r, 0, low);
  trim(r);
  return r;
}

// Power-of-two radix digits (no separators, no prefix) as decimal text.
std::string_view radix_to_decimal(std::string_view digits, int radix, Allocator& allocator) {
  size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.remove_prefix(lead);
  if (digits.empty()) return "0";

  const int bits = bits_of(radix);
  std::vector<uint32_t> limbs;  // least significant first
  limbs.reserve(digits.size() * size_t(bits) / 32 + 1);
  uint64_t acc = 0;
  int acc_bits = 0;
  for (size_t i = digits.size(); i-- > 0;) {
    acc |= uint64_t(digit_value(digits[i])) << acc_bits;
    acc_bits += bits;
    if (acc_bits >= 32) {
      limbs.push_back(uint32_t(acc));
      acc >>= 32;
      acc_bits -= 32;
    }
  }
  if (acc_bits > 0) limbs.push_back(uint32_t(acc));
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();

  std::vector<Digits> powers;
  const Digits chunks = limbs_to_decimal(limbs.data(), limbs.size(), powers);

  char* out = static_cast<char*>(allocator.alloc_layout(chunks.size() * 9, 1));
  size_t n = 0;
  char head[10];
  int head_len = 0;
  for (uint32_t v = chunks.back(); v != 0; v /= 10) head[head_len++] = char('0' + v % 10);
  while (head_len > 0) out[n++] = head[--head_len];
  for (size_t i = chunks.size() - 1; i-- > 0;) {
    uint32_t v = chunks[i];
    for (int j = 8; j >= 0; --j) {
      out[n + size_t(j)] = char('0' + v % 10);
      v /= 10;
    }
    n += 9;
  }
  return {out, n};
}

}  // namespace

double binary_digits_to_f64(std::string_view digits) { return radix_digits_to_f64(digits, 2); }
double binary_digits_to_f64_with_separators(std::string_view digits) {
  return radix_digits_to_f64(digits, 2);
}
double octal_digits_to_f64(std::string_view digits) { return radix_digits_to_f64(digits, 8); }
double octal_digits_to_f64_with_separators(std::string_view digits) {
  return radix_digits_to_f64(digits, 8);
}
double hex_digits_to_f64(std::string_view digits) { return radix_digits_to_f64(digits, 16); }
double hex_digits_to_f64_with_separators(std::string_view digits) {
  return radix_digits_to_f64(digits, 16);
}

double parse_number_value(std::string_view text, TokenKind kind, bool has_separator) {
  switch (kind) {
    case TokenKind::Decimal: {
      if (text.size() <= 19) return double(small_value(text, 10, has_separator));
      if (has_separator) return parse_decimal_literal(without_separators(text));
      return parse_decimal_literal(text);
    }
    case TokenKind::Binary: {
      const std::string_view digits = text.substr(2);
      if (digits.size() <= 64) return double(small_value(digits, 2, has_separator));
      return has_separator ? binary_digits_to_f64_with_separators(digits)
                           : binary_digits_to_f64(digits);
    }
    case TokenKind::Octal: {
      // `0o17`, or the legacy `017`.
      const bool prefixed = text.size() >= 2 && (text[1] == 'o' || text[1] == 'O');
      const std::string_view digits = text.substr(prefixed ? 2 : 1);
      if (digits.size() <= 21) return double(small_value(digits, 8, has_separator));
      return has_separator ? octal_digits_to_f64_with_separators(digits)
                           : octal_digits_to_f64(digits);
    }
    case TokenKind::Hex: {
      const std::string_view digits = text.substr(2);
      if (digits.size() <= 16) return double(small_value(digits, 16, has_separator));
      return has_separator ? hex_digits_to_f64_with_separators(digits) : hex_digits_to_f64(digits);
    }
    default:
      NUV_UNREACHABLE();
  }
}

std::string_view parse_bigint_value(std::string_view text, TokenKind kind, bool has_separator,
                                    Allocator& allocator) {
  std::string stripped;
  if (has_separator) {
    stripped = without_separators(text);
    text = stripped;
  }
  int radix;
  switch (kind) {
    case TokenKind::Decimal:
      return has_separator ? allocator.alloc_str(text) : text;
    case TokenKind::Binary:
      radix = 2;
      break;
    case TokenKind::Octal:
      radix = 8;
      break;
    case TokenKind::Hex:
      radix = 16;
      break;
    default:
      NUV_UNREACHABLE();
  }
  NUV_CHECK(text.size() >= 2, kUnreachable);
  return radix_to_decimal(text.substr(2), radix, allocator);
}

}  // namespace nuv::parser
