/*
 * Hashes bytes in 8-byte words, seeded with the length, then mixes in a shorter tail.
 */
#include "nuv_str/hash/fast_hash.h"

namespace nuv {

uint64_t fast_hash_bytes(const void* data, size_t len) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = uint64_t(len) * 0x9E3779B97F4A7C15ull;
  while (len >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = fast_mix(h ^ w);
    p += 8;
    len -= 8;
  }
  if (len) {
    // Zeroed because fewer than 8 bytes are copied in.
    uint64_t w = 0;
    std::memcpy(&w, p, len);
    h = fast_mix(h ^ w ^ (uint64_t(len) << 56));
  }
  return fast_mix(h);
}

}  // namespace nuv
