// JSX through `parse_source`: element and attribute names, attribute values,
// children and the lexer modes they are read in, the closing-tag checks, and
// JSX next to TypeScript generics in .tsx sources.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// Each case pairs a source with the printed form of the tree it should give. Sources are read as
// plain JSX unless a type is passed, which only the TypeScript cases do.
void expect_shapes(std::initializer_list<ShapeCase> cases, SourceType type = jsx()) {
  expect_shapes_as(type, cases);
}

using ErrorCase = MessageCase;

// Each case lists the messages a source should give, in order. An empty list says the source
// parses without a message, as for `<div>{(a, b)}</div>`.
void expect_errors(std::initializer_list<MessageCase> cases, SourceType type = jsx()) {
  expect_messages_as(type, cases);
}

// Holds only for a source whose first statement is an expression statement made up of one JSX
// element. Nothing is checked on the way, and a fatal error leaves the body empty, so this must
// not be used on a parse that panicked. The reference points into the tree behind `p`.
const ast::JSXElement& first_element(const Parsed& p) {
  return *p.result.program->body[0].as_expression_statement()->expression.as_jsx_element();
}

// The source text under each label of a diagnostic, with its label text.
std::vector<std::string> labels(const NuvDiagnostic& d, std::string_view source) {
  std::vector<std::string> out;
  for (const LabeledSpan& label : d.labels()) {
    // A label without text still gives an entry, such as `< : `, so a test pins the number and
    // order of labels as well as their wording.
    out.push_back(std::string(label.span.source_text(source)) + " : " +
                  std::string(label.label ? label.label->as_str() : ""));
  }
  return out;
}

TEST(JsxTest, ElementNames) {
  // The first byte and the dash decide the node. `Foo` starts outside a-z and is no longer after
  // the JSX rescan, so it becomes a reference; `Foo-bar` grows in the rescan from `Foo` and stays
  // a plain identifier. `this` starts in a-z, so it gets past the reference test and is then
  // matched by its text. `class` and `if` pass because keyword tokens count as names.
  expect_shapes({
      {"<div />", "(element div)"},
      {"<foo />", "(element foo)"},
      {"<Foo />", "(element (ref Foo))"},
      {"<_x />", "(element (ref _x))"},
      {"<$ />", "(element (ref $))"},
      {"<this />", "(element this)"},
      {"<data-foo />", "(element data-foo)"},
      // A dashed name is never a reference.
      {"<Foo-bar />", "(element Foo-bar)"},
      {"<a-b-c- />", "(element a-b-c-)"},
      {"<class />", "(element class)"},
      {"<svg:path />", "(element (: svg path))"},
      {"<a.b />", "(element (. (ref a) b))"},
      {"<a.b.c />", "(element (. (. (ref a) b) c))"},
      {"<this.x />", "(element (. this x))"},
      {"<A.if />", "(element (. (ref A) if))"},
  });
  // A first byte outside ASCII a-z makes a reference, also a non-ASCII one.
  const Parsed p = parse("<\xC3\xA9t\xC3\xA9 />", jsx());
  // The first byte here is 0xC3. Read as a signed or an unsigned `char` it lies outside a-z, so
  // the result does not depend on the platform's `char`.
  EXPECT_EQ(first_element(p).opening_element->name.kind(),
            ast::JSXElementNameKind::IdentifierReference);
  // Names of references are hashed; JSX identifiers keep the source text.
  ParseOptions hashed;
  // With hashing on, the two ways of storing a name can be told apart: `reference_at` goes through
  // `make_ident`, while `parse_jsx_identifier` stores the source slice as an `Atom`.
  hashed.hash_identifiers = true;
  const std::string_view source = "<Foo-x a-b=\"1\"><Foo /></Foo-x>";
  const Parsed q = parse(source, jsx(), hashed);
  const ast::JSXElement& outer = first_element(q);
  EXPECT_EQ(outer.opening_element->name.as_identifier()->name.as_str(), "Foo-x");
  EXPECT_EQ(outer.opening_element->name.span().source_text(source), "Foo-x");
  const ast::IdentifierReference* inner =
      outer.children[0].as_element()->opening_element->name.as_identifier_reference();
  EXPECT_EQ(inner->name, Ident("Foo"));
  // The hash is checked on its own, since the comparison of names above does not say whether one
  // was stored.
  EXPECT_NE(inner->name.hash(), 0u);
}

TEST(JsxTest, Attributes) {
  // In `<a b=<c /> />` the inner element is parsed as not nested, so the token after its `>` is an
  // ordinary one and the outer `/` ends the tag; in child mode the rest would be taken as child
  // content. `{...p, q}` is accepted because a spread argument is a full expression and has no
  // comma check, unlike the expression in a container.
  expect_shapes({
      {"<a b />", "(element a (attr b))"},
      {"<a b=\"1\" c='2' />", "(element a (attr b \"1\") (attr c '2'))"},
      {"<a b={c} />", "(element a (attr b (expr c)))"},
      {"<a b=<c /> />", "(element a (attr b (element c)))"},
      {"<a b=<>x</> />", "(element a (attr b (fragment (text \"x\"))))"},
      {"<a {...p} />", "(element a (... p))"},
      {"<a {...p, q} />", "(element a (... (, p q)))"},
      {"<a xlink:href=\"x\" />", "(element a (attr (: xlink href) \"x\"))"},
      {"<a aria-label=\"x\" data-1 />", "(element a (attr aria-label \"x\") (attr data-1))"},
      {"<a if class=\"c\" />", "(element a (attr if) (attr class \"c\"))"},
      {"<a b={c ? d : e} f={() => 1} />",
       "(element a (attr b (expr (? c d e))) (attr f (expr (=> (params) 1))))"},
      {"<a b={/* only a comment */ c} />", "(element a (attr b (expr c)))"},
  });
  // JSX strings take no escapes and may span lines; value and raw text.
  const std::string_view source = "<a b=\"x\\n\r\ny\" c='&amp;' />";
  const Parsed p = parse(source, jsx());
  // An assertion that stops the test, because the lines below index into the tree and a fatal
  // error would leave no statement to index.
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const auto& attributes = first_element(p).opening_element->attributes;
  const ast::StringLiteral* b = attributes[0].as_attribute()->value.as_string_literal();
  // In the C++ literal `\\n` is a backslash and an `n`, two characters the parser must leave
  // alone, while `\r\n` is a real line break that must not be folded to `\n`. The value leaves out
  // the quotes; the raw text and the span keep them.
  EXPECT_EQ(b->value.as_str(), "x\\n\r\ny");
  EXPECT_EQ(b->raw->as_str(), "\"x\\n\r\ny\"");
  EXPECT_EQ(b->span.source_text(source), "\"x\\n\r\ny\"");
  const ast::StringLiteral* c = attributes[1].as_attribute()->value.as_string_literal();
  // The parser leaves character references undecoded in the value, so whoever uses the tree has to
  // decode them.
  EXPECT_EQ(c->value.as_str(), "&amp;");
  EXPECT_EQ(attributes[0].as_attribute()->span.source_text(source), "b=\"x\\n\r\ny\"");
  EXPECT_FALSE(attributes.empty());
}

TEST(JsxTest, Children) {
  // In `<a> x <b/>y{z}</a>` the `>` of the nested `<b/>` is consumed in child mode, which makes
  // `y` text and not an identifier. `{(b, c)}` gives no comma error, because the check wants a
  // sequence that starts at the first token after the brace, and here that token is the
  // parenthesis. The for-statement case needs `In` switched back on by
  // `parse_jsx_element_or_fragment`, as a for init otherwise stops at `in`.
  expect_shapes({
      {"<a>text</a>", "(element a (text \"text\") (close a))"},
      {"<a></a>", "(element a (close a))"},
      {"<a>{b}</a>", "(element a (expr b) (close a))"},
      {"<a>{}</a>", "(element a (expr empty) (close a))"},
      {"<a>{/* c */}</a>", "(element a (expr empty) (close a))"},
      {"<a>{(b, c)}</a>", "(element a (expr (paren (, b c))) (close a))"},
      {"<a>{...b}</a>", "(element a (spread-child b) (close a))"},
      {"<a> x <b/>y{z}</a>",
       "(element a (text \" x \") (element b) (text \"y\") (expr z) (close a))"},
      {"<a><b><c /></b></a>", "(element a (element b (element c) (close b)) (close a))"},
      {"<a><></></a>", "(element a (fragment) (close a))"},
      {"<>a<b/></>", "(fragment (text \"a\") (element b))"},
      {"<><></></>", "(fragment (fragment))"},
      // Text keeps its character references and quotes as written.
      {"<a>&lt; \"q\" &#123;</a>", "(element a (text \"&lt; \"q\" &#123;\") (close a))"},
      // Braces in children hold any expression, JSX included.
      {"<a>{b && <c>d</c>}</a>",
       "(element a (expr (&& b (element c (text \"d\") (close c)))) (close a))"},
      {"<a.b></a.b>", "(element (. (ref a) b) (close (. (ref a) b)))"},
      {"<svg:path></svg:path>", "(element (: svg path) (close (: svg path)))"},
      {"<this.x.y></this.x.y>", "(element (. (. this x) y) (close (. (. this x) y)))"},
      // Inside an element in a for-statement init, braces allow `in`.
      {"for (<a b={c in d} {...e in f}>{g in h}{...i in j}</a>;;);",
       "(for (element a (attr b (expr (in c d))) (... (in e f)) (expr (in g h)) (spread-child (in "
       "i "
       "j)) (close a)) none none empty)"},
  });
}

TEST(JsxTest, SpansAndTexts) {
  const std::string_view source = "x = <a b={c}>t{ }{d}</a>;";
  const Parsed p = parse(source, jsx());
  ASSERT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  const ast::JSXElement& e = *p.result.program->body[0]
                                  .as_expression_statement()
                                  ->expression.as_assignment_expression()
                                  ->right.as_jsx_element();
  // The element covers offsets 4 to 24 and leaves out the `;`. Its end comes from the last
  // consumed token, so reading one token ahead does not stretch it.
  EXPECT_EQ(e.span.source_text(source), "<a b={c}>t{ }{d}</a>");
  // `advance_in_child` records the end of `>` before it reads the text after it. With those two
  // steps swapped the opening tag would run on into `t`.
  EXPECT_EQ(e.opening_element->span.source_text(source), "<a b={c}>");
  EXPECT_EQ(e.closing_element->span.source_text(source), "</a>");
  const ast::JSXText* text = e.children[0].as_text();
  EXPECT_EQ(text->span.source_text(source), "t");
  EXPECT_EQ(text->raw->as_str(), "t");
  // This container starts at offset 14 and its closing brace is at 16. The empty expression takes
  // the start plus one up to that brace, 15 to 16, which is the single space; for `{}` the span
  // would be empty.
  const ast::JSXExpressionContainer* empty = e.children[1].as_expression_container();
  EXPECT_EQ(empty->span.source_text(source), "{ }");
  // The empty expression spans the inside of the braces.
  EXPECT_EQ(empty->expression.as_empty_expression()->span.source_text(source), " ");
  EXPECT_EQ(e.children[2].span().source_text(source), "{d}");
  const auto& attribute = *e.opening_element->attributes[0].as_attribute();
  EXPECT_EQ(attribute.value.as_expression_container()->span.source_text(source), "{c}");

  const std::string_view fragment_source = "<>x</>";
  const Parsed f = parse(fragment_source, jsx());
  const ast::JSXFragment& fragment =
      *f.result.program->body[0].as_expression_statement()->expression.as_jsx_fragment();
  // The three spans are 0 to 6, 0 to 2 and 3 to 6. The closing one starts at the `<` and not at
  // the `/`, because `parse_jsx_children` notes the position before it consumes `<`.
  EXPECT_EQ(fragment.span.source_text(fragment_source), "<>x</>");
  EXPECT_EQ(fragment.opening_fragment.span.source_text(fragment_source), "<>");
  EXPECT_EQ(fragment.closing_fragment.span.source_text(fragment_source), "</>");

  const std::string_view self_closing = "<a/>";
  const Parsed s = parse(self_closing, jsx());
  // A self-closing element shares its span with its opening tag. It has a null closing element,
  // which users of the tree must test for, but its child list is present and empty.
  EXPECT_EQ(first_element(s).span.source_text(self_closing), "<a/>");
  EXPECT_EQ(first_element(s).closing_element, nullptr);
  EXPECT_TRUE(first_element(s).children.empty());
}

TEST(JsxTest, OuterElementReturnsToOrdinaryTokens) {
  // After the outermost `>` the lexer reads code again; inside, children.
  expect_shapes({
      {"x = <a /> ? <b>c</b> : d", "(= x (? (element a) (element b (text \"c\") (close b)) d))"},
      {"f(<a></a>, <b/>)", "(call f (element a (close a)) (element b))"},
      {"x = [<a/>, <>t</>]", "(= x (array (element a) (fragment (text \"t\"))))"},
      {"x = <a>{'}'}</a> > 1", "(= x (> (element a (expr '}') (close a)) 1))"},
  });
}

TEST(JsxTest, ClosingTagMismatch) {
  const std::string_view source = "<div></span>";
  const Parsed p = parse(source, jsx());
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "Expected corresponding JSX closing tag for 'div'.");
  // The closing name comes first here, although the error record is built with the opening name
  // and gets the closing span second.
  EXPECT_EQ(labels(d, source),
            (std::vector<std::string>{"span : Expected </div>", "div : Opened here"}));
  EXPECT_TRUE(d.labels()[0].primary);
  // A wrong but complete closing tag still closes the element, so parsing goes on and the tree is
  // kept.
  EXPECT_FALSE(p.result.panicked);

  // For `<a.b.c></a.x.c>` the comparison starts at the last property: `c` matches, then `b`
  // against `x` fails. `<this.b></a.b>` fails on the kind of the object, not on its text. In
  // `<a><b></a></b>` the tag `</a>` closes `b` and `</b>` closes `a`, so there are two errors, the
  // inner one first.
  expect_errors({
      {"<a.b></a.c>", {"Expected corresponding JSX closing tag for 'a.b'."}},
      {"<a.b></a>", {"Expected corresponding JSX closing tag for 'a.b'."}},
      {"<a.b.c></a.x.c>", {"Expected corresponding JSX closing tag for 'a.b.c'."}},
      {"<this.b></a.b>", {"Expected corresponding JSX closing tag for 'this.b'."}},
      {"<svg:path></svg:rect>", {"Expected corresponding JSX closing tag for 'svg:path'."}},
      {"<Foo></foo>", {"Expected corresponding JSX closing tag for 'Foo'."}},
      {"<a><b></a></b>",
       {"Expected corresponding JSX closing tag for 'b'.",
        "Expected corresponding JSX closing tag for 'a'."}},
  });

  // `</>` cannot close an element: that one ends the parse.
  const std::string_view fragment_close = "<div>x</>";
  // `parse_jsx_closing_part` accepts `</>` and leaves `closing` null. An element takes a null
  // `closing` as fatal, while a fragment takes it as its proper end.
  const Parsed f = parse(fragment_close, jsx());
  const NuvDiagnostic& e = f.only_error();
  EXPECT_EQ(e.message(), "Expected corresponding JSX closing tag for 'div'.");
  EXPECT_EQ(labels(e, fragment_close),
            (std::vector<std::string>{"</> : Expected </div>", "div : Opened here"}));
  EXPECT_TRUE(f.result.panicked);
}

TEST(JsxTest, FragmentClosedByElement) {
  const std::string_view source = "<><div /></div>";
  const Parsed p = parse(source, jsx());
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "Expected corresponding closing tag for JSX fragment.");
  // The label covers only the name `div`, but the closing span stored in the fragment below covers
  // the whole tag `</div>`.
  EXPECT_EQ(labels(d, source),
            (std::vector<std::string>{"div : Expected `</>`", "<> : Opened here"}));
  EXPECT_FALSE(p.result.panicked);
  const ast::JSXFragment& fragment =
      *p.result.program->body[0].as_expression_statement()->expression.as_jsx_fragment();
  EXPECT_EQ(fragment.closing_fragment.span.source_text(source), "</div>");
}

TEST(JsxTest, Errors) {
  const std::string_view adjacent = "<a /><b />";
  const Parsed p = parse(adjacent, jsx());
  const NuvDiagnostic& d = p.only_error();
  EXPECT_EQ(d.message(), "Adjacent JSX elements must be wrapped in an enclosing tag.");
  EXPECT_EQ(d.help(), "Did you want a JSX fragment `<>...</>`?");
  // Only the `<` is labelled, since the error is raised at the current token before the second
  // element is read.
  EXPECT_EQ(labels(d, adjacent), (std::vector<std::string>{"< : "}));
  EXPECT_TRUE(p.result.panicked);

  const std::string_view hyphen = "<a.b-c />";
  const Parsed h = parse(hyphen, jsx());
  // The scanned token is `b`; the JSX rescan lengthens it to `b-c`, and that change of end is how
  // the dash is noticed.
  EXPECT_EQ(h.only_error().message(), "Identifiers in JSX cannot contain hyphens");
  EXPECT_EQ(h.only_error().help(), "Remove the hyphen from the identifier");
  EXPECT_EQ(labels(h.only_error(), hyphen), (std::vector<std::string>{"b-c : "}));

  // A dashed first part cannot be the reference a member chain starts with.
  const std::string_view dashed_object = "<a-b.c />";
  const Parsed o = parse(dashed_object, jsx());
  // The error is fatal before the member loop starts, so the loop body does not run and a
  // placeholder member expression is returned.
  EXPECT_EQ(o.only_error().message(), "Identifiers in JSX cannot contain hyphens");
  EXPECT_EQ(labels(o.only_error(), dashed_object), (std::vector<std::string>{"a-b : "}));

  const std::string_view empty_value = "<div a={} />";
  const Parsed e = parse(empty_value, jsx());
  EXPECT_EQ(e.only_error().message(),
            "JSX attributes must only be assigned a non-empty 'expression'.");
  EXPECT_EQ(labels(e.only_error(), empty_value), (std::vector<std::string>{"{} : "}));
  // Empty braces are an error only as an attribute value; among children `{}` is valid. The
  // container is still built, so parsing can go on.
  EXPECT_FALSE(e.result.panicked);

  const std::string_view comma = "<div>{a, b}</div>";
  const Parsed c = parse(comma, jsx());
  EXPECT_EQ(c.only_error().message(), "JSX expressions may not use the comma operator");
  EXPECT_EQ(c.only_error().help(), "Did you mean to write an array?");
  EXPECT_EQ(labels(c.only_error(), comma), (std::vector<std::string>{"a, b : "}));
  EXPECT_FALSE(c.result.panicked);

  // For `<div>` the children stop at the end of input, and the element then records a fatal
  // closing mismatch as well. The single message expected shows that the earlier error is the one
  // kept. `<div {p} />` asks for `...` because a brace in attribute position can only open a
  // spread.
  expect_errors({
      {"<div a={b, c} />", {"JSX expressions may not use the comma operator"}},
      {"<div>{(a, b)}</div>", {}},
      {"<div a={/* x */} />", {"JSX attributes must only be assigned a non-empty 'expression'."}},
      {"<div>", {"Unexpected token"}},
      {"<div>text", {"Unexpected token"}},
      {"<div a=1 />", {"Unexpected token"}},
      {"<div a=\"x />", {"Unterminated string"}},
      {"<div {p} />", {"Expected `...` but found `Identifier`"}},
      {"<div {...p q />", {"Expected `}` but found `Identifier`"}},
      {"<div>{a b}</div>", {"Expected `}` but found `Identifier`"}},
      {"<div>a > b</div>", {"Unexpected token. Did you mean `{'>'}` or `&gt;`?"}},
      {"<div>a } b</div>", {"Unexpected token. Did you mean `{'}'}` or `&rbrace;`?"}},
      {"<div></div", {"Expected `>` but found `EOF`"}},
      {"<a b c=></a>", {"Unexpected token"}},
      {"<1 />", {"Unexpected token"}},
      {"< />", {"Unexpected token"}},
      {"<a.1 />", {"Unexpected token"}},
      {"<a:1 />", {"Unexpected token"}},
      {"<a><=</a>", {"Unexpected token"}},
      // A JSX name has no escapes; string and text escapes stay as written.
      {"<\\u0061 />", {"Unexpected token"}},
      {"<a \\u0062=\"1\" />", {"Unexpected token"}},
      {"<a.\\u0062 />", {"Unexpected token"}},
      {"<a:\\u0062 />", {"Unexpected token"}},
      {"<a>x</\\u0061>", {"Unexpected token"}},
      {"<a b=\"\\u0062\">\\u0063</a>", {}},
      {"<a/><b/>", {"Adjacent JSX elements must be wrapped in an enclosing tag."}},
      {"x = <a></a>\n<b></b>", {"Adjacent JSX elements must be wrapped in an enclosing tag."}},
  });
  // Outside a JSX source `<` does not start an element.
  EXPECT_EQ(parse("<div />").messages(), Messages{"Unexpected JSX expression"});
}

TEST(JsxTest, TsxTypeArgumentsAndGenericArrows) {
  // In .tsx, `<T,>` and `<T extends U>` open the type parameters of an
  // arrow; `<T>` alone opens an element.
  const Parsed arrow = parse("x = <T,>(a: T) => a", tsx());
  EXPECT_TRUE(arrow.result.errors.empty()) << ::testing::PrintToString(arrow.messages());
  // The printed tree shows neither type parameters nor annotations, so this proves only that an
  // arrow was parsed and not an element.
  EXPECT_EQ(arrow.tree(), "(= x (=> (params a) a))");
  const Parsed constrained = parse("x = <T extends unknown>(a: T) => a", tsx());
  EXPECT_TRUE(constrained.result.errors.empty())
      << ::testing::PrintToString(constrained.messages());
  EXPECT_EQ(constrained.tree(), "(= x (=> (params a) a))");
  // The token after `extends` decides: with `/` or `=` next, it is an attribute name and `<T`
  // opens an element.
  expect_shapes({{"x = <T>text</T>", "(= x (element (ref T) (text \"text\") (close (ref T))))"},
                 {"x = <T extends />", "(= x (element (ref T) (attr extends)))"},
                 {"x = <T extends=\"1\"></T>",
                  "(= x (element (ref T) (attr extends \"1\") (close (ref T))))"}},
                tsx());
  // Type arguments after the tag name.
  const std::string_view source = "x = <Foo<string, Bar<T>> a=\"1\"></Foo>";
  const Parsed args = parse(source, tsx());
  ASSERT_TRUE(args.result.errors.empty()) << ::testing::PrintToString(args.messages());
  // Type arguments are not printed either, so they are checked on the node itself below. The
  // source ends both argument lists with one `>>`.
  EXPECT_EQ(args.tree(), "(= x (element (ref Foo) (attr a \"1\") (close (ref Foo))))");
  const ast::JSXOpeningElement& opening = *args.result.program->body[0]
                                               .as_expression_statement()
                                               ->expression.as_assignment_expression()
                                               ->right.as_jsx_element()
                                               ->opening_element;
  ASSERT_NE(opening.type_arguments, nullptr);
  EXPECT_EQ(opening.type_arguments->params.len(), 2u);
  EXPECT_EQ(opening.type_arguments->span.source_text(source), "<string, Bar<T>>");
  EXPECT_EQ(opening.span.source_text(source), "<Foo<string, Bar<T>> a=\"1\">");
  EXPECT_TRUE(parse("<Foo<T> />", tsx()).result.errors.empty());
  // Without TypeScript the type arguments are skipped. The attribute loop also stops at `<`, so
  // the error comes from the demand for the tag's `>` and not from a failed attribute name.
  EXPECT_EQ(parse("<Foo<T> />", jsx()).messages(), Messages{"Expected `>` but found `<`"});
  // A type assertion is no JSX-free syntax in .tsx: `<T>x` is an element.
  EXPECT_EQ(parse("<T>x", tsx()).messages(), Messages{"Unexpected token"});
}

TEST(JsxTest, EveryPrefixEndsCleanly) {
  // Cut anywhere, a JSX source ends in diagnostics, never in a crash or a
  // read past the end; a fatal error leaves an empty program.
  const std::string_view source =
      "x = <A.b c=\"d\" {...e} f={<>g</>} h:i='j'>\n  k &amp; {l, m}{}{...n}<o-p />"
      "<q:r></q:r>{/* s */}</A.b>;";
  // Checks the whole source first: `{l, m}` gives its non-fatal comma error and everything else
  // parses, so trouble in the loop below comes from the cut.
  ASSERT_EQ(parse(source, jsx()).messages(),
            Messages{"JSX expressions may not use the comma operator"});
  // Starts with the empty source and stops one short of the full one. A prefix that does not panic
  // is only required to return.
  for (size_t n = 0; n < source.size(); ++n) {
    const Parsed p = parse(source.substr(0, n), jsx());
    if (p.result.panicked) {
      EXPECT_TRUE(p.result.program->body.empty()) << n;
      EXPECT_FALSE(p.result.errors.empty()) << n;
    }
  }
}

TEST(JsxTest, DeepNestingEndsInTheDepthDiagnostic) {
  struct Shape {
    const char* name;
    std::string open, middle, close;

    // For two levels of elements this gives `<a><a>x</a></a>`, and for attribute values `<a b=<a
    // b=<c/> /> />`, so the source stays balanced at any depth.
    std::string text(int levels) const {
      std::string s;
      for (int i = 0; i < levels; ++i) s += open;
      s += middle;
      for (int i = 0; i < levels; ++i) s += close;
      return s;
    }
  };
  // Each shape reaches the next level by another route, such as the child list, an attribute value
  // or a braced expression. A new way to nest JSX needs a shape of its own here.
  const std::vector<Shape> shapes = {
      {"elements", "<a>", "x", "</a>"},
      {"fragments", "<>", "x", "</>"},
      {"attribute values", "<a b=", "<c/>", " />"},
      {"containers", "<a>{", "x", "}</a>"},
      {"spread children", "<a>{...", "x", "}</a>"},
      {"spread attributes", "<a {...", "x", "} />"},
  };
  // 1 MiB. Spread over 100000 levels that is about 10 bytes each, so the deep sources can pass
  // only if the depth limit stops the recursion.
  const size_t kWorkerStack = size_t(1) << 20;
  for (const Shape& shape : shapes) {
    const std::string deep = shape.text(100000);
    run_on_stack(kWorkerStack, [&] {
      const Parsed p = parse(deep, jsx());
      // Exactly one message is expected: the levels still open when the limit is hit find no
      // closing tag either, and their errors must not be added.
      EXPECT_EQ(p.messages(), Messages{"nesting too deep"}) << shape.name;
      EXPECT_TRUE(p.result.panicked) << shape.name;
    });
    // A thousand levels fit in a worker's stack.
    const std::string thousand = shape.text(1000);
    run_on_stack(kWorkerStack,
                 [&] { EXPECT_TRUE(parse(thousand, jsx()).result.errors.empty()) << shape.name; });
  }
  // A long member chain is no recursion at all.
  std::string chain = "<a";
  for (int i = 0; i < 100000; ++i) chain += ".b";
  // `substr(1)` drops the leading `<` so that the chain can serve as the closing name. With two
  // properties the text is `<a.b.b></a.b.b>`.
  const std::string text = chain + "></" + chain.substr(1) + ">";
  // Equal names make `same_member_chain` walk all 100000 levels. The tree is as deep as the chain,
  // so a recursive comparison would need a frame for each level on this small stack.
  run_on_stack(size_t(1) << 20, [&] { EXPECT_TRUE(parse(text, jsx()).result.errors.empty()); });
}

}  // namespace
}  // namespace nuv::parser::testing
