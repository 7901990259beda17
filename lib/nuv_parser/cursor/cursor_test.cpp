// Checkpoints and the first-fatal-error slot: a speculative parse that is
// rewound leaves no trace, one that is kept never replaces an earlier fatal
// error, and no record taken from the lexer's list is lost either way.
#include <gtest/gtest.h>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

using E = DeferredErrorKind;

struct Fixture {
  Allocator arena;
  ParserImpl p;

  explicit Fixture(std::string_view text) : p(arena, text, module(), ParseOptions()) {
    p.token = p.lexer.read_token();
  }
};

TEST(CursorTest, RewoundSpeculationLeavesNoTrace) {
  Fixture f("a b c");
  ParserCheckpoint cp = f.p.checkpoint();
  f.p.bump();
  f.p.error_at(E::EscapedKeyword, Span(0, 1));
  f.p.unexpected_token();
  EXPECT_TRUE(f.p.has_fatal());
  f.p.rewind(std::move(cp));
  EXPECT_FALSE(f.p.has_fatal());
  EXPECT_TRUE(f.p.errors.empty());
  EXPECT_EQ(f.p.token.start, 0u);
  f.p.bump();
  EXPECT_EQ(f.p.lexer.token_source_text(f.p.token), "b");  // the lexer is back too
}

TEST(CursorTest, KeptCheckpointKeepsTheFirstFatalError) {
  Fixture f("a b");
  f.p.fatal_at(E::UnexpectedToken, Span(0, 1));
  ParserCheckpoint cp = f.p.checkpoint();
  EXPECT_TRUE(f.p.fatal.is_empty());  // hidden while the speculation runs
  EXPECT_TRUE(f.p.has_fatal());
  f.p.fatal_at(E::UnexpectedJsx, Span(2, 3));
  f.p.discard(std::move(cp));
  EXPECT_EQ(f.p.fatal.error.kind(), E::UnexpectedToken);
  EXPECT_EQ(f.p.fatal.error.span(), Span(0, 1));
}

TEST(CursorTest, KeptCheckpointWithoutEarlierFatalKeepsTheNewOne) {
  Fixture f("a b");
  ParserCheckpoint cp = f.p.checkpoint();
  f.p.fatal_at(E::UnexpectedJsx, Span(2, 3));
  f.p.discard(std::move(cp));
  EXPECT_EQ(f.p.fatal.error.kind(), E::UnexpectedJsx);
}

TEST(CursorTest, RewindGivesBackALexerRecordTakenSinceTheCheckpoint) {
  // The invalid escape is in the lexer's list before the checkpoint; at the
  // end of the input the unexpected-token rule takes it as the fatal error.
  Fixture f("'\\u{zz}'");
  ASSERT_EQ(f.p.lexer.errors().size(), 1u);
  ParserCheckpoint cp = f.p.checkpoint();
  f.p.bump();
  ASSERT_EQ(f.p.token.kind, TokenKind::Eof);
  f.p.unexpected_token();
  EXPECT_TRUE(f.p.lexer.errors().empty());
  EXPECT_TRUE(f.p.fatal.from_lexer);
  f.p.rewind(std::move(cp));
  ASSERT_EQ(f.p.lexer.errors().size(), 1u);
  EXPECT_EQ(f.p.lexer.errors()[0].kind(), E::InvalidEscapeSequence);
  EXPECT_FALSE(f.p.has_fatal());
}

TEST(CursorTest, DiscardGivesBackALexerRecordThatLostToAnEarlierFatal) {
  Fixture f("'\\u{zz}'");
  f.p.fatal_at(E::UnexpectedToken, Span(0, 1));
  ParserCheckpoint cp = f.p.checkpoint();
  f.p.bump();
  ASSERT_EQ(f.p.token.kind, TokenKind::Eof);
  f.p.unexpected_token();  // at the end: takes the lexer's record
  EXPECT_TRUE(f.p.lexer.errors().empty());
  f.p.discard(std::move(cp));
  EXPECT_EQ(f.p.fatal.error.kind(), E::UnexpectedToken);
  EXPECT_EQ(f.p.lexer.errors().size(), 1u);
}

TEST(CursorTest, EscapedKeywordsAreReportedOnlyWhenUsedAsKeywords) {
  Fixture keyword("\\u0069f x");
  ASSERT_EQ(keyword.p.token.kind, TokenKind::If);
  keyword.p.advance(TokenKind::If);
  ASSERT_EQ(keyword.p.errors.size(), 1u);
  EXPECT_EQ(keyword.p.errors[0].kind(), E::EscapedKeyword);
  EXPECT_EQ(keyword.p.errors[0].span(), Span(0, 7));

  Fixture name("\\u0069f x");
  name.p.advance(TokenKind::Ident);
  EXPECT_TRUE(name.p.errors.empty());
}

}  // namespace
}  // namespace nuv::parser::testing
