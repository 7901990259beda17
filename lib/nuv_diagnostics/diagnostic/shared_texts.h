// Diagnostic texts that more than one stage's table holds (the parser's
// deferred errors and the semantic early errors), each written once. {0}
// inserts the diagnostic's first text, as in both tables.
#pragma once

#include <string_view>

#include "nuv_allocator/nesting/nesting_budget.h"

namespace nuv::diagnostic_texts {

inline constexpr std::string_view kIdentifierAlreadyDeclared =
    "Identifier `{0}` has already been declared";
inline constexpr std::string_view kAlreadyDeclaredHere = "`{0}` has already been declared here";
inline constexpr std::string_view kCanNotBeRedeclaredHere = "It can not be redeclared here";
inline constexpr std::string_view kInvalidEscapeSequence = "Invalid escape sequence";
inline constexpr std::string_view kForInInitializer =
    "for-in loop variable declaration may not have an initializer";
// The nesting policy's one diagnostic, written in nuv_allocator/nesting.
using ::nuv::kNestingTooDeep;

}  // namespace nuv::diagnostic_texts
