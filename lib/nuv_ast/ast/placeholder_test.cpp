/*
 * Pins down the value `dummy<T>` builds in an arena for enums and for structs: a zero span, an
 * unassigned id, absent optional children, empty lists and one fixed variant for a required child.
 * The enum test runs from a table: a row builds its placeholder, checks the variant node and hands
 * tag and span back to a shared loop. The struct tests build a value directly and follow its
 * pointers with the two `expect_` helpers. An arena is local to a test or to one table row, and
 * nodes are read only while it lives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "nuv_ast/ast/ast.h"

namespace nuv::ast {
namespace {

// Placeholders stand for no source text, so they carry the empty span at offset 0.
constexpr Span kZero = Span(0, 0);

// What every placeholder node must look like besides its own fields.
template <typename T>
void expect_fresh(const T* node) {
  // Fatal, because the next lines dereference `node`. It returns from this helper only; the
  // calling test goes on.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->span, kZero);
  // The same raw value that `kUnassignedNodeId` wraps, so a placeholder looks like a node that has
  // not been numbered yet.
  EXPECT_EQ(node->node_id.raw(), kNodeIdPlaceholder);
}

// An empty list must hold no storage yet but already be bound to the arena of its node. The
// allocator is compared by address, so a list bound to some other arena fails even though it is
// just as empty.
template <typename T>
void expect_empty_list(const ArenaVec<T>& list, const Allocator& arena) {
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.capacity(), 0u);
  EXPECT_EQ(list.allocator(), &arena);
}

// One row of the enum table. The builder is type-erased, so rows for unrelated enum types fit in
// one vector; `type` serves only to name the row when it fails.
struct EnumCase {
  const char* type;
  uint8_t expected_tag;
  // Builds the placeholder, checks its variant node and returns its tag and span.
  std::function<std::pair<uint8_t, Span>(Allocator&)> build;
};

// `E` is given by the caller and `Check` is deduced. The lambda holds its own copy of `check`,
// because it runs long after this function has returned. Tag and span are returned by value, so
// the loop needs to know nothing about `E`.
template <typename E, typename Check>
EnumCase enum_case(const char* type, uint8_t tag, Check check) {
  return {type, tag, [check](Allocator& arena) {
            const E value = dummy<E>(arena);
            check(value, arena);
            return std::pair(value.tag(), value.span());
          }};
}

// Tags are pinned as numbers beside the accessor checks, so renumbering the variants of an enum
// fails here even if the accessors still agree.
TEST(PlaceholderTest, EnumPlaceholdersAreTheFixedVariants) {
  // For rows where tag and span are enough. An inherited variant keeps its parent's number:
  // PropertyKey expects 1 as Expression does, and TSTupleElement 0 as TSType does.
  auto none = [](const auto&, const Allocator&) {};
  // Generic, because three different target enums share it: all of them must fall back to an
  // unnamed, unresolved identifier.
  auto identifier_target = [](const auto& target, const Allocator&) {
    const IdentifierReference* id = target.as_assignment_target_identifier();
    expect_fresh(id);
    EXPECT_TRUE(id->name.empty());
    EXPECT_EQ(id->name.hash(), 0u);
    EXPECT_TRUE(id->reference_id.is_none());
  };
  // A row's span is looked at twice when it has a check: on the variant node by `expect_fresh`,
  // and through the enum's own `span()` in the loop below.
  const std::vector<EnumCase> cases = {
      enum_case<Expression>(
          "Expression", 1,
          [](const Expression& e, const Allocator&) { expect_fresh(e.as_null_literal()); }),
      enum_case<Statement>(
          "Statement", 3,
          [](const Statement& s, const Allocator&) { expect_fresh(s.as_debugger_statement()); }),
      enum_case<Declaration>("Declaration", 32,
                             [](const Declaration& d, const Allocator& a) {
                               const VariableDeclaration* var = d.as_variable_declaration();
                               expect_fresh(var);
                               EXPECT_EQ(var->kind, VariableDeclarationKind::Var);
                               EXPECT_FALSE(var->declare);
                               // The list has no declarators, although a parsed `var` has at least
                               // one; code that takes the first declarator must not be handed a
                               // placeholder.
                               expect_empty_list(var->declarations, a);
                             }),
      enum_case<TSType>(
          "TSType", 0,
          [](const TSType& t, const Allocator&) { expect_fresh(t.as_ts_any_keyword()); }),
      enum_case<TSTypeName>(
          "TSTypeName", 2,
          [](const TSTypeName& t, const Allocator&) { expect_fresh(t.as_this_expression()); }),
      enum_case<TSEnumMemberName>("TSEnumMemberName", 0,
                                  [](const TSEnumMemberName& n, const Allocator&) {
                                    expect_fresh(n.as_identifier());
                                    EXPECT_TRUE(n.as_identifier()->name.empty());
                                  }),
      enum_case<JSXAttributeValue>("JSXAttributeValue", 0,
                                   [](const JSXAttributeValue& v, const Allocator&) {
                                     const StringLiteral* str = v.as_string_literal();
                                     expect_fresh(str);
                                     EXPECT_TRUE(str->value.empty());
                                     EXPECT_FALSE(str->raw.has_value());
                                   }),
      enum_case<ModuleExportName>("ModuleExportName", 0,
                                  [](const ModuleExportName& n, const Allocator&) {
                                    expect_fresh(n.as_identifier_name());
                                    EXPECT_TRUE(n.as_identifier_name()->name.empty());
                                  }),
      enum_case<BindingPatternKind>("BindingPatternKind", 0,
                                    [](const BindingPatternKind& p, const Allocator&) {
                                      const BindingIdentifier* id = p.as_binding_identifier();
                                      expect_fresh(id);
                                      EXPECT_TRUE(id->name.empty());
                                      EXPECT_TRUE(id->symbol_id.is_none());
                                    }),
      enum_case<AssignmentTarget>("AssignmentTarget", 0, identifier_target),
      enum_case<SimpleAssignmentTarget>("SimpleAssignmentTarget", 0, identifier_target),
      enum_case<ForStatementLeft>("ForStatementLeft", 0, identifier_target),
      enum_case<ClassElement>("ClassElement", 0,
                              [](const ClassElement& c, const Allocator& a) {
                                expect_fresh(c.as_static_block());
                                expect_empty_list(c.as_static_block()->body, a);
                              }),
      enum_case<AssignmentTargetProperty>("AssignmentTargetProperty", 0,
                                          [](const AssignmentTargetProperty& p, const Allocator&) {
                                            // The shorthand form of a target property, with an
                                            // empty binding name and no default value.
                                            const AssignmentTargetPropertyIdentifier* prop =
                                                p.as_assignment_target_property_identifier();
                                            expect_fresh(prop);
                                            EXPECT_TRUE(prop->binding.name.empty());
                                            EXPECT_TRUE(prop->init.is_none());
                                          }),
      // Inheriting enums fall back to their parent's cheapest variant.
      enum_case<PropertyKey>("PropertyKey", 1, none),
      enum_case<JSXExpression>("JSXExpression", 1, none),
      enum_case<TSTupleElement>("TSTupleElement", 0, none),
  };
  for (const EnumCase& c : cases) {
    // Names the enum in failures raised inside the row's check as well as in those of this loop.
    SCOPED_TRACE(c.type);
    // A new arena for each row, so the allocator comparison in `expect_empty_list` cannot match a
    // list left by an earlier row.
    Allocator arena;
    const auto [tag, span] = c.build(arena);
    EXPECT_EQ(tag, c.expected_tag);
    EXPECT_EQ(span, kZero);
  }
}

TEST(PlaceholderTest, PlaceholdersAreDistinctNodes) {
  Allocator arena;
  const Expression a = dummy<Expression>(arena);
  const Expression b = dummy<Expression>(arena);
  // Both nodes are alive in one arena, so equal addresses would mean a shared node, and an edit
  // through one placeholder would show up in the other.
  EXPECT_NE(a.address(), b.address());
  // Nodes are aligned to at least 8 bytes, the rule `alloc_node` keeps: an address ending in 0x8
  // passes, one ending in 0x4 leaves 4.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a.address()) % 8, 0u);
}

// `dummy<Function>` gives the struct itself, so its own span and id are compared directly;
// `expect_fresh` takes over at `params`, which is a pointer to a node.
TEST(PlaceholderTest, FunctionHasAnEmptyParameterListAndNoBody) {
  Allocator arena;
  const Function f = dummy<Function>(arena);
  EXPECT_EQ(f.span, kZero);
  EXPECT_EQ(f.node_id, kUnassignedNodeId);
  EXPECT_TRUE(f.scope_id.is_none());
  EXPECT_EQ(f.type, FunctionType::FunctionDeclaration);
  EXPECT_FALSE(f.id.has_value());
  // With a null body this function also counts as TypeScript syntax in `is_typescript_function`,
  // whatever its `type` says.
  EXPECT_EQ(f.body, nullptr);
  EXPECT_EQ(f.type_parameters, nullptr);
  EXPECT_EQ(f.this_param, nullptr);
  EXPECT_EQ(f.return_type, nullptr);
  EXPECT_FALSE(f.generator || f.async || f.declare || f.pure || f.pife);
  // The parameter list is a required child: it is a real node with nothing in it, not a null
  // pointer, so readers may dereference it.
  expect_fresh(f.params);
  EXPECT_EQ(f.params->kind, FormalParameterKind::FormalParameter);
  expect_empty_list(f.params->items, arena);
  EXPECT_EQ(f.params->rest, nullptr);
}

TEST(PlaceholderTest, ClassHasAnEmptyBody) {
  Allocator arena;
  const Class c = dummy<Class>(arena);
  // Like a function's parameters, the class body is a node of its own that exists even when empty.
  expect_fresh(c.body);
  expect_empty_list(c.body->body, arena);
  expect_empty_list(c.decorators, arena);
  expect_empty_list(c.implements, arena);
  EXPECT_FALSE(c.id.has_value());
  EXPECT_FALSE(c.super_class.has_value());
  EXPECT_EQ(c.type_parameters, nullptr);
  EXPECT_EQ(c.type, ClassType::ClassDeclaration);
  EXPECT_FALSE(c.abstract || c.declare);
}

// Follows required children down to the point where they end in a leaf: `null` for expressions and
// keys, `this` for JSX names, `any` for types.
TEST(PlaceholderTest, NodePlaceholdersOfTheGrammar) {
  Allocator arena;

  const JSXElement element = dummy<JSXElement>(arena);
  expect_fresh(element.opening_element);
  expect_fresh(element.opening_element->name.as_this_expression());
  EXPECT_EQ(element.opening_element->type_arguments, nullptr);
  expect_empty_list(element.opening_element->attributes, arena);
  expect_empty_list(element.children, arena);
  // No closing element, the shape of a self-closing tag.
  EXPECT_EQ(element.closing_element, nullptr);

  const JSXMemberExpression member = dummy<JSXMemberExpression>(arena);
  expect_fresh(member.object.as_this_expression());
  EXPECT_TRUE(member.property.name.empty());

  const TSIndexSignature index = dummy<TSIndexSignature>(arena);
  EXPECT_TRUE(index.parameter.name.empty());
  // An index signature has two annotations, the parameter's and its own; each is a separate node
  // wrapping its own `any`.
  expect_fresh(index.parameter.type_annotation);
  expect_fresh(index.parameter.type_annotation->type_annotation.as_ts_any_keyword());
  expect_fresh(index.type_annotation);
  expect_fresh(index.type_annotation->type_annotation.as_ts_any_keyword());
  EXPECT_FALSE(index.readonly || index.static_);

  const TaggedTemplateExpression tagged = dummy<TaggedTemplateExpression>(arena);
  expect_fresh(tagged.tag.as_null_literal());
  EXPECT_EQ(tagged.type_arguments, nullptr);
  // Not even one quasi, while a parsed template has at least one. Helpers that want the single
  // quasi must therefore test the length first.
  expect_empty_list(tagged.quasi.quasis, arena);
  expect_empty_list(tagged.quasi.expressions, arena);

  const ObjectProperty property = dummy<ObjectProperty>(arena);
  EXPECT_EQ(property.kind, PropertyKind::Init);
  expect_fresh(property.key.as_null_literal());
  expect_fresh(property.value.as_null_literal());
  EXPECT_FALSE(property.method || property.shorthand || property.computed);

  const BindingProperty binding = dummy<BindingProperty>(arena);
  expect_fresh(binding.key.as_null_literal());
  expect_fresh(binding.value.as_binding_identifier());

  const ImportSpecifier specifier = dummy<ImportSpecifier>(arena);
  EXPECT_EQ(specifier.import_kind, ImportOrExportKind::Value);
  expect_fresh(specifier.imported.as_identifier_name());
  EXPECT_TRUE(specifier.local.name.empty());
}

// Absence has several forms here: tag 255 or `is_none()` for enum children, an empty optional for
// values and a null pointer for boxed nodes.
TEST(PlaceholderTest, OptionalFieldsStartAbsent) {
  Allocator arena;
  const IfStatement if_statement = dummy<IfStatement>(arena);
  EXPECT_EQ(if_statement.alternate.tag(), 255);
  expect_fresh(if_statement.consequent.as_debugger_statement());

  const ForStatement for_statement = dummy<ForStatement>(arena);
  EXPECT_TRUE(for_statement.init.is_none());
  EXPECT_TRUE(for_statement.test.is_none());
  EXPECT_TRUE(for_statement.update.is_none());

  const TSMappedType mapped = dummy<TSMappedType>(arena);
  EXPECT_FALSE(mapped.optional.has_value());
  EXPECT_FALSE(mapped.readonly.has_value());

  const NumericLiteral number = dummy<NumericLiteral>(arena);
  // Without raw text, `raw_or_value_str` prints the number from its value.
  EXPECT_FALSE(number.raw.has_value());

  // `import "m"` has no specifier list; `import {} from "m"` an empty one.
  ImportDeclaration bare = dummy<ImportDeclaration>(arena);
  EXPECT_FALSE(bare.specifiers.has_value());
  EXPECT_FALSE(bare.phase.has_value());
  EXPECT_EQ(bare.with_clause, nullptr);
  // A copy of `bare`, so the two differ in the specifier list alone; assigning to the copy leaves
  // `bare` without one.
  ImportDeclaration braces = bare;
  braces.specifiers = ArenaVec<ImportDeclarationSpecifier>::new_in(arena);
  EXPECT_TRUE(braces.specifiers.has_value());
  EXPECT_TRUE(braces.specifiers->empty());
}

}  // namespace
}  // namespace nuv::ast
