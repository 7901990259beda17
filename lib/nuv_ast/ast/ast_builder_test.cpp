#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_str/ident_hasher/ident_hasher.h"

namespace nuv::ast {
namespace {

constexpr Span kSpan = Span(4, 9);

// What the constructors promise about any node they build.
struct Built {
  const void* address;
  Span span;
  NodeId node_id;
};

template <typename T>
Built built(const T* node) {
  return {node, node->span, node->node_id};
}

TEST(AstBuilderTest, BuiltNodesCarryTheGivenSpanAndAnUnassignedId) {
  Allocator arena;
  AstBuilder b(arena);
  const Expression x =
      Expression::from_identifier_reference(b.alloc_identifier_reference(kSpan, Ident("x")));
  const SimpleAssignmentTarget target = SimpleAssignmentTarget::from_expression(x);
  struct Case {
    const char* constructor;
    std::function<Built()> build;
    Span expected_span;
  };
  const std::vector<Case> cases = {
      {"alloc_identifier_reference",
       [&] { return built(b.alloc_identifier_reference(kSpan, Ident("a"))); }, kSpan},
      {"alloc_string_literal", [&] { return built(b.alloc_string_literal(kSpan, Atom("s"))); },
       kSpan},
      {"alloc_regexp_literal", [&] { return built(b.alloc_regexp_literal(kSpan, RegExp())); },
       kSpan},
      {"alloc_array_expression",
       [&] {
         return built(
             b.alloc_array_expression(kSpan, ArenaVec<ArrayExpressionElement>::new_in(arena)));
       },
       kSpan},
      {"alloc_unary_expression",
       [&] { return built(b.alloc_unary_expression(kSpan, UnaryOperator::Void, x)); }, kSpan},
      {"alloc_update_expression",
       [&] {
         return built(b.alloc_update_expression(kSpan, UpdateOperator::Increment, true, target));
       },
       kSpan},
      {"alloc_assignment_expression",
       [&] {
         return built(b.alloc_assignment_expression(
             kSpan, AssignmentOperator::Assign,
             AssignmentTarget::from_simple_assignment_target(target), x));
       },
       kSpan},
      {"alloc_computed_member_expression",
       [&] { return built(b.alloc_computed_member_expression(kSpan, x, x, true)); }, kSpan},
      {"alloc_import_meta", [&] { return built(b.alloc_import_meta(kSpan)); }, kSpan},
      {"alloc_jsx_text", [&] { return built(b.alloc_jsx_text(kSpan, Atom("t"))); }, kSpan},
      {"alloc_empty_statement", [&] { return built(b.alloc_empty_statement()); }, Span(0, 0)},
      {"alloc_object_expression_single",
       [&] {
         return built(b.alloc_object_expression_single(ObjectPropertyKind::from_object_property(
             b.alloc_object_property(kSpan, PropertyKind::Init, PropertyKey::from_expression(x), x,
                                     false, true, false))));
       },
       Span(0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constructor);
    const Built node = c.build();
    EXPECT_EQ(node.span, c.expected_span);
    EXPECT_EQ(node.node_id.raw(), kNodeIdPlaceholder);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(node.address) % 8, 0u);
  }
}

TEST(AstBuilderTest, IdentifierFromTextGetsTheParsersHash) {
  Allocator arena;
  AstBuilder b(arena);
  for (std::string_view text : {"x", "require", "_interopRequireDefault"}) {
    SCOPED_TRACE(text);
    const IdentifierReference* id = b.alloc_identifier_reference_from_str(kSpan, text);
    EXPECT_EQ(id->name.hash(), ident_hash(text));
    EXPECT_EQ(id->name.len(), text.size());
    // Equal to the Ident a parser builds from its own copy of the text.
    EXPECT_EQ(id->name, Ident::from_in(text, arena));
    EXPECT_TRUE(id->reference_id.is_none());
  }
}

TEST(AstBuilderTest, FieldsThatAreNoParametersStayAbsent) {
  Allocator arena;
  AstBuilder b(arena);
  const Expression callee =
      Expression::from_identifier_reference(b.alloc_identifier_reference_from_str(kSpan, "C"));

  const StringLiteral* str = b.alloc_string_literal(kSpan, Atom("v"));
  EXPECT_FALSE(str->raw.has_value());
  EXPECT_FALSE(str->lone_surrogates);

  const NewExpression* created =
      b.alloc_new_expression(kSpan, callee, nullptr, ArenaVec<Argument>::new_in(arena));
  EXPECT_FALSE(created->pure);
  EXPECT_EQ(created->callee.address(), callee.address());

  const TaggedTemplateExpression* tagged =
      b.alloc_tagged_template_expression(kSpan, callee, TemplateLiteral());
  EXPECT_EQ(tagged->type_arguments, nullptr);

  const ReturnStatement* bare = b.alloc_return_statement(kSpan, Expression::none());
  EXPECT_EQ(bare->argument.tag(), 255);
  const ReturnStatement* with_value = b.alloc_return_statement(kSpan, callee);
  EXPECT_EQ(with_value->argument.address(), callee.address());

  const JSXText* text = b.alloc_jsx_text(kSpan, Atom("a &amp; b"));
  EXPECT_EQ(text->value, "a &amp; b");
  EXPECT_FALSE(text->raw.has_value());

  const ObjectPropertyKind property = ObjectPropertyKind::from_object_property(
      b.alloc_object_property(kSpan, PropertyKind::Get, PropertyKey::from_expression(callee),
                              callee, true, false, true));
  const ObjectExpression* object = b.alloc_object_expression_single(property);
  ASSERT_EQ(object->properties.len(), 1u);
  EXPECT_EQ(object->properties.capacity(), 1u);
  EXPECT_EQ(object->properties[0].address(), property.address());
  const ObjectProperty* p = object->properties[0].as_object_property();
  EXPECT_EQ(p->kind, PropertyKind::Get);
  EXPECT_TRUE(p->method && !p->shorthand && p->computed);
}

}  // namespace
}  // namespace nuv::ast
