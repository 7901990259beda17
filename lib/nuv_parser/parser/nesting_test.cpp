// Deeply nested input ends in one diagnostic, never in a stack overflow,
// and deep input within the nesting budget parses on a 1 MiB thread stack
// (the smallest worker stack a host gives), also in the sanitizer build.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// One shape of nesting, spelled as the text that opens a level, the innermost text and the text
// that closes a level. Rows fill the fields by position, so a row that needs its own `type` must
// also write out `prefix` and `suffix`, even when they are empty.
struct Nesting {
  const char* name;
  std::string open;
  std::string middle;
  // Empty for shapes that nest by a leading operator or head alone: two levels of "negations" give
  // `!!a`.
  std::string close;
  std::string prefix = "";
  std::string suffix = "";
  SourceType type = module();

  // The levels sit between `prefix` and `suffix`, which appear once. "object patterns" at 2 levels
  // gives `({a: {a: b}}) => 1`. At 0 levels just `prefix`, `middle` and `suffix` remain.
  std::string text(int levels) const {
    std::string s = prefix;
    for (int i = 0; i < levels; ++i) s += open;
    s += middle;
    for (int i = 0; i < levels; ++i) s += close;
    return s + suffix;
  }
};

const std::vector<Nesting>& nestings() {
  // Built on the first call and then shared by reference. A row added here enters both the
  // 100000-level and the 1000-level test, so it must hit the depth limit in the first and stay
  // under it in the second.
  static const std::vector<Nesting> all = {
      {"parentheses", "(", "a", ")"},
      {"brackets", "[", "a", "]"},
      {"conditionals", "a ? b : ", "c", ""},
      {"negations", "!", "a", ""},
      {"exponents", "a ** ", "b", ""},
      {"assignments", "a = ", "b", ""},
      {"arrows", "x => ", "x", ""},
      {"calls", "f(", "a", ")"},
      {"computed members", "a[", "b", "]"},
      {"templates", "`${", "a", "}`"},
      {"news", "new ", "a", ""},
      {"objects", "{a: ", "1", "}", "x = "},
      {"blocks", "{", "a", "}"},
      {"functions", "function f() {", "", "}"},
      {"callbacks", "f(function () {", "", "});"},
      {"arrow callbacks", "f(() => {", "", "});"},
      {"parameter defaults", "(a = ", "a", ")"},
      {"array patterns", "[", "a", "]", "(", ") => 1"},
      {"object patterns", "{a: ", "b", "}", "(", ") => 1"},
      {"awaits", "await ", "a", "", "async function f() {", "}"},
      {"decorators", "@", "", "", "x = ", "class A {}"},
      {"methods", "x = {m() {", "", "}};"},
      {"getters", "x = {get a() {", "", "}};"},
      {"async arrows", "async (x) => ", "x", ""},
      {"spreads", "[...", "a", "]"},
      {"computed keys", "{[", "a", "]: 1}", "x = "},
      {"shorthand defaults", "({a = ", "1", "} = b)"},
      {"tagged templates", "t`${", "a", "}`"},
      {"optional chains", "a?.[", "b", "]"},
      {"parenthesized types", "(", "T", ")", "x as ", "", typescript()},
      {"type arguments", "A<", "T", ">", "x as ", "", typescript()},
      {"tuple types", "[", "T", "]", "x as ", "", typescript()},
      {"type literals", "{a: ", "T", "}", "x as ", "", typescript()},
      {"mapped types", "{[K in ", "T", "]: U}", "x as ", "", typescript()},
      {"template literal types", "`${", "T", "}`", "x as ", "", typescript()},
      {"indexed access types", "T[", "K", "]", "x as ", "", typescript()},
      {"type operators", "keyof ", "T", "", "x as ", "", typescript()},
      {"prefix non-null types", "!", "T", "", "x as ", "", typescript()},
      {"function types", "() => ", "T", "", "x as ", "", typescript()},
      {"parameter types", "(a: ", "T", ") => U", "x as ", "", typescript()},
      {"conditional types", "A extends B ? C : ", "D", "", "x as ", "", typescript()},
      {"infer constraints", "infer A extends ", "B", "", "x as (", ")", typescript()},
      {"index lookaheads", "(", "K", ")", "x as T[", "]", typescript()},
      {"type arguments in calls", "f<", "T", ">(x)", "", "", typescript()},
      {"union members", "(a | ", "a", ")", "x as ", "", typescript()},
      {"conditional branches", "A extends B ? ", "C", " : D", "x as ", "", typescript()},
      {"index signatures", "{[k: string]: ", "T", "}", "x as ", "", typescript()},
      {"method signatures", "{m(a: ", "T", "): void}", "x as ", "", typescript()},
      {"type parameter constraints", "<T extends ", "U", ">() => V", "x as ", "", typescript()},
      {"named tuple members", "[a?: ", "T", "]", "x as ", "", typescript()},
      {"type query arguments", "typeof a<", "T", ">", "x as ", "", typescript()},
      {"type predicates", "(x) => x is ", "T", "", "x as ", "", typescript()},
      {"parameter defaults in types", "(a = x as ", "T", ") => U", "x as ", "", typescript()},
      {"type assertions", "<T>", "x", "", "y = ", "", typescript()},
  };
  return all;
}

TEST(NestingTest, DeepInputEndsInTheDepthDiagnostic) {
  for (const Nesting& n : nestings()) {
    const std::string text = n.text(100000);
    // The lambda captures `n` and `text` by reference, so it has to be done before this loop step
    // ends.
    run_on_stack(kWorkerStack, [&] {
      const Parsed p = parse(text, n.type);
      // The whole list is compared, so a lexer error or a module check beside the depth error
      // fails too. "shorthand defaults" relies on the parser skipping its left-over `a = 1` names
      // after a fatal error; otherwise they would be listed here as well.
      EXPECT_EQ(p.messages(), Messages{"nesting too deep"}) << n.name;
      EXPECT_TRUE(p.result.panicked) << n.name;
      // EXPECT_EQ lets the test run on after a mismatch, so an empty list must be ruled out before
      // the first element is read.
      if (!p.result.errors.empty()) {
        EXPECT_EQ(p.result.errors[0].labels().size(), 1u) << n.name;
      }
    });
  }
}

// Generated and minified code nests deep: a thousand levels of every shape
// parse on a worker stack.
TEST(NestingTest, AThousandLevelsFitInAWorkerStack) {
  for (const Nesting& n : nestings()) {
    const std::string text = n.text(1000);
    run_on_stack(kWorkerStack, [&] {
      const Messages messages = parse(text, n.type).messages();
      // Other diagnostics are let through, because a row need not be valid code as a whole; it is
      // the depth limit alone that must stay untouched.
      EXPECT_EQ(std::count(messages.begin(), messages.end(), "nesting too deep"), 0)
          << n.name;
    });
  }
}

// Flat chains are no nesting, however long. In TypeScript a chain of `<`
// reads on trial as type arguments nested once per `<`: the lists that can
// never close are no type arguments, and a list that can close keeps its
// reading.
TEST(NestingTest, FlatChainsOfAnyLength) {
  // Each text is `prefix`, then `link` repeated, then `suffix`: two links of "additions" would
  // give `x = a + a + a;`.
  const struct {
    const char* name;
    std::string prefix, link, suffix;
    SourceType type;
  } chains[] = {
      {"comparisons", "x = a", "<a", ";", typescript()},
      {"spaced comparisons", "x = a", " < a", ";", typescript()},
      {"comparisons closed once", "x = a", "<a", " > b;", typescript()},
      {"additions", "x = a", " + a", ";", module()},
      {"members", "x = a", ".a", ";", module()},
      {"optional members", "x = a", "?.a", ";", module()},
      {"calls", "x = f", "()", ";", module()},
      {"non-null members", "x = a", "!.a", ";", typescript()},
      {"sequences", "x = (a", ", a", ");", module()},
      {"arguments", "f(a", ", a", ");", module()},
      {"else ifs", "if (a) b;", " else if (a) b;", "", module()},
  };
  for (const auto& c : chains) {
    std::string text = c.prefix;
    for (int i = 0; i < 100000; ++i) text += c.link;
    text += c.suffix;
    // The small stack matters here too: parsing that recursed once per link would go 100000 calls
    // deep.
    run_on_stack(kWorkerStack, [&] {
      const Parsed p = parse(text, c.type);
      // Unlike the nested shapes above, the chains are valid code, so no error of any kind is
      // accepted.
      EXPECT_TRUE(p.result.errors.empty()) << c.name << ": " << ::testing::PrintToString(p.messages());
    });
  }
  // After a chain too long for one trial, a list that closes is still read
  // as type arguments.
  std::string text = "x = a";
  for (int i = 0; i < 30000; ++i) text += "<a";
  text += "<f<b>(c);";
  const Parsed p = parse(text, typescript());
  // This has to stop the test on failure: after a fatal error the program's body is cleared, and
  // `body[0]` below would not exist.
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ast::AssignmentExpression* assignment =
      p.result.program->body[0].as_expression_statement()->expression.as_assignment_expression();
  // `<` groups to the left, so the outermost comparison is the last one written and its right
  // operand is `f<b>(c)`.
  const ast::BinaryExpression* last = assignment->right.as_binary_expression();
  ASSERT_NE(last, nullptr);
  const ast::CallExpression* call = last->right.as_call_expression();
  // Read as comparisons, `f<b>(c)` would leave `>` outermost with the parenthesized `(c)` on its
  // right, which is no call, so this pointer would be null.
  ASSERT_NE(call, nullptr);
  EXPECT_NE(call->type_arguments, nullptr);
}

TEST(NestingTest, DepthErrorPointsAtTheTokenPastTheBudget) {
  // One `!` for each level of the budget, with the operand behind them.
  const std::string deep = std::string(kMaxNestingDepth, '!') + "a";
  const Parsed p = parse(deep);
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "nesting too deep");
  ASSERT_EQ(d.labels().size(), 1u);
  // The label covers a `!` and not `a`, so the budget runs out among the operators, before the
  // operand is reached. The operators look alike, so the text does not tell which one it was.
  EXPECT_EQ(d.labels()[0].span.source_text(deep), "!");
  // Half as deep is fine.
  const std::string shallow = std::string(kMaxNestingDepth / 2, '!') + "a";
  EXPECT_TRUE(parse(shallow).result.errors.empty());
}

}  // namespace
}  // namespace nuv::parser::testing
