// The generated visitor reaches every node of a tree: a mutating visit that
// clears the ids of each node it meets leaves a sample tree of every type
// with no id set anywhere.

#include "nuv_ast/generated/visitor.h"

#include <gtest/gtest.h>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/generated/sample_trees.h"

namespace nuv::ast {
namespace {

using sample::Ids;
using sample::Spec;

struct ClearIds : GeneratedVisitor<ClearIds, true> {
  int nodes = 0;
  template <typename T>
  void enter_node(T& node) {
    if constexpr (requires { node.node_id; }) {
      node.node_id = kUnassignedNodeId;
      ++nodes;
    }
    if constexpr (requires { node.scope_id; }) node.scope_id = ScopeId::none();
    if constexpr (requires { node.symbol_id; }) node.symbol_id = SymbolId::none();
    if constexpr (requires { node.reference_id; }) node.reference_id = ReferenceId::none();
  }
};

template <typename T>
void visits_every_node(const char* type) {
  SCOPED_TRACE(type);
  for (int seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const Spec spec{.seed = uint64_t(seed), .noise = uint64_t(seed) + 3};
    Allocator arena;
    T tree = sample::build<T>(arena, spec);
    ClearIds clear;
    clear.visit(tree);
    EXPECT_EQ(sample::check(tree, arena, spec, Ids::kFresh), "");
  }
}

TEST(VisitorTest, ReachesEveryNodeOfEveryType) {
#define NUV_VISIT_CASE(T) visits_every_node<T>(#T);
  NUV_AST_SAMPLE_TYPES(NUV_VISIT_CASE)
#undef NUV_VISIT_CASE
}

// Hiding `visit_expression` sees every expression, also those held by enums
// that contain the expressions (call arguments, array elements, keys).
struct FirstExpression : GeneratedVisitor<FirstExpression, false> {
  const void* first = nullptr;
  void visit_expression(const Expression& e) {
    if (first == nullptr) first = e.address();
    GeneratedVisitor::visit_expression(e);
  }
};

TEST(VisitorTest, ExpressionsInWiderEnumsGoThroughVisitExpression) {
  for (int seed = 0; seed < 40; ++seed) {
    const Spec spec{.seed = uint64_t(seed)};
    Allocator arena;
    const Argument argument = sample::build<Argument>(arena, spec);
    FirstExpression visitor;
    visitor.visit(argument);
    const SpreadElement* spread = argument.as_spread_element();
    EXPECT_EQ(visitor.first, spread ? spread->argument.address() : argument.address()) << seed;
  }
}

}  // namespace
}  // namespace nuv::ast
