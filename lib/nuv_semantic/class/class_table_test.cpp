/*
 * Tests the class table in two ways: on hand-built class bodies given straight to
 * ClassTableBuilder, and through a full SemanticBuilder walk. The first group checks which
 * elements are recorded, how lookup by name stops, and which duplicates are reported in each
 * language. The walk tests check nesting, the class a private name is recorded against, and when
 * the table is built at all. Trees are made by TreeBuilder, and source text is given where spans
 * matter.
 */
#include "nuv_semantic/class/class_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_ast/testing/test_tree.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {
namespace {

using ast::testing::TreeBuilder;
using M = ast::MethodDefinitionKind;
using E = ElementKind;

// Runs the builder on one body without a walk, so nested classes and private references are not
// collected. The node id 3 is arbitrary and is checked again by the first test.
ClassTable table_of(const ast::ClassBody& body) {
  ClassTableBuilder builder;
  builder.build_class_table = true;
  builder.declare_class_body(body, NodeId::from_usize(3));
  // Moving the table keeps the views of number keys valid, since a moved list hands over its nodes
  // and the strings stay in place.
  return std::move(builder.classes);
}

ast::ClassBody& body_of(ast::Statement declaration) {
  // The cast is unchecked: the statement must hold a class declaration.
  return *static_cast<ast::Class*>(declaration.address())->body;
}

// Covers each way an element is kept or dropped. Of the members given, the constructor, the static
// block, the computed method and the two bodyless `o` signatures leave no entry.
TEST(ClassTable, NamedElementsAreRecordedInOrder) {
  TreeBuilder t;
  // An identifier expression used as a key has no static text once the method is marked computed
  // below.
  ast::PropertyKey computed = ast::PropertyKey::from_raw_parts(
      uint8_t(ast::ExpressionKind::IdentifierReference), t.id_node("k"));
  ast::NumericLiteral one;
  one.value = 1;
  ast::StringLiteral text;
  text.value = "s";
  ast::ClassElement computed_method = t.class_method(computed);
  static_cast<ast::MethodDefinition*>(computed_method.address())->computed = true;
  ast::Statement declaration = t.class_decl(
      "A", {t.class_method(t.key("constructor"), M::Constructor), t.class_method(t.key("m")),
            t.class_method(t.key("g"), M::Get, false, true, true),
            t.class_method(t.key("g"), M::Set), t.field(t.key("p")), t.accessor(t.key("a")),
            t.field(t.private_key("x")), t.static_block({}), computed_method,
            // Two overload signatures and the implementation: one element.
            t.class_method(t.key("o"), M::Method, false, false),
            t.class_method(t.key("o"), M::Method, false, false), t.class_method(t.key("o")),
            t.field(ast::PropertyKey::from_numeric_literal(t.node(one))),
            t.field(ast::PropertyKey::from_string_literal(t.node(text)))});
  const ClassTable table = table_of(body_of(declaration));

  struct Expected {
    std::string_view name;
    ElementKind kind;
    bool is_static;
    bool is_private;
  };
  // The getter and setter `g` differ in placement yet both are listed, since recording does not
  // judge duplicates. The private `x` is stored without its `#`, and the number key 1 has the text
  // "1".
  const std::vector<Expected> expected = {
      {"m", E::Method, false, false},
      {"g", E::Method | E::Getter, true, false},
      {"g", E::Method | E::Setter, false, false},
      {"p", E::Property, false, false},
      {"a", E::Accessor, false, false},
      {"x", E::Property, false, true},
      {"o", E::Method, false, false},
      {"1", E::Property, false, false},
      {"s", E::Property, false, false},
  };
  ASSERT_EQ(table.len(), 1u);
  EXPECT_EQ(table.class_nodes[0], NodeId::from_usize(3));
  EXPECT_TRUE(table.private_references[0].empty());
  const std::vector<Element>& elements = table.elements[0];
  // Stops the test on a wrong count, since the loop below indexes both lists.
  ASSERT_EQ(elements.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(elements[i].name, expected[i].name);
    EXPECT_EQ(elements[i].kind, expected[i].kind);
    EXPECT_EQ(elements[i].is_static, expected[i].is_static);
    EXPECT_EQ(elements[i].is_private, expected[i].is_private);
  }
}

// The elements get the indexes 0 to 6 in the order written: three `g`, two `p`, then `#x` and `x`.
TEST(ClassTable, ElementIdsStopAtAPropertyOrAPair) {
  TreeBuilder t;
  ast::Statement declaration = t.class_decl(
      "A", {t.class_method(t.key("g"), M::Get), t.class_method(t.key("g"), M::Set),
            t.class_method(t.key("g"), M::Method), t.field(t.key("p")), t.class_method(t.key("p")),
            t.class_method(t.private_key("x")), t.field(t.key("x"))});
  const ClassTable table = table_of(body_of(declaration));
  // The pair fills the result, so the method at index 2 is not reached.
  EXPECT_EQ(table.get_element_ids(0, "g", false), (ElementIds{0, 1}));
  // The field at 3 ends the scan before the method at 4.
  EXPECT_EQ(table.get_element_ids(0, "p", false), (ElementIds{3}));
  // The two `x` entries share their text, and the private flag alone decides between 5 and 6.
  EXPECT_EQ(table.get_element_ids(0, "x", true), (ElementIds{5}));
  EXPECT_EQ(table.get_element_ids(0, "x", false), (ElementIds{6}));
  EXPECT_TRUE(table.get_element_ids(0, "missing", false).empty());
}

// --- The duplicate-element check

struct DuplicateCase {
  const char* source;
  // A function rather than a finished tree, because each language run builds the tree anew in its
  // own TreeBuilder.
  std::function<ast::Statement(TreeBuilder&)> tree;
  // Expected reports in TypeScript and in JavaScript: message, first label,
  // second label (as source texts, by occurrence).
  struct Report {
    std::string message;
    // The number is the occurrence counted from 0: {"#x", 2} is the third `#x` in the source.
    std::pair<std::string_view, int> first, second;
    // Empty when the diagnostic carries no code.
    std::string code;
  };
  std::vector<Report> typescript, javascript;
};

std::vector<DuplicateCase> duplicate_cases() {
  const std::string clash =
      "Duplicate identifier `#x`. Static and instance elements cannot share the same private "
      "name.";
  return {
      {"class A { get #x() {} set #x(v) {} }",
       [](TreeBuilder& t) {
         return t.class_decl("A", {t.class_method(t.private_key("x", t.span_of("#x")), M::Get),
                                   t.class_method(t.private_key("x", t.span_of("#x", 1)), M::Set)});
       },
       {},
       {}},
      {"class A { get #x() {} set #x(v) {} get #x() {} }",
       [](TreeBuilder& t) {
         // The second getter is matched with the first one, not with the setter between them, so
         // the labels are occurrences 0 and 2.
         return t.class_decl("A", {t.class_method(t.private_key("x", t.span_of("#x")), M::Get),
                                   t.class_method(t.private_key("x", t.span_of("#x", 1)), M::Set),
                                   t.class_method(t.private_key("x", t.span_of("#x", 2)), M::Get)});
       },
       {{"Identifier `#x` has already been declared", {"#x", 0}, {"#x", 2}, ""}},
       {{"Identifier `#x` has already been declared", {"#x", 0}, {"#x", 2}, ""}}},
      {"class A { #x; static #x() {} }",
       [](TreeBuilder& t) {
         // A private name may not be shared across placements in either language; only the message
         // and the code differ.
         return t.class_decl("A", {t.field(t.private_key("x", t.span_of("#x"))),
                                   t.class_method(t.private_key("x", t.span_of("#x", 1)), M::Method,
                                                  false, true, true)});
       },
       {{clash, {"#x", 0}, {"#x", 1}, "TS(2804)"}},
       {{"Identifier `#x` has already been declared", {"#x", 0}, {"#x", 1}, ""}}},
      {"class A { static get #x() {} set #x(v) {} }",
       [](TreeBuilder& t) {
         // Getter and setter do not pair here because one is static, so the name is reported like
         // any other clash.
         return t.class_decl(
             "A", {t.class_method(t.private_key("x", t.span_of("#x")), M::Get, false, true, true),
                   t.class_method(t.private_key("x", t.span_of("#x", 1)), M::Set)});
       },
       {{clash, {"#x", 0}, {"#x", 1}, "TS(2804)"}},
       {{"Identifier `#x` has already been declared", {"#x", 0}, {"#x", 1}, ""}}},
      {"class K { b; b; }",
       [](TreeBuilder& t) {
         // For public names the same tree gives one report in TypeScript and none in JavaScript.
         return t.class_decl(
             "K", {t.field(t.key("b", t.span_of("b"))), t.field(t.key("b", t.span_of("b", 1)))});
       },
       {{"Identifier `b` has already been declared", {"b", 0}, {"b", 1}, ""}},
       {}},
      {"class A { a; static a; }",
       [](TreeBuilder& t) {
         // Differing placement keeps public names apart even in TypeScript. No report is expected,
         // so the keys need no spans.
         return t.class_decl("A",
                             {t.field(t.key("a")), t.field(t.key("a"), ast::Expression(), true)});
       },
       {},
       {}},
      {"class A { get a() {} set a(v) {} }",
       [](TreeBuilder& t) {
         return t.class_decl(
             "A", {t.class_method(t.key("a"), M::Get), t.class_method(t.key("a"), M::Set)});
       },
       {},
       {}},
  };
}

TEST(ClassTable, DuplicateElements) {
  for (const DuplicateCase& c : duplicate_cases()) {
    for (Language language : {Language::TypeScript, Language::JavaScript}) {
      const bool ts = language == Language::TypeScript;
      SCOPED_TRACE(std::string(c.source) + (ts ? " (TypeScript)" : " (JavaScript)"));
      // The builder gets the case's source so that span_of can find the keys and the check can
      // quote them.
      TreeBuilder t(c.source);
      const ClassTable table = table_of(body_of(c.tree(t)));
      SourceType type;
      type.language = language;
      std::vector<NuvDiagnostic> errors;
      check_class_elements(table, type, t.source(), errors);
      const auto& expected = ts ? c.typescript : c.javascript;
      // The count must match before the reports are compared by index.
      ASSERT_EQ(errors.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(errors[i].message(), expected[i].message);
        ASSERT_EQ(errors[i].labels().size(), 2u);
        EXPECT_EQ(errors[i].labels()[0].span,
                  t.span_of(expected[i].first.first, expected[i].first.second));
        EXPECT_EQ(errors[i].labels()[1].span,
                  t.span_of(expected[i].second.first, expected[i].second.second));
        EXPECT_EQ(errors[i].code().value_or(""), expected[i].code);
      }
    }
  }
}

// --- The table built by the walk

TEST(ClassTable, NestedClassesAndPrivateNamesUsedInThem) {
  // class Outer { m() { class Inner { #y; } this.#x; } #x; }
  TreeBuilder t("class Outer { m() { class Inner { #y; } this.#x; } #x; }");
  // The inner class declares only `#y`, so a use of `#x` recorded against it by mistake would show
  // up below.
  ast::Statement inner = t.class_decl("Inner", {t.field(t.private_key("y"))});
  ast::Statement outer = t.class_decl(
      "Outer",
      {t.class_method(t.key("m"), M::Method, false, true, false,
                      {inner, t.expr_stmt(t.private_member(t.this_(), "x", t.span_of("#x")))}),
       t.field(t.private_key("x"))});
  ast::Program& program = t.program({outer});
  SemanticBuilder builder = SemanticBuilder::new_();
  // The plain builder does not make the table by itself, so the test asks for it.
  builder.build_class_table = true;
  SemanticBuilderReturn result = std::move(builder).build(program);
  const ClassTable& classes = result.semantic.classes;

  ASSERT_EQ(classes.len(), 2u);
  // Ids follow the order in which bodies are reached: the outer class is 0 and the inner one 1.
  EXPECT_EQ(classes.class_nodes[0], static_cast<ast::Class*>(outer.address())->node_id);
  EXPECT_EQ(classes.class_nodes[1], static_cast<ast::Class*>(inner.address())->node_id);
  EXPECT_EQ(classes.parent_of(1), std::optional<ClassId>(0));
  EXPECT_EQ(classes.parent_of(0), std::nullopt);
  // `this.#x` follows the inner class: it is recorded against the outer one.
  ASSERT_EQ(classes.private_references[0].size(), 1u);
  EXPECT_TRUE(classes.private_references[1].empty());
  const PrivateIdentifierReference& reference = classes.private_references[0][0];
  EXPECT_EQ(reference.name, "x");
  // The first `#x` in the source is the use in `this.#x`, not the declaration at the end.
  EXPECT_EQ(reference.span, t.span_of("#x"));
  // Method `m` is element 0 and the field `#x` element 1. The field is found although it stands
  // after the use.
  EXPECT_EQ(reference.element_ids, (ElementIds{1}));
  EXPECT_EQ(result.semantic.nodes.len(), 0u);  // no node tables asked for
}

// The flag is left alone in both runs, so the choice of builder alone decides between one class
// and an empty table.
TEST(ClassTable, BuiltWithTheChecksOnlyUnlessAskedFor) {
  for (bool checks : {false, true}) {
    TreeBuilder t;
    ast::Program& program = t.program({t.class_decl("A", {t.field(t.key("a"))})});
    SemanticBuilder builder = checks ? SemanticBuilder::new_with_checks() : SemanticBuilder::new_();
    SemanticBuilderReturn result = std::move(builder).build(program);
    EXPECT_EQ(result.semantic.classes.len(), checks ? 1u : 0u);
  }
}

}  // namespace
}  // namespace nuv::semantic
