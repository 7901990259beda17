// The white-space sets the system uses, each named after the rule it
// follows, so that no component keeps a private copy of one.
#pragma once

namespace nuv {

// ECMAScript WhiteSpace: what the lexer skips between tokens and what
// string-to-number conversion trims (line terminators excluded).
constexpr bool is_ecmascript_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0B:
    case 0x0C:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The Unicode White_Space property, line terminators included: the space
// around words of comments (directives, suppressions, comment indentation).
constexpr bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The space trimmed around the lines of JSX text: ECMAScript white space
// with NEL (U+0085) and the zero width space (U+200B), line terminators
// excluded (they separate the lines).
constexpr bool is_jsx_text_white_space(char32_t c) {
  return is_ecmascript_white_space(c) || c == 0x85 || c == 0x200B;
}

}  // namespace nuv
