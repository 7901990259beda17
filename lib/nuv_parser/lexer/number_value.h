// The values of numeric and BigInt literal tokens.
//
// The lexer only delimits a literal; the grammar asks for its value when it
// builds the node. Values are the correctly rounded doubles ECMAScript
// requires: short literals by exact 64-bit arithmetic, long digit strings of
// a power-of-two radix by one rounding of the exact value, long decimals by
// the correctly rounding decimal conversion.
#pragma once

#include <string_view>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_parser/lexer/token_kind.h"

namespace nuv::parser {

// `text` is the literal as written (prefix included); `kind` is Decimal,
// Binary, Octal or Hex (any other kind is an internal error). Separators are
// skipped when `has_separator` is set.
double parse_number_value(std::string_view text, TokenKind kind, bool has_separator);

// `text` is the BigInt literal without its `n`; `kind` the base kind
// (Decimal, Binary, Octal, Hex). The value as decimal digits: the source
// slice itself for a decimal without separators, else a text in the arena.
std::string_view parse_bigint_value(std::string_view text, TokenKind kind, bool has_separator,
                                    Allocator& allocator);

// The correctly rounded double of a digit string (no prefix) in base 2, 8
// or 16; the separator forms pass over `_`. Infinity beyond the double
// range, 0 for an empty string.
double binary_digits_to_f64(std::string_view digits);
double binary_digits_to_f64_with_separators(std::string_view digits);
double octal_digits_to_f64(std::string_view digits);
double octal_digits_to_f64_with_separators(std::string_view digits);
double hex_digits_to_f64(std::string_view digits);
double hex_digits_to_f64_with_separators(std::string_view digits);

}  // namespace nuv::parser
