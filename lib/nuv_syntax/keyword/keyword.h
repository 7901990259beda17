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

// Whether the word `text` (an identifier's name), read right after the `>`
// of `f<T>` in TypeScript, ends the expression there, so that `<T>` reads as
// type arguments and not as a comparison: a contextual keyword that neither
// begins an expression of its own nor is a binary operator. The printer
// consults it to keep such a comparison from reading back as type arguments;
// the list is derived from the token sets the parser decides by.
bool word_ends_expression_after_type_arguments(std::string_view text);

}  // namespace nuv
