// Lookup side of the static perfect-hash tables that tools/generate.py writes
// (tools/perfect_hash.py is the search side; the two must stay in step).
//
// A name's key packs its first two bytes, last two bytes and length; one
// 64-bit multiply by the table's seed spreads it. The top bits pick a bucket
// whose XOR displacement moves the next bits onto the one slot that can hold
// the name, so a lookup is one hash, one load and one comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nuv::perfect_hash {

struct Shape {
  uint64_t seed;
  uint8_t bucket_bits;
  uint8_t slot_bits;
};

// `text` must hold at least two bytes; callers reject shorter texts first.
inline uint64_t key(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[n - 2]) << 16 |
         uint64_t(p[n - 1]) << 24 | uint64_t(n) << 32;
}

template <typename Displacement>
inline size_t slot(std::string_view text, const Shape& shape, const Displacement* displacement) {
  const uint64_t h = key(text) * shape.seed;
  const uint64_t base =
      (h >> (64 - shape.bucket_bits - shape.slot_bits)) & ((uint64_t(1) << shape.slot_bits) - 1);
  return size_t(base ^ displacement[h >> (64 - shape.bucket_bits)]);
}

}  // namespace nuv::perfect_hash
