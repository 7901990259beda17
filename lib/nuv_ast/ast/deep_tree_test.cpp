// Copy and equality of trees nested 100,000 deep: they must neither overflow
// the call stack nor lose the innermost difference.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/testing/test_builder.h"

namespace nuv::ast {
namespace {

using testing::TestBuilder;

constexpr int kDepth = 100000;

// A chain of `kDepth` nodes around the leaf `x` named `leaf`.
using Chain = std::function<Statement(TestBuilder&, std::string_view leaf)>;

Statement statement_of(TestBuilder& t, Expression e) {
  ExpressionStatement statement;
  statement.expression = e;
  return Statement::from_expression_statement(t.make(statement));
}

TEST(DeepTreeTest, CopyAndCompareWithoutDeepRecursion) {
  struct Case {
    const char* what;
    Chain build;
  } cases[] = {
      {"x + 1 + 1 + ...",  // left-nested enum children
       [](TestBuilder& t, std::string_view leaf) {
         Expression e = t.id(leaf);
         for (int i = 0; i < kDepth; ++i) e = t.binary(e, BinaryOperator::Addition, t.num(1));
         return statement_of(t, e);
       }},
      {"[[[...x...]]]",  // lists
       [](TestBuilder& t, std::string_view leaf) {
         Expression e = t.id(leaf);
         for (int i = 0; i < kDepth; ++i) e = t.array({TestBuilder::el(e)});
         return statement_of(t, e);
       }},
      {"!!!...x",  // unary wrappers
       [](TestBuilder& t, std::string_view leaf) {
         Expression e = t.id(leaf);
         for (int i = 0; i < kDepth; ++i) e = t.unary(UnaryOperator::LogicalNot, e);
         return statement_of(t, e);
       }},
      {"try { try { ... x } }",  // boxed children
       [](TestBuilder& t, std::string_view leaf) {
         Statement s = statement_of(t, t.id(leaf));
         for (int i = 0; i < kDepth; ++i) {
           BlockStatement block;
           block.body = t.list({s});
           TryStatement statement;
           statement.block = t.make(block);
           s = Statement::from_try_statement(t.make(statement));
         }
         return s;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Allocator a;
    Allocator b;
    Allocator copies;
    TestBuilder ta(a);
    TestBuilder tb(b);
    const Statement x = c.build(ta, "x");
    const Statement y = c.build(tb, "y");
    const Statement fresh = clone_in(x, copies);
    const Statement kept = clone_in_with_semantic_ids(x, copies);
    EXPECT_TRUE(content_eq(x, fresh));
    EXPECT_TRUE(content_eq(fresh, kept));
    EXPECT_FALSE(content_eq(x, y));
    EXPECT_FALSE(content_eq(clone_in(y, copies), fresh));
  }
}

}  // namespace
}  // namespace nuv::ast
