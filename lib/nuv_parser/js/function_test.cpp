// Functions, parameter lists, binding patterns and object-literal members
// through `parse_source`.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

using Messages = std::vector<std::string>;

// One row of a table: a source text and the complete list of messages it must produce. An empty
// list means the source must parse without any.
struct Case {
  std::string_view source;
  Messages messages;
};

// Compares the whole message vector, so an extra, missing or reordered message fails the row. The
// source is printed on failure, and the remaining rows still run. Rows are parsed as a module
// unless another source type is passed.
void expect_messages(std::initializer_list<Case> cases, SourceType type = module()) {
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.source, type).messages(), c.messages) << c.source;
  }
}

// Checks tree structure through its compact text form, in which holes, defaults, rest elements and
// directives each have their own notation.
TEST(FunctionTest, Shapes) {
  const struct {
    std::string_view source;
    std::string_view tree;
  } cases[] = {
      {"function f(a, b = 1, ...c) { a; b }",
       "(function f (params a (default b 1) (rest c)) (body a b))"},
      {"function f() { 'use strict'; a }",
       "(function f (params) (body (directive 'use strict') a))"},
      {"x = function* g() { yield 1; yield* x }",
       "(= x (function* g (params) (body (yield 1) (yield* x))))"},
      {"x = async function () { await y }", "(= x (async-function (params) (body (await y))))"},
      {"async function f() {}", "(async-function f (params) (body))"},
      {"function f({a = 1, b: [c, , ...d]}, [e] = []) {}",
       "(function f (params (object-pattern (default a 1) (: b (array-pattern c hole (rest d)))) "
       "(default (array-pattern e) (array))) (body))"},
      {"function f(...{a}) {}", "(function f (params (rest (object-pattern a))) (body))"},
      {"function f({a: b = 1, [k]: c, 'd': e}) {}",
       "(function f (params (object-pattern (: a (default b 1)) (: ([] k) c) (: 'd' e))) (body))"},
      {"function f() { function g() {} }",
       "(function f (params) (body (function g (params) (body))))"},
      {"function* yield() {}", "(function* yield (params) (body))"},
  };
  for (const auto& c : cases) {
    // Parsed as a script because the last row names a generator `yield`, which strict module code
    // reserves. That row also shows that a declaration's name is checked against the enclosing
    // code and not against the generator itself.
    const Parsed p = parse(c.source, script());
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    // The tree alone is not enough, since the parser can recover from an error and still build
    // one. The errors must be empty too.
    EXPECT_TRUE(p.result.errors.empty())
        << c.source << ": " << ::testing::PrintToString(p.messages());
  }
}

// Covers what the tree text leaves out: function types, parameter kinds and exact source spans.
TEST(FunctionTest, FunctionNodes) {
  const Parsed p = parse("x = async function* g(a) {}");
  const ast::Function* f = p.result.program->body[0]
                               .as_expression_statement()
                               ->expression.as_assignment_expression()
                               ->right.as_function_expression();
  EXPECT_EQ(f->type, ast::FunctionType::FunctionExpression);
  EXPECT_TRUE(f->async);
  EXPECT_TRUE(f->generator);
  // Spans are half-open offsets. The function starts at `async`, offset 4, and ends at the source
  // length, 27. The parameter span 21 to 24 includes both parentheses, and the body span 25 to 27
  // both braces.
  EXPECT_EQ(f->span, Span(4, 27));
  EXPECT_EQ(f->params->span, Span(21, 24));
  EXPECT_EQ(f->params->kind, ast::FormalParameterKind::FormalParameter);
  EXPECT_EQ(f->body->span, Span(25, 27));

  const Parsed d = parse("function f() {}");
  EXPECT_EQ(d.result.program->body[0].as_function_declaration()->type,
            ast::FunctionType::FunctionDeclaration);
  // The outer parentheses make `{` open an object literal instead of a block, which is why the
  // path to the method passes through a parenthesized expression.
  const Parsed m = parse("({ m(a) {} })");
  const ast::Function* method = m.result.program->body[0]
                                    .as_expression_statement()
                                    ->expression.as_parenthesized_expression()
                                    ->expression.as_object_expression()
                                    ->properties[0]
                                    .as_object_property()
                                    ->value.as_function_expression();
  EXPECT_EQ(method->params->kind, ast::FormalParameterKind::UniqueFormalParameters);
  // Functions, object methods and arrows each carry a different parameter kind, and this is the
  // third of them.
  const Parsed arrow = parse("(a) => a");
  EXPECT_EQ(arrow.result.program->body[0]
                .as_expression_statement()
                ->expression.as_arrow_function_expression()
                ->params->kind,
            ast::FormalParameterKind::ArrowFormalParameters);
}

TEST(FunctionTest, FunctionErrors) {
  // The labelled rows cover the placement check: async and generator functions are rejected after
  // a label, a plain function is not. `x = function () }` must give a single message, because the
  // expression gets an empty body in place of the missing one, while the declaration `function
  // f()` reports the missing body itself.
  expect_messages({
      {"function () {}", {"Expected function name"}},
      {"function if() {}", {"Expected `Identifier` but found `if`"}},
      {"a: async function f() {}",
       {"Async functions can only be declared at the top level or inside a block"}},
      {"a: function* g() {}",
       {"Generators can only be declared at the top level or inside a block"}},
      {"a: function f() {}", {}},
      {"x = function () }", {"Expected `{` but found `}`"}},
      {"function f() {", {"Expected `}` but found `EOF`"}},
      {"function f()", {"Expected function body"}},
  });
  const Parsed name = parse("function () {}");
  EXPECT_EQ(name.only_error().help(),
            "Function name is required in function declaration or named export");
  // Offsets 9 to 10 are the `(`, the token found where the name should be.
  EXPECT_EQ(name.only_error().labels()[0].span, Span(9, 10));
  const Parsed body = parse("function f() {\n a");
  // An assertion that stops the test, because the lines below read the second label by index.
  ASSERT_EQ(body.only_error().labels().size(), 2u);
  EXPECT_EQ(body.only_error().labels()[1].label->as_str(), "Opened here");
  // The second label points back at the opening brace, which is at offset 13; the newline follows
  // it at 14.
  EXPECT_EQ(body.only_error().labels()[1].span, Span(13, 14));
}

TEST(FunctionTest, ParameterLists) {
  // The rows mix errors from the parameter list with errors from binding patterns inside it. The
  // list accepts a trailing comma after `b` but not after `...b`. A nested pattern is a valid rest
  // target in an array, as in `[...[a]]`, but not in an object, as in `{...{a}}`.
  expect_messages({
      {"function f(a, ...b,) {}",
       {"A rest parameter or binding pattern may not have a trailing comma."}},
      {"function f(a, b,) {}", {}},
      {"function f(...a, b) {}", {"A rest parameter must be last in a parameter list"}},
      {"function f(a b) {}", {"Expected `,` or `)` but found `Identifier`"}},
      {"x = function (...a = 1) {}", {"A rest parameter cannot have an initializer."}},
      {"function f(@d a) {}", {"Decorators are not valid here."}},
      {"function f(public a) {}", {"Parameter modifiers can only be used in TypeScript files."}},
      {"function f([...a, b]) {}", {"A rest element must be last in a destructuring pattern"}},
      {"function f([...a,]) {}",
       {"A rest parameter or binding pattern may not have a trailing comma."}},
      {"function f({...a,}) {}",
       {"A rest parameter or binding pattern may not have a trailing comma."}},
      {"function f({...{a}}) {}", {"Invalid rest element target in destructuring pattern"}},
      {"function f([...[a]]) {}", {}},
      {"function f({if}) {}", {"Expected `:` but found `}`"}},
      {"function f({#x: a}) {}", {"Private identifier '#x' is not allowed in property names"}},
      {"function f(if) {}",
       {"Identifier expected. 'if' is a reserved word that cannot be used here."}},
      {"function f(1) {}", {"Unexpected token"}},
  });
  // In a declaration file the trailing comma after a rest is accepted; the
  // body is what is wrong there.
  expect_messages(
      {{"function f(a, ...b,) {}", {"An implementation cannot be declared in ambient contexts."}}},
      declaration_file());
  const Parsed help = parse("function f(public a) {}");
  EXPECT_EQ(help.only_error().help(), "No modifiers are allowed here.");
  EXPECT_EQ(help.only_error().inner().code.number.value_or(""), "8012");
  // The label covers the word `public`, offsets 11 to 17, and not the parameter name after it.
  EXPECT_EQ(help.only_error().labels()[0].span, Span(11, 17));
  const Parsed rest = parse("function f(...a, b) {}");
  // The label covers `...a` and stops before the comma, so it marks the misplaced rest parameter
  // and not the one that follows.
  EXPECT_EQ(rest.only_error().labels()[0].span, Span(11, 15));
}

// These sources use syntax or checks that depend on the TypeScript source type. A default value
// satisfies the rule about following an optional parameter, and `readonly {a}` must yield both of
// its messages in this order.
TEST(FunctionTest, TypeScriptParameters) {
  expect_messages(
      {
          {"function f(a?, b) {}", {"A required parameter cannot follow an optional parameter."}},
          {"function f(a?, b = 1) {}", {}},
          {"function f(a? = 1) {}",
           {"A parameter cannot have a question mark and an initializer."}},
          {"function f(...a?) {}", {"A rest parameter cannot be optional"}},
          {"function f(public a) {}", {"'public' modifier cannot appear on a parameter."}},
          {"function f(readonly {a}) {}",
           {"'readonly' modifier cannot appear on a parameter.",
            "A parameter property may not be declared using a binding pattern."}},
      },
      typescript());
  const Parsed p = parse("function f(a?, b) {}", typescript());
  // Offset 15 is `b`, the required parameter, rather than the optional one before it.
  EXPECT_EQ(p.only_error().labels()[0].span, Span(15, 16));
  EXPECT_EQ(p.only_error().inner().code.number.value_or(""), "1016");
  const Parsed optional_rest = parse("function f(...a?) {}", typescript());
  EXPECT_EQ(optional_rest.only_error().help(),
            "Remove this `?`. The default value is an empty array");
}

// Covers modifiers and accessors in object literals. A setter is tried with zero, one, two and
// rest parameters, and the single plain one passes. The last two rows confirm that a setter may
// precede its getter and that async and generator methods can be mixed.
TEST(FunctionTest, ObjectMembers) {
  expect_messages({
      {"x = { static m() {} }", {"'static' modifier cannot be used here."}},
      {"x = { async get a() {} }", {"'async' modifier cannot be used here."}},
      {"x = { public a: 1 }", {"'public' modifier cannot be used here."}},
      {"x = { get a(b) {} }", {"A 'get' accessor must not have any formal parameters."}},
      {"x = { set a() {} }", {"A 'set' accessor must have exactly one parameter."}},
      {"x = { set a(b, c) {} }", {"A 'set' accessor must have exactly one parameter."}},
      {"x = { set a(...b) {} }", {"A 'set' accessor cannot have rest parameter."}},
      {"x = { set a(b) {}, get a() {} }", {}},
      {"x = { async *m() {}, async m() {}, *g() {} }", {}},
  });
  const Parsed method = parse("x = { static m() {} }");
  EXPECT_EQ(method.only_error().help(), "Only 'async' modifier is allowed here.");
  // Offsets 6 to 12 are the word `static`, so the label marks the modifier and not the whole
  // member.
  EXPECT_EQ(method.only_error().labels()[0].span, Span(6, 12));
  const Parsed getter = parse("x = { async get a() {} }");
  // The help depends on the member: a method may still take `async`, as the case above says,
  // whereas a getter may take no modifier.
  EXPECT_EQ(getter.only_error().help(), "No modifiers are allowed here.");
  EXPECT_EQ(parse("x = { get a(b) {} }").only_error().help(), "Remove these parameters here");
  EXPECT_EQ(parse("x = { set a() {} }").only_error().help(), "Add a parameter here");
  EXPECT_EQ(parse("x = { set a(b, c) {} }").only_error().help(),
            "Remove parameters except the first one here");
  // Words that only look like modifiers are names.
  const Parsed names = parse("x = { async, get, static, set: 1, async\nfoo() {} }");
  // The single message comes from the end of the source. The line break keeps the last `async`
  // from modifying `foo`, so it is read as a property name of its own, and `foo` then stands where
  // a comma or `}` is required. The earlier names produce no message.
  EXPECT_EQ(names.messages(), Messages{"Expected `,` or `}` but found `Identifier`"});
}

}  // namespace
}  // namespace nuv::parser::testing
