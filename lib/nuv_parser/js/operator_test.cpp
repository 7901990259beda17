/*
 * Runs every token kind through binary_operator_from_token, taking a thrown InternalError to mean
 * "not a binary operator", then checks the exact error text for four near misses. Since the first
 * test swallows those errors, its final count is what shows that no operator went missing from the
 * table.
 */
#include "nuv_parser/js/operator.h"

#include <gtest/gtest.h>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::parser {
namespace {

TEST(OperatorTest, BinaryOperatorTokens) {
  // The operator's printed text is the token's text, for every one of them.
  int count = 0;
  for (int k = 0; k < kTokenKindCount; ++k) {
    const TokenKind kind = TokenKind(k);
    try {
      const ast::BinaryOperator op = binary_operator_from_token(kind);
      EXPECT_EQ(ast::as_str(op), token_kind_text(kind));
      ++count;
    } catch (const InternalError&) {
    }
  }
  EXPECT_EQ(count, 22);
  EXPECT_EQ(binary_operator_from_token(TokenKind::In), ast::BinaryOperator::In);
  // Pins the numeric value too, so moving In within the enum fails here.
  EXPECT_EQ(int(binary_operator_from_token(TokenKind::In)), 20);
}

TEST(OperatorTest, OtherTokensAreAnInternalError) {
  for (TokenKind kind : {TokenKind::Question2, TokenKind::Amp2, TokenKind::Eq, TokenKind::PlusEq}) {
    try {
      binary_operator_from_token(kind);
      ADD_FAILURE() << "no error";
    } catch (const InternalError& e) {
      EXPECT_EQ(e.message(),
                std::string("internal error: entered unreachable code: Binary Operator: ") +
                    std::string(token_kind_name(kind)));
    }
  }
}

}  // namespace
}  // namespace nuv::parser
