// Identifier text with its byte length and precomputed `ident_hash`.
//
// Equality compares the packed (length, hash) word first and the bytes only
// when it matches; maps keyed by `Ident` use the stored hash and never touch
// the bytes to hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_str/ident_hasher/ident_hasher.h"

namespace nuv {

class Ident {
 public:
  constexpr Ident() = default;
  // The text must outlive the identifier (source text, arena or static).
  constexpr Ident(std::string_view text)  // NOLINT: implicit from text
      : ptr_(text.data()), len_(checked_len(text.size())), hash_(ident_hash(text)) {}
  // With a hash known in advance, for constant names.
  constexpr Ident(std::string_view text, uint32_t hash)
      : ptr_(text.data()), len_(checked_len(text.size())), hash_(hash) {}

  // Copies `text` into the arena.
  static Ident from_in(std::string_view text, Allocator& allocator) {
    return Ident(allocator.alloc_str(text));
  }

  constexpr std::string_view as_str() const { return {ptr_, len_}; }
  constexpr const char* data() const { return ptr_; }
  constexpr uint32_t len() const { return len_; }
  constexpr uint32_t size() const { return len_; }
  constexpr bool empty() const { return len_ == 0; }
  constexpr uint32_t hash() const { return hash_; }
  // Length in the low half, hash in the high half.
  constexpr uint64_t len_and_hash() const { return uint64_t(len_) | uint64_t(hash_) << 32; }

  // The 64-bit value handed to hash maps.
  constexpr uint64_t map_hash() const {
    const uint32_t rotated = (len_ << 16) | (len_ >> 16);
    return uint64_t(hash_) << 32 | uint64_t(hash_ ^ rotated);
  }

  friend bool operator==(const Ident& a, const Ident& b) {
    return a.len_and_hash() == b.len_and_hash() &&
           (a.ptr_ == b.ptr_ || a.len_ == 0 || std::memcmp(a.ptr_, b.ptr_, a.len_) == 0);
  }
  friend bool operator==(const Ident& a, std::string_view b) { return a.as_str() == b; }

 private:
  static constexpr uint32_t checked_len(size_t n) {
    if (n > UINT32_MAX) internal_error("identifier longer than 4 GiB");
    return uint32_t(n);
  }

  const char* ptr_ = "";
  uint32_t len_ = 0;
  uint32_t hash_ = 0;
};

static_assert(sizeof(Ident) == 16);

// Hasher for hash maps and sets keyed by `Ident`.
struct IdentMapHash {
  size_t operator()(const Ident& ident) const { return size_t(ident.map_hash()); }
};

}  // namespace nuv
