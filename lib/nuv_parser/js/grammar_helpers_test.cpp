// Grammar pieces that later statement and declaration grammar calls, tested
// on the parser state directly: conditions, catch clauses, labels, import
// attributes and decorators.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/error_handler/diagnostics.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// Holds a parser that stands on the first token of `text`, so a test can call a single production
// directly. `arena` must be declared before `p`: members are built in that order and destroyed in
// reverse, and the parser allocates from the arena.
struct Fixture {
  Allocator arena;
  ParserImpl p;

  explicit Fixture(std::string_view text, SourceType type = module())
      : p(arena, text, type, ParseOptions()) {
    p.ctx |= ParserContext::TopLevel;
    // The productions look at the current token at once, so the first one has to be loaded before
    // a test calls them.
    p.token = p.lexer.read_token();
  }
  // The pending fatal error's message, or "".
  std::string fatal_message() {
    if (p.fatal.is_empty()) return "";
    // Works on a clone so that `p.fatal.error` can still be examined after this call, as several
    // tests do.
    return std::string(deferred_error_to_diagnostic(p.fatal.error.clone()).message());
  }
};

// The trailing `x` shows that parsing stops right after the `)`. The dump is a plain sequence, as
// no node records the parentheses.
TEST(GrammarHelpersTest, ParenthesizedCondition) {
  Fixture ok("(a, b) x");
  EXPECT_EQ(dump(ok.p.parse_parenthesized_condition()), "(, a b)");
  EXPECT_EQ(ok.p.lexer.token_source_text(ok.p.token), "x");

  Fixture bad("(a x");
  bad.p.parse_parenthesized_condition();
  EXPECT_EQ(bad.fatal_message(), "Expected `)` but found `Identifier`");
  const NuvDiagnostic d = deferred_error_to_diagnostic(bad.p.fatal.error.clone());
  // Two labels are expected: the place of the error and the `(` at 0 to 1 that was left open.
  ASSERT_EQ(d.labels().size(), 2u);
  EXPECT_EQ(d.labels()[1].label->as_str(), "Opened here");
  EXPECT_EQ(d.labels()[1].span, Span(0, 1));
}

// Both shapes are covered: no binding at all, and a destructuring pattern. In the second, `{a, b}`
// starts at 7 and ends at 13, so the parameter's span leaves out the parentheses.
TEST(GrammarHelpersTest, CatchClause) {
  Fixture none("catch {}");
  const ast::CatchClause* bare = none.p.parse_catch_clause();
  EXPECT_FALSE(bare->param);
  EXPECT_EQ(bare->span, Span(0, 8));

  Fixture pattern("catch ({a, b}) { x }");
  const ast::CatchClause* clause = pattern.p.parse_catch_clause();
  ASSERT_TRUE(clause->param);
  EXPECT_EQ(clause->param->span, Span(7, 13));
  EXPECT_NE(clause->param->pattern.as_object_pattern(), nullptr);
  EXPECT_EQ(clause->body->body.len(), 1u);
  EXPECT_TRUE(pattern.p.errors.empty());
  EXPECT_TRUE(pattern.p.fatal.is_empty());
}

TEST(GrammarHelpersTest, LabelIdentifier) {
  Fixture label("outer;");
  EXPECT_EQ(label.p.parse_label_identifier().name, "outer");

  // `if` is a keyword that no context turns into an identifier, so the error is fatal and the
  // returned dummy is ignored.
  Fixture keyword("if;");
  keyword.p.parse_label_identifier();
  EXPECT_EQ(keyword.fatal_message(), "Unexpected token");
}

// The span runs from the key to the end of the string, and the value is compared without its
// quotes. In the failing case the error covers the word `json`, from 6 to 10, and not the whole
// attribute.
TEST(GrammarHelpersTest, ImportAttribute) {
  Fixture ok("type: \"json\"");
  const ast::ImportAttribute attribute = ok.p.parse_import_attribute();
  EXPECT_EQ(attribute.span, Span(0, 12));
  EXPECT_EQ(attribute.value.value, "json");
  EXPECT_TRUE(ok.p.fatal.is_empty());

  Fixture bad("type: json");
  bad.p.parse_import_attribute();
  EXPECT_EQ(bad.fatal_message(), "Only string literals are allowed as module attribute values.");
  EXPECT_EQ(bad.p.fatal.error.span(), Span(6, 10));
}

// The comment stands between `@` and the call, so the call gets the flag and the comment is
// recorded as attached. The first decorator ends at 18, after `f()`, and the comment has no effect
// on the second.
TEST(GrammarHelpersTest, DecoratorsClaimPureComments) {
  Fixture f("@/*#__PURE__*/ f() @g class A {}");
  const ArenaVec<ast::Decorator> decorators = f.p.parse_decorators();
  ASSERT_EQ(decorators.len(), 2u);
  EXPECT_EQ(dump(decorators[0].expression), "(pure-call f)");
  EXPECT_EQ(decorators[0].span, Span(0, 18));
  EXPECT_EQ(dump(decorators[1].expression), "g");
  EXPECT_EQ(f.p.lexer.trivia().comments()[0].annotation, ast::CommentAnnotation::PureAttached);

  // A computed access ends a decorator; an optional chain is reported.
  Fixture member("@a[0] class A {}");
  EXPECT_EQ(dump(member.p.parse_decorators()[0].expression), "a");
  Fixture chain("@a?.b class A {}");
  chain.p.parse_decorators();
  // Exactly one error matters here: the chain's own report must not be followed by a second one
  // from the general form check.
  ASSERT_EQ(chain.p.errors.size(), 1u);
  EXPECT_EQ(chain.p.errors[0].kind(), DeferredErrorKind::DecoratorNeedsParentheses);
  // Inside parentheses the decorator bit is off, so the same chain is accepted.
  Fixture parenthesized("@(a?.b) class A {}");
  parenthesized.p.parse_decorators();
  EXPECT_TRUE(parenthesized.p.errors.empty());
}

TEST(GrammarHelpersTest, DecoratorGrammar) {
  // Unparenthesized: a name with `.name` and `.#name` accesses, called at
  // most once; parenthesized: nothing may follow the `)`. The error spans
  // the decorator's expression.
  struct Case {
    std::string_view source;
    bool valid;
    SourceType type = module();
  };
  // The `<T>` and `!` rows need the TypeScript source type, because those tails are not read in
  // plain JavaScript.
  const Case cases[] = {
      {"@foo class A {}", true},
      {"@foo.bar() class A {}", true},
      {"@foo.bar.baz(1, 2) class A {}", true},
      {"@(foo().bar) class A {}", true},
      {"@(foo)\nclass A {}", true},
      {"@foo.#bar class A {}", true},
      {"@foo<T>() class A {}", true, typescript()},
      {"@foo().bar class A {}", false},
      {"@foo()() class A {}", false},
      {"@(foo)(bar) class A {}", false},
      {"@(foo).bar class A {}", false},
      {"@foo`x` class A {}", false},
      {"@this.x class A {}", false},
      {"@1 class A {}", false},
      {"@foo!.bar class A {}", false, typescript()},
  };
  for (const Case& c : cases) {
    Fixture f(c.source, c.type);
    const ArenaVec<ast::Decorator> decorators = f.p.parse_decorators();
    // A badly formed decorator must stay recoverable: it adds to `errors`, leaves `fatal` empty
    // and still yields one node.
    EXPECT_TRUE(f.p.fatal.is_empty()) << c.source;
    ASSERT_EQ(decorators.len(), 1u) << c.source;
    if (c.valid) {
      EXPECT_TRUE(f.p.errors.empty()) << c.source;
      continue;
    }
    ASSERT_EQ(f.p.errors.size(), 1u) << c.source;
    EXPECT_EQ(f.p.errors[0].kind(), DeferredErrorKind::DecoratorNeedsParentheses) << c.source;
    // Each source has its expression directly after `@`, so the error starts at 1. It ends with
    // the decorator: for `@foo()()` the span is 1 to 8.
    EXPECT_EQ(f.p.errors[0].span(), Span(1, decorators[0].span.end)) << c.source;
  }
}

}  // namespace
}  // namespace nuv::parser::testing
