// Comment reading, classification and attachment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_parser/lexer/lexer.h"
#include "nuv_parser/lexer/lexer_test_util.h"
#include "nuv_parser/lexer/trivia_builder.h"

namespace nuv::parser {
namespace {

using A = CommentAnnotation;
using CK = CommentKind;
using P = CommentPosition;
using K = TokenKind;
using testing::ErrorAt;
using testing::errors_of;

// Lexes the whole source and returns the comments recorded on the way. The recorded list belongs
// to a lexer and arena that end with this function, so its records are copied into a vector.
std::vector<Comment> comments_of(std::string_view source, SourceType type = testing::module()) {
  Allocator arena;
  Lexer lexer(arena, source, type);
  testing::lex_all(lexer);
  const ArenaVec<Comment>& list = lexer.trivia().comments();
  return std::vector<Comment>(list.begin(), list.end());
}

// Checks which annotation the text of a single comment yields. Near misses sit beside the matches:
// `@__KEY__` alone gives Key, while the same word followed by `x` gives None.
TEST(CommentTest, Classification) {
  struct Case {
    std::string_view source;  // one comment
    A annotation;
  };
  const Case cases[] = {
      {"//! note", A::Legal},
      {"/*! note */", A::Legal},
      {"/** @license MIT */", A::JsdocLegal},
      {"/** @preserve */", A::JsdocLegal},
      {"/** doc */", A::Jsdoc},
      {"/***/", A::None},
      {"/****/", A::None},
      {"/**/", A::None},
      {"//", A::None},
      {"// \t ", A::None},
      {"/* #__PURE__ */", A::Pure},
      {"/*@__PURE__*/", A::Pure},
      {"// @__PURE__ trailing words", A::Pure},
      {"/* __PURE__ */", A::None},
      {"/* @__NO_SIDE_EFFECTS__ */", A::NoSideEffects},
      {"/* #__NO_SIDE_EFFECTS__ */", A::NoSideEffects},
      {"// webpackChunkName: \"x\"", A::Webpack},
      {"// webpack-foo", A::None},
      {"/* webpack */", A::None},
      {"/* turbopackIgnore: true */", A::Turbopack},
      {"/* turbopack-x */", A::None},
      {"/* @vite-ignore */", A::Vite},
      {"/* @vitest */", A::Vite},
      {"/* istanbul ignore file */", A::CoverageIgnoreFile},
      {"/* istanbul ignore filex */", A::CoverageIgnore},
      {"/* istanbul ignore next */", A::CoverageIgnore},
      {"/* v8 ignore file */", A::CoverageIgnoreFile},
      {"/* v8 ignore next */", A::CoverageIgnore},
      {"/* c8 ignore file */", A::CoverageIgnore},
      {"/* node:coverage disable */", A::CoverageIgnore},
      // Unicode white space before the first word is skipped like ASCII:
      // printed, a line separator becomes LF and a line's leading white
      // space goes.
      {"/*\u2028c8 ignore@preserve*/", A::CoverageIgnore},
      {"/*\n\u00A0\vv8 ignore next\n*/", A::CoverageIgnore},
      {"/*\u00A0@__PURE__*/", A::Pure},
      {"/* @__KEY__ */", A::Key},
      {"/*\u00A0#__KEY__\u3000*/", A::Key},
      {"/* @__KEY__ x */", A::None},
      {"/* @license MIT */", A::Legal},
      {"/* @preserve */", A::Legal},
      {"/* Copyright, @license MIT */", A::Legal},
      {"/* see @preserve below */", A::Legal},
      {"/* @ */", A::None},
      {"/* @foo */", A::None},
      {"/* plain */", A::None},
      {"<!--! old", A::Legal},
      {"<!-- ! old", A::None},
  };
  for (const Case& c : cases) {
    // The cases run as a script because `<!--` opens a comment in scripts but is not valid in
    // modules.
    const std::vector<Comment> comments = comments_of(c.source, testing::script());
    ASSERT_EQ(comments.size(), 1u) << c.source;
    EXPECT_EQ(comments[0].span, Span(0, uint32_t(c.source.size()))) << c.source;
    EXPECT_EQ(int(comments[0].annotation), int(c.annotation)) << c.source;
  }
}

// Bit 1 of `newlines` stands for a line break before the comment and bit 2 for one after it, so 3
// means both.
TEST(CommentTest, KindsAndNewlineBits) {
  const std::vector<Comment> comments =
      comments_of("a // one\n/* two */ b /*\nthree */ c\n-->four\n", testing::script());
  ASSERT_EQ(comments.size(), 4u);
  EXPECT_EQ(comments[0].kind, CK::Line);
  EXPECT_EQ(comments[0].span, Span(2, 8));
  EXPECT_EQ(comments[0].newlines, 2);  // followed by a line break
  EXPECT_EQ(comments[1].kind, CK::SingleLineBlock);
  EXPECT_EQ(comments[1].newlines, 1);  // preceded by one
  EXPECT_EQ(comments[2].kind, CK::MultiLineBlock);
  EXPECT_EQ(comments[2].span, Span(21, 32));
  EXPECT_EQ(comments[2].newlines, 0);
  EXPECT_EQ(comments[3].kind, CK::HtmlClose);
  EXPECT_EQ(comments[3].newlines, 3);
}

TEST(CommentTest, Attachment) {
  // For a trailing comment `attached_to` is the end offset of the token before it; for a leading
  // one it is the start offset of the token after it. In `a = // c\nb` the comment leads `b`,
  // which starts at byte 9.
  struct Case {
    std::string_view source;  // the comment is the one /*c*/ or //c
    P position;
    uint32_t attached_to;
  };
  const Case cases[] = {
      // A line comment ends the line of the token before it.
      {"a // c\nb", P::Trailing, 1},
      // ... unless that token is `=`, `:` or `(`.
      {"a = // c\nb", P::Leading, 9},
      {"f( // c\nb)", P::Leading, 8},
      // A block comment trails only before a binary or assignment operator.
      {"a /*c*/ + b", P::Trailing, 1},
      {"a /*c*/ b", P::Leading, 8},
      {"f() /*c*/ = b", P::Trailing, 3},
      {"a /*c*/\nb", P::Trailing, 1},
      // Anchored annotations always lead.
      {"a /*#__PURE__*/\nb()", P::Leading, 16},
      {"a //! legal\nb", P::Leading, 12},
      // A comment before the first token has nothing to trail.
      {"/*c*/\na", P::Leading, 6},
      {"// c\na", P::Leading, 5},
      // At the end of the source, comments trail the last token.
      {"a /*c*/", P::Trailing, 1},
      {"a\n/*c*/", P::Leading, 7},
  };
  // Each source holds one comment, so `comments[0]` is the one the row describes. With no later
  // token, a leading comment attaches to the end of the source, as 7 in the last row.
  for (const Case& c : cases) {
    const std::vector<Comment> comments = comments_of(c.source);
    ASSERT_EQ(comments.size(), 1u) << c.source;
    EXPECT_EQ(comments[0].position, c.position) << c.source;
    EXPECT_EQ(comments[0].attached_to, c.attached_to) << c.source;
  }
}

// A comment after a line break leads, also when it follows another comment
// on that later line.
TEST(CommentTest, CommentsAfterALineBreakNeverTrail) {
  // The second source puts `+` after the comments, which would make a block comment trail if no
  // line break came before it.
  for (std::string_view source : {"a\n/*x*/ /*c*/", "a\n/*x*/ /*c*/ + b"}) {
    const std::vector<Comment> comments = comments_of(source);
    ASSERT_EQ(comments.size(), 2u) << source;
    for (const Comment& c : comments) {
      EXPECT_EQ(c.position, P::Leading) << source;
      // The 13-byte source has no token after the comments, so both attach to its end at 13. In
      // the longer one both attach to the `+` at 14, not to each other.
      EXPECT_EQ(c.attached_to, source.size() == 13 ? 13u : 14u) << source;
    }
  }
}

// An annotation range holds indices into the comment list, with the end exclusive, and describes
// the comments before the token read last. Claiming a range rewrites the annotation of those
// comments to its attached form.
TEST(CommentTest, AnnotationRangesAndClaims) {
  Allocator arena;
  Lexer lexer(arena, "x = /* #__PURE__ */ /* @__PURE__ */ f(); /* #__NO_SIDE_EFFECTS__ */ g",
              testing::module());
  // These two reads take `x` and `=`. Both pure comments are met while `f` is being read, so the
  // range is checked only after that third read.
  lexer.read_token();
  lexer.read_token();
  const Token f = lexer.read_token();
  ASSERT_EQ(f.kind, K::Ident);
  const CommentRange pure = lexer.trivia().pure_range();
  EXPECT_EQ(pure, (CommentRange{0, 2}));
  EXPECT_TRUE(lexer.trivia().no_side_effects_range().is_empty());
  // The claim has to come before the next read, which clears the range.
  lexer.trivia().claim_pure_comments(pure.first, pure.end);
  EXPECT_EQ(lexer.trivia().comments()[0].annotation, A::PureAttached);
  EXPECT_EQ(lexer.trivia().comments()[1].annotation, A::PureAttached);
  // The next token starts without the range.
  lexer.read_token();
  EXPECT_TRUE(lexer.trivia().pure_range().is_empty());
  // This read and the next take `)` and `;`, which leaves `g` as the next token, with the third
  // comment in front of it.
  lexer.read_token();
  lexer.read_token();
  const Token g = lexer.read_token();
  ASSERT_EQ(lexer.token_source_text(g), "g");
  const CommentRange nse = lexer.trivia().no_side_effects_range();
  // Indices run over the whole list, not over one token's comments: the two pure comments hold 0
  // and 1, so this one is the range from 2 to 3.
  EXPECT_EQ(nse, (CommentRange{2, 3}));
  lexer.trivia().claim_no_side_effects_comments(nse.first, nse.end);
  EXPECT_EQ(lexer.trivia().comments()[2].annotation, A::NoSideEffectsAttached);
}

// Lexes to the end, goes back to just after `a` and lexes again. Both passes must give the same
// three comments, with the same attachment and annotations.
TEST(CommentTest, RewindRebuildsRangesWithoutDuplicating) {
  Allocator arena;
  Lexer lexer(arena, "a /* #__PURE__ */ b // c\n /* d */ e", testing::module());
  lexer.read_token();
  // Taken before the pure comment is read, so reading `b` a second time has to record that comment
  // and build its range again.
  const LexerCheckpoint cp = lexer.checkpoint();
  const Token b = lexer.read_token();
  const CommentRange before = lexer.trivia().pure_range();
  testing::lex_all(lexer);
  // The list is copied because the rewind and the second pass change it in place.
  const std::vector<Comment> first(lexer.trivia().comments().begin(),
                                   lexer.trivia().comments().end());
  ASSERT_EQ(first.size(), 3u);
  lexer.rewind(cp);
  EXPECT_EQ(lexer.read_token(), b);
  EXPECT_EQ(lexer.trivia().pure_range(), before);
  testing::lex_all(lexer);
  const std::vector<Comment> second(lexer.trivia().comments().begin(),
                                    lexer.trivia().comments().end());
  // A comment kept across the rewind and then recorded again would show up here as a larger count.
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(second[i].span, first[i].span);
    EXPECT_EQ(second[i].position, first[i].position);
    EXPECT_EQ(second[i].attached_to, first[i].attached_to);
    EXPECT_EQ(second[i].annotation, first[i].annotation);
  }
}

// An unterminated block comment gives one error and the token list still ends in Eof, so lexing
// gets to the end of the source.
TEST(CommentTest, UnterminatedBlockComment) {
  for (std::string_view source : {"a /* b", "a /* b\n c", "a /* \u2028", "/*"}) {
    Allocator arena;
    Lexer lexer(arena, source, testing::module());
    const std::vector<Token> tokens = testing::lex_all(lexer);
    EXPECT_EQ(tokens.back().kind, K::Eof);
    const uint32_t start = source[0] == 'a' ? 2 : 0;
    EXPECT_EQ(errors_of(lexer.errors()),
              (std::vector<ErrorAt>{{DeferredErrorKind::UnterminatedMultiLineComment, start,
                                     uint32_t(source.size())}}))
        << source;
  }
}

// U+2028 and U+2029 end a line comment and stay outside its span, so `// a` is 0 to 4. Within a
// block comment a U+2028 counts as a line break and makes it multi-line.
TEST(CommentTest, LineSeparatorsEndLineComments) {
  const std::vector<Comment> comments = comments_of("// a\u2028b // c\u2029 /* d \u2028 e */");
  ASSERT_EQ(comments.size(), 3u);
  EXPECT_EQ(comments[0].span, Span(0, 4));
  EXPECT_EQ(comments[2].kind, CK::MultiLineBlock);
}

TEST(CommentTest, FlowPragma) {
  EXPECT_TRUE(contains_flow_pragma("/* @flow */"));
  EXPECT_TRUE(contains_flow_pragma("@flow"));
  EXPECT_TRUE(contains_flow_pragma("// @flowtype"));
  EXPECT_FALSE(contains_flow_pragma("/* flow */"));
  EXPECT_FALSE(contains_flow_pragma("@flo"));
  EXPECT_FALSE(contains_flow_pragma("@ flow"));
}

}  // namespace
}  // namespace nuv::parser
