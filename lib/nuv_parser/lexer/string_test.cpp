// Strings, escapes, the lone-surrogate marker and template chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_parser/lexer/lexer.h"
#include "nuv_parser/lexer/lexer_test_util.h"

namespace nuv::parser {
namespace {

using testing::ErrorAt;
using testing::errors_of;
using K = TokenKind;
using E = DeferredErrorKind;

// U+FFFD and the marker forms.
#define FFFD "\xEF\xBF\xBD"

struct StringCase {
  std::string_view source;  // one string literal
  std::string_view cooked;
  bool lone_surrogates;
  std::vector<ErrorAt> errors;
};

TEST(StringTest, EscapesCook) {
  const StringCase cases[] = {
      {R"('plain')", "plain", false, {}},
      {R"("a\tb\nc\\d\'e\"f")", "a\tb\nc\\d'e\"f", false, {}},
      {R"('\b\f\v\r')", "\b\f\v\r", false, {}},
      {R"('\0')", std::string_view("\0", 1), false, {}},
      {R"('\x41\xff')", "A\u00FF", false, {}},
      {R"('\u0041\u{1F600}\u{0}')", std::string_view("A\U0001F600\0", 6), false, {}},
      {R"('\uD83D\uDE00')", "\U0001F600", false, {}},
      // Legacy octal: up to three digits from 0-3, two from 4-7.
      {R"('\101')", "A", false, {}},
      {R"('\400')", " 0", false, {}},
      {R"('\08')",
       std::string_view("\0"
                        "8",
                        2),
       false,
       {}},
      {R"('\377\1')", "\u00FF\x01", false, {}},
      {R"('\8\9')", "89", false, {}},
      {"'a\\\nb\\\r\nc\\\u2028d'", "abcd", false, {}},
      {"'\u2028\u2029'", "\u2028\u2029", false, {}},
      {R"('\q\é')", "q\u00E9", false, {}},
      // An escaped byte that starts no well-formed sequence is one
      // character: the quote after it still ends the string.
      {"'\\\xFF'", "\xFF", false, {}},
      {"'\\\xE2\x80'", "\xE2\x80", false, {}},
      // Lone surrogates use the marker; a genuine U+FFFD is told apart.
      {R"('\uD83D')", FFFD "d83d", true, {}},
      {R"('\uDE00\uD83D')", FFFD "de00" FFFD "d83d", true, {}},
      {R"('\u{D800}')", FFFD "d800", true, {}},
      {R"('\uFFFD\uD800')", FFFD "fffd" FFFD "d800", true, {}},
      {"'" FFFD "\\uD800" FFFD "'", FFFD "fffd" FFFD "d800" FFFD "fffd", true, {}},
      {"'\\uD800\\uFFFD'", FFFD "d800" FFFD "fffd", true, {}},
      // With lone surrogates an 0xEF that starts no well-formed sequence is
      // U+FFFD too: copied raw, it would join the escaped byte after it
      // into an unmarked U+FFFD.
      {"'\\uDDDD\xEF\xBF\\\xBD'", FFFD "dddd" FFFD "fffd" "\xBF\xBD", true, {}},
      // Invalid escapes: InvalidEscapeSequence from the backslash to where reading
      // stopped; the rest of the string is still read.
      {R"('\x4')", "", false, {{E::InvalidEscapeSequence, 1, 4}}},
      {R"('a\xg')", "ag", false, {{E::InvalidEscapeSequence, 2, 4}}},
      {R"('\u12')", "", false, {{E::InvalidEscapeSequence, 1, 5}}},
      {R"('\u{110000}')", "0}", false, {{E::InvalidEscapeSequence, 1, 9}}},
      {R"('\u{}')", "}", false, {{E::InvalidEscapeSequence, 1, 4}}},
      {R"('\u{12')", "", false, {{E::InvalidEscapeSequence, 1, 6}}},
  };
  for (const StringCase& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    const Token t = lexer.read_token();
    EXPECT_EQ(t.kind, K::Str) << c.source;
    EXPECT_EQ(t.span(), Span(0, uint32_t(c.source.size()))) << c.source;
    EXPECT_EQ(lexer.token_value_text(t), c.cooked) << c.source;
    EXPECT_EQ(t.lone_surrogates, c.lone_surrogates) << c.source;
    EXPECT_EQ(t.escaped, c.source.find('\\') != std::string_view::npos) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
    EXPECT_EQ(lexer.read_token().kind, K::Eof) << c.source;
  }
}

TEST(StringTest, UnterminatedStrings) {
  struct Case {
    std::string_view source;
    std::vector<K> kinds;
    std::vector<ErrorAt> errors;
  };
  const Case cases[] = {
      // A raw line break ends the string after the break.
      {"'ab\ncd'",
       {K::Undetermined, K::Ident, K::Undetermined, K::Eof},
       {{E::UnterminatedString, 0, 4}, {E::UnterminatedString, 6, 7}}},
      {"'a\\n\rb", {K::Undetermined, K::Ident, K::Eof}, {{E::UnterminatedString, 0, 5}}},
      {"'abc", {K::Undetermined, K::Eof}, {{E::UnterminatedString, 0, 4}}},
      {"\"a\\'", {K::Undetermined, K::Eof}, {{E::UnterminatedString, 0, 4}}},
      // A backslash at the very end.
      {"'a\\", {K::Undetermined, K::Eof}, {{E::UnterminatedString, 0, 3}}},
      {"'", {K::Undetermined, K::Eof}, {{E::UnterminatedString, 0, 1}}},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    EXPECT_EQ(testing::kinds_of(testing::lex_all(lexer)), c.kinds) << c.source;
    EXPECT_EQ(errors_of(lexer.errors()), c.errors) << c.source;
  }
}

TEST(StringTest, TemplateChunksCook) {
  struct Case {
    std::string_view source;
    K kind;
    std::optional<std::string_view> cooked;  // absent: an invalid escape
    std::string_view raw;
    bool lone_surrogates;
  };
  const Case cases[] = {
      {"`plain $ {x}`", K::NoSubstitutionTemplate, "plain $ {x}", "plain $ {x}", false},
      {"`a${", K::TemplateHead, "a", "a", false},
      {"`a\r\nb\rc\nd`", K::NoSubstitutionTemplate, "a\nb\nc\nd", "a\r\nb\rc\nd", false},
      {"`\\u{1F600}\\x41\\0`", K::NoSubstitutionTemplate, std::string_view("\U0001F600A\0", 6),
       "\\u{1F600}\\x41\\0", false},
      {"`\\``", K::NoSubstitutionTemplate, "`", "\\`", false},
      {"`\\${x}`", K::NoSubstitutionTemplate, "${x}", "\\${x}", false},
      // What strings accept as legacy forms is invalid in templates.
      {"`\\8`", K::NoSubstitutionTemplate, std::nullopt, "\\8", false},
      {"`\\01`", K::NoSubstitutionTemplate, std::nullopt, "\\01", false},
      {"`\\1`", K::NoSubstitutionTemplate, std::nullopt, "\\1", false},
      {"`\\u{110000}`", K::NoSubstitutionTemplate, std::nullopt, "\\u{110000}", false},
      {"`\\xZ${", K::TemplateHead, std::nullopt, "\\xZ", false},
      {"`\\uD800" FFFD "`", K::NoSubstitutionTemplate, FFFD "d800" FFFD "fffd", "\\uD800" FFFD,
       true},
      {"`\\uDDDD\xEF\xBF\\\xBD`", K::NoSubstitutionTemplate, FFFD "dddd" FFFD "fffd" "\xBF\xBD",
       "\\uDDDD\xEF\xBF\\\xBD", true},
  };
  for (const Case& c : cases) {
    Allocator arena;
    Lexer lexer(arena, c.source, testing::module());
    const Token t = lexer.read_token();
    EXPECT_EQ(t.kind, c.kind) << c.source;
    EXPECT_EQ(lexer.template_cooked(t), c.cooked) << c.source;
    EXPECT_EQ(lexer.template_raw(t), c.raw) << c.source;
    EXPECT_EQ(t.lone_surrogates, c.lone_surrogates) << c.source;
    // Invalid escapes in templates are no lexer error: a tagged template
    // keeps the absent value.
    EXPECT_TRUE(lexer.errors().empty()) << c.source;
  }
}

TEST(StringTest, UnterminatedTemplates) {
  for (std::string_view source : {"`abc", "`a\\", "`a\r", "`a\\u{", "`a$"}) {
    Allocator arena;
    Lexer lexer(arena, source, testing::module());
    const Token t = lexer.read_token();
    EXPECT_EQ(t.kind, K::Undetermined) << source;
    EXPECT_EQ(errors_of(lexer.errors()),
              (std::vector<ErrorAt>{{E::UnterminatedString, 0, uint32_t(source.size())}}))
        << source;
    EXPECT_EQ(lexer.read_token().kind, K::Eof);
  }
  // After a substitution the continuation reports from the `}`.
  Allocator arena;
  Lexer lexer(arena, "`a${b} c", testing::module());
  lexer.read_token();
  lexer.read_token();
  const Token t = lexer.rescan_template_continuation(lexer.read_token());
  EXPECT_EQ(t.kind, K::Undetermined);
  EXPECT_EQ(errors_of(lexer.errors()), (std::vector<ErrorAt>{{E::UnterminatedString, 5, 8}}));
}

}  // namespace
}  // namespace nuv::parser
