// The one fast multiplicative hash used for maps keyed by ids, node
// addresses and strings. The 128-bit product folded to 64 bits spreads
// entropy into both halves, which open-addressing tables with control bytes
// need (pointer keys have constant low bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "nuv_str/ident/ident.h"

namespace nuv {

inline uint64_t fast_mix(uint64_t x) {
  const unsigned __int128 p = (unsigned __int128)(x ^ 0x243F6A8885A308D3ull) * 0x9E3779B97F4A7C15ull;
  return uint64_t(p) ^ uint64_t(p >> 64);
}

uint64_t fast_hash_bytes(const void* data, size_t len);

struct FastHash {
  template <typename T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  size_t operator()(T value) const {
    return size_t(fast_mix(uint64_t(value)));
  }
  template <typename T>
  size_t operator()(const T* pointer) const {
    return size_t(fast_mix(uint64_t(reinterpret_cast<uintptr_t>(pointer))));
  }
  size_t operator()(std::string_view text) const { return size_t(fast_hash_bytes(text.data(), text.size())); }
  size_t operator()(const Ident& ident) const { return size_t(ident.map_hash()); }
  // Id types expose their raw stored word.
  template <typename T>
    requires requires(const T& t) { t.raw(); }
  size_t operator()(const T& id) const {
    return size_t(fast_mix(uint64_t(id.raw())));
  }
  using is_transparent = void;
};

template <typename K, typename V>
using FastHashMap = absl::flat_hash_map<K, V, FastHash>;
template <typename K>
using FastHashSet = absl::flat_hash_set<K, FastHash>;

}  // namespace nuv
