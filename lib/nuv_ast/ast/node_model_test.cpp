/*
 * Checks the tagged enum values of the tree: which tag a variant has in each enum, which
 * conversions between enums are accepted, and how spans, node ids, kind texts and optional byte
 * fields are read back. Most nodes come from the `make` helper and live in an arena local to the
 * test. Enum values made from them refer to the same node, so the conversion tests compare
 * addresses as well as tags to follow one node from enum to enum. Larger tests first build a table
 * of cases and then check it in a loop. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast/ast.h"

namespace nuv::ast {
namespace {

// A fresh node of type T in the arena with a recognisable span.
template <typename T>
T* make(Allocator& arena, uint32_t start = 0) {
  // The node is put together on the stack and then placed in the arena, and the returned pointer
  // is good only as long as that arena lives. T needs a `span` member. A start of 3 gives the span
  // 3 to 4, so nodes made with different starts can be told apart by their spans.
  T node;
  node.span = Span(start, start + 1);
  return alloc_node(arena, node);
}

// Tag numbers are part of what is tested here, not a detail. Renumbering this variant in one of
// the seven enums below breaks the test even if the conversions still agree with each other.
TEST(NodeModelTest, MemberExpressionKeepsTag49InEveryEnumThatHoldsIt) {
  Allocator arena;
  StaticMemberExpression* node = make<StaticMemberExpression>(arena, 7);
  // The value is widened step by step, from member expression to simple target to assignment
  // target, and the wider enums further down start from these results.
  const MemberExpression member = MemberExpression::from_static_member_expression(node);
  const SimpleAssignmentTarget simple = SimpleAssignmentTarget::from_member_expression(member);
  const AssignmentTarget target = AssignmentTarget::from_simple_assignment_target(simple);

  // The results are read out before they are stored, since the enums are unrelated types and could
  // not share a vector. `address` is the untyped pointer and `typed` comes from the variant's
  // accessor; both have to lead to the original node.
  struct Held {
    const char* as;
    uint8_t tag;
    void* address;
    StaticMemberExpression* typed;
  };
  const Expression expr = Expression::from_member_expression(member);
  const ChainElement chain = ChainElement::from_member_expression(member);
  const ForStatementLeft left = ForStatementLeft::from_assignment_target(target);
  const AssignmentTargetMaybeDefault maybe =
      AssignmentTargetMaybeDefault::from_assignment_target(target);
  // Reaches the simple target by a second route, through Expression instead of MemberExpression.
  // Both routes must end in the same tag and node.
  const SimpleAssignmentTarget from_expr = SimpleAssignmentTarget::from_expression(expr);
  const std::vector<Held> held = {
      {"MemberExpression", member.tag(), member.address(), member.as_static_member_expression()},
      {"Expression", expr.tag(), expr.address(), expr.as_static_member_expression()},
      {"SimpleAssignmentTarget", simple.tag(), simple.address(),
       simple.as_static_member_expression()},
      {"SimpleAssignmentTarget from Expression", from_expr.tag(), from_expr.address(),
       from_expr.as_static_member_expression()},
      {"AssignmentTarget", target.tag(), target.address(), target.as_static_member_expression()},
      {"ChainElement", chain.tag(), chain.address(), chain.as_static_member_expression()},
      {"ForStatementLeft", left.tag(), left.address(), left.as_static_member_expression()},
      {"AssignmentTargetMaybeDefault", maybe.tag(), maybe.address(),
       maybe.as_static_member_expression()},
  };
  for (const Held& h : held) {
    SCOPED_TRACE(h.as);
    EXPECT_EQ(h.tag, 49);
    EXPECT_EQ(h.address, node);
    EXPECT_EQ(h.typed, node);
  }
  EXPECT_EQ(expr.kind(), ExpressionKind::StaticMemberExpression);
  EXPECT_EQ(left.kind(), ForStatementLeftKind::StaticMemberExpression);
  // Computed members have tag 48, right beside 49. An accessor must therefore test for its exact
  // variant and return null otherwise, not accept whatever is a member expression.
  EXPECT_EQ(expr.as_computed_member_expression(), nullptr);
  EXPECT_EQ(left.as_variable_declaration(), nullptr);

  // And back down the chain to the enum it started as.
  const MemberExpression back =
      left.to_assignment_target().to_simple_assignment_target().to_member_expression();
  EXPECT_EQ(back.tag(), 49);
  EXPECT_EQ(back.address(), node);
  // A chain element has its own way back to Expression, which must keep the tag as well.
  EXPECT_EQ(chain.to_expression().tag(), 49);
}

// The wrappers and the identifier carry other tags as simple assignment
// targets and chain elements than as expressions; the node stays the same.
TEST(NodeModelTest, RenumberedVariantsConvertBothWays) {
  Allocator arena;
  struct Case {
    const char* variant;
    Expression expr;
    uint8_t expr_tag;
    // The tag that the same node carries as a SimpleAssignmentTarget.
    uint8_t target_tag;
  };
  // The mapping is no fixed offset. Tags 35 and 36 become 1 and 2, but 37 becomes 4 and 38 becomes
  // 3, so the last two swap their order. The member variants 48 and 50 keep their numbers.
  const std::vector<Case> cases = {
      {"IdentifierReference",
       Expression::from_identifier_reference(make<IdentifierReference>(arena)), 7, 0},
      {"TSAsExpression", Expression::from_ts_as_expression(make<TSAsExpression>(arena)), 35, 1},
      {"TSSatisfiesExpression",
       Expression::from_ts_satisfies_expression(make<TSSatisfiesExpression>(arena)), 36, 2},
      {"TSNonNullExpression",
       Expression::from_ts_non_null_expression(make<TSNonNullExpression>(arena)), 38, 3},
      {"TSTypeAssertion", Expression::from_ts_type_assertion(make<TSTypeAssertion>(arena)), 37, 4},
      {"ComputedMemberExpression",
       Expression::from_computed_member_expression(make<ComputedMemberExpression>(arena)), 48, 48},
      {"PrivateFieldExpression",
       Expression::from_private_field_expression(make<PrivateFieldExpression>(arena)), 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    // Stops the test if the starting tag is off, because the conversions checked below would then
    // say nothing useful.
    ASSERT_EQ(c.expr.tag(), c.expr_tag);
    EXPECT_TRUE(c.expr.is_simple_assignment_target());
    const std::optional<SimpleAssignmentTarget> target =
        SimpleAssignmentTarget::try_from_expression(c.expr);
    // The optional is dereferenced below, so an empty one has to end the test here.
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->tag(), c.target_tag);
    EXPECT_EQ(target->address(), c.expr.address());
    // Through AssignmentTarget the simple tag is kept, and it maps back.
    const AssignmentTarget wide = AssignmentTarget::from_simple_assignment_target(*target);
    EXPECT_EQ(wide.tag(), c.target_tag);
    // Undoes both steps. A non-null expression, for example, goes from 38 to 3, stays 3 in the
    // wider enum and must come back as 38.
    const Expression again = wide.to_simple_assignment_target().to_expression();
    EXPECT_EQ(again.tag(), c.expr_tag);
    EXPECT_EQ(again.address(), c.expr.address());
  }

  // Chain elements number these variants in yet another way: a call goes from 14 to 0 and a
  // non-null expression from 38 to 1. Tag 1 means TSAsExpression among the simple targets, so a
  // bare tag says nothing without the enum it belongs to.
  CallExpression* call = make<CallExpression>(arena);
  TSNonNullExpression* non_null = make<TSNonNullExpression>(arena);
  const ChainElement call_link =
      ChainElement::from_expression(Expression::from_call_expression(call));
  const ChainElement non_null_link =
      ChainElement::from_expression(Expression::from_ts_non_null_expression(non_null));
  EXPECT_EQ(call_link.tag(), 0);
  EXPECT_EQ(call_link.as_call_expression(), call);
  EXPECT_EQ(non_null_link.tag(), 1);
  // The way back has to restore the expression tags, not carry the small chain tags over.
  EXPECT_EQ(call_link.to_expression().tag(), 14);
  EXPECT_EQ(non_null_link.to_expression().tag(), 38);
  EXPECT_EQ(non_null_link.to_expression().as_ts_non_null_expression(), non_null);
}

// A conversion case: the membership test, the fallible form (the resulting
// tag, or none) and the infallible form of one value.
struct Conversion {
  const char* name;
  // The three forms are stored as functions and run only in the loop. This matters for the
  // infallible one, which throws on a foreign tag and would otherwise end the test while the table
  // is still being built.
  std::function<bool()> member;
  std::function<std::optional<uint8_t>()> fallible;
  std::function<uint8_t()> infallible;
  std::optional<uint8_t> expected;  // none: the tag is foreign to the target
};

// Reduces the result of a fallible conversion to its tag, so that rows with different target enums
// share one function type. An empty result stays empty and does not turn into some tag number.
template <typename T>
std::optional<uint8_t> tag_of(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return value->tag();
}

// The functions in the table capture the local values by reference, so the values must be declared
// before the table and stay unchanged until the loop has run.
TEST(NodeModelTest, ConversionsAcceptTheirTagsAndRejectForeignOnes) {
  Allocator arena;
  const Expression null_expr = Expression::from_null_literal(make<NullLiteral>(arena));
  const Expression call = Expression::from_call_expression(make<CallExpression>(arena));
  const Statement block = Statement::from_block_statement(make<BlockStatement>(arena));
  // Wrapped twice, first as a declaration and then as a statement. The declaration tag must still
  // be found through the outer enum, and the table expects 32 for it.
  const Statement var = Statement::from_declaration(
      Declaration::from_variable_declaration(make<VariableDeclaration>(arena)));
  const Statement import = Statement::from_module_declaration(
      ModuleDeclaration::from_import_declaration(make<ImportDeclaration>(arena)));
  const AssignmentTarget array_target = AssignmentTarget::from_assignment_target_pattern(
      AssignmentTargetPattern::from_array_assignment_target(make<ArrayAssignmentTarget>(arena)));
  const PropertyKey static_key = PropertyKey::from_static_identifier(make<IdentifierName>(arena));
  const ForStatementLeft for_var =
      ForStatementLeft::from_variable_declaration(make<VariableDeclaration>(arena));
  const AssignmentTargetMaybeDefault with_default =
      AssignmentTargetMaybeDefault::from_assignment_target_with_default(
          make<AssignmentTargetWithDefault>(arena));
  const JSXExpression empty = JSXExpression::from_empty_expression(make<JSXEmptyExpression>(arena));
  const ArrowFunctionBody block_body =
      ArrowFunctionBody::from_function_body(make<FunctionBody>(arena));
  const TSTupleElement optional_type =
      TSTupleElement::from_optional_type(make<TSOptionalType>(arena));
  // The keyword type has tag 0, which makes this the row where a valid tag could be mistaken for
  // no result.
  const TSTupleElement any_element =
      TSTupleElement::from_ts_type(TSType::from_ts_any_keyword(make<TSAnyKeyword>(arena)));
  const TSTypeQueryExprName import_query =
      TSTypeQueryExprName::from_ts_import_type(make<TSImportType>(arena));
  // A value that holds no variant. It belongs to no group of variants, so conversions must turn it
  // down like a foreign tag.
  const Expression none = Expression::none();

  // The variable declaration and the import are each tried as a declaration and as a module
  // declaration. One gives 32 and nothing, the other nothing and 64, which shows that a tag of one
  // group is not taken for the other.
  const std::vector<Conversion> cases = {
      {"NullLiteral as MemberExpression", [&] { return null_expr.is_member_expression(); },
       [&] { return tag_of(null_expr.try_to_member_expression()); },
       [&] { return null_expr.to_member_expression().tag(); }, std::nullopt},
      {"none as MemberExpression", [&] { return none.is_member_expression(); },
       [&] { return tag_of(none.try_to_member_expression()); },
       [&] { return none.to_member_expression().tag(); }, std::nullopt},
      {"BlockStatement as Declaration", [&] { return block.is_declaration(); },
       [&] { return tag_of(block.try_to_declaration()); },
       [&] { return block.to_declaration().tag(); }, std::nullopt},
      {"var statement as Declaration", [&] { return var.is_declaration(); },
       [&] { return tag_of(var.try_to_declaration()); }, [&] { return var.to_declaration().tag(); },
       32},
      {"var statement as ModuleDeclaration", [&] { return var.is_module_declaration(); },
       [&] { return tag_of(var.try_to_module_declaration()); },
       [&] { return var.to_module_declaration().tag(); }, std::nullopt},
      {"import statement as ModuleDeclaration", [&] { return import.is_module_declaration(); },
       [&] { return tag_of(import.try_to_module_declaration()); },
       [&] { return import.to_module_declaration().tag(); }, 64},
      {"import statement as Declaration", [&] { return import.is_declaration(); },
       [&] { return tag_of(import.try_to_declaration()); },
       [&] { return import.to_declaration().tag(); }, std::nullopt},
      {"array pattern as SimpleAssignmentTarget",
       [&] { return array_target.is_simple_assignment_target(); },
       [&] { return tag_of(array_target.try_to_simple_assignment_target()); },
       [&] { return array_target.to_simple_assignment_target().tag(); }, std::nullopt},
      {"array pattern as AssignmentTargetPattern",
       [&] { return array_target.is_assignment_target_pattern(); },
       [&] { return tag_of(array_target.try_to_assignment_target_pattern()); },
       [&] { return array_target.to_assignment_target_pattern().tag(); }, 8},
      {"static key as Expression", [&] { return static_key.is_expression(); },
       [&] { return tag_of(static_key.try_to_expression()); },
       [&] { return static_key.to_expression().tag(); }, std::nullopt},
      {"call as SimpleAssignmentTarget", [&] { return call.is_simple_assignment_target(); },
       [&] { return tag_of(SimpleAssignmentTarget::try_from_expression(call)); },
       [&] { return SimpleAssignmentTarget::from_expression(call).tag(); }, std::nullopt},
      {"NullLiteral as ChainElement", [&] { return null_expr.is_chain_element(); },
       [&] { return tag_of(ChainElement::try_from_expression(null_expr)); },
       [&] { return ChainElement::from_expression(null_expr).tag(); }, std::nullopt},
      {"for-left declaration as AssignmentTarget", [&] { return for_var.is_assignment_target(); },
       [&] { return tag_of(for_var.try_to_assignment_target()); },
       [&] { return for_var.to_assignment_target().tag(); }, std::nullopt},
      {"target with default as AssignmentTarget",
       [&] { return with_default.is_assignment_target(); },
       [&] { return tag_of(with_default.try_to_assignment_target()); },
       [&] { return with_default.to_assignment_target().tag(); }, std::nullopt},
      {"JSX empty expression as Expression", [&] { return empty.is_expression(); },
       [&] { return tag_of(empty.try_to_expression()); },
       [&] { return empty.to_expression().tag(); }, std::nullopt},
      {"block arrow body as Expression", [&] { return block_body.is_expression(); },
       [&] { return tag_of(block_body.try_to_expression()); },
       [&] { return block_body.to_expression().tag(); }, std::nullopt},
      {"optional tuple element as TSType", [&] { return optional_type.is_ts_type(); },
       [&] { return tag_of(optional_type.try_to_ts_type()); },
       [&] { return optional_type.to_ts_type().tag(); }, std::nullopt},
      {"any tuple element as TSType", [&] { return any_element.is_ts_type(); },
       [&] { return tag_of(any_element.try_to_ts_type()); },
       [&] { return any_element.to_ts_type().tag(); }, 0},
      {"import type query as TSTypeName", [&] { return import_query.is_ts_type_name(); },
       [&] { return tag_of(import_query.try_to_ts_type_name()); },
       [&] { return import_query.to_ts_type_name().tag(); }, std::nullopt},
  };
  for (const Conversion& c : cases) {
    SCOPED_TRACE(c.name);
    // The three forms must agree: the membership test is true exactly when the fallible form has a
    // result, and the infallible form returns a tag in the same cases.
    EXPECT_EQ(c.member(), c.expected.has_value());
    EXPECT_EQ(c.fallible(), c.expected);
    // Asks whether a tag is expected, not whether it is nonzero. The `any` tuple element expects
    // tag 0 and must take this branch.
    if (c.expected) {
      EXPECT_EQ(c.infallible(), *c.expected);
    } else {
      // Written out instead of using EXPECT_THROW because the message is checked too. If the call
      // returns normally, the next statement records the failure; without it such a row would pass
      // unnoticed.
      try {
        c.infallible();
        ADD_FAILURE() << "no internal error";
      } catch (const InternalError& e) {
        EXPECT_EQ(e.message(), kUnreachable);
      }
    }
  }
}

// The nodes start at different positions, so a span read from the wrong node cannot match by
// accident.
TEST(NodeModelTest, SpanOfAnEnumValueIsTheSpanOfItsVariantNode) {
  Allocator arena;
  StringLiteral* str = make<StringLiteral>(arena, 3);
  SpreadElement* spread = make<SpreadElement>(arena, 10);
  JSXEmptyExpression* empty = make<JSXEmptyExpression>(arena, 20);
  StaticMemberExpression* member = make<StaticMemberExpression>(arena, 30);
  TSImportType* import_type = make<TSImportType>(arena, 40);
  VariableDeclaration* var = make<VariableDeclaration>(arena, 50);
  IdentifierName* name = make<IdentifierName>(arena, 60);

  // These two nodes are not in the arena. The enums built from them below hold the node itself, so
  // its span has to be read from inside the enum value and not through a pointer.
  StringLiteral inline_str;
  inline_str.span = Span(70, 75);
  IdentifierName inline_name;
  inline_name.span = Span(80, 81);

  const Expression str_expr = Expression::from_string_literal(str);
  const Expression member_expr = Expression::from_static_member_expression(member);
  struct Case {
    const char* what;
    Span span;
    Span expected;
  };
  // Inherited rows hold a variant that the enum takes over from Expression, own rows one that the
  // enum adds itself. Both are needed, because a lookup that knew only the expression variants
  // would miss the added ones. The last row calls the function on a plain node.
  const std::vector<Case> cases = {
      {"PropertyKey inherited", get_span(PropertyKey::from_expression(str_expr)), str->span},
      {"PropertyKey own", get_span(PropertyKey::from_static_identifier(name)), name->span},
      {"Argument inherited member", get_span(Argument::from_expression(member_expr)), member->span},
      {"Argument own", get_span(Argument::from_spread_element(spread)), spread->span},
      {"JSXExpression inherited", get_span(JSXExpression::from_expression(str_expr)), str->span},
      {"JSXExpression own", get_span(JSXExpression::from_empty_expression(empty)), empty->span},
      {"Statement through Declaration",
       get_span(Statement::from_declaration(Declaration::from_variable_declaration(var))),
       var->span},
      {"TSTypeQueryExprName own", get_span(TSTypeQueryExprName::from_ts_import_type(import_type)),
       import_type->span},
      {"ModuleExportName inline string",
       get_span(ModuleExportName::from_string_literal(inline_str)), inline_str.span},
      {"ImportAttributeKey inline name",
       get_span(ImportAttributeKey::from_identifier_name(inline_name)), inline_name.span},
      {"a node", get_span(*str), str->span},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.span, c.expected);
  }
}

TEST(NodeModelTest, NodeIdOfAnEnumValueIsTheIdOfItsVariantNode) {
  Allocator arena;
  // Nodes of different sizes and first fields, each with its own id; the
  // last is left unnumbered.
  StringLiteral* str = make<StringLiteral>(arena, 3);
  // The ids are neither in order nor related to the spans, so a result taken from another node or
  // another field stands out.
  str->node_id = NodeId::from_usize(7);
  CallExpression* call = make<CallExpression>(arena, 10);
  call->node_id = NodeId::from_usize(1000);
  ArrowFunctionExpression* arrow = make<ArrowFunctionExpression>(arena, 20);
  // Zero is given on purpose and must come back as set.
  arrow->node_id = NodeId::from_usize(0);
  VariableDeclaration* var = make<VariableDeclaration>(arena, 30);
  var->node_id = NodeId::from_usize(123456);
  ExpressionStatement* statement = make<ExpressionStatement>(arena, 40);
  statement->node_id = NodeId::from_usize(42);
  SpreadElement* spread = make<SpreadElement>(arena, 50);

  struct Case {
    const char* what;
    NodeId id;
    NodeId expected;
  };
  // The last row names the constant instead of reading the node's own field. It thereby also
  // checks that a node nobody has numbered starts out as unassigned.
  const std::vector<Case> cases = {
      {"Expression", Expression::from_string_literal(str).node_id(), str->node_id},
      {"Expression call", Expression::from_call_expression(call).node_id(), call->node_id},
      {"Expression arrow", Expression::from_arrow_function_expression(arrow).node_id(),
       arrow->node_id},
      {"Statement through Declaration",
       Statement::from_declaration(Declaration::from_variable_declaration(var)).node_id(),
       var->node_id},
      {"Statement own", Statement::from_expression_statement(statement).node_id(),
       statement->node_id},
      {"Argument own, unnumbered", Argument::from_spread_element(spread).node_id(),
       kUnassignedNodeId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.id, c.expected);
  }
}

// Most enums in these tests point to a node in an arena. This one contains its node, so the test
// gets by without an allocator.
TEST(NodeModelTest, InlineEnumHoldsItsNodeByValue) {
  StringLiteral str;
  str.span = Span(1, 4);
  str.value = Atom("a b");
  ModuleExportName name = ModuleExportName::from_string_literal(str);
  str.value = Atom("changed");  // the value holds its own copy
  // The accessor gives null for a variant that is not held, and the next check goes through the
  // pointer.
  ASSERT_NE(name.as_string_literal(), nullptr);
  EXPECT_EQ(name.as_string_literal()->value, "a b");
  EXPECT_EQ(name.as_identifier_name(), nullptr);
  EXPECT_EQ(name.kind(), ModuleExportNameKind::StringLiteral);

  // An absent name is a state of the enum itself, so the field needs no optional around it and
  // starts out as none.
  ExportAllDeclaration all;
  EXPECT_TRUE(all.exported.is_none());  // `export * from "m"`
  all.exported = name;
  // Assignment copies the tag along with the node; 2 is the number of the string variant in this
  // enum.
  EXPECT_EQ(all.exported.tag(), 2);
}

// Two functions describe a kind. kind_name gives the variant's own name, while kind_text may give
// the same text for several kinds: ImportMeta and NewTarget both read MetaProperty. A text can
// therefore not be turned back into a kind.
TEST(NodeModelTest, KindTextsAndNames) {
  struct Case {
    ExpressionKind kind;
    const char* text;
    const char* name;
  };
  // The texts that differ from the variant's name, and one that does not.
  const std::vector<Case> cases = {
      {ExpressionKind::IdentifierReference, "Identifier", "IdentifierReference"},
      {ExpressionKind::ChainExpression, "OptionalMemberExpression", "ChainExpression"},
      {ExpressionKind::ImportExpression, "Import", "ImportExpression"},
      {ExpressionKind::PrivateInExpression, "BinaryExpression", "PrivateInExpression"},
      {ExpressionKind::ImportMeta, "MetaProperty", "ImportMeta"},
      {ExpressionKind::NewTarget, "MetaProperty", "NewTarget"},
      {ExpressionKind::PrivateFieldExpression, "MemberExpression", "PrivateFieldExpression"},
      {ExpressionKind::ClassExpression, "ClassExpression", "ClassExpression"},
      {ExpressionKind::V8IntrinsicExpression, "V8IntrinsicExpression", "V8IntrinsicExpression"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kind_text(c.kind), c.text);
    EXPECT_EQ(kind_name(c.kind), c.name);
  }
  // The name function also works on the kinds of other enums, for variants they add themselves as
  // here.
  EXPECT_EQ(kind_name(PropertyKeyKind::StaticIdentifier), "StaticIdentifier");
  EXPECT_EQ(kind_name(TSTupleElementKind::TSNamedTupleMember), "TSNamedTupleMember");
  // Tags that no variant has.
  EXPECT_THROW(kind_text(ExpressionKind(41)), InternalError);
  // The numbering has gaps: 41, for instance, lies between the expression tags 38 and 48 used
  // above. Checking against the highest tag would not catch such a value, so the lookup has to
  // throw for numbers in between.
  EXPECT_THROW(kind_name(TSTypeKind(25)), InternalError);
  EXPECT_THROW(kind_name(StatementKind(18)), InternalError);
}

TEST(NodeModelTest, OperatorAndKeywordTexts) {
  // The backslash keeps the source from containing the trigraph for the number sign, which
  // compilers that still honour trigraphs would replace inside the string. The resulting text is
  // the plain three-character operator.
  EXPECT_EQ(as_str(AssignmentOperator::LogicalNullish), "?\?=");
  EXPECT_EQ(as_str(LogicalOperator::Coalesce), "??");
  EXPECT_EQ(as_str(BinaryOperator::ShiftRightUnsigned), ">>>");
  EXPECT_EQ(as_str(BinaryOperator::Instanceof), "instanceof");
  EXPECT_EQ(as_str(UnaryOperator::Typeof), "typeof");
  EXPECT_EQ(as_str(UpdateOperator::Decrement), "--");
  // Two words with a single space between them, so code that prints this text must not expect a
  // single identifier.
  EXPECT_EQ(as_str(VariableDeclarationKind::AwaitUsing), "await using");
  EXPECT_EQ(as_str(TSAccessibility::Protected), "protected");
  EXPECT_EQ(as_str(ImportPhase::Defer), "defer");
  EXPECT_EQ(as_str(TSTypeOperatorOperator::Unique), "unique");
  EXPECT_EQ(as_str(WithClauseKeyword::Assert), "assert");
}

TEST(NodeModelTest, OptionalByteEnumsUseTheirNoneByte) {
  ImportExpression import;
  EXPECT_FALSE(import.phase.has_value());
  EXPECT_EQ(import.phase.raw(), 2);  // the stored "absent" of an import phase
  import.phase = ImportPhase::Source;
  // The first real value is stored as 0, so a zeroed byte would read as a source phase and not as
  // absent. A fresh node depends on its default of 2.
  EXPECT_EQ(import.phase.raw(), 0);
  EXPECT_EQ(import.phase, ImportPhase::Source);

  // The byte that means absent depends on the enum: 255 here, 2 for the import phase. Code that
  // looks at raw bytes cannot use one number for both.
  MethodDefinition method;
  EXPECT_EQ(method.accessibility.raw(), 255);
  // Reading an absent value is an internal error, so callers test for it first or pass a fallback
  // as in the next check.
  EXPECT_THROW(method.accessibility.value(), InternalError);
  EXPECT_EQ(method.accessibility.value_or(TSAccessibility::Public), TSAccessibility::Public);
}

}  // namespace
}  // namespace nuv::ast
