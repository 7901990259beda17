// ECMAScript StringToNumber, and the correctly rounded value of a digit
// string in a power-of-two radix (shared with number literals).
#pragma once

#include <string_view>

namespace nuv {

double string_to_number(std::string_view text);

// The value of `digits` (each a valid digit of `radix`, which is 2, 8 or 16;
// `_` separators are skipped) rounded once to the nearest double, ties to
// even.
double power_of_two_radix_value(std::string_view digits, int radix);

// Parses a whole text as a decimal literal: optional sign, digits with an
// optional fraction (at least one digit), optional exponent. NaN when the
// text has any other form. Correctly rounded.
double parse_decimal_literal(std::string_view text);

}  // namespace nuv
