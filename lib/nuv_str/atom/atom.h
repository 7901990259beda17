// A plain text slice of the source text or the arena, copied by value and
// compared by bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "nuv_allocator/arena/allocator.h"

namespace nuv {

class Atom {
 public:
  constexpr Atom() = default;
  constexpr Atom(std::string_view text) : ptr_(text.data()), len_(text.size()) {}  // NOLINT
  constexpr Atom(const char* text) : Atom(std::string_view(text)) {}               // NOLINT

  // Copies `text` into the arena.
  static Atom from_in(std::string_view text, Allocator& allocator) {
    return Atom(allocator.alloc_str(text));
  }

  constexpr std::string_view as_str() const { return {ptr_, len_}; }
  constexpr const char* data() const { return ptr_; }
  constexpr uint64_t len() const { return len_; }
  constexpr size_t size() const { return len_; }
  constexpr bool empty() const { return len_ == 0; }

  friend constexpr bool operator==(const Atom& a, const Atom& b) { return a.as_str() == b.as_str(); }
  friend constexpr bool operator==(const Atom& a, std::string_view b) { return a.as_str() == b; }
  friend constexpr bool operator==(const Atom& a, const char* b) { return a.as_str() == b; }

 private:
  const char* ptr_ = "";
  uint64_t len_ = 0;
};

static_assert(sizeof(Atom) == 16);

}  // namespace nuv
