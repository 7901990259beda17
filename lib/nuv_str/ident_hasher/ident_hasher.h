// The 32-bit hash every identifier carries. It reads at most four words
// whatever the length, so long names hash as fast as short ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nuv {

namespace ident_hash_detail {
inline constexpr uint32_t kK1 = 0x9E3779B9u;
inline constexpr uint32_t kK2 = 0x85EBCA6Bu;

constexpr uint32_t fold(uint32_t a, uint32_t b) {
  const uint64_t p = uint64_t(a) * uint64_t(b);
  return uint32_t(p >> 32) ^ uint32_t(p);
}

constexpr uint32_t word(const char* p, size_t at) {
  return uint32_t(uint8_t(p[at])) | uint32_t(uint8_t(p[at + 1])) << 8 |
         uint32_t(uint8_t(p[at + 2])) << 16 | uint32_t(uint8_t(p[at + 3])) << 24;
}
}  // namespace ident_hash_detail

constexpr uint32_t ident_hash(const char* bytes, size_t n) {
  using namespace ident_hash_detail;
  if (n == 0) return 0;
  if (n < 4) {
    const uint32_t v = uint32_t(uint8_t(bytes[0])) << 16 | uint32_t(uint8_t(bytes[n / 2])) << 8 |
                       uint32_t(uint8_t(bytes[n - 1]));
    return fold(v ^ kK1, v ^ kK2);
  }
  if (n <= 8) return fold(word(bytes, 0) ^ kK1, word(bytes, n - 4) ^ kK2);
  if (n <= 16) return fold(word(bytes, 0) ^ kK1 ^ word(bytes, n / 2 - 2), word(bytes, n - 4) ^ kK2);
  const size_t t = n / 3;
  const size_t u = 2 * n / 3;
  return fold(word(bytes, 0) ^ kK1 ^ word(bytes, t), word(bytes, n - 4) ^ kK2 ^ word(bytes, u));
}

constexpr uint32_t ident_hash(std::string_view text) { return ident_hash(text.data(), text.size()); }

}  // namespace nuv
