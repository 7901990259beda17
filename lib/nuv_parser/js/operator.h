// The operator of the syntax tree that a binary-operator token stands for.
#pragma once

#include <array>
#include <cstdint>

#include "nuv_ast/generated/plain_enums.h"
#include "nuv_ast/generated/precedence.h"
#include "nuv_parser/lexer/token_kind.h"

namespace nuv::parser {

inline constexpr uint8_t kNotABinaryOperator = 0xFF;

// The BinaryOperator each token stands for; kNotABinaryOperator otherwise.
inline constexpr std::array<uint8_t, kTokenKindCount> kBinaryOperatorOfToken = [] {
  std::array<uint8_t, kTokenKindCount> table{};
  table.fill(kNotABinaryOperator);
  using B = ast::BinaryOperator;
  auto set = [&](TokenKind kind, B op) { table[uint8_t(kind)] = uint8_t(op); };
  set(TokenKind::Eq2, B::Equality);
  set(TokenKind::Neq, B::Inequality);
  set(TokenKind::Eq3, B::StrictEquality);
  set(TokenKind::Neq2, B::StrictInequality);
  set(TokenKind::LAngle, B::LessThan);
  set(TokenKind::LtEq, B::LessEqual);
  set(TokenKind::RAngle, B::GreaterThan);
  set(TokenKind::GtEq, B::GreaterEqual);
  set(TokenKind::Plus, B::Addition);
  set(TokenKind::Minus, B::Subtraction);
  set(TokenKind::Star, B::Multiplication);
  set(TokenKind::Slash, B::Division);
  set(TokenKind::Percent, B::Remainder);
  set(TokenKind::Star2, B::Exponentiation);
  set(TokenKind::ShiftLeft, B::ShiftLeft);
  set(TokenKind::ShiftRight, B::ShiftRight);
  set(TokenKind::ShiftRight3, B::ShiftRightUnsigned);
  set(TokenKind::Pipe, B::BitwiseOr);
  set(TokenKind::Caret, B::BitwiseXor);
  set(TokenKind::Amp, B::BitwiseAnd);
  set(TokenKind::In, B::In);
  set(TokenKind::Instanceof, B::Instanceof);
  return table;
}();

// Only the 22 binary-operator tokens; any other kind (`??` is a logical
// operator) is an internal error.
ast::BinaryOperator binary_operator_from_token(TokenKind kind);

}  // namespace nuv::parser
