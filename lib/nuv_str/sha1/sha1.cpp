/*
 * Computes a SHA-1 digest by folding the input, 64 bytes at a time, into five 32-bit state words.
 * Whole blocks are read straight from the input; the remainder is padded in a local buffer and
 * folded in last, since each block builds on the state left by the one before. The final words are
 * written out high byte first.
 */
#include "nuv_str/sha1/sha1.h"

#include <cstddef>
#include <cstring>

namespace nuv {
namespace {

// n must be 1 to 31; at 0 the right shift would be by 32, which is undefined.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void compress(uint32_t state[5], const uint8_t block[64]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
  }
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const uint32_t t = rotl(a, 5) + f + e + k + w[i];
    // Shifts from the end backwards so that no value is overwritten before it is moved on.
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

Sha1Digest sha1(std::string_view bytes) {
  uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t len = bytes.size();
  size_t done = 0;
  for (; len - done >= 64; done += 64) compress(state, data + done);

  // The tail, the 0x80 byte and the 64-bit bit length fill one block or two.
  uint8_t tail[128] = {};
  const size_t rest = len - done;
  if (rest > 0) std::memcpy(tail, data + done, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the length need 9 bytes: 55 + 9 fills 64 exactly, while 56 needs a second
  // block.
  const size_t tail_len = rest < 56 ? 64 : 128;
  const uint64_t bit_len = uint64_t(len) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(bit_len >> (8 * i));
  compress(state, tail);
  if (tail_len == 128) compress(state, tail + 64);

  Sha1Digest digest;
  for (int i = 0; i < 5; ++i) {
    digest[4 * i] = uint8_t(state[i] >> 24);
    digest[4 * i + 1] = uint8_t(state[i] >> 16);
    digest[4 * i + 2] = uint8_t(state[i] >> 8);
    digest[4 * i + 3] = uint8_t(state[i]);
  }
  return digest;
}

}  // namespace nuv
