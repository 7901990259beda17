// Untrusted input: every prefix of tricky texts and random byte strings
// must lex to Eof without reading out of bounds (run under the sanitizer
// build), without hanging and with sane token spans, including through the
// re-reads the grammar performs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_parser/lexer/lexer.h"
#include "nuv_parser/lexer/lexer_test_util.h"
#include "nuv_parser/lexer/number_value.h"

namespace nuv::parser {
namespace {

using K = TokenKind;

// Lexes `source` to the end, re-reading tokens the way the grammar may:
// regular expressions at `/`, template continuations at `}`, `>` in
// operator position, JSX children and attribute values, peeks and rewinds.
// `choice` steers which re-reads are tried, so that different runs cover
// different paths.
void lex_like_a_parser(std::string_view source, SourceType type, uint32_t choice) {
  Allocator arena;
  Lexer lexer(arena, source, type);
  lexer.read_hashbang();
  const uint32_t size = uint32_t(source.size());
  uint32_t floor = 0;  // end of the last token moved past
  auto check = [&](const Token& t) {
    ASSERT_LE(t.start, t.end);
    ASSERT_LE(t.end, size);
    ASSERT_GE(t.start, floor);
  };
  const size_t limit = 4 * size_t(size) + 16;
  size_t steps = 0;
  Token t = lexer.read_token();
  for (; t.kind != K::Eof && steps < limit; ++steps) {
    check(t);
    const uint32_t c = choice + uint32_t(steps);
    // Re-reads of the same token.
    if ((t.kind == K::Slash || t.kind == K::SlashEq) && c % 2 == 0) {
      t = lexer.rescan_regexp(t).token;
    } else if (t.kind == K::RCurly && c % 3 == 0) {
      t = lexer.rescan_template_continuation(t);
    } else if (t.kind == K::RAngle && c % 2 == 1) {
      t = lexer.rescan_right_angle(t);
    } else if (t.kind == K::LAngle || t.kind == K::LtEq || t.kind == K::ShiftLeft ||
               t.kind == K::ShiftLeftEq) {
      if (c % 2 == 0) lexer.rescan_left_angle(t);
    } else if (t.kind == K::Ident && c % 3 == 2) {
      t = lexer.rescan_jsx_identifier(t);
    }
    check(t);
    if (t.kind == K::Eof) break;
    // Reading the token's texts and values must be safe for every kind.
    (void)lexer.token_value_text(t);
    if (is_template_kind(t.kind)) {
      (void)lexer.template_raw(t);
      (void)lexer.template_cooked(t);
    }
    if (t.kind == K::Decimal || t.kind == K::Binary || t.kind == K::Octal || t.kind == K::Hex) {
      (void)parse_number_value(lexer.token_source_text(t), t.kind, t.has_separator);
    }
    if (is_bigint_kind(t.kind)) {
      const std::string_view text = lexer.token_source_text(t);
      const K base = t.kind == K::BinaryBigInt  ? K::Binary
                     : t.kind == K::OctalBigInt ? K::Octal
                     : t.kind == K::HexBigInt   ? K::Hex
                                                : K::Decimal;
      (void)parse_bigint_value(text.substr(0, text.size() - 1), base, t.has_separator, arena);
    }
    floor = t.end;
    // The next token, in one of the modes the grammar uses.
    if (t.kind == K::RAngle && c % 5 == 0) {
      t = lexer.read_jsx_child();
    } else if (t.kind == K::Eq && c % 4 == 1) {
      t = lexer.read_jsx_attribute_value();
    } else if (c % 7 == 3) {
      const LexerCheckpoint cp = c % 2 ? lexer.checkpoint() : lexer.checkpoint_with_error_copy();
      const size_t errors = lexer.errors().size();
      const Token peeked = lexer.read_token();
      lexer.read_token();
      lexer.rewind(cp);
      ASSERT_EQ(lexer.errors().size(), errors);
      const Token again = lexer.read_token();
      ASSERT_EQ(again, peeked);
      t = again;
    } else {
      t = lexer.read_token();
    }
  }
  ASSERT_EQ(t.kind, K::Eof) << "no end after " << steps << " steps";
  ASSERT_EQ(lexer.read_token().kind, K::Eof);
  // The recorded trivia stays ordered and inside the source.
  uint32_t prev = 0;
  for (const Comment& comment : lexer.trivia().comments()) {
    ASSERT_GE(comment.span.start, prev);
    ASSERT_LE(comment.span.end, size);
    prev = comment.span.end;
  }
  for (const DeferredParseError& e : lexer.errors()) ASSERT_LE(e.span().end, size);
}

const char* const kTricky[] = {
    "let a = b >>>= c ?. d ?? e; x?.5:0; a--> b",
    "`a${ `b${c}d` }e\\u{1F600}\\uD800\r\n${x}`",
    "'\\x4\\u{110000}\\uD83D\\uDE00\\400\\08\\\r\n\xEF\xBF\xBD'",
    "\"\\u{10FFFF}\\u{\\u00\" + '\\",
    "0x_1 0b102 08.5 07.5 1__0 3in 1e 1_ .5e+ 0o 0x1n 1.5px 0.0e-0_1n",
    "/* unterminated \xE2\x80\xA8",
    "// line \xE2\x80\xA9 x /*/ */ <!-- html\n--> close\n",
    "\\u0061wait a\\u{62}c \\u{110000} \\u{} #\\u0061 x\\u200Dy #a\\ # #1",
    "/[/]+\\/(?:x)/gimsuyvd; a / b /= c /",
    "<div a='x\\n' b={c}>text > {d} }</div>",
    "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xC2\x85 \xE2\x80\x8B \xC2\xA0 \xE3\x80\x80 \xEF\xBB\xBF",
    "#!/usr/bin/env node\n\v\f\x01\x7F x",
    "a\xF0\x9F\x98\x80\x62 \xF0\x9F\x98",  // \x62: b
    "\xC3",
    "0x10000000000000801n 0b111111111111111111111111111111111111111111111111111111111111111111",
};

TEST(RobustnessTest, EveryPrefixOfTrickyInputs) {
  for (const char* text : kTricky) {
    const std::string source(text);
    for (size_t len = 0; len <= source.size(); ++len) {
      for (SourceType type : {testing::module(), testing::script(), testing::unambiguous()}) {
        for (uint32_t choice = 0; choice < 3; ++choice) {
          SCOPED_TRACE(source.substr(0, len));
          lex_like_a_parser(std::string_view(source).substr(0, len), type, choice);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

TEST(RobustnessTest, RandomBytes) {
  std::mt19937 rng(20240607);
  // Bytes drawn mostly from the characters that steer the lexer.
  const std::string alphabet =
      "\\'\"`${}()[]<>/=*!?.:;,+-&|^%~#@0123456789abcdefnuxoBEOX_ \t\n\r\v\f";
  for (int round = 0; round < 20000; ++round) {
    const size_t len = rng() % 64;
    std::string source;
    for (size_t i = 0; i < len; ++i) {
      const uint32_t r = rng() % 10;
      if (r < 7) {
        source.push_back(alphabet[rng() % alphabet.size()]);
      } else if (r < 9) {
        // Pieces of multi-byte characters, whole or broken.
        static const char* const kPieces[] = {"\xE2\x80\xA8", "\xEF\xBF\xBD", "\xC3\xA9",
                                              "\xE2\x80",     "\xF0\x9F\x98", "\x80",
                                              "\xC2\xA0",     "\xE2\x80\x8B", "\xFF"};
        source += kPieces[rng() % (sizeof(kPieces) / sizeof(kPieces[0]))];
      } else {
        source.push_back(char(rng() % 256));
      }
    }
    for (SourceType type : {testing::module(), testing::script()}) {
      SCOPED_TRACE(::testing::PrintToString(source));
      lex_like_a_parser(source, type, uint32_t(round));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(RobustnessTest, LongRunsStayLinear) {
  // Long bodies of every scanned kind; a quadratic scan would time out.
  const size_t n = 1 << 20;
  const std::string cases[] = {
      "'" + std::string(n, 'a'),
      "`" + std::string(n, '$'),
      "/*" + std::string(n, '*'),
      "//" + std::string(n, '\xC3'),
      std::string(n, 'a'),
      std::string(n, '\n'),
      "0x" + std::string(n, 'f') + "n",
      "1" + std::string(n, '_'),
      "/" + std::string(n, '['),
      std::string(n, '\\'),
  };
  for (const std::string& source : cases) {
    Allocator arena;
    Lexer lexer(arena, source, testing::module());
    size_t tokens = 0;
    while (lexer.read_token().kind != K::Eof) ASSERT_LE(++tokens, source.size());
    EXPECT_TRUE(lexer.at_end());
  }
}

}  // namespace
}  // namespace nuv::parser
