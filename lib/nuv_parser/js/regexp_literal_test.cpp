// Regular-expression literals with `parse_regular_expression`: the pattern
// is parsed into the literal, or its one diagnostic joins the errors.
#include <gtest/gtest.h>

#include <string>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/ast/regexp_services.h"
#include "nuv_parser/parser/parser_test_util.h"
#include "nuv_regexp/regexp.h"

namespace nuv::parser::testing {
namespace {

// Only the pattern check is switched on; the other options keep their defaults.
ParseOptions check_patterns() {
  ParseOptions options;
  options.parse_regular_expression = true;
  return options;
}

// Looks no further than the first statement, and gives null when it is no expression statement or
// holds no regular expression.
const ast::RegExpLiteral* first_literal(const Parsed& p) {
  const auto& statements = p.result.program->body;
  if (statements.empty()) return nullptr;
  const ast::ExpressionStatement* s = statements[0].as_expression_statement();
  if (s == nullptr) return nullptr;
  ast::Expression e = s->expression;
  // One level of assignment is unwrapped: `x = /a/` yields `/a/`, while `x = y = /a/` would yield
  // null, because the right side is again an assignment.
  if (const ast::AssignmentExpression* a = e.as_assignment_expression()) e = a->right;
  return e.as_regexp_literal();
}

TEST(RegExpLiteralTest, PatternErrorsAreReportedWithSourceSpans) {
  const Parsed p = parse("x = /a{2,1}/;", module(), check_patterns());
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "Invalid regular expression: Numbers out of order in braced quantifier");
  ASSERT_EQ(d.labels().size(), 1u);
  // File offsets, end exclusive: the slash is at 4 and `a` at 5, so 6 to 11 covers `{2,1}`.
  EXPECT_EQ(d.labels()[0].span.start, 6u);
  EXPECT_EQ(d.labels()[0].span.end, 11u);

  // Flags are read as written, after the closing slash.
  const Parsed q = parse("x = /[\\p{RGI_Emoji}]/u;", module(), check_patterns());
  // `RGI_Emoji` is a property of strings, which needs the `v` flag, so seeing the `u` after the
  // pattern is what makes this an error.
  EXPECT_EQ(q.only_error().message(),
            "Invalid regular expression: Invalid unicode property `RGI_Emoji`");
  // The span starts at the property name: the slash is at 4, `[` at 5, `\p{` at 6 to 8 and `R` at
  // 9.
  EXPECT_EQ(q.only_error().labels()[0].span.start, 9u);

  // Without the option nothing is checked and nothing is stored.
  const Parsed off = parse("x = /a{2,1}/;");
  EXPECT_TRUE(off.result.errors.empty());
  ASSERT_NE(first_literal(off), nullptr);
  EXPECT_EQ(first_literal(off)->regex.pattern.pattern, nullptr);
}

TEST(RegExpLiteralTest, ParsedPatternIsStoredAndCopied) {
  const Parsed p = parse("/(?<a>x)\\k<a>/dg;", module(), check_patterns());
  EXPECT_TRUE(p.result.errors.empty());
  const ast::RegExpLiteral* literal = first_literal(p);
  ASSERT_NE(literal, nullptr);
  ASSERT_NE(literal->regex.pattern.pattern, nullptr);
  EXPECT_EQ(literal->regex.pattern.pattern->span.start, 1u);
  // Two terms: the named group and the `\k<a>` reference back to it.
  EXPECT_EQ(literal->regex.pattern.pattern->body.alternatives[0].body.len(), 2u);

  // The deep copy of the literal copies the pattern into the target arena.
  Allocator other;
  const ast::RegExpLiteral copy = ast::clone_in(*literal, other);
  const ast::RegExpLiteral* copied = &copy;
  ASSERT_NE(copied->regex.pattern.pattern, nullptr);
  // Comparing addresses shows that the clone does not share the node in the first arena.
  EXPECT_NE(copied->regex.pattern.pattern, literal->regex.pattern.pattern);
  EXPECT_EQ(copied->regex.pattern.pattern->body.alternatives[0].body.len(), 2u);
}

TEST(RegExpLiteralTest, UnicodeAndSetsFlagsReportOnceFromTheParser) {
  // `u` and `v` exclude each other. A count of one means that the pattern check adds no second
  // error for the same flags.
  const Parsed p = parse("/a/uv;", module(), check_patterns());
  EXPECT_EQ(p.result.errors.size(), 1u);
}

TEST(RegExpLiteralTest, ParsePatternOnDemandUsesTheLiteralOffsets) {
  // The two leading spaces tell file offsets from pattern offsets: `(` is at 1 in the pattern but
  // at 4 in the file, and 4 is expected below.
  const std::string source = "  /a(/g;";
  const Parsed p = parse(source);
  const ast::RegExpLiteral* literal = first_literal(p);
  ASSERT_NE(literal, nullptr);
  Allocator allocator;
  ast::ParsedPattern parsed = ast::parse_pattern(*literal, allocator);
  ASSERT_TRUE(parsed.error);
  EXPECT_EQ(parsed.pattern, nullptr);
  EXPECT_EQ(parsed.error->message(), "Invalid regular expression: Unterminated capturing group");
  EXPECT_EQ(parsed.error->labels()[0].span.start, 4u);
  EXPECT_EQ(parsed.error->labels()[0].span.end, 5u);

  const Parsed ok = parse("/\\u{61}/u;");
  ast::ParsedPattern good = ast::parse_pattern(*first_literal(ok), allocator);
  ASSERT_NE(good.pattern, nullptr);
  EXPECT_FALSE(good.error);
}

TEST(RegExpLiteralTest, DeepPatternsOnASmallStack) {
  run_on_stack(kWorkerStack, [] {
    const size_t n = 100000;
    // 100000 nested groups have to end in a diagnostic instead of using up the small stack.
    const std::string source = "x = /" + std::string(n, '(') + std::string(n, ')') + "/;";
    const Parsed p = parse(source, module(), check_patterns());
    ASSERT_EQ(p.result.errors.size(), 1u);
    EXPECT_EQ(p.result.errors[0].message(), "Invalid regular expression: nesting too deep");
    Allocator allocator;
    // The literal is still in the tree although its pattern was refused, and parsing it on demand
    // meets the same depth limit.
    ast::ParsedPattern parsed = ast::parse_pattern(*first_literal(p), allocator);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->message(), "Invalid regular expression: nesting too deep");
    // Classes nest under the `v` flag, so this takes the class grammar down as deep as the groups
    // above.
    const std::string classes = "x = /" + std::string(n, '[') + std::string(n, ']') + "/v;";
    const Parsed c = parse(classes, module(), check_patterns());
    ASSERT_EQ(c.result.errors.size(), 1u);
    EXPECT_EQ(c.result.errors[0].message(), "Invalid regular expression: nesting too deep");
  });
}

}  // namespace
}  // namespace nuv::parser::testing
