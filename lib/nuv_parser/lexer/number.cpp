// Numeric literal tokens. Only the extent, kind and separator flag are
// decided here; values are computed when the grammar builds the literal
// (number_value.h).
#include "nuv_allocator/text/byte_scan.h"
#include "nuv_parser/lexer/lexer.h"
#include "nuv_syntax/identifier/identifier.h"

namespace nuv::parser {
namespace {

inline bool is_digit(uint8_t b) { return uint8_t(b - '0') < 10; }

inline bool is_radix_digit(uint8_t b, int radix) {
  switch (radix) {
    case 2:
      return b == '0' || b == '1';
    case 8:
      return uint8_t(b - '0') < 8;
    default:
      return is_digit(b) || uint8_t((b | 0x20) - 'a') < 6;
  }
}

}  // namespace

void Lexer::read_decimal_digits() {
  for (;;) {
    while (cur_ < end_ && is_digit(*cur_)) ++cur_;
    if (cur_ == end_ || *cur_ != '_') return;
    ++cur_;
    token_.has_separator = true;
    // A separator stands between two digits; the error does not end lexing.
    if (cur_ == end_ || !is_digit(*cur_)) {
      invalid_character_or_end_at(cur_);
      return;
    }
  }
}

void Lexer::read_exponent_digits() {
  if (cur_ == end_ || !is_digit(*cur_)) {
    invalid_character_or_end_at(cur_);
    return;
  }
  ++cur_;
  read_decimal_digits();
}

// After `e` or `E`: the sign decides the kind.
TokenKind Lexer::read_exponent(TokenKind* kind) {
  *kind = TokenKind::PositiveExponential;
  if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) {
    if (*cur_ == '-') *kind = TokenKind::NegativeExponential;
    ++cur_;
  }
  read_exponent_digits();
  return *kind;
}

TokenKind Lexer::read_fraction_and_exponent() {
  if (cur_ < end_ && is_digit(*cur_)) {
    ++cur_;
    read_decimal_digits();
  }
  if (cur_ < end_ && (*cur_ | 0x20) == 'e') {
    ++cur_;
    if (cur_ < end_ && (*cur_ == '+' || *cur_ == '-')) ++cur_;
    read_exponent_digits();
  }
  return check_after_number(TokenKind::Float);
}

TokenKind Lexer::check_after_number(TokenKind kind) {
  if (cur_ == end_) return kind;
  const uint8_t b = *cur_;
  if (b < 0x80) {
    if (!(ASCII_ID_CLASS[b] & kIdContinueBit)) return kind;
  } else {
    size_t length;
    if (!is_non_ascii_id_start(peek_char(cur_, &length))) return kind;
  }
  // `3in`, `1.5px`, `0b12`: the identifier-like run is the error, and the
  // token stream ends.
  const uint8_t* run = cur_;
  const uint8_t* p = skip_identifier_parts(cur_);
  error_at(DeferredErrorKind::InvalidNumberEnd, Span(offset(run), offset(p)));
  cur_ = end_;
  return TokenKind::Eof;
}

TokenKind Lexer::handle_digit(Lexer& lx) {
  ++lx.cur_;
  lx.read_decimal_digits();
  if (lx.cur_ == lx.end_) return TokenKind::Decimal;
  switch (*lx.cur_) {
    case 'n':
      ++lx.cur_;
      return lx.check_after_number(TokenKind::DecimalBigInt);
    case '.':
      ++lx.cur_;
      return lx.read_fraction_and_exponent();
    case 'e':
    case 'E': {
      ++lx.cur_;
      TokenKind kind;
      lx.read_exponent(&kind);
      return lx.check_after_number(kind);
    }
    default:
      return lx.check_after_number(TokenKind::Decimal);
  }
}

TokenKind Lexer::read_radix_literal(int radix, TokenKind kind, TokenKind bigint_kind) {
  // After the prefix: at least one digit, separators only between digits.
  // Any error here ends the token stream.
  if (cur_ == end_ || !is_radix_digit(*cur_, radix)) {
    invalid_character_or_end_at(cur_);
    cur_ = end_;
    return TokenKind::Eof;
  }
  for (;;) {
    while (cur_ < end_ && is_radix_digit(*cur_, radix)) ++cur_;
    if (cur_ == end_ || *cur_ != '_') break;
    ++cur_;
    token_.has_separator = true;
    if (cur_ == end_ || !is_radix_digit(*cur_, radix)) {
      invalid_character_or_end_at(cur_);
      cur_ = end_;
      return TokenKind::Eof;
    }
  }
  if (cur_ < end_ && *cur_ == 'n') {
    ++cur_;
    return check_after_number(bigint_kind);
  }
  return check_after_number(kind);
}

TokenKind Lexer::handle_zero(Lexer& lx) {
  ++lx.cur_;
  if (lx.cur_ == lx.end_) return TokenKind::Decimal;
  switch (*lx.cur_) {
    case '.':
      ++lx.cur_;
      return lx.read_fraction_and_exponent();
    case 'b':
    case 'B':
      ++lx.cur_;
      return lx.read_radix_literal(2, TokenKind::Binary, TokenKind::BinaryBigInt);
    case 'o':
    case 'O':
      ++lx.cur_;
      return lx.read_radix_literal(8, TokenKind::Octal, TokenKind::OctalBigInt);
    case 'x':
    case 'X':
      ++lx.cur_;
      return lx.read_radix_literal(16, TokenKind::Hex, TokenKind::HexBigInt);
    case 'e':
    case 'E': {
      ++lx.cur_;
      TokenKind kind;
      lx.read_exponent(&kind);
      return lx.check_after_number(kind);
    }
    case 'n':
      ++lx.cur_;
      return lx.check_after_number(TokenKind::DecimalBigInt);
    default:
      break;
  }
  if (!is_digit(*lx.cur_)) return lx.check_after_number(TokenKind::Decimal);
  // A legacy literal: octal while its digits are, else a decimal written
  // with a leading zero, which alone may take a fraction or an exponent.
  TokenKind kind = TokenKind::Octal;
  while (lx.cur_ < lx.end_ && is_digit(*lx.cur_)) {
    if (*lx.cur_ >= '8') kind = TokenKind::Decimal;
    ++lx.cur_;
  }
  if (kind == TokenKind::Decimal && lx.cur_ < lx.end_) {
    if (*lx.cur_ == '.') {
      ++lx.cur_;
      return lx.read_fraction_and_exponent();
    }
    if ((*lx.cur_ | 0x20) == 'e') {
      ++lx.cur_;
      lx.read_exponent(&kind);
    }
  }
  return lx.check_after_number(kind);
}

}  // namespace nuv::parser
