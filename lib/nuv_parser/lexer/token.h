// One token as the lexer hands it to the grammar: a span, a kind and four
// flags. Passed by value in 12 bytes (two registers); the flags are bits so
// that building the returned value is cheap on the hot path.
#pragma once

#include <cstdint>

#include "nuv_parser/lexer/token_kind.h"
#include "nuv_span/span/span.h"

namespace nuv::parser {

struct Token {
  uint32_t start = 0;  // offset of the first byte
  uint32_t end = 0;    // offset after the last byte
  TokenKind kind = TokenKind::Eof;
  // A line terminator (including one inside a block comment) stands between
  // the previous token and this one. Set for the first token of the source.
  bool is_on_new_line : 1 = false;
  // The text contains escapes: the decoded value differs from the source
  // slice and is kept by the lexer under `start`.
  bool escaped : 1 = false;
  // A string or template chunk that decoded a lone surrogate: its decoded
  // value uses the lone-surrogate marker (U+FFFD and four hex digits; a
  // genuine U+FFFD is written U+FFFD "fffd").
  bool lone_surrogates : 1 = false;
  // A numeric literal that contains `_` separators.
  bool has_separator : 1 = false;

  Span span() const { return Span(start, end); }
  friend bool operator==(const Token&, const Token&) = default;
};

static_assert(sizeof(Token) == 12);

}  // namespace nuv::parser
