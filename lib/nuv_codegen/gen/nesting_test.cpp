// Deep trees print without exhausting the machine stack, in the release and
// the sanitizer build alike; trees nested past the nesting budget get its
// diagnostic, chains of any length print whole.
#include <gtest/gtest.h>

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_allocator/nesting/run_on_stack.h"
#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

// Deep enough for several stack segments, within the nesting budget.
constexpr int kDepth = 15000;
// Past the nesting budget for trees that truly nest, such as arrays. Left-nested operators, member
// and call chains and `else if` chains must still print whole at this depth.
constexpr int kTooDeep = 100000;

// Compares without dumping megabytes of text on a mismatch.
#define EXPECT_SAME_TEXT(actual, expected)                                                \
  do {                                                                                    \
    const std::string a_ = (actual);                                                      \
    const std::string e_ = (expected);                                                    \
    EXPECT_TRUE(a_ == e_) << "sizes " << a_.size() << " vs " << e_.size() << ", start \"" \
                          << a_.substr(0, 40) << "\"";                                    \
  } while (false)

// `n` must not be negative, since it is cast to `size_t` for the reservation. Zero gives an empty
// string, which `kDepth - 1` style counts rely on.
std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * size_t(n));
  for (int i = 0; i < n; ++i) out.append(s);
  return out;
}

TEST(DeepNestingTest, LeftNestedAdditions) {
  TreeBuilder t;
  Expression e = t.id("a");
  // The growing tree is the left operand, so the text needs no parentheses and the depth counts as
  // a chain, not as nesting. That is why `kTooDeep` is allowed here.
  for (int i = 0; i < kTooDeep; ++i) e = t.bin(BinaryOperator::Addition, e, t.id("a"));
  std::string expected = "a";
  expected += repeat("+a", kTooDeep);
  EXPECT_SAME_TEXT(t.print_expression(e, minified()), expected);
}

TEST(DeepNestingTest, RightNestedAdditions) {
  TreeBuilder t;
  Expression e = t.id("a");
  for (int i = 0; i < kDepth; ++i) e = t.bin(BinaryOperator::Addition, t.id("a"), e);
  // A right operand of equal precedence keeps its parentheses, because `a+(b+c)` and `a+b+c` can
  // differ. The innermost addition has a plain `a` on the right, so three rounds would give
  // `a+(a+(a+a))`: one pair fewer than there are additions.
  EXPECT_SAME_TEXT(t.print_expression(e, minified()),
                   repeat("a+(", kDepth - 1) + "a+a" + repeat(")", kDepth - 1));
}

TEST(DeepNestingTest, NestedArrays) {
  TreeBuilder t;
  Expression e = t.array_of({});
  for (int i = 0; i < kDepth; ++i) e = t.array_of({e});
  // The starting empty array adds one bracket pair to the `kDepth` wrappers. With a single element
  // each, the arrays stay on one line even without minifying.
  EXPECT_SAME_TEXT(t.print_expression(e), repeat("[", kDepth + 1) + repeat("]", kDepth + 1));
}

TEST(DeepNestingTest, NestedSourceParentheses) {
  TreeBuilder t;
  Expression e = t.id("a");
  for (int i = 0; i < kDepth; ++i) e = t.paren(e);
  // Parentheses from the source leave no trace in the output, yet the printer still has to get
  // through all of them to find `a`.
  EXPECT_SAME_TEXT(t.print_expression(t.member(e, "b")), "a.b");
}

TEST(DeepNestingTest, NestedConditionals) {
  TreeBuilder t;
  Expression e = t.id("c");
  for (int i = 0; i < kDepth; ++i) e = t.cond(t.id("a"), t.id("b"), e);
  // Nesting in the last branch needs no parentheses, since `?:` groups to the right.
  EXPECT_SAME_TEXT(t.print_expression(e, minified()), repeat("a?b:", kDepth) + "c");
}

TEST(DeepNestingTest, NestedCallsAndBlocks) {
  TreeBuilder t;
  Expression e = t.id("x");
  for (int i = 0; i < kDepth; ++i) e = t.call(t.id("f"), {e});
  EXPECT_SAME_TEXT(t.print_expression(e, minified()),
                   repeat("f(", kDepth) + "x" + repeat(")", kDepth));

  // Statements nest through other printing functions than expressions do, so blocks get their own
  // check. The extra brace pair is the empty block at the centre.
  Statement s = t.block({});
  for (int i = 0; i < kDepth; ++i) s = t.block({s});
  EXPECT_SAME_TEXT(t.print_statements({s}, minified()),
                   repeat("{", kDepth + 1) + repeat("}", kDepth + 1));
}

TEST(DeepNestingTest, LongElseIfChain) {
  TreeBuilder t;
  Statement s = t.empty();
  for (int i = 0; i < kTooDeep; ++i) s = t.if_(t.id("a"), t.block({}), s);
  // The chain is built from its end. The last `else` is followed by the empty statement and needs
  // no space, so it is written apart from the repeated part.
  EXPECT_SAME_TEXT(t.print_statements({s}, minified()),
                   repeat("if(a){}else ", kTooDeep - 1) + "if(a){}else;");
}

TEST(DeepNestingTest, NestedJsxChildren) {
  TreeBuilder t;
  JSXElement* e = t.jsx_node(t.jsx_tag("a"), {});
  for (int i = 0; i < kDepth; ++i) {
    e = t.jsx_node(t.jsx_tag("a"), {}, {JSXChild::from_element(e)});
  }
  // The innermost element has no children and closes itself as `<a/>`; only the wrappers have
  // closing tags.
  EXPECT_SAME_TEXT(t.print_expression(Expression::from_jsx_element(e), minified()),
                   repeat("<a>", kDepth) + "<a/>" + repeat("</a>", kDepth));
}

TEST(DeepNestingTest, NestedTypesAndNames) {
  TreeBuilder t;
  TSType array = t.ref("A");
  for (int i = 0; i < kDepth; ++i) array = t.array_t(array);
  TSType parens = t.ref("A");
  for (int i = 0; i < kDepth; ++i) parens = t.paren_t(parens);
  TSTypeName name = t.tname("a");
  for (int i = 0; i < kDepth; ++i) name = t.qualified(name, "b");
  // Three kinds of depth in one program: array suffixes, parentheses, which types keep although
  // expressions drop them, and dotted names.
  EXPECT_SAME_TEXT(t.print_statements({t.type_alias("T", array), t.type_alias("U", parens),
                                       t.type_alias("V", t.ref(name))},
                                      minified()),
                   "type T=A" + repeat("[]", kDepth) + ";type U=" + repeat("(", kDepth) + "A" +
                       repeat(")", kDepth) + ";type V=a" + repeat(".b", kDepth) + ";");
}

TEST(DeepNestingTest, ErrorsRaisedDeepInsideReachTheCaller) {
  TreeBuilder t;
  // The type tag between TSNamedTupleMember and TSTemplateLiteralType has no
  // variant: a broken tree.
  TSAsExpression as;
  as.expression = t.id("a");
  as.type_annotation = TSType::from_raw_parts(25, t.node(TSAnyKeyword{}));
  Expression e = Expression::from_ts_as_expression(t.node(as));
  for (int i = 0; i < kDepth; ++i) e = t.array_of({e});
  // The exception starts below 15000 arrays and must pass through every stack the printer moved to
  // on the way down.
  EXPECT_THROW(t.print_expression(e), InternalError);
}

TEST(DeepNestingTest, ChainsOfAnyLengthPrintWhole) {
  TreeBuilder t;
  Expression members = t.id("a");
  for (int i = 0; i < kTooDeep; ++i) members = t.member(members, "b");
  Expression calls = t.id("f");
  for (int i = 0; i < kTooDeep; ++i) calls = t.call(calls, {});
  TSTypeName name = t.tname("a");
  for (int i = 0; i < kTooDeep; ++i) name = t.qualified(name, "b");
  // The long chains are built beforehand, so the small stack bears the printing and not their
  // construction.
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    EXPECT_SAME_TEXT(t.print_expression(members, minified()), "a" + repeat(".b", kTooDeep));
    EXPECT_SAME_TEXT(t.print_expression(calls, minified()), "f" + repeat("()", kTooDeep));
    EXPECT_SAME_TEXT(t.print_statements({t.type_alias("V", t.ref(name))}, minified()),
                     "type V=a" + repeat(".b", kTooDeep) + ";");
  }));
}

TEST(DeepNestingTest, PastTheBudgetIsOneDiagnostic) {
  TreeBuilder t;
  Expression e = t.array_of({});
  for (int i = 0; i < kTooDeep; ++i) e = t.array_of({e});
  const Program program = t.program({t.expr_stmt(e)});
  ASSERT_TRUE(nuv::testing::run_on_stack(kSmallestWorkerStack, [&] {
    const CodegenReturn printed = Codegen::new_().build(program);
    // Stops the lambda when the count is wrong, so that `errors[0]` is not read from an empty
    // list. One error is expected however many levels lie past the budget.
    ASSERT_EQ(printed.errors.size(), 1u);
    EXPECT_EQ(printed.errors[0].message(), "nesting too deep");
    EXPECT_EQ(printed.errors[0].severity(), Severity::Error);
  }));
  // Within the budget nothing is reported.
  EXPECT_TRUE(Codegen::new_().build(t.program({t.expr_stmt(t.array_of({}))})).errors.empty());
}

}  // namespace
}  // namespace nuv::codegen
