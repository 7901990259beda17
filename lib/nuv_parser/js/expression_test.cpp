// Expressions through `parse_source`: tree shapes, precedence, the cover
// grammar, arrows, and the diagnostics of the expression grammar.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// Feeds short source texts to the parser and compares what comes back: a printed tree, a list of
// messages, or single node fields such as values, bases and spans. Tree tables pass through this
// wrapper, which supplies a module source type and default options and hands the cases to
// `expect_shapes_as`; tests that need a script call that helper directly. Where a printed tree
// cannot show a detail, a test keeps the `Parsed` result in a local and walks from
// `result.program` down to the node. Each test parses its own texts, so the tests can run in any
// order.
void expect_shapes(std::initializer_list<ShapeCase> cases, SourceType type = module(),
                   ParseOptions options = {}) {
  expect_shapes_as(type, cases, options);
}

// The expected trees are in prefix form, operator first, so nesting alone shows how operands were
// grouped.
TEST(ExpressionTest, OperatorPrecedenceAndAssociativity) {
  // None of these sources has parentheses, so each inner pair in a tree comes from precedence or
  // associativity. Left association puts the first pair innermost, as in `a - b - c`, while `**`,
  // assignment and `? :` nest to the right. A unary operator may stand on the right of `**`; the
  // left side is covered by the diagnostics.
  expect_shapes({
      {"a ** b ** c", "(** a (** b c))"},
      {"a - b - c", "(- (- a b) c)"},
      {"a + b * c", "(+ a (* b c))"},
      {"a * b + c % d", "(+ (* a b) (% c d))"},
      {"a || b && c", "(|| a (&& b c))"},
      {"a ?? b ?? c", "(?? (?? a b) c)"},
      {"a < b == c", "(== (< a b) c)"},
      {"a | b ^ c & d", "(| a (^ b (& c d)))"},
      {"a << b + c", "(<< a (+ b c))"},
      {"a >> b >>> c", "(>>> (>> a b) c)"},
      {"a >= b > c", "(> (>= a b) c)"},
      {"a in b instanceof c", "(instanceof (in a b) c)"},
      {"a ** -b", "(** a (- b))"},
      {"a * b ** c", "(* a (** b c))"},
      {"a = b = c", "(= a (= b c))"},
      {"a >>>= b ||= c", "(>>>= a (||= b c))"},
      {"a ? b : c ? d : e", "(? a b (? c d e))"},
      {"a ? b = c : d", "(? a (= b c) d)"},
      {"a || b ? c : d", "(? (|| a b) c d)"},
      {"a, b = c", "(, a (= b c))"},
      {"typeof a + !b", "(+ (typeof a) (! b))"},
      {"void -~a", "(void (- (~ a)))"},
      {"delete a.b", "(delete (. a b))"},
      {"a++ + ++b", "(+ (post++ a) (pre++ b))"},
      {"a-- - --b", "(- (post-- a) (pre-- b))"},
      {"#x in o", "(in #x o)"},
  });
}

// Number and string literals print as they were written, so the tree cannot prove their values;
// the second half of the test reads those from the nodes.
TEST(ExpressionTest, Literals) {
  // The slash inside `[/]` does not end the regular expression, and `/=` after `=` starts one
  // instead of being an operator. In arrays each skipped element is a `hole`, but the trailing
  // comma of `[a,]` adds none. A template that ends in a substitution still gets a last, empty
  // text.
  expect_shapes({
      {"1_000.5; 1e3; 0x10n; 'a'; \"b\"; true; false; null",
       "1_000.5; 1e3; 0x10n; 'a'; \"b\"; true; false; null"},
      {"`a${b}c${d}`", "(template \"a\" b \"c\" d \"\")"},
      {"x = /a[/]b/gi", "(= x /a[/]b/gi)"},
      {"x = /=a/", "(= x /=a/)"},
      {"x = [, a, , ...b]", "(= x (array hole a hole (... b)))"},
      {"x = [a,]", "(= x (array a))"},
      {"x = this", "(= x this)"},
  });
  // Values and bases.
  const Parsed p = parse("1_000.5; 1e3; 1e-3; 0b101; 0o17; 017; 0x10n; 1_0n");
  const auto& body = p.result.program->body;
  // Indexing below relies on the eight statements, so a wrong count stops the test here.
  ASSERT_EQ(body.len(), 8u);
  // Fits indexes 0 to 5; statements 6 and 7 hold BigInt literals, a different node type.
  auto number = [&](int i) {
    return body[i].as_expression_statement()->expression.as_numeric_literal();
  };
  // The separator is dropped from the value: `1_000.5` gives 1000.5.
  EXPECT_EQ(number(0)->value, 1000.5);
  EXPECT_EQ(number(0)->base, ast::NumberBase::Float);
  // An exponent alone does not make a literal `Float`: `1e3` is `Decimal`, while `1e-3` is
  // `Float`.
  EXPECT_EQ(number(1)->value, 1000);
  EXPECT_EQ(number(1)->base, ast::NumberBase::Decimal);
  EXPECT_EQ(number(2)->base, ast::NumberBase::Float);
  EXPECT_EQ(number(3)->value, 5);
  EXPECT_EQ(number(3)->base, ast::NumberBase::Binary);
  // Both octal spellings, `0o17` and the older `017`, give 1 * 8 + 7 = 15.
  EXPECT_EQ(number(4)->value, 15);
  EXPECT_EQ(number(5)->value, 15);
  const ast::BigIntLiteral* big = body[6].as_expression_statement()->expression.as_bigint_literal();
  // A BigInt value is decimal text without prefix, separators or the `n`, so `0x10n` becomes "16";
  // the base and the raw text keep how it was written.
  EXPECT_EQ(big->value, "16");
  EXPECT_EQ(big->base, ast::BigintBase::Hex);
  EXPECT_EQ(big->raw->as_str(), "0x10n");
  EXPECT_EQ(body[7].as_expression_statement()->expression.as_bigint_literal()->value, "10");

  const Parsed s = parse("'a\\nb'");
  // A string that stands alone at the start of a program can be stored as a directive instead of a
  // statement, so the literal is fetched from whichever list holds it.
  const ast::StringLiteral* string =
      s.result.program->directives.empty()
          ? s.result.program->body[0].as_expression_statement()->expression.as_string_literal()
          : &s.result.program->directives[0].expression;
  // The source has a backslash followed by `n`. The value holds one newline character, while the
  // raw text keeps the escape and the quotes.
  EXPECT_EQ(string->value, "a\nb");
  EXPECT_EQ(string->raw->as_str(), "'a\\nb'");
}

// Each stretch of template text is checked in two forms, raw as written and cooked with escapes
// decoded, together with its place in the source.
TEST(ExpressionTest, TemplateElements) {
  const Parsed p = parse("x = `a\\x41${b}\r\nc`");
  const ast::TemplateLiteral* t = p.result.program->body[0]
                                      .as_expression_statement()
                                      ->expression.as_assignment_expression()
                                      ->right.as_template_literal();
  // One substitution splits the template into two texts, one before and one after it.
  ASSERT_EQ(t->quasis.len(), 2u);
  EXPECT_EQ(t->quasis[0].raw, "a\\x41");
  // `\x41` is the code of `A`. The cooked text is optional, hence the dereference.
  EXPECT_EQ(*t->quasis[0].cooked, "aA");
  // The text runs from just after the backtick at offset 4 up to the `$` at 10, so neither
  // delimiter belongs to it.
  EXPECT_EQ(t->quasis[0].span, Span(5, 10));
  EXPECT_FALSE(t->quasis[0].tail);
  // CR LF is LF in both texts.
  EXPECT_EQ(t->quasis[1].raw, "\nc");
  EXPECT_EQ(*t->quasis[1].cooked, "\nc");
  EXPECT_TRUE(t->quasis[1].tail);
  // Offsets count the source as written: CR and LF take 14 and 15 although the text holds a single
  // LF, `c` is at 16, and the closing backtick at 17 makes the end 18.
  EXPECT_EQ(t->span, Span(4, 18));

  // An invalid escape has no cooked text: an error untagged, fine tagged.
  EXPECT_EQ(parse("`\\unicode`").messages(),
            Messages{"Bad escape sequence in untagged template literal"});
  // In the printed tree `!nocooked` stands for the absent cooked text.
  expect_shapes({{"tag`\\unicode`", "(tagged tag (template \"\\unicode\"!nocooked))"}});
}

TEST(ExpressionTest, MemberCallAndNew) {
  // One `chain` node wraps a whole optional chain, and inside it just the links written with `?.`
  // print that way: in `a?.b.c()` the `.c` and the call are plain. A `new` takes the first
  // argument list after its callee, so in `new new a()()` the first pair belongs to the inner
  // `new`, and in `new a.b().c` the `.c` reads from the created object.
  expect_shapes({
      {"a.b.c", "(. (. a b) c)"},
      {"a[b][c]", "([] ([] a b) c)"},
      {"a.#b", "(.# a b)"},
      {"obj.if; obj.\\u0069f", "(. obj if); (. obj if)"},
      {"f(a, ...b,)", "(call f a (... b))"},
      {"f()()", "(call (call f))"},
      {"f().a.b()[c]`t`", "(tagged ([] (call (. (. (call f) a) b)) c) (template \"t\"))"},
      {"new a.b(c)", "(new (. a b) c)"},
      {"new a", "(new a)"},
      {"new new a()()", "(new (new a))"},
      {"new a.b().c", "(. (new (. a b)) c)"},
      {"f`x`.y", "(. (tagged f (template \"x\")) y)"},
      {"a?.b.c()", "(chain (call (. (?. a b) c)))"},
      {"a?.[b]", "(chain (?.[] a b))"},
      {"a?.()", "(chain (call?. a))"},
      {"a?.b?.(c)", "(chain (call?. (?. a b) c))"},
      {"a?.#b", "(chain (?.# a b))"},
      {"super.x; super[y]; super()", "(. super x); ([] super y); (call super)"},
      {"import.meta.url", "(. import.meta url)"},
  });
}

TEST(ExpressionTest, ArrowFunctions) {
  // A parenthesis reads the same at first whether it opens parameters or an expression; compare
  // `(a, b) => a` with `(a, b)`. Likewise `async` can be a parameter name, a called function or
  // the marker of an async arrow, depending on what follows. In `a ? (b) : c => d` the `(b)` has
  // to stay an expression, so that the conditional gets its `:`.
  expect_shapes({
      {"x => x * 2", "(=> (params x) (* x 2))"},
      {"(a, b) => a", "(=> (params a b) a)"},
      {"(a = 1) => a", "(=> (params (default a 1)) a)"},
      {"({a}) => a", "(=> (params (object-pattern a)) a)"},
      {"([a, , b]) => a", "(=> (params (array-pattern a hole b)) a)"},
      {"(...rest) => 0", "(=> (params (rest rest)) 0)"},
      {"() => {}", "(=> (params) (body))"},
      {"() => { 'use strict'; a }", "(=> (params) (body (directive 'use strict') a))"},
      {"async (x) => x", "(async=> (params x) x)"},
      {"async x => await x", "(async=> (params x) (await x))"},
      {"async => async", "(=> (params async) async)"},
      {"async(a, b)", "(call async a b)"},
      // A spread argument first still leaves a call.
      {"async(...a)", "(call async (... a))"},
      {"async(...a, b)", "(call async (... a) b)"},
      {"async (...a) => a", "(async=> (params (rest a)) a)"},
      {"(a) => (b) => c", "(=> (params a) (=> (params b) c))"},
      {"a ? (b) : c => d", "(? a (paren b) (=> (params c) d))"},
      {"(a, b)", "(paren (, a b))"},
  });
  // `async` and its arrow on different lines are two things.
  EXPECT_EQ(parse("async\nx => x").tree(), "async; (=> (params x) x)");
  // `=>` after a line break is reported and still read.
  const Parsed late = parse("x\n=> y");
  // The error leaves the tree complete: the arrow has its parameter and body as if both were on
  // one line.
  EXPECT_EQ(late.tree(), "(=> (params x) y)");
  EXPECT_EQ(late.messages(), Messages{"Line terminator not permitted before arrow"});
  EXPECT_EQ(late.result.errors[0].help(), "Remove the line break before here");
}

TEST(ExpressionTest, ArrowTrialIsNotRepeatedAtTheSameParenthesis) {
  // `(a = (a = ...` may open parameters at every level, and a trial of the
  // outer level parses the inner ones. A failed trial is remembered by its
  // offset, so each level is tried once; retrying them would take 2^levels
  // steps.
  const uint32_t levels = 96;
  // There is no `=>` anywhere in this text, so the trial fails at each of the 96 levels.
  std::string text;
  for (uint32_t i = 0; i < levels; ++i) text += "(a = ";
  text += "a";
  for (uint32_t i = 0; i < levels; ++i) text += ")";
  const Parsed p = parse(text);
  EXPECT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
  // One level prints as the 12 characters `(paren (= a `, so comparing 24 checks the two outermost
  // levels without spelling out the rest.
  EXPECT_EQ(p.tree().substr(0, 24), "(paren (= a (paren (= a ");
}

TEST(ExpressionTest, ArrowTrialFailedInAsyncParametersIsTriedAgainInCallArguments) {
  // `async(` is tried as async parameters first, where `await` is an
  // operator and `(p = await)` cannot be a head; read again as a call, the
  // same `(` opens an arrow.
  expect_shapes_as(script(), {
      {"async({[(p = await) => 0]: 0})",
       "(call async (object (prop ([] (=> (params (default p await)) 0)) 0)))"},
      {"async({[(p = await) => 0]: 0}, ...b)",
       "(call async (object (prop ([] (=> (params (default p await)) 0)) 0)) (... b))"},
  });
  // Each level is still tried a bounded number of times: once in each
  // context it is read in.
  const uint32_t levels = 48;
  // Each level puts an arrow with a default value into a computed key of an object passed to
  // `async(`, and that default holds the next level. The innermost default is the name `await`.
  std::string text;
  for (uint32_t i = 0; i < levels; ++i) text += "async({[(a = ";
  text += "await";
  for (uint32_t i = 0; i < levels; ++i) text += ") => 0]: 0})";
  // The source has to be a script, where `await` outside async code is an ordinary name; at the
  // top level of a module it is an operator.
  const Parsed p = parse(text, script());
  // Getting here in reasonable time is part of the check: work that doubled with each level would
  // need about 2^48 steps.
  EXPECT_TRUE(p.result.errors.empty()) << ::testing::PrintToString(p.messages());
}

TEST(ExpressionTest, ObjectLiterals) {
  // `get`, `set`, `async` and `static` are plain names unless the following token makes them
  // modifiers: `get a() {}` is an accessor, `get: 2` a property and `get }` a shorthand. Reserved
  // words may be keys, as in `if: 1`, but not shorthands.
  expect_shapes({
      {"x = {a: 1, b, 'c': 2, 3: 4, [k]: 5, ...r}",
       "(= x (object (prop a 1) (shorthand b) (prop 'c' 2) (prop 3 4) (prop ([] k) 5) (... r)))"},
      {"x = { get a() {}, set a(v) {} }",
       "(= x (object (get a (function (params) (body))) (set a (function (params v) (body)))))"},
      {"x = { m() {}, async *g() {}, get }",
       "(= x (object (method m (function (params) (body))) (method g (async-function* (params) "
       "(body))) (shorthand get)))"},
      {"x = { async, static: 1, get: 2 }",
       "(= x (object (shorthand async) (prop static 1) (prop get 2)))"},
      {"x = { if: 1, class: 2 }", "(= x (object (prop if 1) (prop class 2)))"},
  });
  // The parentheses keep the opening `{` from being read as a block, so the walk to the object
  // goes through a parenthesized expression.
  const Parsed p = parse("({ get a() {}, set a(v) {}, m() {} })");
  const auto* object = p.result.program->body[0]
                           .as_expression_statement()
                           ->expression.as_parenthesized_expression()
                           ->expression.as_object_expression();
  const ast::ObjectProperty* getter = object->properties[0].as_object_property();
  EXPECT_EQ(getter->kind, ast::PropertyKind::Get);
  // `kind` and `method` are separate: an accessor has its own kind and is not a method, although
  // it is written like one, while `m() {}` sets `method`.
  EXPECT_FALSE(getter->method);
  EXPECT_EQ(object->properties[1].as_object_property()->kind, ast::PropertyKind::Set);
  EXPECT_TRUE(object->properties[2].as_object_property()->method);
}

TEST(ExpressionTest, AssignmentTargetsFromLiterals) {
  // A literal on the left of `=` has to come out as a target. `{b = 1}` is valid only that way,
  // which is why in `a = {b = 1} = c` the middle part is the target of the inner assignment.
  // Parentheses around a simple name disappear, as in `((a)) = 1`, whereas around an array literal
  // they are an error listed in the diagnostics. The rest element of an array target may itself be
  // a pattern.
  expect_shapes({
      {"[a, , b = 1, ...c] = d", "(= (array-target a hole (default b 1) (rest c)) d)"},
      {"({a, b: c, d = 1, ...e} = f)",
       "(paren (= (object-target (a) (: b c) (d = 1) (rest e)) f))"},
      {"({a: [b, {c}]} = d)",
       "(paren (= (object-target (: a (array-target b (object-target (c))))) d))"},
      {"[a.b, c[d]] = e", "(= (array-target (. a b) ([] c d)) e)"},
      {"[...[a]] = arr", "(= (array-target (rest (array-target a))) arr)"},
      {"((a)) = 1", "(= a 1)"},
      {"a = {b = 1} = c", "(= a (= (object-target (b = 1)) c))"},
  });
}

TEST(ExpressionTest, WithoutPreservedParentheses) {
  expect_shapes(
      {
          {"(a)", "a"},
          {"(a, b)", "(, a b)"},
          {"(-a) ** b", "(** (- a) b)"},
          {"(a || b) ?? c", "(?? (|| a b) c)"},
          {"(a) => a", "(=> (params a) a)"},
      },
      module(), without_parens());
  // The sequence spans its expressions, not the parentheses.
  const Parsed p = parse("(a, b)", module(), without_parens());
  // In `(a, b)` the `a` starts at 1 and the `b` ends at 5.
  EXPECT_EQ(p.result.program->body[0].as_expression_statement()->expression.span(), Span(1, 5));
  const Parsed q = parse("(a, b)");
  // With parentheses preserved the outermost node is the parenthesized expression, which covers
  // all six characters.
  EXPECT_EQ(q.result.program->body[0].as_expression_statement()->expression.span(), Span(0, 6));
}

TEST(ExpressionTest, StatementsAndAutomaticSemicolons) {
  // A line break ends a statement only where the next token cannot go on with it: `a\n(b)` is a
  // call, but `++` after a break belongs to what follows. A `yield` followed by a break has no
  // operand. Directives stop at the first statement that is not a bare string, so `('b')` is an
  // expression and the `'c'` after it is one too. Outside a generator `yield(x)` is read as a
  // call.
  expect_shapes({
      {"a\nb", "a; b"},
      {"a\n++b", "a; (pre++ b)"},
      {"a\n(b)", "(call a b)"},
      {"{ a; b }", "(block a b)"},
      {"a: b", "(label a b)"},
      {";", "empty"},
      {"\"use strict\"; ('b'); 'c';", "(directive use strict); (paren 'b'); 'c'"},
      {"function* g() { yield\nx }", "(function* g (params) (body (yield) x))"},
      {"function* g() { yield\n; x }", "(function* g (params) (body (yield) x))"},
      {"yield(x)", "(call yield x)"},
      {"let = 1; let.x; let(y)", "(= let 1); (. let x); (call let y)"},
  });
  // A parenthesized name labels nothing.
  EXPECT_EQ(
      parse("(a): b").messages(),
      Messages{"Expected a semicolon or an implicit semicolon after a statement, but found none"});
}

TEST(ExpressionTest, Diagnostics) {
  // `messages` is the full list in order, so an additional follow-on error fails a case just as a
  // missing one does. Rows with an empty list are the accepted neighbours of a rejected form, such
  // as `(-a) ** b` next to `-a ** b`. Some mistakes yield two messages, for instance a bad regular
  // expression flag. In `(1) => x` the head cannot be parameters, so `(1)` stands as an expression
  // and the error is about the statement that should have ended before `=>`.
  const struct {
    std::string_view source;
    Messages messages;
  } cases[] = {
      {"-a ** b",
       {"A unary expression with the '-' operator cannot be used as the left operand of an "
        "exponentiation expression"}},
      {"typeof a ** b",
       {"A unary expression with the 'typeof' operator cannot be used as the left operand of an "
        "exponentiation expression"}},
      {"async function f() { await a ** b }",
       {"A unary expression with the 'await' operator cannot be used as the left operand of an "
        "exponentiation expression"}},
      {"(-a) ** b", {}},
      {"a ?? b || c", {"Logical expressions and coalesce expressions cannot be mixed"}},
      {"a || b ?? c", {"Logical expressions and coalesce expressions cannot be mixed"}},
      {"a && b ?? c", {"Logical expressions and coalesce expressions cannot be mixed"}},
      {"(a || b) ?? c", {}},
      {"a ?? (b && c)", {}},
      {"(a,)", {"Parenthesized expressions may not have a trailing comma."}},
      {"()", {"Empty parenthesized expression"}},
      {"(1) => x",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"/a/gg", {"Flag g is mentioned twice in regular expression literal", "Unexpected token"}},
      {"/a/q", {"Unexpected flag q in regular expression literal", "Unexpected token"}},
      {"x = /a", {"Unterminated regular expression", "Unexpected token"}},
      {"/a/uv", {"The 'u' and 'v' regular expression flags cannot be enabled at the same time"}},
      {"a b", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"f(a b)", {"Expected `,` or `)` but found `Identifier`"}},
      {"[a b]", {"Expected `,` or `]` but found `Identifier`"}},
      {"({a b})", {"Expected `,` or `}` but found `Identifier`"}},
      {"a ? b", {"Expected `:` but found `EOF`"}},
      {"`a${b c}`", {"Expected `}` but found `Identifier`"}},
      {"super;", {"'super' can only be used with function calls or in property accesses"}},
      {"new super()", {"'new super()' is not allowed"}},
      {"new a?.b()", {"Invalid optional chain from new expression."}},
      {"new.foo", {"The only valid meta property for new is new.target"}},
      {"import.foo",
       {"The only valid property accesses on import are `import.meta`, `import.source()`, and "
        "`import.defer()`"}},
      {"a?.;", {"Identifier expected after '?.'"}},
      {"a?.b`x`", {"Tagged template expressions are not permitted in an optional chain"}},
      {"super.#x", {"Private fields cannot be accessed on super"}},
      {"#x in #y in z", {"Unexpected private identifier"}},
      {"a + #x", {"Unexpected private identifier"}},
      {"([a]) = b", {"Cannot assign to this expression"}},
      {"[a] += b", {"Invalid left-hand side in assignment"}},
      {"f() = 1", {"Cannot assign to this expression"}},
      {"a?.b = 1", {"Cannot assign to this expression"}},
      {"1++", {"Cannot assign to this expression"}},
      {"[a, ...b, c] = arr", {"Spread must be last element"}},
      {"[...(a), ] = arr", {"A rest parameter or binding pattern may not have a trailing comma."}},
      {"({...[a]} = o)", {"Invalid rest element target in destructuring assignment"}},
      {"[...a()] = arr",
       {"Invalid rest element target in destructuring assignment",
        "Cannot assign to this expression"}},
      {"[a += 1] = arr", {"Only '=' operator can be used for specifying default value."}},
      {"yield 1", {"A 'yield' expression is only allowed in a generator body."}},
      {"function* g() { x = { yield } }", {"Expected `:` but found `}`"}},
      {"x = \\u0061sync function () {}", {"Keywords cannot contain escape characters"}},
      {"<a>", {"Unexpected JSX expression"}},
      {"({ \"a\" })", {"Expected `:` but found `}`"}},
      {"x = {#y: 1}", {"Private identifier '#y' is not allowed in property names"}},
      {"function f() { await x }",
       {"`await` is only allowed within async functions and at the top levels of modules"}},
  };
  for (const auto& c : cases) {
    // The source is printed on failure because all rows share one assertion.
    EXPECT_EQ(parse(c.source).messages(), c.messages) << c.source;
  }
}

TEST(ExpressionTest, DiagnosticLabelsAndHelps) {
  const Parsed list = parse("f(a b)");
  const NuvDiagnostic& d = list.only_error();
  // The labels are indexed below, so their number is asserted first.
  ASSERT_EQ(d.labels().size(), 2u);
  // In `f(a b)` the first label marks the token that was found, `b` at 4, and the second the
  // parenthesis at 1 that is still open.
  EXPECT_EQ(d.labels()[0].span, Span(4, 5));
  EXPECT_EQ(d.labels()[0].label->as_str(), "`,` or `)` expected");
  EXPECT_EQ(d.labels()[1].span, Span(1, 2));
  EXPECT_EQ(d.labels()[1].label->as_str(), "Opened here");

  const Parsed conditional = parse("a ? b c");
  const NuvDiagnostic& colon = conditional.only_error();
  EXPECT_EQ(colon.message(), "Expected `:` but found `Identifier`");
  ASSERT_EQ(colon.labels().size(), 2u);
  EXPECT_EQ(colon.labels()[0].label->as_str(), "`:` expected");
  EXPECT_EQ(colon.labels()[1].label->as_str(), "Conditional starts here");
  // The second label points at the `?` at offset 2, not at the start of the condition.
  EXPECT_EQ(colon.labels()[1].span, Span(2, 3));

  const Parsed mixed = parse("a ?? b || c");
  EXPECT_EQ(mixed.only_error().help(), "Wrap either expression by parentheses");
  EXPECT_EQ(mixed.only_error().labels()[0].span, Span(0, 11));

  const Parsed unary = parse("-a ** b");
  EXPECT_EQ(unary.only_error().help(),
            "Wrap the unary expression in parentheses to make the precedence explicit");
  // Only the unary operand `-a` is marked, since that is the part to be wrapped.
  EXPECT_EQ(unary.only_error().labels()[0].span, Span(0, 2));

  const Parsed comma = parse("(a,)");
  EXPECT_EQ(comma.only_error().help(), "Remove the trailing comma here");
  // The label is on the comma at offset 2 alone.
  EXPECT_EQ(comma.only_error().labels()[0].span, Span(2, 3));

  const Parsed jsx = parse("<a>");
  EXPECT_EQ(jsx.only_error().help(),
            "JSX syntax is disabled and should be enabled via the parser options");

  // Inside a generator `yield + 1` yields the operand `+1`; it is not an addition to a name.
  const Parsed yield = parse("function* g() { a = yield + 1 }");
  EXPECT_TRUE(yield.result.errors.empty());
  // A key may be called `yield` even here, and a `yield` directly before `;` is complete without
  // an operand.
  const Parsed generator_name = parse("function* g() { x = { yield: 1 }; y = yield; }");
  EXPECT_TRUE(generator_name.result.errors.empty());
}

TEST(ExpressionTest, IdentifiersInAsyncAndGeneratorContexts) {
  const Parsed p = parse("async function f() { x = (a) => { var y = 1 } }");
  (void)p;
  // The parameters of an async function already count as async context, so the shorthand binding
  // `{await}` is rejected before the body begins.
  EXPECT_EQ(parse("async function f({await}) {}").messages(),
            Messages{"Cannot use `await` as an identifier in an async context"});
  const Parsed y = parse("function* g({yield}) {}");
  EXPECT_EQ(y.messages(), Messages{"Cannot use `yield` as an identifier in a generator context"});
  EXPECT_FALSE(y.result.errors[0].help());
  // A script would allow `await` as a name elsewhere, but the parameter of an async arrow falls
  // under the async rule.
  EXPECT_EQ(parse("x = async await => 1", script()).messages(),
            Messages{"Cannot use `await` as an identifier in an async context"});
}

TEST(ExpressionTest, V8Intrinsics) {
  ParseOptions options;
  options.allow_v8_intrinsics = true;
  const Parsed p = parse("%DebugPrint(a, ...x)", module(), options);
  EXPECT_EQ(p.tree(), "(%DebugPrint a (... x))");
  // The spread is reported and still kept in the tree above.
  EXPECT_EQ(p.messages(), Messages{"V8 runtime calls cannot have spread elements as arguments"});
  // The label covers just the three dots at 15 to 18, not the `x` behind them.
  EXPECT_EQ(p.result.errors[0].labels()[0].span, Span(15, 18));
  // Without the option a `%` where an operand is due is an ordinary unexpected token.
  EXPECT_EQ(parse("%DebugPrint(a)").messages(), Messages{"Unexpected token"});
}

TEST(ExpressionTest, AnnotationCommentsMarkCallsAndFunctions) {
  // `annotation` records whether the comment found something to mark. Before a call, a `new` or a
  // function it becomes an `Attached` value and the tree shows `pure`; before a plain name it
  // keeps the unattached value. In `a.b().c` the mark goes to the inner call, not to the member
  // access around it.
  const struct {
    std::string_view source;
    std::string_view tree;
    ast::CommentAnnotation annotation;
  } cases[] = {
      {"/*#__PURE__*/ f()", "(pure-call f)", ast::CommentAnnotation::PureAttached},
      {"/*#__PURE__*/ new C()", "(pure-new C)", ast::CommentAnnotation::PureAttached},
      {"/*#__PURE__*/ a.b().c", "(. (pure-call (. a b)) c)", ast::CommentAnnotation::PureAttached},
      {"/*#__PURE__*/ a", "a", ast::CommentAnnotation::Pure},
      {"/*#__NO_SIDE_EFFECTS__*/ (function () {})", "(paren (function pure pife (params) (body)))",
       ast::CommentAnnotation::NoSideEffectsAttached},
      {"x = /*#__NO_SIDE_EFFECTS__*/ () => {}", "(= x (=> pure (params) (body)))",
       ast::CommentAnnotation::NoSideEffectsAttached},
      {"/*#__NO_SIDE_EFFECTS__*/ function f() {}", "(function pure f (params) (body))",
       ast::CommentAnnotation::NoSideEffectsAttached},
      {"/*#__NO_SIDE_EFFECTS__*/ a", "a", ast::CommentAnnotation::NoSideEffects},
      // Inside parentheses the arrow-function trial reads these first and
      // is abandoned; the expression that follows still takes them.
      {"(x = /*#__PURE__*/ new C(), 1)", "(paren (, (= x (pure-new C)) 1))",
       ast::CommentAnnotation::PureAttached},
      {"(x = /*#__PURE__*/ f())", "(paren (= x (pure-call f)))", ast::CommentAnnotation::PureAttached},
      {"(x = /*#__NO_SIDE_EFFECTS__*/ function () {}, 1)",
       "(paren (, (= x (function pure (params) (body))) 1))",
       ast::CommentAnnotation::NoSideEffectsAttached},
      {"(x = /*#__PURE__*/ f()) => x", "(=> (params (default x (pure-call f))) x)",
       ast::CommentAnnotation::PureAttached},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.source);
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    // The count of one also guards the rows where the text is read twice: an abandoned arrow trial
    // must not leave a second copy of the comment.
    ASSERT_EQ(p.result.program->comments.len(), 1u) << c.source;
    EXPECT_EQ(p.result.program->comments[0].annotation, c.annotation) << c.source;
  }
  // A function alone in parentheses is marked so the printer keeps them.
  EXPECT_EQ(parse("(function () {})").tree(), "(paren (function pife (params) (body)))");
  // The mark, printed as `pife`, applies to an arrow as well as to a `function`.
  EXPECT_EQ(parse("(() => 1)").tree(), "(paren (=> pife (params) 1))");
}

TEST(ExpressionTest, Spans) {
  const Parsed p = parse("x = a + b * c;");
  const ast::ExpressionStatement* s = p.result.program->body[0].as_expression_statement();
  EXPECT_EQ(s->span, Span(0, 14));  // with its semicolon
  const ast::AssignmentExpression* a = s->expression.as_assignment_expression();
  // The assignment stops at 13, before the semicolon that its statement includes.
  EXPECT_EQ(a->span, Span(0, 13));
  EXPECT_EQ(a->right.span(), Span(4, 13));
  // `b * c` starts at `b`, offset 8, and shares its end with the sum and the assignment around it.
  EXPECT_EQ(a->right.as_binary_expression()->right.span(), Span(8, 13));
  const Parsed call = parse("a.b(c)?.d");
  // The later `?.` does not move the start: the chain covers all nine characters from `a` on.
  EXPECT_EQ(call.result.program->body[0].as_expression_statement()->expression.span(), Span(0, 9));
  // A binary expression starts at its first token, parentheses included.
  const Parsed paren = parse("(a) + b", module(), without_parens());
  EXPECT_EQ(paren.result.program->body[0].as_expression_statement()->expression.span(), Span(0, 7));
}

}  // namespace
}  // namespace nuv::parser::testing
