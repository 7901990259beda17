// Which characters may start or continue an ECMAScript identifier, and
// whether a whole text is an identifier name. ASCII is answered from a
// 128-entry table; other characters from two-level tables generated from
// the Unicode 17 data (identifier_tables.inc), never from the machine's ICU.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace nuv {

inline constexpr uint8_t kIdStartBit = 1;     // may start an identifier
inline constexpr uint8_t kIdContinueBit = 2;  // may continue an identifier

// Class bits of each ASCII character.
inline constexpr std::array<uint8_t, 128> ASCII_ID_CLASS = [] {
  std::array<uint8_t, 128> table{};
  constexpr uint8_t kBoth = kIdStartBit | kIdContinueBit;
  for (char c = 'a'; c <= 'z'; ++c) table[size_t(c)] = kBoth;
  for (char c = 'A'; c <= 'Z'; ++c) table[size_t(c)] = kBoth;
  for (char c = '0'; c <= '9'; ++c) table[size_t(c)] = kIdContinueBit;
  table['$'] = kBoth;
  table['_'] = kBoth;
  return table;
}();

// Unicode ID_Start / ID_Continue of a character above U+007F. The continue
// test also admits U+200C and U+200D, which ECMAScript adds. Any value of
// `c`, even past U+10FFFF, is answered.
bool is_non_ascii_id_start(char32_t c);
bool is_non_ascii_id_continue(char32_t c);

inline bool is_identifier_start(char32_t c) {
  return c < 0x80 ? (ASCII_ID_CLASS[c] & kIdStartBit) != 0 : is_non_ascii_id_start(c);
}

inline bool is_identifier_part(char32_t c) {
  return c < 0x80 ? (ASCII_ID_CLASS[c] & kIdContinueBit) != 0 : is_non_ascii_id_continue(c);
}

// True when `text` (UTF-8) is non-empty, starts with an identifier-start
// character and continues with identifier-part characters. Escapes are not
// decoded, so a backslash makes it false.
bool is_identifier_name(std::string_view text);

}  // namespace nuv
