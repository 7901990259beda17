// JSX printing: elements, fragments, names, attributes and children.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

// Checks the text printed for JSX trees that the tests assemble by hand through TreeBuilder, with
// no parser involved. The table tests give run_cases rows that pair a build function with two
// expected texts, and it prints the built tree once with default options and once minified. The
// last two tests depend on source positions, so they build a whole Program with hand-computed
// spans and source text. They check comments inside braces and the tokens of a source map.
struct Case {
  const char* name;
  // Called with a fresh TreeBuilder for its row, so the nodes of one row are not shared with
  // another.
  std::function<Expression(TreeBuilder&)> build;
  const char* normal;
  const char* minified;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TreeBuilder t;
    // The same tree is printed twice, so the minified check also relies on the first print leaving
    // the tree unchanged.
    const Expression e = c.build(t);
    // A mismatch does not stop the loop, so one run reports the failing rows together, told apart
    // by their names.
    EXPECT_EQ(t.print_expression(e), c.normal) << c.name;
    EXPECT_EQ(t.print_expression(e, minified()), c.minified) << c.name << " (minified)";
  }
}

// Builds a left-nested chain. For A, B, C the first round makes A.B, and the second makes a member
// whose object is A.B and whose property is C. The list must hold at least two parts: with one,
// the loop body does not run and the member stays null.
JSXElementName member_name(TreeBuilder& t, std::initializer_list<std::string_view> parts) {
  auto it = parts.begin();
  IdentifierReference first;
  first.name = t.name(*it++);
  JSXMemberExpressionObject object =
      JSXMemberExpressionObject::from_identifier_reference(t.node(first));
  JSXMemberExpression* member = nullptr;
  for (; it != parts.end(); ++it) {
    JSXMemberExpression m;
    m.object = object;
    m.property = t.jsx_id(*it);
    member = t.node(m);
    // The member just built becomes the object of the next round, which makes the nesting grow to
    // the left.
    object = JSXMemberExpressionObject::from_member_expression(member);
  }
  return JSXElementName::from_member_expression(member);
}

// Serves both tag names and attribute names, since JSX allows the colon form in either place.
JSXNamespacedName* namespaced(TreeBuilder& t, std::string_view ns, std::string_view n) {
  JSXNamespacedName name;
  name.namespace_ = t.jsx_id(ns);
  name.name = t.jsx_id(n);
  return t.node(name);
}

TEST(JsxTest, ElementsAndAttributes) {
  run_cases({
      {"self-closing with attributes",
       [](TreeBuilder& t) {
         // Minified output drops the space before the closing slash but keeps the one that
         // separates two attributes.
         return t.jsx(t.jsx_tag("div"), {t.jsx_attr("className", t.jsx_str("a")),
                                         t.jsx_attr("id", t.jsx_value(t.id("x")))});
       },
       "<div className=\"a\" id={x} />", "<div className=\"a\" id={x}/>"},
      {"member name, spread, text child",
       [](TreeBuilder& t) {
         // In minified output the brace of the spread may touch the tag name, because a brace
         // cannot continue a name. The space after the spread stays.
         return t.jsx(member_name(t, {"A", "B", "C"}),
                      {t.jsx_spread(t.id("props")), t.jsx_attr("key", t.jsx_str("k"))},
                      {t.jsx_text("text")});
       },
       "<A.B.C {...props} key=\"k\">text</A.B.C>", "<A.B.C{...props} key=\"k\">text</A.B.C>"},
      {"namespaced names",
       [](TreeBuilder& t) {
         JSXAttribute href;
         href.name = JSXAttributeName::from_namespaced_name(namespaced(t, "xlink", "href"));
         href.value = t.jsx_str("#a");
         return t.jsx(JSXElementName::from_namespaced_name(namespaced(t, "svg", "rect")),
                      {JSXAttributeItem::from_attribute(t.node(href))});
       },
       "<svg:rect xlink:href=\"#a\" />", "<svg:rect xlink:href=\"#a\"/>"},
      {"attribute without value, empty element with closing tag, this",
       [](TreeBuilder& t) {
         // The closed flag asks for a separate closing tag although there are no children. Without
         // it, the childless elements of the other rows print in self-closing form.
         return t.jsx(JSXElementName::from_this_expression(t.node(ThisExpression{})),
                      {t.jsx_attr("disabled")}, {}, /*closed=*/true);
       },
       "<this disabled></this>", "<this disabled></this>"},
      // Attribute strings are written as they are; the quote avoids the text.
      {"attribute text with a double quote",
       [](TreeBuilder& t) {
         return t.jsx(t.jsx_tag("a"), {t.jsx_attr("b", t.jsx_str("say \"hi\""))});
       },
       "<a b='say \"hi\"' />", "<a b='say \"hi\"'/>"},
      {"attribute text is never escaped",
       [](TreeBuilder& t) {
         // The C++ literal holds a backslash followed by n, a character reference and the two
         // UTF-8 bytes of one letter. JSX strings have no backslash escapes, so escaping any of
         // these would change the value.
         return t.jsx(t.jsx_tag("a"), {t.jsx_attr("b", t.jsx_str("x\\n&amp;\xC3\xA9"))});
       },
       "<a b=\"x\\n&amp;\xC3\xA9\" />", "<a b=\"x\\n&amp;\xC3\xA9\"/>"},
      // No quote can delimit such a text: it becomes a string expression,
      // with the character references JSX would have decoded.
      {"attribute text with both quote kinds",
       [](TreeBuilder& t) {
         // A JavaScript string does not decode character references, so &amp; has to become a
         // plain & once the text moves into braces. The normal form escapes two double quotes,
         // while the minified form takes backticks, which need no escape here.
         return t.jsx(t.jsx_tag("a"), {t.jsx_attr("b", t.jsx_str("it's \"x\" &amp; y"))});
       },
       "<a b={\"it's \\\"x\\\" & y\"} />", "<a b={`it's \"x\" & y`}/>"},
      {"element and fragment as attribute values",
       [](TreeBuilder& t) {
         JSXAttribute el;
         el.name = JSXAttributeName::from_identifier(t.node(t.jsx_id("icon")));
         // The element is the attribute value itself, so no braces appear around it in the output.
         el.value = JSXAttributeValue::from_element(t.jsx_node(t.jsx_component("Icon"), {}));
         return t.jsx(t.jsx_component("Button"), {JSXAttributeItem::from_attribute(t.node(el))});
       },
       "<Button icon=<Icon /> />", "<Button icon=<Icon/>/>"},
      {"type arguments after the name",
       [](TreeBuilder& t) {
         Expression e = t.jsx(t.jsx_component("Foo"), {t.jsx_attr("prop")});
         // The type arguments belong to the opening element and are set after the tree is built.
         // They print between the tag name and the first attribute.
         e.as_jsx_element()->opening_element->type_arguments = t.type_args({t.ref("T")});
         return e;
       },
       "<Foo<T> prop />", "<Foo<T> prop/>"},
  });
}

// An element is no member object, callee or postfix operand, and a `<`
// after one starts another element.
TEST(JsxTest, ElementsAsOperandsKeepTheirParentheses) {
  using B = BinaryOperator;
  // Some rows wrap the element with t.paren and others pass it bare. In both cases the expected
  // text has exactly one pair of parentheses, except after greater-than, where none are needed.
  run_cases({
      {"compared with less-than",
       [](TreeBuilder& t) { return t.bin(B::LessThan, t.jsx(t.jsx_tag("div"), {}), t.id("x")); },
       "(<div />) < x", "(<div/>)<x"},
      {"element ending the left operand of less-equal",
       [](TreeBuilder& t) {
         // The fragment is not the direct left operand of the comparison. It is the last thing
         // printed before the operator, which is what matters to a reader of the text.
         return t.bin(B::LessEqual, t.bin(B::Addition, t.num(1), t.paren(t.fragment({}))),
                      t.id("x"));
       },
       "(1 + <></>) <= x", "(1+<></>)<=x"},
      {"greater-than needs none",
       [](TreeBuilder& t) { return t.bin(B::GreaterThan, t.jsx(t.jsx_tag("a"), {}), t.id("x")); },
       "<a /> > x", "<a/>>x"},
      {"member object",
       [](TreeBuilder& t) { return t.member(t.paren(t.jsx(t.jsx_tag("a"), {})), "props"); },
       "(<a />).props", "(<a/>).props"},
      {"callee", [](TreeBuilder& t) { return t.call(t.fragment({})); }, "(<></>)()", "(<></>)()"},
      {"non-null operand", [](TreeBuilder& t) { return t.non_null(t.jsx(t.jsx_tag("a"), {})); },
       "(<a />)!", "(<a/>)!"},
  });
}

TEST(JsxTest, Children) {
  run_cases({
      {"text keeps every space and newline",
       [](TreeBuilder& t) {
         // Whitespace in JSX text can be part of what is rendered, so minified output must match
         // the normal output here byte for byte.
         return t.jsx(t.jsx_tag("p"), {},
                      {t.jsx_text("\n  a  "), t.jsx_child(t.id("b")), t.jsx_text(" c\n")});
       },
       "<p>\n  a  {b} c\n</p>", "<p>\n  a  {b} c\n</p>"},
      {"fragment with nested elements",
       [](TreeBuilder& t) {
         // A childless element shrinks to the self-closing form, but a fragment has no such form
         // and keeps both of its tags.
         return t.fragment({JSXChild::from_element(t.jsx_node(t.jsx_tag("br"), {})),
                            JSXChild::from_fragment(t.fragment({}).as_jsx_fragment())});
       },
       "<><br /><></></>", "<><br/><></></>"},
      {"empty container",
       [](TreeBuilder& t) { return t.fragment({t.jsx_child(Expression::none())}); }, "<>{}</>",
       "<>{}</>"},
      // The grammar reads an assignment expression in braces.
      {"sequence in a container and in a spread child",
       [](TreeBuilder& t) {
         // The spread child takes the same kind of operand as the container, so both sequences
         // need parentheses of their own inside the braces.
         JSXSpreadChild spread;
         spread.expression = t.seq({t.id("c"), t.id("d")});
         return t.fragment(
             {t.jsx_child(t.seq({t.id("a"), t.id("b")})), JSXChild::from_spread(t.node(spread))});
       },
       "<>{(a, b)}{...(c, d)}</>", "<>{(a,b)}{...(c,d)}</>"},
      {"spread child",
       [](TreeBuilder& t) {
         JSXSpreadChild spread;
         spread.expression = t.id("items");
         return t.jsx(t.jsx_tag("ul"), {}, {JSXChild::from_spread(t.node(spread))});
       },
       "<ul>{...items}</ul>", "<ul>{...items}</ul>"},
      // "<<" would be a shift operator.
      {"element after a less-than",
       [](TreeBuilder& t) {
         // The space before the operator goes away in minified output, but the one after it has to
         // stay.
         return t.bin(BinaryOperator::LessThan, t.id("a"), t.jsx(t.jsx_tag("b"), {}));
       },
       "a < <b />", "a< <b/>"},
  });
}

TEST(JsxTest, CommentsInsideBraces) {
  TreeBuilder t;
  // <>{/* c */}</> and <div {/* d */ ...p} />
  const std::string source = "<>{/* c */}</>;<div {/* d */ ...p} />;";
  JSXEmptyExpression empty;
  // Spans are byte offsets into the source text above, end excluded: the first comment fills 3 to
  // 10, and its container with both braces fills 2 to 11.
  empty.span = Span(3, 10);
  JSXExpressionContainer container;
  container.span = Span(2, 11);
  container.expression = JSXExpression::from_empty_expression(t.node(empty));
  Expression fragment = t.fragment({JSXChild::from_expression_container(t.node(container))});
  JSXSpreadAttribute spread;
  spread.span = Span(20, 34);
  spread.argument = t.at(t.id("p"), 32, 33);
  Expression div =
      t.jsx(t.jsx_tag("div"), {JSXAttributeItem::from_spread_attribute(t.node(spread))});
  Program program = t.program({t.expr_stmt(fragment), t.expr_stmt(div)});
  program.source_text = t.atom(source);
  // No comment text is stored, just its span, so the printed comment has to be cut out of the
  // program's source text.
  auto comment = [](uint32_t start, uint32_t end, uint32_t attached) {
    Comment c;
    c.span = Span(start, end);
    c.attached_to = attached;
    c.kind = CommentKind::SingleLineBlock;
    c.position = CommentPosition::Leading;
    return c;
  };
  // The third number is the position a comment belongs to. Offset 10 is the closing brace, where
  // the empty expression ends, and offset 29 is the first dot of the spread.
  program.comments = t.vec<Comment>({comment(3, 10, 10), comment(21, 28, 29)});
  EXPECT_EQ(TreeBuilder::print(program), "<>{/* c */}</>;\n<div {/* d */ ...p} />;\n");
}

TEST(JsxTest, SourceMapNamesMappedTagNames) {
  // Source `<a.b></a.b>`; the component reference `a` was renamed to `c`.
  TreeBuilder t;
  const std::string source = "<a.b></a.b>";
  // Takes the offset of the first letter of the tag name. For 7 the object spans 7 to 8, the
  // property 9 to 10 and the whole member 7 to 10. The node is called c while the source at its
  // span reads a, and that difference is what puts a name into the map.
  auto name = [&](uint32_t at) {
    IdentifierReference c;
    c.name = t.name("c");
    c.span = Span(at, at + 1);
    JSXMemberExpression m;
    m.span = Span(at, at + 3);
    m.object = JSXMemberExpressionObject::from_identifier_reference(t.node(c));
    m.property = t.jsx_id("b");
    m.property.span = Span(at + 2, at + 3);
    return JSXElementName::from_member_expression(t.node(m));
  };
  JSXOpeningElement opening;
  opening.span = Span(0, 5);
  opening.name = name(1);
  JSXClosingElement closing;
  closing.span = Span(5, 11);
  closing.name = name(7);
  JSXElement element;
  element.span = Span(0, 11);
  element.opening_element = t.node(opening);
  element.closing_element = t.node(closing);
  Program program = t.program({t.expr_stmt(Expression::from_jsx_element(t.node(element)))});
  program.source_text = t.atom(source);
  program.span = Span(0, uint32_t(source.size()));
  CodegenOptions options;
  options.source_map_path = "in.jsx";
  CodegenReturn result = Codegen::new_().with_options(options).build(program);
  EXPECT_EQ(result.code, "<c.b></c.b>;\n");
  ASSERT_TRUE(result.map.has_value());
  // Both tags use the old name, yet it is listed once and the two tokens share index 0.
  EXPECT_EQ(result.map->names, std::vector<std::string_view>{"a"});
  std::vector<std::vector<uint32_t>> tokens;
  for (const sourcemap::SourceMapToken& token : result.map->tokens) {
    // Lines are left out of the comparison, as the whole input sits on one line.
    tokens.push_back({token.dst_col, token.src_col, token.name_id});
  }
  constexpr uint32_t kNone = sourcemap::kNoId;
  // Output and source columns agree because the old and the new name have the same length.
  const std::vector<std::vector<uint32_t>> expected = {
      {0, 0, kNone}, {1, 1, 0}, {3, 3, kNone},  // <, c (named a), b
      {5, 5, kNone}, {7, 7, 0}, {9, 9, kNone},  // </, c, b
  };
  EXPECT_EQ(tokens, expected);
}

}  // namespace
}  // namespace nuv::codegen
