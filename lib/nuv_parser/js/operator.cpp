/*
 * Turns a token kind into its binary operator with one table read, and raises an internal error
 * naming the token when the entry is kNotABinaryOperator.
 */
#include "nuv_parser/js/operator.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::parser {

ast::BinaryOperator binary_operator_from_token(TokenKind kind) {
  const uint8_t op = kBinaryOperatorOfToken[uint8_t(kind)];
  if (op == kNotABinaryOperator) {
    std::string message(kUnreachable);
    message += ": Binary Operator: ";
    message += token_kind_name(kind);
    internal_error(message);
  }
  return ast::BinaryOperator(op);
}

}  // namespace nuv::parser
