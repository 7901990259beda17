// The parser entry: the result's shape, the hashbang, the length guard,
// the handling of the first fatal error, the end-of-parse reports, the Flow
// fallback and unambiguous sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_parser/parser/parser.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

using Messages = std::vector<std::string>;

TEST(ParseSourceTest, EmptyTextGivesAnEmptyProgram) {
  const Parsed p = parse("");
  EXPECT_EQ(p.result.program->span, Span(0, 0));
  EXPECT_TRUE(p.result.program->body.empty());
  EXPECT_TRUE(p.result.errors.empty());
  EXPECT_FALSE(p.result.panicked);
  EXPECT_FALSE(p.result.program->hashbang);
}

TEST(ParseSourceTest, ProgramCarriesSpanTextTypeAndComments) {
  const std::string_view text = "a; // one\nb /* two */";
  const Parsed p = parse(text, script());
  EXPECT_EQ(p.result.program->span, Span(0, uint32_t(text.size())));
  EXPECT_EQ(p.result.program->source_text, text);
  EXPECT_EQ(p.result.program->source_type.module_kind, ModuleKind::Script);
  EXPECT_EQ(p.tree(), "a; b");
  ASSERT_EQ(p.result.program->comments.len(), 2u);
  EXPECT_EQ(p.result.program->comments[0].span, Span(3, 9));
  EXPECT_EQ(p.result.program->comments[1].span, Span(12, 21));
}

TEST(ParseSourceTest, Hashbang) {
  struct Case {
    std::string_view text;
    Span span;
    std::string_view value;
    std::string_view tree;
  };
  const Case cases[] = {
      {"#!", Span(0, 2), "", ""},
      {"#!/usr/bin/env node\r\na", Span(0, 19), "/usr/bin/env node", "a"},
      {"#!node\xE2\x80\xA8x", Span(0, 6), "node", "x"},
      {"#! a b c", Span(0, 8), " a b c", ""},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text);
    ASSERT_TRUE(p.result.program->hashbang) << c.text;
    EXPECT_EQ(p.result.program->hashbang->span, c.span) << c.text;
    EXPECT_EQ(p.result.program->hashbang->value, c.value) << c.text;
    EXPECT_EQ(p.tree(), c.tree) << c.text;
    EXPECT_TRUE(p.result.errors.empty()) << c.text;
  }
  // Only at offset 0.
  EXPECT_FALSE(parse(" #!x").result.program->hashbang);
}

TEST(ParseSourceTest, SourceOf4GiBOrMoreIsRefused) {
  // Only the length is looked at: the lexer reads a stand-in text, so the
  // view may claim more bytes than exist.
  static const char kByte = 'a';
  const std::string_view huge(&kByte, size_t(0xFFFFFF00u));
  const Parsed p = parse(huge);
  ASSERT_EQ(p.messages(), Messages{"Source length exceeds 4 GiB limit"});
  EXPECT_TRUE(p.result.errors[0].labels().empty());
  EXPECT_TRUE(p.result.panicked);
  EXPECT_EQ(p.result.program->source_text.size(), huge.size());
  EXPECT_TRUE(p.result.program->body.empty());

  // One byte less is parsed as usual (checked on the lexer's own guard).
  EXPECT_EQ(kMaxSourceLength, size_t(0xFFFFFF00u));
}

TEST(ParseSourceTest, OnlyTheFirstFatalErrorCounts) {
  const Parsed p = parse("a b; c d;");
  EXPECT_EQ(
      p.messages(),
      Messages{"Expected a semicolon or an implicit semicolon after a statement, but found none"});
  EXPECT_TRUE(p.result.panicked);
  EXPECT_EQ(p.result.program->span, Span(0, 0));
  EXPECT_TRUE(p.result.program->body.empty());
  // The ASI error sits right after `a`, empty.
  EXPECT_EQ(p.result.errors[0].labels()[0].span, Span(1, 1));
  EXPECT_EQ(p.result.errors[0].help(), "Try inserting a semicolon here");
}

TEST(ParseSourceTest, RecordsAfterTheFatalErrorAreDropped) {
  // `new super(...)` is reported once its arguments are read, which here is
  // after the fatal error inside them.
  EXPECT_EQ(parse("new super(a b)").messages(),
            Messages{"Expected `,` or `)` but found `Identifier`"});
  EXPECT_EQ(parse("new super(a)").messages(), Messages{"'new super()' is not allowed"});
}

TEST(ParseSourceTest, LexerErrorsAndTheFatalError) {
  const struct {
    std::string_view text;
    Messages messages;
  } cases[] = {
      // The lexer's own error replaces "Unexpected token" at the end.
      {"x = 'abc", {"Unterminated string"}},
      {"`a${b}", {"Unterminated string"}},
      // An earlier lexer error does not hide a syntax error that follows.
      {"\"\\u{zz}\"; a b",
       {"Invalid escape sequence",
        "Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      // Both lexer errors survive when the last one becomes the fatal error.
      {"\"\\u{zz}\"; 'abc", {"Invalid escape sequence", "Unterminated string"}},
      // A generic error at the end of input yields to the lexer's errors.
      {"\"\\u{zz}\"; (a", {"Invalid escape sequence"}},
      // An earlier lexer error leaves later regular expressions alone.
      {"\"\\u{zz}\"; /a/g; x", {"Invalid escape sequence"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text).messages(), c.messages) << c.text;
}

TEST(ParseSourceTest, DiagnosticsInOrderLexerThenParser) {
  EXPECT_EQ(parse("x = {a = 1}; \"\\u{zz}\"").messages(),
            (Messages{"Invalid escape sequence", "Invalid assignment in object literal"}));
}

TEST(ParseSourceTest, CoverInitializedNamesLeftOverAreReported) {
  const Parsed bad = parse("({a = 1});");
  const NuvDiagnostic& d = bad.only_error();
  EXPECT_EQ(d.message(), "Invalid assignment in object literal");
  EXPECT_EQ(d.help(),
            "Did you mean to use a ':'? An '=' can only follow a property name when the "
            "containing object literal is part of a destructuring pattern.");
  ASSERT_EQ(d.labels().size(), 1u);
  EXPECT_EQ(d.labels()[0].span, Span(2, 7));
  EXPECT_FALSE(bad.result.panicked);

  EXPECT_TRUE(parse("({a = 1} = {});").result.errors.empty());
  EXPECT_TRUE(parse("[{a = 1}] = x; ({b: {c = 2}} = y);").result.errors.empty());
  // Several, in source order.
  const Parsed two = parse("x = [{b = 2}, {a = 1}]");
  ASSERT_EQ(two.result.errors.size(), 2u);
  EXPECT_LT(two.result.errors[0].labels()[0].span.start,
            two.result.errors[1].labels()[0].span.start);
}

TEST(ParseSourceTest, FlowFallback) {
  const Parsed flow = parse("/* @flow */\nfunction f(x: number) {}");
  EXPECT_EQ(flow.messages(), Messages{"Flow is not supported"});
  EXPECT_EQ(flow.result.errors[0].labels()[0].span, Span(0, 11));
  EXPECT_TRUE(flow.result.is_flow_language);

  const Parsed fine = parse("/* @flow */ a;");
  EXPECT_TRUE(fine.result.errors.empty());
  EXPECT_FALSE(fine.result.is_flow_language);
  // Only the first comment counts, and only for JavaScript.
  EXPECT_FALSE(parse("/* x */ /* @flow */ a b").result.is_flow_language);
  EXPECT_FALSE(parse("/* @flow */ a b", typescript()).result.is_flow_language);
}

TEST(ParseSourceTest, MergeConflictMarkers) {
  const std::string_view text = "<<<<<<< HEAD\na\n=======\nb\n>>>>>>> branch\n";
  const Parsed full = parse(text);
  const NuvDiagnostic& d = full.only_error();
  EXPECT_EQ(d.message(), "Encountered diff marker");
  ASSERT_EQ(d.labels().size(), 3u);
  EXPECT_EQ(d.labels()[0].span, Span(0, 7));
  EXPECT_EQ(d.labels()[1].span, Span(15, 22));
  EXPECT_EQ(d.labels()[2].span, Span(25, 32));

  const Parsed lone = parse("<<<<<<< HEAD\na\n");
  ASSERT_EQ(lone.result.errors.size(), 1u);
  EXPECT_EQ(lone.result.errors[0].labels().size(), 1u);
  EXPECT_EQ(lone.result.errors[0].help().value_or("").substr(0, 34),
            "This conflict marker appears to be");
}

TEST(ParseSourceTest, StatementsInAmbientContextReportedOnce) {
  const Parsed p = parse("x = 1; y = 2;", declaration_file());
  ASSERT_EQ(p.messages(), Messages{"Statements are not allowed in ambient contexts."});
  EXPECT_EQ(p.result.errors[0].inner().code.number.value_or(""), "1036");
  EXPECT_EQ(p.result.errors[0].labels()[0].span, Span(0, 6));
}

TEST(ParseSourceTest, IrregularWhitespaceIsReturned) {
  const Parsed p = parse("a\xC2\xA0+ b");
  EXPECT_EQ(p.tree(), "(+ a b)");
  EXPECT_EQ(p.result.irregular_whitespaces, std::vector<Span>{Span(1, 3)});
}

TEST(ParseSourceTest, ModuleKindOfUnambiguousSources) {
  const struct {
    std::string_view text;
    ModuleKind kind;
    std::string_view tree;
  } cases[] = {
      {"x;", ModuleKind::Script, "x"},
      {"await x;", ModuleKind::Module, "(await x)"},
      {"import.meta;", ModuleKind::Module, "import.meta"},
      // Before module syntax `await` reads as a name; once it is seen, the
      // statement is parsed again as module code.
      {"await(0); import.meta;", ModuleKind::Module, "(await (paren 0)); import.meta"},
      {"await(0);", ModuleKind::Script, "(call await 0)"},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.text, unambiguous());
    EXPECT_TRUE(p.result.errors.empty())
        << c.text << ": " << ::testing::PrintToString(p.messages());
    EXPECT_EQ(p.result.program->source_type.module_kind, c.kind) << c.text;
    EXPECT_EQ(p.tree(), c.tree) << c.text;
  }
  // The module-only and script-only errors count for the decided kind only.
  EXPECT_TRUE(parse("<!-- c\na", unambiguous()).result.errors.empty());
  EXPECT_EQ(parse("<!-- c\nimport.meta", unambiguous()).messages(),
            Messages{"HTML comments are not allowed in modules"});
  EXPECT_EQ(parse("await x", script()).messages(),
            Messages{"`await` is only allowed within async functions and at the top levels of "
                     "modules"});
  EXPECT_EQ(parse("import.meta", script()).messages(),
            Messages{"Unexpected import.meta expression"});
}

TEST(ParseSourceTest, ReparseKeepsTheRecordsOfOtherStatements) {
  // The second parse of `await(0)` replaces only its own records: the
  // invalid escape of a later statement stays reported.
  const Parsed p = parse("await(0); import.meta; \"\\x4\";", unambiguous());
  EXPECT_EQ(p.messages(), Messages{"Invalid escape sequence"});
  EXPECT_EQ(p.result.program->source_type.module_kind, ModuleKind::Module);
  // Its own records are replaced, not doubled.
  const Parsed own = parse("await(\"\\x4\"); import.meta;", unambiguous());
  EXPECT_EQ(own.messages(), Messages{"Invalid escape sequence"});
  // And its module-record entries are not recorded again.
  const Parsed meta = parse("await(import.meta); import.meta;", unambiguous());
  EXPECT_EQ(meta.tree(), "(await (paren import.meta)); import.meta");
  EXPECT_EQ(meta.result.module_record.import_metas.len(), 2u);
}

TEST(ParseSourceTest, NewTargetOutsideFunctions) {
  EXPECT_EQ(parse("new.target", script()).messages(), Messages{"Unexpected new.target expression"});
  EXPECT_TRUE(parse("new.target", commonjs()).result.errors.empty());
  EXPECT_TRUE(parse("function f() { new.target }", script()).result.errors.empty());
  EXPECT_TRUE(parse("x = function () { () => new.target }", script()).result.errors.empty());
}

}  // namespace
}  // namespace nuv::parser::testing
