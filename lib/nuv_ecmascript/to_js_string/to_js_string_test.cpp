/*
 * Tests to_js_string on trees built by hand with TreeBuilder, so no parser is involved. Two tables
 * cover the known texts and the negated truthiness of `!` operands, with nullopt standing for "not
 * known". Two further tests pin properties a table cannot show: literal texts are borrowed from
 * the tree, and very deep nesting does not exhaust the call stack.
 */
#include "nuv_ecmascript/to_js_string/to_js_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "nuv_ast/testing/test_tree.h"

namespace nuv {
namespace {

using ast::Expression;
using ast::UnaryOperator;
using ast::testing::TreeBuilder;

// Copies the text into a std::string, so that borrowed and owned results compare alike with the
// tables and a missing text stays nullopt.
std::optional<std::string> text_of(const Expression& e) {
  const std::optional<CowStr> text = to_js_string(e);
  if (!text) return std::nullopt;
  return std::string(text->as_str());
}

// Covers each kind of literal alone and nested. Null shows the difference in context: it is "null"
// by itself but empty inside an array, so [void 0, null] gives just ",".
TEST(ToJsStringTest, KnownValues) {
  Allocator arena;
  TreeBuilder t(arena);
  const Expression x = t.id("x");
  auto el = [&](Expression e) { return t.element(e); };
  auto not_ = [&](Expression e) { return t.unary(UnaryOperator::LogicalNot, e); };
  const std::nullopt_t none = std::nullopt;
  struct Case {
    // A label for failure messages only; the tree in `expression` is what gets tested.
    const char* source;
    Expression expression;
    std::optional<std::string> text;
  } cases[] = {
      {"true", t.boolean(true), "true"},
      {"false", t.boolean(false), "false"},
      {"null", t.null(), "null"},
      {"0", t.num(0), "0"},
      {"-0 (a built literal)", t.num(-0.0), "0"},
      {"1.5", t.num(1.5), "1.5"},
      {"1e21", t.num(1e21), "1e+21"},
      {"NaN", t.num(std::nan("")), "NaN"},
      {"12n", t.bigint("12"), "12"},
      {"/a/g (raw)", t.regex("a", ast::RegExpFlags::kG, "/a/g"), "/a/g"},
      {"/a/ygi (built)", t.regex("a", 0x23), "/a/giy"},
      {"\"s\"", t.str("s"), "s"},
      {"a string with lone surrogates", t.str("\xED\xA0\x80", true), none},
      {"`a${1}b`", t.template_cooked({"a", "b"}, {t.num(1)}), "a1b"},
      {"`${x}`", t.template_cooked({"", ""}, {x}), none},
      {"a tagged-style template without cooked text", t.template_cooked({std::nullopt}), none},
      {"`${[1, 2]}-${`in`}`",
       t.template_cooked({"", "-", ""},
                         {t.array({el(t.num(1)), el(t.num(2))}), t.template_cooked({"in"})}),
       "1,2-in"},
      {"[1, [2, 3], null, , \"x\"]",
       t.array({el(t.num(1)), el(t.array({el(t.num(2)), el(t.num(3))})), el(t.null()), t.hole(),
                el(t.str("x"))}),
       "1,2,3,,,x"},
      {"[]", t.array({}), ""},
      {"[void 0, null]", t.array({el(t.unary(UnaryOperator::Void, x)), el(t.null())}), ","},
      {"[undefined]", t.array({el(t.id("undefined"))}), none},
      {"[...a]", t.array({t.spread(t.id("a"))}), none},
      {"[1 + 2] (a Number without a text)",
       t.array({el(t.bin(ast::BinaryOperator::Addition, t.num(1), t.num(2)))}), none},
      {"[{}]", t.array({el(t.object({}))}), "[object Object]"},
      {"[!0, `t`]", t.array({el(not_(t.num(0))), el(t.template_cooked({"t"}))}), "true,t"},
      {"{}", t.object({}), "[object Object]"},
      {"{ toString() {} }", t.object({t.prop(t.key("toString"), t.fn())}), none},
      {"{ __proto__: { toString() {} } }",
       t.object({t.prop(t.key("__proto__"), t.object({t.prop(t.key("toString"), t.fn())}))}), none},
      {"void 0", t.unary(UnaryOperator::Void, t.num(0)), "undefined"},
      {"typeof x", t.unary(UnaryOperator::Typeof, x), none},
      {"x", x, none},
      {"(1)", t.paren(t.num(1)), none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(c.expression), c.text) << c.source;
  }
}

// Each operand is wrapped in `!` by the loop, so the expected text is the opposite of the
// operand's truthiness: 0 expects "true", 2 expects "false". Operands the code does not decide,
// such as an identifier, expect no text.
TEST(ToJsStringTest, NotOfKnownTruthiness) {
  Allocator arena;
  TreeBuilder t(arena);
  const Expression x = t.id("x");
  struct Case {
    const char* operand;
    Expression expression;
    std::optional<std::string> text;
  } cases[] = {
      {"0", t.num(0), "true"},
      {"-0", t.num(-0.0), "true"},
      {"NaN", t.num(std::nan("")), "true"},
      {"2", t.num(2), "false"},
      {"\"a\"", t.str("a"), "false"},
      {"\"\"", t.str(""), "true"},
      {"0n", t.bigint("0"), "true"},
      {"10n", t.bigint("10"), "false"},
      {"true", t.boolean(true), "false"},
      {"null", t.null(), "true"},
      {"``", t.template_cooked({""}), "true"},
      {"`a`", t.template_cooked({"a"}), "false"},
      {"`${x}`", t.template_cooked({"", ""}, {x}), std::nullopt},
      {"{}", t.object({}), "false"},
      {"[]", t.array({}), "false"},
      {"/a/", t.regex("a", 0), "false"},
      {"() => {}", t.arrow_block(t.params(), {}), "false"},
      {"function () {}", t.fn(), "false"},
      {"class {}", t.class_expr(), "false"},
      {"new X", t.new_(x), "false"},
      {"(x, 0)", t.seq({x, t.num(0)}), "true"},
      {"(x, (y, \"a\"))", t.seq({x, t.seq({t.id("y"), t.str("a")})}), "false"},
      {"x", x, std::nullopt},
      {"void 0", t.unary(UnaryOperator::Void, t.num(0)), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(t.unary(UnaryOperator::LogicalNot, c.expression)), c.text) << c.operand;
  }
}

// Equal text would not prove borrowing, so the test also compares data pointers: the result must
// point at the characters held by the literal node.
TEST(ToJsStringTest, LiteralTextsAreBorrowed) {
  Allocator arena;
  TreeBuilder t(arena);
  const Expression s = t.str("text");
  const std::optional<CowStr> text = to_js_string(s);
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->is_owned());
  EXPECT_EQ(text->as_str().data(), s.as_string_literal()->value.data());
}

// A recursive implementation would need one or more call frames per level here, and 100000 levels
// would be likely to overflow the stack.
TEST(ToJsStringTest, DeepNestingDoesNotRecurse) {
  Allocator arena;
  TreeBuilder t(arena);
  Expression array = t.num(7);
  // Each level wraps the previous array as its first element and adds a hole, which contributes
  // exactly one comma.
  for (int i = 0; i < 100000; ++i) array = t.array({t.element(array), t.hole()});
  const std::optional<std::string> text = text_of(array);
  ASSERT_TRUE(text.has_value());
  // The innermost 7 plus one comma for each of the 100000 levels.
  EXPECT_EQ(text->size(), 100001u);
  EXPECT_EQ(text->substr(0, 3), "7,,");

  // Templates take a separate branch from arrays, so they get their own deep case. The quasis are
  // empty, leaving only the innermost "x".
  Expression tmpl = t.str("x");
  for (int i = 0; i < 100000; ++i) tmpl = t.template_cooked({"", ""}, {tmpl});
  EXPECT_EQ(text_of(tmpl), "x");
}

}  // namespace
}  // namespace nuv
