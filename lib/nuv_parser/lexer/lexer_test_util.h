// Test helpers: lex a whole text and describe tokens and errors compactly.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_parser/lexer/lexer.h"

namespace nuv::parser::testing {

inline SourceType script() {
  SourceType t;
  t.module_kind = ModuleKind::Script;
  return t;
}
inline SourceType module() { return SourceType(); }
inline SourceType unambiguous() {
  SourceType t;
  t.module_kind = ModuleKind::Unambiguous;
  return t;
}

// Every token up to and including the first Eof. A lexer must reach Eof in
// at most one token per byte plus one; more is a hang.
inline std::vector<Token> lex_all(Lexer& lexer) {
  std::vector<Token> tokens;
  const size_t limit = lexer.source().size() + 2;
  for (size_t i = 0; i < limit; ++i) {
    tokens.push_back(lexer.read_token());
    if (tokens.back().kind == TokenKind::Eof) return tokens;
  }
  ADD_FAILURE() << "no Eof after " << limit << " tokens";
  return tokens;
}

inline std::vector<TokenKind> kinds_of(const std::vector<Token>& tokens) {
  std::vector<TokenKind> kinds;
  for (const Token& t : tokens) kinds.push_back(t.kind);
  return kinds;
}

// The kinds of a whole text, Eof included.
inline std::vector<TokenKind> kinds(std::string_view source, SourceType type = module()) {
  Allocator arena;
  Lexer lexer(arena, source, type);
  return kinds_of(lex_all(lexer));
}

struct ErrorAt {
  DeferredErrorKind kind;
  uint32_t start;
  uint32_t end;
  friend bool operator==(const ErrorAt&, const ErrorAt&) = default;
};

inline std::vector<ErrorAt> errors_of(const DeferredErrorList& list) {
  std::vector<ErrorAt> out;
  for (const DeferredParseError& e : list) out.push_back({e.kind(), e.span().start, e.span().end});
  return out;
}

inline std::ostream& operator<<(std::ostream& os, const ErrorAt& e) {
  return os << "{kind " << int(e.kind) << ", " << e.start << ".." << e.end << "}";
}

}  // namespace nuv::parser::testing

namespace nuv::parser {
inline std::ostream& operator<<(std::ostream& os, TokenKind kind) {
  return os << token_kind_name(kind);
}
inline std::ostream& operator<<(std::ostream& os, DeferredErrorKind kind) {
  return os << int(kind);
}
}  // namespace nuv::parser
