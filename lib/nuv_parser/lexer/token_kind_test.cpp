/*
 * Pins down the token table that the grammar relies on: display texts and names, the exact keyword
 * lookup, and the edges of the number ranges behind the class predicates. One test fixes chosen
 * texts, one walks the kinds by number and plays text and lookup against each other, and one
 * probes the predicates around their boundaries. The bounds 5 and 91 are written out here as they
 * are in the header, so renumbering the kinds means changing both.
 */
#include "nuv_parser/lexer/token_kind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "nuv_parser/lexer/lexer_test_util.h"

namespace nuv::parser {
namespace {

TEST(TokenKindTest, DisplayTextsOfTheSpecialKinds) {
  const std::pair<TokenKind, std::string_view> cases[] = {
      {TokenKind::Eof, "EOF"},
      {TokenKind::Undetermined, "Unknown"},
      {TokenKind::Skip, "Skipped"},
      {TokenKind::HashbangComment, "#!"},
      {TokenKind::Ident, "Identifier"},
      {TokenKind::KeyOf, "keyof"},
      {TokenKind::BigInt, "bigint"},
      {TokenKind::Instanceof, "instanceof"},
      {TokenKind::QuestionDot, "?."},
      {TokenKind::Question2Eq, "?\?="},
      {TokenKind::ShiftRight3Eq, ">>>="},
      {TokenKind::Arrow, "=>"},
      {TokenKind::Decimal, "decimal"},
      {TokenKind::PositiveExponential, "float"},
      {TokenKind::NegativeExponential, "float"},
      {TokenKind::HexBigInt, "hex bigint"},
      {TokenKind::Str, "string"},
      {TokenKind::RegExp, "/regexp/"},
      {TokenKind::NoSubstitutionTemplate, "${}"},
      {TokenKind::TemplateMiddle, "${expr}"},
      {TokenKind::TemplateTail, "}"},
      {TokenKind::PrivateIdentifier, "#identifier"},
      {TokenKind::JSXText, "jsx"},
      {TokenKind::At, "@"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(token_kind_text(kind), text) << kind;
  EXPECT_EQ(token_kind_name(TokenKind::Question2Eq), "Question2Eq");
  // At is the last kind, so this 168 and the header's count of 169 move together when a kind is
  // added.
  EXPECT_EQ(int(TokenKind::At), 168);
}

// The round trip needs distinct texts: if two keywords shared one, the lookup could return just
// one of the kinds and the other would fail.
TEST(TokenKindTest, KeywordTextsRoundTripAndNothingElseIsAKeyword) {
  std::set<std::string> texts;
  for (int k = 5; k <= 91; ++k) {
    const TokenKind kind = TokenKind(k);
    const std::string_view text = token_kind_text(kind);
    EXPECT_EQ(keyword_kind_from_text(text), kind) << text;
    texts.insert(std::string(text));
  }
  // 5 to 91 inclusive is 91 - 5 + 1 = 87 kinds; a repeated text would leave the set smaller.
  EXPECT_EQ(texts.size(), 87u);
  // Kinds outside the keyword range never come back from the lookup, even
  // when their display text is a word ("string" is the contextual word).
  for (int k = 0; k < kTokenKindCount; ++k) {
    if (k >= 5 && k <= 91) continue;
    const TokenKind found = keyword_kind_from_text(token_kind_text(TokenKind(k)));
    EXPECT_TRUE(found == TokenKind::Ident || is_keyword_kind(found)) << TokenKind(k);
  }
  // Str displays as "string", which is also a contextual word, so the lookup yields String and not
  // Str. That is why the loop above accepts a keyword kind as well as Ident.
  EXPECT_EQ(keyword_kind_from_text(token_kind_text(TokenKind::Str)), TokenKind::String);
  for (std::string_view text : {"", "a", "Constructor", "awaits", "awai", "instanceOf", "If",
                                "constructors", "_if", "nul", "nulll", "yieldd"}) {
    EXPECT_EQ(keyword_kind_from_text(text), TokenKind::Ident) << text;
  }
  // The explicit length keeps the NUL in the view, so a lookup that stopped at the NUL would see
  // just "as".
  EXPECT_EQ(keyword_kind_from_text(std::string_view("as\0", 3)), TokenKind::Ident);
  EXPECT_EQ(keyword_kind_from_text("constructor"), TokenKind::Constructor);
}

TEST(TokenKindTest, RangeClasses) {
  EXPECT_TRUE(is_reserved_word(TokenKind::Await));
  EXPECT_TRUE(is_reserved_word(TokenKind::With));
  EXPECT_FALSE(is_reserved_word(TokenKind::Async));
  EXPECT_TRUE(is_contextual_keyword(TokenKind::Yield));
  EXPECT_TRUE(is_keyword_kind(TokenKind::Null));
  EXPECT_FALSE(is_keyword_kind(TokenKind::Amp));
  EXPECT_TRUE(is_punctuator(TokenKind::Arrow));
  EXPECT_FALSE(is_punctuator(TokenKind::Decimal));
  EXPECT_TRUE(is_bigint_kind(TokenKind::DecimalBigInt));
  EXPECT_FALSE(is_bigint_kind(TokenKind::NegativeExponential));

  // Static is 87, the last word accepted without a condition. Yield and Await each depend on their
  // own flag, so the cases set the other flag to show that it has no effect.
  EXPECT_TRUE(is_identifier_reference_token(TokenKind::Static, false, false));
  EXPECT_TRUE(is_identifier_reference_token(TokenKind::Yield, false, true));
  EXPECT_FALSE(is_identifier_reference_token(TokenKind::Yield, true, false));
  EXPECT_TRUE(is_identifier_reference_token(TokenKind::Await, true, false));
  EXPECT_FALSE(is_identifier_reference_token(TokenKind::Await, false, true));
  EXPECT_FALSE(is_identifier_reference_token(TokenKind::Break, false, false));

  EXPECT_TRUE(is_identifier_keyword_or_literal_token(TokenKind::Str));
  EXPECT_TRUE(is_identifier_keyword_or_literal_token(TokenKind::HexBigInt));
  EXPECT_FALSE(is_identifier_keyword_or_literal_token(TokenKind::In));
  EXPECT_FALSE(is_identifier_keyword_or_literal_token(TokenKind::NoSubstitutionTemplate));

  EXPECT_TRUE(can_follow_let_in_declaration(TokenKind::LBrack));
  EXPECT_TRUE(can_follow_let_in_declaration(TokenKind::Yield));
  EXPECT_FALSE(can_follow_let_in_declaration(TokenKind::Instanceof));
  EXPECT_FALSE(can_follow_let_in_declaration(TokenKind::LParen));

  int modifiers = 0;
  // Each true adds 1, so the sum over the whole table catches an extra modifier as well as a
  // missing one.
  for (int k = 0; k < kTokenKindCount; ++k) modifiers += is_modifier_keyword(TokenKind(k));
  EXPECT_EQ(modifiers, 15);
  EXPECT_TRUE(is_modifier_keyword(TokenKind::Accessor));
  EXPECT_FALSE(is_modifier_keyword(TokenKind::Get));
}

}  // namespace
}  // namespace nuv::parser
