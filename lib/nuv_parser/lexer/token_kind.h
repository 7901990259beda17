// The kinds of token the lexer produces, their names and display texts, the
// keyword lookup and the kind-class predicates the grammar tests.
//
// The enumeration is expanded from token_kind.def (generated from
// tools/token_tables.py). Kind numbers are stable and grouped: the grammar
// tests ranges of them, so the range predicates below are the only place
// that knows the boundaries.
#pragma once

#include <cstdint>
#include <string_view>

namespace nuv::parser {

enum class TokenKind : uint8_t {
#define NUV_TOKEN_KIND(name, text) name,
#include "nuv_parser/lexer/token_kind.def"
#undef NUV_TOKEN_KIND
};

inline constexpr int kTokenKindCount = int(TokenKind::At) + 1;
static_assert(kTokenKindCount == 169);

// The display text ("&&=", "Identifier", "float" ...), as quoted in the
// expected-and-found messages.
std::string_view token_kind_text(TokenKind kind);
// The enumerator name ("Amp2Eq", "Ident" ...), for internal-error texts and
// test output.
std::string_view token_kind_name(TokenKind kind);

// The keyword kind (Await .. Null) whose text equals `text` exactly, else
// Ident. Case-sensitive; escapes must already be decoded.
TokenKind keyword_kind_from_text(std::string_view text);

// Range classes.
constexpr bool is_reserved_word(TokenKind k) {  // Await, Break .. With
  return uint8_t(k) >= 5 && uint8_t(k) <= 38;
}
constexpr bool is_contextual_keyword(TokenKind k) {  // Async .. Yield
  return uint8_t(k) >= 39 && uint8_t(k) <= 88;
}
constexpr bool is_literal_keyword(TokenKind k) {  // True, False, Null
  return uint8_t(k) >= 89 && uint8_t(k) <= 91;
}
constexpr bool is_keyword_kind(TokenKind k) { return uint8_t(k) >= 5 && uint8_t(k) <= 91; }
constexpr bool is_punctuator(TokenKind k) { return uint8_t(k) >= 92 && uint8_t(k) <= 148; }
constexpr bool is_number_kind(TokenKind k) { return uint8_t(k) >= 149 && uint8_t(k) <= 159; }
constexpr bool is_bigint_kind(TokenKind k) { return uint8_t(k) >= 156 && uint8_t(k) <= 159; }
constexpr bool is_template_kind(TokenKind k) { return uint8_t(k) >= 162 && uint8_t(k) <= 165; }

// The 15 words of `ModifierKind`.
bool is_modifier_keyword(TokenKind kind);
// Ident and the contextual words Async .. Static; Yield outside a
// generator and Await outside an async context.
constexpr bool is_identifier_reference_token(TokenKind k, bool yield_context, bool await_context) {
  if (k == TokenKind::Ident) return true;
  if (uint8_t(k) >= 39 && uint8_t(k) <= 87) return true;
  if (k == TokenKind::Yield) return !yield_context;
  if (k == TokenKind::Await) return !await_context;
  return false;
}
// Ident, Await, Yield and every contextual word.
constexpr bool is_identifier_like_token(TokenKind k) {
  return k == TokenKind::Ident || k == TokenKind::Await || is_contextual_keyword(k);
}
// Ident, every keyword but `in` and `instanceof`, the literal words, the
// numbers, strings and regular expressions.
constexpr bool is_identifier_keyword_or_literal_token(TokenKind k) {
  if (k == TokenKind::Ident || k == TokenKind::Str || k == TokenKind::RegExp) return true;
  if (k == TokenKind::In || k == TokenKind::Instanceof) return false;
  return is_keyword_kind(k) || is_number_kind(k);
}
// After `let`, these make a lexical declaration.
constexpr bool can_follow_let_in_declaration(TokenKind k) {
  if (k == TokenKind::Ident || k == TokenKind::LBrack || k == TokenKind::LCurly) return true;
  return is_keyword_kind(k) && k != TokenKind::In && k != TokenKind::Instanceof;
}

}  // namespace nuv::parser
