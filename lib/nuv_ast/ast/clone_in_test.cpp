// Deep copy: the cells each entry point clears or keeps, optional and empty
// fields, exact lists, stored hashes, independence from the source, and
// tags no variant has.

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/testing/test_tree.h"

namespace nuv::ast {
namespace {

using testing::TreeBuilder;

constexpr uint32_t kAllBits = 0xFFFFFFFFu;

// The arena owns the address when it lies inside one of its chunks.
bool owns(const Allocator& arena, const void* address) {
  const auto* p = static_cast<const std::byte*>(address);
  for (const ChunkFooter* f = arena.current_footer(); f != nullptr; f = f->prev) {
    if (p >= f->data && p < reinterpret_cast<const std::byte*>(f)) return true;
  }
  return false;
}

TEST(CloneInTest, FreshCopiesResetIdsAndKeepingCopiesKeepThem) {
  Allocator source;
  Allocator target;
  BindingIdentifier id;
  id.node_id = NodeId::from_usize(5);
  id.symbol_id = SymbolId::from_usize(7);
  id.name = Ident::from_in("x", source);

  const BindingIdentifier fresh = clone_in(id, target);
  EXPECT_EQ(fresh.node_id.raw(), kAllBits);
  EXPECT_TRUE(fresh.symbol_id.is_none());
  EXPECT_EQ(fresh.name, id.name);

  const BindingIdentifier kept = clone_in_with_semantic_ids(id, target);
  EXPECT_EQ(kept.node_id, NodeId::from_usize(5));
  EXPECT_EQ(kept.symbol_id, SymbolId::from_usize(7));

  // The mask applies to the cells of every kind of node, nested ones too.
  TreeBuilder b(source);
  Expression ref = b.id("y");
  ref.as_identifier_reference()->reference_id = ReferenceId::from_usize(3);
  ref.as_identifier_reference()->node_id = NodeId::from_usize(9);
  BlockStatement block;
  block.scope_id = ScopeId::from_usize(2);
  ExpressionStatement statement;
  statement.expression = ref;
  block.body = b.vec({Statement::from_expression_statement(b.node(statement))});

  const BlockStatement fresh_block = clone_in(block, target);
  const IdentifierReference* fresh_ref =
      fresh_block.body[0].as_expression_statement()->expression.as_identifier_reference();
  EXPECT_TRUE(fresh_block.scope_id.is_none());
  EXPECT_TRUE(fresh_ref->reference_id.is_none());
  EXPECT_EQ(fresh_ref->node_id.raw(), kAllBits);

  const BlockStatement kept_block = clone_in_with_semantic_ids(block, target);
  const IdentifierReference* kept_ref =
      kept_block.body[0].as_expression_statement()->expression.as_identifier_reference();
  EXPECT_EQ(kept_block.scope_id, ScopeId::from_usize(2));
  EXPECT_EQ(kept_ref->reference_id, ReferenceId::from_usize(3));
  EXPECT_EQ(kept_ref->node_id, NodeId::from_usize(9));
}

TEST(CloneInTest, PlaceholderIdStaysUnderBothEntryPoints) {
  Allocator arena;
  const IdentifierName name;  // node_id unassigned
  EXPECT_EQ(clone_in(name, arena).node_id.raw(), kAllBits);
  EXPECT_EQ(clone_in_with_semantic_ids(name, arena).node_id.raw(), kAllBits);
}

TEST(CloneInTest, OptionalFieldsStayAbsentAndPresentOnesAreCopied) {
  Allocator source;
  Allocator target;
  TreeBuilder b(source);

  // A built number has no raw text, a parsed one has.
  const NumericLiteral built = *b.num(1.5).as_numeric_literal();
  EXPECT_FALSE(clone_in(built, target).raw.has_value());
  const NumericLiteral parsed = *b.num(1.5, "1.50").as_numeric_literal();
  const NumericLiteral copy = clone_in(parsed, target);
  ASSERT_TRUE(copy.raw.has_value());
  EXPECT_EQ(copy.raw->as_str(), "1.50");
  EXPECT_TRUE(owns(target, copy.raw->data()));

  // `import "m"` has no specifier list, `import {} from "m"` an empty one.
  ImportDeclaration bare;
  bare.source.value = b.atom("m");
  EXPECT_FALSE(clone_in(bare, target).specifiers.has_value());
  ImportDeclaration braces = bare;
  braces.specifiers = ArenaVec<ImportDeclarationSpecifier>::with_capacity_in(4, source);
  const ImportDeclaration braces_copy = clone_in(braces, target);
  ASSERT_TRUE(braces_copy.specifiers.has_value());
  EXPECT_TRUE(braces_copy.specifiers->empty());
  EXPECT_EQ(braces_copy.specifiers->capacity(), 0u);
  EXPECT_EQ(braces_copy.specifiers->allocator(), &target);

  // `if (x) ;` keeps its absent else.
  IfStatement if_statement;
  if_statement.test = b.id("x");
  if_statement.consequent = Statement::from_empty_statement(b.node(EmptyStatement{}));
  EXPECT_TRUE(clone_in(if_statement, target).alternate.is_none());
}

TEST(CloneInTest, ListsAreCopiedAtTheirLengthIntoTheTarget) {
  Allocator source;
  Allocator target;
  TreeBuilder b(source);
  ArrayExpression array;
  array.elements = ArenaVec<ArrayExpressionElement>::with_capacity_in(8, source);
  array.elements.push(b.element(b.num(1)));
  array.elements.push(b.hole());
  array.elements.push(b.element(b.str("s")));

  const ArrayExpression copy = clone_in(array, target);
  ASSERT_EQ(copy.elements.len(), 3u);
  EXPECT_EQ(copy.elements.capacity(), 3u);
  EXPECT_EQ(copy.elements.allocator(), &target);
  EXPECT_TRUE(owns(target, copy.elements.data()));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.elements[i].tag(), array.elements[i].tag());
    EXPECT_NE(copy.elements[i].address(), array.elements[i].address());
    EXPECT_TRUE(owns(target, copy.elements[i].address()));
  }
  EXPECT_TRUE(content_eq(array, copy));
}

TEST(CloneInTest, IdentKeepsItsStoredHash) {
  Allocator arena;
  IdentifierReference ref;
  ref.name = Ident("name", 12345);  // not the computed hash
  const IdentifierReference copy = clone_in(ref, arena);
  EXPECT_EQ(copy.name.as_str(), "name");
  EXPECT_EQ(copy.name.hash(), 12345u);
  EXPECT_NE(copy.name.data(), ref.name.data());
}

TEST(CloneInTest, EditsOnEitherSideLeaveTheOtherAlone) {
  Allocator source;
  Allocator target;
  Allocator reference_arena;
  auto build = [](Allocator& arena) {
    TreeBuilder b(arena);
    return b.bin(BinaryOperator::Addition, b.array({b.element(b.id("a")), b.hole()}),
                 b.call(b.id("f"), {b.str("s")}));
  };
  const Expression original = build(source);
  const Expression reference = build(reference_arena);
  const Expression edited = clone_in(original, target);
  const Expression kept = clone_in(original, target);

  // An operator, a list and a name of one copy change.
  TreeBuilder t(target);
  BinaryExpression* top = edited.as_binary_expression();
  top->operator_ = BinaryOperator::Subtraction;
  top->left.as_array_expression()->elements.push(t.element(t.null()));
  top->right.as_call_expression()->callee.as_identifier_reference()->name = t.name("g");
  EXPECT_FALSE(content_eq(edited, reference));
  EXPECT_TRUE(content_eq(original, reference));
  EXPECT_TRUE(content_eq(kept, reference));

  // The source changes.
  TreeBuilder s(source);
  original.as_binary_expression()->left.as_array_expression()->elements.clear();
  original.as_binary_expression()->right.as_call_expression()->arguments[0] = s.arg(s.num(2));
  EXPECT_TRUE(content_eq(kept, reference));
}

TEST(CloneInTest, TagsWithoutVariantAreInternalErrors) {
  Allocator arena;
  TreeBuilder b(arena);
  NullLiteral node;
  struct Case {
    const char* what;
    std::function<void()> copy;
  } cases[] = {
      {"Expression 41", [&] { clone_in(Expression::from_raw_parts(41, &node), arena); }},
      {"Statement 20", [&] { clone_in(Statement::from_raw_parts(20, &node), arena); }},
      {"Declaration 50", [&] { clone_in(Declaration::from_raw_parts(50, &node), arena); }},
      {"nested Expression 45",
       [&] { clone_in(b.paren(Expression::from_raw_parts(45, &node)), arena); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.copy();
      ADD_FAILURE() << "no error";
    } catch (const InternalError& error) {
      EXPECT_EQ(error.message(), kUnreachable);
    }
  }
}

}  // namespace
}  // namespace nuv::ast
