#include "nuv_parser/js/operator.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::parser {

ast::BinaryOperator binary_operator_from_token(TokenKind kind) {
  using B = ast::BinaryOperator;
  switch (kind) {
    case TokenKind::Eq2:
      return B::Equality;
    case TokenKind::Neq:
      return B::Inequality;
    case TokenKind::Eq3:
      return B::StrictEquality;
    case TokenKind::Neq2:
      return B::StrictInequality;
    case TokenKind::LAngle:
      return B::LessThan;
    case TokenKind::LtEq:
      return B::LessEqual;
    case TokenKind::RAngle:
      return B::GreaterThan;
    case TokenKind::GtEq:
      return B::GreaterEqual;
    case TokenKind::Plus:
      return B::Addition;
    case TokenKind::Minus:
      return B::Subtraction;
    case TokenKind::Star:
      return B::Multiplication;
    case TokenKind::Slash:
      return B::Division;
    case TokenKind::Percent:
      return B::Remainder;
    case TokenKind::Star2:
      return B::Exponentiation;
    case TokenKind::ShiftLeft:
      return B::ShiftLeft;
    case TokenKind::ShiftRight:
      return B::ShiftRight;
    case TokenKind::ShiftRight3:
      return B::ShiftRightUnsigned;
    case TokenKind::Pipe:
      return B::BitwiseOr;
    case TokenKind::Caret:
      return B::BitwiseXor;
    case TokenKind::Amp:
      return B::BitwiseAnd;
    case TokenKind::In:
      return B::In;
    case TokenKind::Instanceof:
      return B::Instanceof;
    default: {
      std::string message(kUnreachable);
      message += ": Binary Operator: ";
      message += token_kind_name(kind);
      internal_error(message);
    }
  }
}

}  // namespace nuv::parser
