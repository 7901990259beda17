// The operator of the syntax tree that a binary-operator token stands for.
#pragma once

#include "nuv_ast/generated/plain_enums.h"
#include "nuv_parser/lexer/token_kind.h"

namespace nuv::parser {

// Only the 22 binary-operator tokens; any other kind (`??` is a logical
// operator) is an internal error.
ast::BinaryOperator binary_operator_from_token(TokenKind kind);

}  // namespace nuv::parser
