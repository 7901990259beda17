// Copy and equality of trees nested 100,000 deep: they must neither overflow
// the call stack nor lose the innermost difference.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/testing/test_tree.h"

namespace nuv::ast {
namespace {

using testing::TreeBuilder;

// Deep enough that one call per level would exhaust a usual stack: at 100 bytes a frame, 100,000
// levels need about 10 MB.
constexpr int kDepth = 100000;

// A chain of `kDepth` nodes around the leaf `x` named `leaf`.
using Chain = std::function<Statement(TreeBuilder&, std::string_view leaf)>;

Statement statement_of(TreeBuilder& t, Expression e) {
  ExpressionStatement statement;
  statement.expression = e;
  return Statement::from_expression_statement(t.node(statement));
}

// The four shapes differ in how a node holds its child, so that a recursive step left in one of
// these paths shows up.
TEST(DeepTreeTest, CopyAndCompareWithoutDeepRecursion) {
  struct Case {
    const char* what;
    Chain build;
  } cases[] = {
      {"x + 1 + 1 + ...",  // left-nested enum children
       [](TreeBuilder& t, std::string_view leaf) {
         Expression e = t.id(leaf);
         for (int i = 0; i < kDepth; ++i) e = t.bin(BinaryOperator::Addition, e, t.num(1));
         return statement_of(t, e);
       }},
      {"[[[...x...]]]",  // lists
       [](TreeBuilder& t, std::string_view leaf) {
         Expression e = t.id(leaf);
         for (int i = 0; i < kDepth; ++i) e = t.array({t.element(e)});
         return statement_of(t, e);
       }},
      {"!!!...x",  // unary wrappers
       [](TreeBuilder& t, std::string_view leaf) {
         Expression e = t.id(leaf);
         for (int i = 0; i < kDepth; ++i) e = t.unary(UnaryOperator::LogicalNot, e);
         return statement_of(t, e);
       }},
      {"try { try { ... x } }",  // boxed children
       [](TreeBuilder& t, std::string_view leaf) {
         Statement s = statement_of(t, t.id(leaf));
         // Each round adds two nodes, a block and the try around it, so this chain has twice as
         // many nested nodes as the number of rounds.
         for (int i = 0; i < kDepth; ++i) {
           BlockStatement block;
           block.body = t.vec({s});
           TryStatement statement;
           statement.block = t.node(block);
           s = Statement::from_try_statement(t.node(statement));
         }
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Allocator a;
    Allocator b;
    Allocator copies;
    TreeBuilder ta(a);
    TreeBuilder tb(b);
    // The trees have the same shape and differ only in the leaf's name, so a comparison that gave
    // up at some depth would take them for equal.
    const Statement x = c.build(ta, "x");
    const Statement y = c.build(tb, "y");
    // Both kinds of copy go to a third arena. They must equal each other even if their ids differ,
    // since ids take no part in equality.
    const Statement fresh = clone_in(x, copies);
    const Statement kept = clone_in_with_semantic_ids(x, copies);
    EXPECT_TRUE(content_eq(x, fresh));
    EXPECT_TRUE(content_eq(fresh, kept));
    EXPECT_FALSE(content_eq(x, y));
    // Comparing two copies shows that the difference at the leaf also survives the copying.
    EXPECT_FALSE(content_eq(clone_in(y, copies), fresh));
  }
}

}  // namespace
}  // namespace nuv::ast
