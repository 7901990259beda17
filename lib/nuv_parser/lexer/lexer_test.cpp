/*
 * Feeds short literal sources to the lexer and compares the token kinds, spans, texts, error
 * records and trivia counts that come back. Many tests walk a table of cases and stream the source
 * into the failure message, so a failing row names itself. Tests of the re-reading calls play the
 * part of the grammar: they read a token, then hand that token straight back to the matching
 * rescan method. Tests of speculation save a checkpoint, read ahead, rewind and read again. Where
 * a test holds a lexer itself, the arena is declared before it and so outlives it, as the decoded
 * texts live there.
 */
#include "nuv_parser/lexer/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_parser/lexer/lexer_test_util.h"

namespace nuv::parser {
namespace {

using testing::ErrorAt;
using testing::errors_of;
using testing::kinds;
using testing::lex_all;
using K = TokenKind;
using E = DeferredErrorKind;

// Row of the two tables that check token kinds alone. The kinds are compared as whole vectors, so
// a surplus or missing token fails the row just as a wrong kind does.
struct StreamCase {
  // Built from a literal by its terminating NUL, so a source with an embedded NUL byte would be
  // cut short there.
  std::string_view source;
  std::vector<K> kinds;  // Eof included
};

// Runs of operator characters must split greedily from the left: `a+++b` is `++` then `+`. A fused
// form also depends on what follows: in `x?.5:0` the digit after the dot makes `?` and the number
// `.5`, while `x?.y` gives `?.`. Two dots do not fuse, so `a..b` has two Dot tokens.
TEST(LexerTest, PunctuatorsFuseByLongestMatch) {
  // The backslash in `?\?=` changes nothing in the string; it keeps the literal from containing
  // the trigraph for `#`, which a compiler with trigraphs enabled would replace.
  const StreamCase cases[] = {
      // `>` stays alone until the grammar re-reads it in operator position.
      {"a>>=b", {K::Ident, K::RAngle, K::RAngle, K::Eq, K::Ident, K::Eof}},
      {"x?.5:0", {K::Ident, K::Question, K::Float, K::Colon, K::Decimal, K::Eof}},
      {"x?.y", {K::Ident, K::QuestionDot, K::Ident, K::Eof}},
      {"a?\?=b??c", {K::Ident, K::Question2Eq, K::Ident, K::Question2, K::Ident, K::Eof}},
      {"a&&=b&&c&=d&e",
       {K::Ident, K::Amp2Eq, K::Ident, K::Amp2, K::Ident, K::AmpEq, K::Ident, K::Amp, K::Ident,
        K::Eof}},
      {"a||=b||c|=d|e",
       {K::Ident, K::Pipe2Eq, K::Ident, K::Pipe2, K::Ident, K::PipeEq, K::Ident, K::Pipe, K::Ident,
        K::Eof}},
      {"a**=b**c*=d*e",
       {K::Ident, K::Star2Eq, K::Ident, K::Star2, K::Ident, K::StarEq, K::Ident, K::Star, K::Ident,
        K::Eof}},
      {"a!==b!=c!d", {K::Ident, K::Neq2, K::Ident, K::Neq, K::Ident, K::Bang, K::Ident, K::Eof}},
      {"a===b==c=d=>e",
       {K::Ident, K::Eq3, K::Ident, K::Eq2, K::Ident, K::Eq, K::Ident, K::Arrow, K::Ident, K::Eof}},
      {"a<<=b<<c<=d<e",
       {K::Ident, K::ShiftLeftEq, K::Ident, K::ShiftLeft, K::Ident, K::LtEq, K::Ident, K::LAngle,
        K::Ident, K::Eof}},
      {"a+++b+=c", {K::Ident, K::Plus2, K::Plus, K::Ident, K::PlusEq, K::Ident, K::Eof}},
      {"a---b-=c", {K::Ident, K::Minus2, K::Minus, K::Ident, K::MinusEq, K::Ident, K::Eof}},
      {"a%=b%c^=d^e",
       {K::Ident, K::PercentEq, K::Ident, K::Percent, K::Ident, K::CaretEq, K::Ident, K::Caret,
        K::Ident, K::Eof}},
      {"a/=b/c", {K::Ident, K::SlashEq, K::Ident, K::Slash, K::Ident, K::Eof}},
      {"...a..b", {K::Dot3, K::Ident, K::Dot, K::Dot, K::Ident, K::Eof}},
      {"({[]});,:~@#x",
       {K::LParen, K::LCurly, K::LBrack, K::RBrack, K::RCurly, K::RParen, K::Semicolon, K::Comma,
        K::Colon, K::Tilde, K::At, K::PrivateIdentifier, K::Eof}},
      // Maximal munch at the end of the source returns the shorter form.
      {"a?", {K::Ident, K::Question, K::Eof}},
      {"a&&", {K::Ident, K::Amp2, K::Eof}},
      {"a=", {K::Ident, K::Eq, K::Eof}},
      {"a.", {K::Ident, K::Dot, K::Eof}},
  };
  // The expectation is not fatal, so one bad row does not hide the rows after it.
  for (const StreamCase& c : cases) EXPECT_EQ(kinds(c.source), c.kinds) << c.source;
}

// A keyword has to match in full and in case: `Constructor` is an identifier beside the keyword
// `constructor`. In `ifé` the ASCII part alone spells `if`, so the word may be classified only
// after its non-ASCII tail has been taken in.
TEST(LexerTest, KeywordsByFirstLetterAgreeWithTheKeywordTable) {
  const StreamCase cases[] = {
      {"await async as asserts assert abstract accessor any",
       {K::Await, K::Async, K::As, K::Asserts, K::Assert, K::Abstract, K::Accessor, K::Any,
        K::Eof}},
      {"constructor Constructor instanceof interface intrinsic implements",
       {K::Constructor, K::Ident, K::Instanceof, K::Interface, K::Intrinsic, K::Implements,
        K::Eof}},
      {"true false null undefined typeof keyof yield",
       {K::True, K::False, K::Null, K::Undefined, K::Typeof, K::KeyOf, K::Yield, K::Eof}},
      // Prefixes and extensions of keywords are identifiers; h, j, q, x, z
      // begin no keyword.
      {"awaits aw cases x_if $if _in hex jsx quux zed",
       {K::Ident, K::Ident, K::Ident, K::Ident, K::Ident, K::Ident, K::Ident, K::Ident, K::Ident,
        K::Ident, K::Eof}},
      // Non-ASCII words are never keywords.
      {"ifé café", {K::Ident, K::Ident, K::Eof}},
  };
  for (const StreamCase& c : cases) EXPECT_EQ(kinds(c.source), c.kinds) << c.source;
}

TEST(LexerTest, EmptyAndTrailingTrivia) {
  struct Case {
    std::string_view source;
    uint32_t eof_start;
  };
  for (const Case& c : {Case{"", 0}, Case{" ", 1}, Case{"\n", 1}, Case{"a ", 2}, Case{"a\n", 2},
                        Case{"a\t", 2}, Case{"a /* c */", 9}, Case{"a // c", 6}}) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    const std::vector<Token> tokens = lex_all(lexer);
    // Fatal on purpose of the next lines: calling `back()` on an empty vector is undefined.
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back().kind, K::Eof) << c.source;
    EXPECT_EQ(tokens.back().start, c.eof_start) << c.source;
    EXPECT_EQ(tokens.back().end, uint32_t(c.source.size())) << c.source;
  }
}

// The flag is set by a break anywhere in the trivia before a token, including one inside a block
// comment (`d`), U+2028 (`f`) and CR LF (`g` to `h`). A block comment without a break leaves it
// clear, as for `e`.
TEST(LexerTest, LineBreakFlag) {
  Allocator arena;
  // The source type matters here. In a script the `<!--` after `h` opens a comment even in
  // mid-line; in a module it would be lexed as operators, and `i` would add a tenth flag to the
  // nine expected.
  const std::string_view source = "a b\nc /*\n*/ d /* */ e\u2028f // x\ng\r\nh <!-- i\n j";
  Lexer lexer(arena, source, testing::script());
  std::vector<bool> flags;
  for (const Token& t : lex_all(lexer)) {
    if (t.kind == K::Ident) flags.push_back(t.is_on_new_line);
  }
  // a (first token) b c d(after multi-line comment) e f(U+2028) g h j(after HTML comment line)
  EXPECT_EQ(flags, (std::vector<bool>{true, false, true, true, false, true, true, true, true}));
}

TEST(LexerTest, TokenSpansAndTexts) {
  Allocator arena;
  const std::string_view source = "let x = 'a' + \"b\" + #priv;";
  Lexer lexer(arena, source, testing::module());
  const std::vector<Token> tokens = lex_all(lexer);
  // The ten are `let`, `x`, `=`, `'a'`, `+`, `"b"`, `+`, `#priv`, `;` and Eof. The check is fatal
  // because the lines below index into the vector.
  ASSERT_EQ(tokens.size(), 10u);
  EXPECT_EQ(tokens[0].span(), Span(0, 3));
  // The span includes both quotes, at offsets 8 and 10, while the value text is just the byte
  // between them.
  EXPECT_EQ(tokens[3].span(), Span(8, 11));
  EXPECT_EQ(lexer.token_value_text(tokens[3]), "a");
  EXPECT_EQ(lexer.token_source_text(tokens[3]), "'a'");
  EXPECT_EQ(lexer.token_value_text(tokens[5]), "b");
  EXPECT_EQ(tokens[7].kind, K::PrivateIdentifier);
  EXPECT_EQ(lexer.token_value_text(tokens[7]), "priv");
  EXPECT_EQ(lexer.token_value_text(tokens[1]), "x");
  // Unescaped texts are views of the source, not copies.
  EXPECT_EQ(lexer.token_value_text(tokens[1]).data(), source.data() + 4);
}

// The hashbang has to be asked for before the first token is read, since it is recognised at
// offset 0 alone. Its span stops before the line terminator, which is then skipped as ordinary
// trivia.
TEST(LexerTest, HashbangIsNotAToken) {
  struct Case {
    std::string_view source;
    Span span;
  };
  // The last source holds U+2019, whose bytes E2 80 99 share their first two with U+2028 (E2 80
  // A8). A scan that stopped on those two would end the line at 3 instead of 7. The literal is
  // split before `b` because that letter is a hex digit and would extend the `\x99` escape.
  for (const Case& c : {Case{"#!", Span(0, 2)}, Case{"#!/usr/bin/env node\r\nx", Span(0, 19)},
                        Case{"#!a\u2028x", Span(0, 3)},
                        Case{"#!a\xE2\x80\x99"
                             "b\nx",
                             Span(0, 7)}}) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    const std::optional<Span> hashbang = lexer.read_hashbang();
    ASSERT_TRUE(hashbang.has_value()) << c.source;
    EXPECT_EQ(*hashbang, c.span) << c.source;
    const Token next = lexer.read_token();
    // Just the bare `#!` row has nothing after its span, so it expects Eof; the others go on to
    // `x`.
    EXPECT_EQ(next.kind, c.source.size() > c.span.end ? K::Ident : K::Eof);
    EXPECT_TRUE(next.is_on_new_line);
  }
  Allocator arena;
  // One leading space is enough: the `#!` is no longer at offset 0, so no span is returned.
  Lexer lexer(arena, " #!x", testing::module());
  EXPECT_FALSE(lexer.read_hashbang().has_value());
}

// The lexer hands out a lone `>` so that nested type arguments can close one at a time. The rescan
// looks at the bytes directly after it and moves the cursor past whatever it fuses; a space in
// between, as in `a> >b`, prevents fusion.
TEST(LexerTest, RightAngleRescanInOperatorPosition) {
  const std::pair<std::string_view, K> cases[] = {
      {"a>b", K::RAngle},         {"a>=b", K::GtEq},         {"a>>b", K::ShiftRight},
      {"a>>=b", K::ShiftRightEq}, {"a>>>b", K::ShiftRight3}, {"a>>>=b", K::ShiftRight3Eq},
      {"a> >b", K::RAngle},
  };
  for (const auto& [source, kind] : cases) {
    Allocator arena;
    Lexer lexer(arena, source, testing::module());
    lexer.read_token();
    const Token gt = lexer.read_token();
    ASSERT_EQ(gt.kind, K::RAngle);
    const Token fused = lexer.rescan_right_angle(gt);
    EXPECT_EQ(fused.kind, kind) << source;
    EXPECT_EQ(fused.start, 1u);
    // The expected end comes from the length of the operator's own spelling: `>>>=` is four bytes
    // from offset 1, so it ends at 5.
    EXPECT_EQ(fused.end, 1 + token_kind_text(kind).size()) << source;
    // Reading on proves the cursor moved with the fused token. What follows is `b`, except in `a>
    // >b`, where the second `>` is still to come; the test on the blank tells that row from `a>b`,
    // which has the same kind.
    EXPECT_EQ(lexer.read_token().kind,
              K::RAngle == kind && source[2] == ' ' ? K::RAngle : K::Ident);
  }
}

// The opposite of the `>` rescan: `<` is fused eagerly and must be cut back when it opens type
// arguments. The token is changed in place and the cursor returns to just after the first `<`.
TEST(LexerTest, LeftAngleRescanSplitsTheToken) {
  for (std::string_view source : {"f<=x", "f<<x", "f<<=x"}) {
    Allocator arena;
    Lexer lexer(arena, source, testing::module());
    lexer.read_token();
    Token t = lexer.read_token();
    ASSERT_TRUE(lexer.rescan_left_angle(t));
    EXPECT_EQ(t.kind, K::LAngle);
    EXPECT_EQ(t.span(), Span(1, 2));
    // The rest of the split token is lexed again.
    const Token rest = lexer.read_token();
    // Offset 2 is where the leftover begins: `=`, `<` or `<=` for the three sources. Had the
    // cursor stayed behind the fused operator, this would be `x` at 3 or 4.
    EXPECT_EQ(rest.start, 2u) << source;
  }
  Allocator arena;
  Lexer lexer(arena, "a+b", testing::module());
  lexer.read_token();
  Token plus = lexer.read_token();
  // For another kind the call reports false and must leave the caller's token as it was, so the
  // kind is checked again afterwards.
  EXPECT_FALSE(lexer.rescan_left_angle(plus));
  EXPECT_EQ(plus.kind, K::Plus);
}

// The lexer keeps no record of being inside a template. After a substitution, a plain read gives
// RCurly, and the caller must pass that token to the rescan before reading on; otherwise the text
// after `}` would be lexed as code.
TEST(LexerTest, TemplateWithSubstitutions) {
  Allocator arena;
  const std::string_view source = "`a${b}c\\n${d}e`";
  Lexer lexer(arena, source, testing::module());
  const Token head = lexer.read_token();
  EXPECT_EQ(head.kind, K::TemplateHead);
  EXPECT_EQ(lexer.template_raw(head), "a");
  EXPECT_EQ(lexer.read_token().kind, K::Ident);
  const Token close1 = lexer.read_token();
  ASSERT_EQ(close1.kind, K::RCurly);
  const Token middle = lexer.rescan_template_continuation(close1);
  EXPECT_EQ(middle.kind, K::TemplateMiddle);
  // The chunk runs from the `}` at 5 through the `${` that ends at 11. Both delimiters count in
  // the span, and the raw text drops them, leaving bytes 6 to 9.
  EXPECT_EQ(middle.span(), Span(5, 11));
  EXPECT_EQ(lexer.template_raw(middle), "c\\n");
  // The raw text keeps the backslash and `n` as two characters; the cooked text has one line feed.
  EXPECT_EQ(lexer.template_cooked(middle), std::optional<std::string_view>("c\n"));
  EXPECT_EQ(lexer.read_token().kind, K::Ident);
  const Token tail = lexer.rescan_template_continuation(lexer.read_token());
  EXPECT_EQ(tail.kind, K::TemplateTail);
  EXPECT_EQ(lexer.template_raw(tail), "e");
  EXPECT_EQ(lexer.read_token().kind, K::Eof);
  EXPECT_TRUE(lexer.errors().empty());
}

// The pattern ends at the first `/` that is neither escaped nor inside a class. In `/a[/]b\/c/gi;`
// the slashes at 3 and 7 are passed over, the one at 9 closes it, and the flags run to 12.
TEST(LexerTest, RegularExpressionRescan) {
  struct Case {
    std::string_view source;
    uint32_t end;
    uint32_t pattern_end;
    uint8_t flags;
    std::vector<ErrorAt> errors;
  };
  using F = ast::RegExpFlags;
  // Wrong flags are recorded but still belong to the token: `/a/gqx` ends at 6 with two errors and
  // just `g` set. An unterminated literal ends at the line break or the end of the source, and
  // there the pattern end equals the token end.
  const Case cases[] = {
      {"/a[/]b\\/c/gi;", 12, 9, F::kG | F::kI, {}},
      {"/=a/dgimsuvy", 12, 3, 0xFF, {}},
      {"/a/gg", 5, 2, F::kG, {{E::RegExpDuplicateFlag, 4, 5}}},
      {"/a/gqx", 6, 2, F::kG, {{E::RegExpUnexpectedFlag, 4, 5}, {E::RegExpUnexpectedFlag, 5, 6}}},
      {"/ab\nc/", 3, 3, 0, {{E::UnterminatedRegExp, 0, 3}}},
      {"/a\\", 3, 3, 0, {{E::UnterminatedRegExp, 0, 3}}},
      {"/[/", 3, 3, 0, {{E::UnterminatedRegExp, 0, 3}}},
      {"/é\u2028/", 3, 3, 0, {{E::UnterminatedRegExp, 0, 3}}},
      // A byte that starts no well-formed sequence is one character; the
      // "/" after it still ends the pattern.
      {"/\xF0/g", 4, 2, F::kG, {}},
      {"/\\\xE2/", 4, 3, 0, {}},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    const Token slash = lexer.read_token();
    // Both kinds must be accepted, because `/=a/` first reads as the operator `/=`. The rescan
    // starts again from the slash, so the `=` becomes part of the pattern.
    ASSERT_TRUE(slash.kind == K::Slash || slash.kind == K::SlashEq) << c.source;
    const RegExpToken re = lexer.rescan_regexp(slash);
    EXPECT_EQ(re.token.kind, K::RegExp);
    EXPECT_EQ(re.token.end, c.end) << c.source;
    EXPECT_EQ(re.pattern_end, c.pattern_end) << c.source;
    EXPECT_EQ(re.flags.bits, c.flags) << c.source;
    // The emptiness test comes first so that `errors[0]` is not read from an empty vector. Flag
    // errors leave the literal terminated.
    EXPECT_EQ(re.terminated, c.errors.empty() || c.errors[0].kind != E::UnterminatedRegExp);
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
  }
}

// The first three reads take `<`, `a` and `>` as ordinary tokens, leaving the cursor at 3. From
// there child mode must be used, since a normal read would skip blanks that are part of JSX text.
TEST(LexerTest, JsxChildText) {
  Allocator arena;
  Lexer lexer(arena, "<a>x > y</a>", testing::module());
  lexer.read_token();
  lexer.read_token();
  lexer.read_token();  // `>` of the opening tag
  const Token text = lexer.read_jsx_child();
  // A raw `>` in text is UnexpectedJsxCharacter and ends the token stream.
  EXPECT_EQ(text.kind, K::Eof);
  ASSERT_EQ(lexer.errors().size(), 1u);
  const DeferredParseError& e = lexer.errors()[0];
  EXPECT_EQ(e.kind(), E::UnexpectedJsxCharacter);
  // The `>` sits at offset 5, after `x` and a blank. The record marks the place with an empty span
  // and carries the character separately.
  EXPECT_EQ(e.span(), Span::empty_at(5));
  EXPECT_EQ(e.code_point(), U'>');
  EXPECT_EQ(e.text(0), "gt");

  struct Case {
    std::string_view source;
    std::vector<K> kinds;
  };
  // Text counts as a JSXText token when `<` or `{` follows. A run that reaches the end of the
  // source, or meets a raw `}`, is not returned, so `text to the end` and `a}` each give Eof at
  // once.
  for (const Case& c : {Case{"ab c<", {K::JSXText, K::LAngle}}, Case{"{x", {K::LCurly}},
                        Case{"text to the end", {K::Eof}}, Case{"", {K::Eof}}, Case{"a}", {K::Eof}},
                        Case{"a\n{", {K::JSXText, K::LCurly}}}) {
    Allocator a2;
    Lexer l2(a2, c.source, testing::module());
    std::vector<K> got;
    // Reads as many children as the row expects and no more: after `{` the grammar would return to
    // ordinary tokens, so `x` in `{x` is not JSX text.
    for (size_t i = 0; i < c.kinds.size(); ++i) got.push_back(l2.read_jsx_child().kind);
    EXPECT_EQ(got, c.kinds) << c.source;
  }
}

TEST(LexerTest, JsxAttributeStringsAndDashedNames) {
  Allocator arena;
  const std::string_view source = "data-foo-é1='a\\nb' x=\"q\nr\" y='";
  Lexer lexer(arena, source, testing::module());
  // The plain read stops at `data`; the rescan then grows it over the dashes, the non-ASCII letter
  // and the digit up to `=`.
  const Token name = lexer.rescan_jsx_identifier(lexer.read_token());
  EXPECT_EQ(name.kind, K::Ident);
  EXPECT_EQ(lexer.token_source_text(name), "data-foo-é1");
  EXPECT_EQ(lexer.read_token().kind, K::Eq);
  const Token value = lexer.read_jsx_attribute_value();
  EXPECT_EQ(value.kind, K::Str);
  // JSX strings have no escapes, so the backslash and the `n` remain two characters.
  EXPECT_EQ(lexer.token_value_text(value), "a\\nb");
  lexer.read_token();
  lexer.read_token();
  const Token multi = lexer.read_jsx_attribute_value();
  EXPECT_EQ(lexer.token_value_text(multi), "q\nr");
  lexer.read_token();
  lexer.read_token();
  const Token open = lexer.read_jsx_attribute_value();
  EXPECT_EQ(open.kind, K::Eof);
  // The last quote opens at 30 and nothing closes it. The error covers from that quote to the end
  // of the source, and the token is Eof rather than a partial string.
  EXPECT_EQ(errors_of(lexer.errors()),
            (std::vector<ErrorAt>{{E::UnterminatedString, 30, uint32_t(source.size())}}));
  // Without a following `-` the token is left as it is.
  Allocator a2;
  Lexer l2(a2, "div>", testing::module());
  const Token div = l2.read_token();
  EXPECT_EQ(l2.rescan_jsx_identifier(div), div);
}

// Peeking already passes over the trivia and records its comments. The later read goes over the
// same bytes again, so the count must be 2 after the peek and still 2 after the read.
TEST(LexerTest, PeekThenReadGivesTheSameTokenAndRecordsCommentsOnce) {
  Allocator arena;
  Lexer lexer(arena, "a /* one */ // two\n b", testing::module());
  lexer.read_token();
  const Token peeked = lexer.peek_token();
  EXPECT_EQ(lexer.trivia().comments().len(), 2u);
  const Token read = lexer.read_token();
  EXPECT_EQ(peeked, read);
  EXPECT_TRUE(read.is_on_new_line);
  EXPECT_EQ(lexer.trivia().comments().len(), 2u);
}

// Both error lists must be rolled back by a peek, then filled by the real read. The string
// exercises the ordinary list; the `<!--` line exercises the separate module-only list, which
// needs the unambiguous source type.
TEST(LexerTest, PeekLeavesErrorListsAndAnnotationRangesAsTheyWere) {
  Allocator arena;
  // The string has an invalid escape; the HTML-like comment before `b`
  // counts only for module code.
  const std::string_view source = "/*#__PURE__*/ f '\\x'\n<!-- h\n b";
  Lexer lexer(arena, source, testing::unambiguous());
  ASSERT_EQ(lexer.read_token().kind, K::Ident);
  // Saved by value before the peek, so a peek that moved or cleared the pending annotation range
  // would show in the later comparison.
  const CommentRange pure = lexer.trivia().pure_range();
  ASSERT_FALSE(pure.is_empty());
  const Token peeked = lexer.peek_token();
  EXPECT_EQ(peeked.kind, K::Str);
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_EQ(lexer.trivia().pure_range(), pure);
  EXPECT_EQ(lexer.read_token(), peeked);
  EXPECT_EQ(lexer.errors().size(), 1u);
  EXPECT_EQ(lexer.peek_token().start, uint32_t(source.rfind('b')));
  EXPECT_TRUE(lexer.module_only_errors().empty());
  lexer.read_token();
  EXPECT_EQ(lexer.module_only_errors().size(), 1u);
  EXPECT_EQ(lexer.errors().size(), 1u);
}

// Reading the same stretch twice must give equal tokens and one set of records. The source puts
// something in every list that could double: a bad escape, an HTML-like comment, a block comment,
// a vertical tab and a no-break space.
TEST(LexerTest, RewindDropsErrorsAndRelexesWithoutDuplicates) {
  Allocator arena;
  const std::string_view source = "a \v /* c */ '\\x' \u00A0 <!-- h\n b";
  Lexer lexer(arena, source, testing::unambiguous());
  lexer.read_token();
  const LexerCheckpoint cp = lexer.checkpoint();
  const std::vector<Token> first = lex_all(lexer);
  ASSERT_EQ(lexer.errors().size(), 1u);  // the invalid escape
  ASSERT_EQ(lexer.module_only_errors().size(), 1u);
  // Taken before the rewind as the reference for the second pass; the two comments and two odd
  // blanks must not become four.
  const size_t comments = lexer.trivia().comments().len();
  const size_t spaces = lexer.trivia().irregular_whitespaces().size();
  EXPECT_EQ(comments, 2u);
  EXPECT_EQ(spaces, 2u);

  lexer.rewind(cp);
  EXPECT_TRUE(lexer.errors().empty());
  EXPECT_TRUE(lexer.module_only_errors().empty());
  const std::vector<Token> second = lex_all(lexer);
  EXPECT_EQ(first, second);
  EXPECT_EQ(lexer.errors().size(), 1u);
  EXPECT_EQ(lexer.module_only_errors().size(), 1u);
  EXPECT_EQ(lexer.trivia().comments().len(), comments);
  EXPECT_EQ(lexer.trivia().irregular_whitespaces().size(), spaces);
}

TEST(LexerTest, RewindGivesBackATakenRecord) {
  // A speculative parse that reaches the end after an earlier lexer error
  // takes that record as its fatal error; rewinding must restore it.
  Allocator arena;
  Lexer lexer(arena, "'\\x' a b", testing::module());
  lexer.read_token();
  ASSERT_EQ(lexer.errors().size(), 1u);
  // Taken while the list already holds one record, so the checkpoint remembers a count of 1.
  const LexerCheckpoint cp = lexer.checkpoint();
  lexer.read_token();
  lexer.read_token();
  DeferredParseError taken = lexer.take_last_error();
  EXPECT_EQ(taken.kind(), E::InvalidEscapeSequence);
  EXPECT_TRUE(lexer.errors().empty());
  // Must come before the rewind. A plain checkpoint stores just the count and can drop surplus
  // records, but cannot bring back one that has left the list.
  lexer.give_back_error(std::move(taken));
  lexer.rewind(cp);
  ASSERT_EQ(lexer.errors().size(), 1u);
  EXPECT_EQ(lexer.errors()[0].kind(), E::InvalidEscapeSequence);
  EXPECT_EQ(lexer.read_token().kind, K::Ident);
}

// Shows why a count is not enough once records are swapped. Two errors exist at the checkpoint;
// one is taken out and the last string adds another, so the count is 2 again. Rewinding by count
// would keep the error at 13 to 15 in place of the one at 6 to 8.
TEST(LexerTest, CheckpointWithErrorCopyRestoresTheList) {
  Allocator arena;
  Lexer lexer(arena, "'\\x' '\\u' a '\\x'", testing::module());
  lexer.read_token();
  lexer.read_token();
  const LexerCheckpoint cp = lexer.checkpoint_with_error_copy();
  EXPECT_TRUE(cp.has_error_copy);
  // The speculation removes records and adds others.
  lexer.take_last_error();
  lexer.read_token();
  lexer.read_token();
  lexer.rewind(cp);
  EXPECT_EQ(errors_of(lexer.errors()), (std::vector<ErrorAt>{{E::InvalidEscapeSequence, 1, 3},
                                                             {E::InvalidEscapeSequence, 6, 8}}));
}

// Three outcomes are told apart. Unusual white space, U+2029 included, is skipped and counted. A
// character that fits nowhere gives an Undetermined token and lexing goes on. U+FFFD or a
// malformed byte ends the stream, so the `b` after it does not appear and Eof follows `a`.
TEST(LexerTest, NonAsciiCharactersAtATokenStart) {
  struct Case {
    std::string_view source;
    std::vector<K> kinds;
    std::vector<ErrorAt> errors;
    size_t irregular;
  };
  const Case cases[] = {
      {"a\u00A0b\u3000c\uFEFFd", {K::Ident, K::Ident, K::Ident, K::Ident, K::Eof}, {}, 3},
      {"a\vb\fc", {K::Ident, K::Ident, K::Ident, K::Eof}, {}, 2},
      {"\u2029a", {K::Ident, K::Eof}, {}, 1},
      // NEL and the zero-width space are not white space in ECMAScript (nor
      // identifier characters): each is an invalid character.
      {"let\u0085x", {K::Let, K::Undetermined, K::Ident, K::Eof}, {{E::InvalidCharacter, 3, 5}}, 0},
      {"a\u200Bb", {K::Ident, K::Undetermined, K::Ident, K::Eof}, {{E::InvalidCharacter, 1, 4}}, 0},
      {"a \u00B1", {K::Ident, K::Undetermined, K::Eof}, {{E::InvalidCharacter, 2, 4}}, 0},
      {"\x01\x7F",
       {K::Undetermined, K::Undetermined, K::Eof},
       {{E::InvalidCharacter, 0, 1}, {E::InvalidCharacter, 1, 2}},
       0},
      // U+FFFD where a token starts: the file is taken to be binary.
      {"a \uFFFD b", {K::Ident, K::Eof}, {{E::BinaryFile, 2, 2}}, 0},
      // Bytes that cannot start a UTF-8 character are treated the same way.
      {"a \x80 b", {K::Ident, K::Eof}, {{E::BinaryFile, 2, 2}}, 0},
      {"a \xE2\x82", {K::Ident, K::Eof}, {{E::BinaryFile, 2, 2}}, 0},
      // Inside strings, comments and templates U+FFFD is text.
      {"'\uFFFD' /*\uFFFD*/ `\uFFFD`", {K::Str, K::NoSubstitutionTemplate, K::Eof}, {}, 0},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    EXPECT_EQ(testing::kinds_of(lex_all(lexer)), c.kinds) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
    EXPECT_EQ(lexer.trivia().irregular_whitespaces().size(), c.irregular) << c.source;
  }
}

// What `<!--` and `-->` mean depends on the source type and on the position in the line. At a line
// start a module still skips `<!--` as a comment but reports it, while `-->` there stays `--` and
// `>` without an error. In a script `-->` is a comment at a line start, the first line included,
// but not in `x-->y`.
TEST(LexerTest, HtmlLikeComments) {
  struct Case {
    std::string_view source;
    SourceType type;
    std::vector<K> kinds;
    std::vector<ErrorAt> errors;
    // Filled for unambiguous sources, where the comment is an error just if the code turns out to
    // be a module. The span covers the opener alone: 2 to 6 for `<!--`, 2 to 5 for `-->`.
    std::vector<ErrorAt> module_only;
    size_t comments;
  };
  const Case cases[] = {
      {"a<!--b\nc", testing::script(), {K::Ident, K::Ident, K::Eof}, {}, {}, 1},
      // In module code `<!--` not at a line start is `<`, `!`, `--`.
      {"a<!--b",
       testing::module(),
       {K::Ident, K::LAngle, K::Bang, K::Minus2, K::Ident, K::Eof},
       {},
       {},
       0},
      {"x\n<!-- c\ny",
       testing::module(),
       {K::Ident, K::Ident, K::Eof},
       {{E::HtmlCommentInModule, 2, 6}},
       {},
       1},
      {"x\n<!-- c\ny",
       testing::unambiguous(),
       {K::Ident, K::Ident, K::Eof},
       {},
       {{E::HtmlCommentInModule, 2, 6}},
       1},
      {"x\n--> c\ny", testing::script(), {K::Ident, K::Ident, K::Eof}, {}, {}, 1},
      {"--> first line", testing::script(), {K::Eof}, {}, {}, 1},
      {"x\n--> c\ny",
       testing::unambiguous(),
       {K::Ident, K::Ident, K::Eof},
       {},
       {{E::HtmlCommentInModule, 2, 5}},
       1},
      {"x\n-->y", testing::module(), {K::Ident, K::Minus2, K::RAngle, K::Ident, K::Eof}, {}, {}, 0},
      {"x-->y", testing::script(), {K::Ident, K::Minus2, K::RAngle, K::Ident, K::Eof}, {}, {}, 0},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, c.type);
    EXPECT_EQ(testing::kinds_of(lex_all(lexer)), c.kinds) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
    EXPECT_EQ(errors_of(lexer.module_only_errors()), c.module_only) << c.source;
    EXPECT_EQ(lexer.trivia().comments().len(), c.comments) << c.source;
  }
}

// A `#` at the end of the source gives an Undetermined token, while a `#` before a character that
// cannot start a name ends the stream, leaving Eof alone. That error spans the whole character, so
// `±` takes two bytes, 1 to 3.
TEST(LexerTest, PrivateNames) {
  struct Case {
    std::string_view source;
    std::vector<K> kinds;
    std::vector<ErrorAt> errors;
    // Expected without the `#` and with escapes decoded. Rows that yield no private name leave it
    // empty, and it is not compared for them.
    std::string_view name;
  };
  const Case cases[] = {
      {"#abc", {K::PrivateIdentifier, K::Eof}, {}, "abc"},
      {"#\u00E9t\u00E9", {K::PrivateIdentifier, K::Eof}, {}, "\u00E9t\u00E9"},
      {"#\\u0061", {K::PrivateIdentifier, K::Eof}, {}, "a"},
      {"#a\\u0062c", {K::PrivateIdentifier, K::Eof}, {}, "abc"},
      {"#", {K::Undetermined, K::Eof}, {{E::UnexpectedEnd, 1, 1}}, ""},
      {"#1 + x", {K::Eof}, {{E::InvalidCharacter, 1, 2}}, ""},
      {"# x", {K::Eof}, {{E::InvalidCharacter, 1, 2}}, ""},
      {"#\u00B1", {K::Eof}, {{E::InvalidCharacter, 1, 3}}, ""},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    const std::vector<Token> tokens = lex_all(lexer);
    EXPECT_EQ(testing::kinds_of(tokens), c.kinds) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
    if (tokens[0].kind == K::PrivateIdentifier) {
      EXPECT_EQ(lexer.token_value_text(tokens[0]), c.name);
    }
  }
}

TEST(LexerTest, IdentifierEscapes) {
  struct Case {
    std::string_view source;
    K kind;
    std::string_view cooked;
    std::vector<ErrorAt> errors;
    uint32_t end = 0;  // 0: the whole source
  };
  const Case cases[] = {
      {"\\u0061wait", K::Await, "await", {}},
      {"aw\\u{61}it", K::Await, "await", {}},
      {"a\\u{62}c", K::Ident, "abc", {}},
      {"x\\u200Dy", K::Ident, "x\u200Dy", {}},
      {"\\u{1D4D0}", K::Ident, "\U0001D4D0", {}},
      {"\\u{000000061}", K::Ident, "a", {}},
      // Reading stops at the digit that would pass U+10FFFF.
      {"\\u{110000}", K::Ident, "0", {{E::InvalidUnicodeEscapeSequence, 1, 8}}, 9},
      {"\\u{}", K::Ident, "", {{E::InvalidUnicodeEscapeSequence, 1, 3}}, 3},
      {"\\u{61", K::Ident, "", {{E::InvalidUnicodeEscapeSequence, 1, 5}}},
      {"\\u00", K::Ident, "", {{E::InvalidUnicodeEscapeSequence, 1, 4}}},
      {"\\x61", K::Ident, "61", {{E::InvalidUnicodeEscapeSequence, 1, 2}}},
      {"a\\", K::Ident, "a", {{E::InvalidUnicodeEscapeSequence, 2, 2}}},
      // A surrogate pair written as two escapes is one error over both.
      {"\\uD83D\\uDE00", K::Ident, "", {{E::InvalidUnicodeEscapeSequence, 1, 12}}},
      {"\\uD83Dx", K::Ident, "x", {{E::InvalidUnicodeEscapeSequence, 1, 6}}},
      // Not an identifier start: InvalidCharacter, empty span after the escape.
      {"\\u0030abc", K::Ident, "abc", {{E::InvalidCharacter, 6, 6}}},
      {"a\\u0020b", K::Ident, "ab", {{E::InvalidCharacter, 7, 7}}},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    // Reads one token and no more, since a failed escape can leave a `}` behind that is not part
    // of the case.
    const Token t = lexer.read_token();
    EXPECT_EQ(t.kind, c.kind) << c.source;
    // Holds for failed escapes too, even when the decoded text is empty; the value then comes from
    // the stored text instead of the source slice.
    EXPECT_TRUE(t.escaped) << c.source;
    EXPECT_EQ(t.span(), Span(0, c.end ? c.end : uint32_t(c.source.size()))) << c.source;
    EXPECT_EQ(lexer.token_value_text(t), c.cooked) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
  }
}

}  // namespace
}  // namespace nuv::parser
