/*
 * Checks the kind codes and the node table by building small tables by hand and reading them back.
 * The first test ties sampled node types to their codes and names. The second pushes a three-node
 * tree and follows its parent links, then asks for a row past the end. The third fills tables from
 * formulas of the row index, so that after repeated growth each row can be checked against values
 * computed afresh. Ids are never returned by a push; the tests rely on the nth push becoming row
 * n.
 */
#include "nuv_semantic/node/nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/generated/nodes.h"


namespace nuv::semantic {
namespace {

TEST(AstKind, CodesNameTheirNodeTypes) {
  struct Case {
    AstKind kind;
    uint8_t code;
    std::string_view name;
  } cases[] = {
      {kAstKindOf<ast::Program>, 0, "Program"},
      {kAstKindOf<ast::BindingIdentifier>, 3, "BindingIdentifier"},
      {kAstKindOf<ast::Hashbang>, 40, "Hashbang"},
      {kAstKindOf<ast::Function>, 69, "Function"},
      {kAstKindOf<ast::Class>, 76, "Class"},
      {kAstKindOf<ast::ClassBody>, 77, "ClassBody"},
      {kAstKindOf<ast::ImportDeclaration>, 84, "ImportDeclaration"},
      {kAstKindOf<ast::TSEnumDeclaration>, 119, "TSEnumDeclaration"},
      {kAstKindOf<ast::TSEnumBody>, 120, "TSEnumBody"},
      {kAstKindOf<ast::Decorator>, 185, "Decorator"},
      {kAstKindOf<ast::TSNamespaceExportDeclaration>, 187, "TSNamespaceExportDeclaration"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint8_t(c.kind), c.code) << c.name;
    EXPECT_EQ(ast_kind_name(c.kind), c.name);
  }
  // A code outside the table must raise the internal error, so reaching the line after the call is
  // itself the failure.
  try {
    (void)ast_kind_name(AstKind(250));
    ADD_FAILURE() << "no internal error";
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "unknown AstKind code");
  }
}

TEST(AstNodes, RowsParentsAndAncestorKinds) {
  ast::Program program;
  ast::BlockStatement block;
  ast::EmptyStatement empty;
  AstNodes nodes;
  const NodeId root = NodeId::from_usize(0);
  // The root is its own parent, so the ancestor walk has to stop on id 0 itself; following parent
  // links alone would never end.
  nodes.push(AstNode{&program, ScopeId::from_usize(0), AstKind::Program}, root);
  nodes.push(AstNode{&block, ScopeId::from_usize(0), AstKind::BlockStatement}, root);
  nodes.push(AstNode{&empty, ScopeId::from_usize(1), AstKind::EmptyStatement},
             NodeId::from_usize(1));

  EXPECT_EQ(nodes.len(), 3u);
  EXPECT_EQ(nodes.get_node(NodeId::from_usize(2)).as<ast::EmptyStatement>(), &empty);
  EXPECT_EQ(nodes.get_node(NodeId::from_usize(2)).as<ast::BlockStatement>(), nullptr);
  EXPECT_EQ(nodes.get_ref(NodeId::from_usize(1)).id, NodeId::from_usize(1));
  nodes.flags_mut(NodeId::from_usize(1)) = 7;
  EXPECT_EQ(nodes.flags(NodeId::from_usize(1)), 7);

  auto kinds = [&](uint32_t id) {
    std::vector<AstKind> out;
    for (AstKind kind : nodes.ancestor_kinds(NodeId::from_usize(id))) out.push_back(kind);
    return out;
  };
  EXPECT_EQ(kinds(2), (std::vector<AstKind>{AstKind::BlockStatement, AstKind::Program}));
  EXPECT_EQ(kinds(1), (std::vector<AstKind>{AstKind::Program}));
  EXPECT_TRUE(kinds(0).empty());

  // Id 3 equals the length, the first index the bounds check rejects.
  try {
    (void)nodes.kind(NodeId::from_usize(3));
    ADD_FAILURE() << "no internal error";
  } catch (const InternalError& e) {
    // Searching backwards from position 0 can match only at the start, so this compares just the
    // prefix of the message.
    EXPECT_EQ(std::string(e.message()).rfind("index out of bounds", 0), 0u);
  }
}

// Rows survive every growth whole, a new row's flags start clear whatever
// the storage held before, and a row pushed from the table itself while it
// grows is the row it was.
TEST(AstNodes, RowsSurviveGrowthAndStartWithClearFlags) {
  // Made-up addresses, distinct for each row; they are only compared, never dereferenced.
  const auto node_at = [](uint32_t i) {
    return reinterpret_cast<const void*>(uintptr_t{0x10000} + uintptr_t{i} * 8);
  };
  const auto kind_at = [](uint32_t i) { return AstKind(i % 100); };
  const auto push = [&](AstNodes& nodes, uint32_t i) {
    nodes.push(AstNode{node_at(i), ScopeId::from_usize(i / 3), kind_at(i)},
               NodeId::from_usize(i / 2));
  };
  constexpr uint32_t kRows = 3000;
  // Different starting capacities give different growth points: 0 allocates nothing until the
  // first push makes room for 4, 1 is raised to 4, 5 goes on to 10 and 20, and 64 to 128.
  for (const uint32_t reserved : {0u, 1u, 5u, 64u}) {
    SCOPED_TRACE(reserved);
    AstNodes nodes;
    nodes.reserve(reserved);
    for (uint32_t i = 0; i < kRows; ++i) {
      push(nodes, i);
      EXPECT_EQ(nodes.flags(NodeId::from_usize(i)), 0) << i;
      // Written after the zero check, so later growth has flags to carry over; row 10 gets 71.
      nodes.flags_mut(NodeId::from_usize(i)) = uint8_t(i * 7 + 1);
    }
    ASSERT_EQ(nodes.len(), kRows);
    for (uint32_t i = 0; i < kRows; ++i) {
      const NodeId id = NodeId::from_usize(i);
      EXPECT_EQ(nodes.get_node(id).node, node_at(i)) << i;
      EXPECT_EQ(nodes.get_node(id).scope_id, ScopeId::from_usize(i / 3)) << i;
      EXPECT_EQ(nodes.kind(id), kind_at(i)) << i;
      EXPECT_EQ(nodes.parent_id(id), NodeId::from_usize(i / 2)) << i;
      EXPECT_EQ(nodes.flags(id), uint8_t(i * 7 + 1)) << i;
    }
    // A moved table keeps its rows.
    AstNodes moved = std::move(nodes);
    EXPECT_EQ(moved.len(), kRows);
    EXPECT_EQ(moved.kind(NodeId::from_usize(kRows - 1)), kind_at(kRows - 1));
  }
  for (const uint32_t reserved : {1u, 4u, 37u}) {
    SCOPED_TRACE(reserved);
    AstNodes nodes;
    nodes.reserve(reserved);
    while (nodes.len() < nodes.capacity()) push(nodes, nodes.len());
    // Reserving 1 or 4 gives a full table of 4 rows, reserving 37 one of 37.
    const uint32_t full = nodes.len();
    const NodeId last = NodeId::from_usize(full - 1);
    // The argument refers to a row in the very block this push frees. With 4 rows, row 3 is copied
    // to row 4 while the capacity goes to 8, and its scope 1 and parent 1 must come through.
    nodes.push(nodes.get_node(last), nodes.parent_id(last));
    const NodeId copy = NodeId::from_usize(full);
    EXPECT_EQ(nodes.get_node(copy).node, node_at(full - 1));
    EXPECT_EQ(nodes.get_node(copy).scope_id, ScopeId::from_usize((full - 1) / 3));
    EXPECT_EQ(nodes.kind(copy), kind_at(full - 1));
    EXPECT_EQ(nodes.parent_id(copy), NodeId::from_usize((full - 1) / 2));
  }
}

}  // namespace
}  // namespace nuv::semantic
