// The reserved words of ECMAScript: keywords, the literals true, false and
// null, enum and the strict-mode reserved words. Consulted wherever a name
// must not be emitted as a plain binding.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nuv {

// One position of the reserved-word table; an unused position has length 0.
struct ReservedKeyword {
  char text[11];  // NUL-padded; the longest words have 10 bytes
  uint8_t length;

  std::string_view name() const { return {text, length}; }
};

// The set as its static perfect-hash table (unused positions included).
extern const std::span<const ReservedKeyword> RESERVED_KEYWORDS;

// Exact, case-sensitive membership in RESERVED_KEYWORDS.
bool is_reserved_keyword(std::string_view text);

}  // namespace nuv
