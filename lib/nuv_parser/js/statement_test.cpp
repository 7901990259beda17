// Statements, variable declarations and `for` loops through `parse_source`:
// tree shapes, spans, automatic semicolons, the diagnostics of the
// statement grammar, annotation comments, and deep nesting on a small stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_parser/cursor/parser_impl.h"
#include "nuv_parser/parser/parser_test_util.h"

namespace nuv::parser::testing {
namespace {

// The default is a script, because several shapes use `await`, `let` or `with` in ways a module
// forbids.
void expect_shapes(std::initializer_list<ShapeCase> cases, SourceType type = script()) {
  expect_shapes_as(type, cases);
}

// Here the default is a module, so cases that need script rules, such as a top-level `for await`
// being an error, pass `script()` themselves.
void expect_messages(std::initializer_list<MessageCase> cases, SourceType type = module()) {
  expect_messages_as(type, cases);
}

// The reference points into the program held by `p`, so `p` must outlive it, and the body must not
// be empty.
const ast::Statement& first_statement(const Parsed& p) { return p.result.program->body[0]; }

TEST(StatementTest, ControlFlowShapes) {
  // Each pair gives a source and its printed tree. Sibling statements are joined by `; `, which
  // makes statement boundaries visible: `do x; while (y) z` has to print `z` as a second
  // statement.
  expect_shapes({
      {"if (a) b; else c", "(if a b c)"},
      {"if (a, b) x;", "(if (, a b) x)"},
      {"if (a) if (b) c; else d", "(if a (if b c d))"},
      {"if (a) {} else if (b) {} else {}", "(if a (block) (if b (block) (block)))"},
      {"while (a) b", "(while a b)"},
      {"do x; while (y) z", "(do x y); z"},
      {"do x\nwhile (y)\nz", "(do x y); z"},
      {"do ; while (y);;", "(do empty y); empty"},
      {"with (o) x", "(with o x)"},
      {"debugger; debugger\n;", "debugger; debugger"},
      {";", "empty"},
      {"a: b: c", "(label a (label b c))"},
      {"l: while (a) { break l; continue l; break; continue }",
       "(label l (while a (block (break l) (continue l) (break) (continue))))"},
      {"while (a) break\nl", "(while a (break)); l"},
      {"while (a) { continue }", "(while a (block (continue)))"},
      {"function f() { return a, b }", "(function f (params) (body (return (, a b))))"},
      {"function f() { return\nx }", "(function f (params) (body (return) x))"},
      {"function f() { return; }", "(function f (params) (body (return)))"},
      {"function f() { return }", "(function f (params) (body (return)))"},
      // A `;` on the next line still ends the `return`; no empty statement.
      {"function f() { return\n; }", "(function f (params) (body (return)))"},
      {"function f() { if (a) return\n; else b() }",
       "(function f (params) (body (if a (return) (call b))))"},
      {"function f() { return\n;\nx }", "(function f (params) (body (return) x))"},
      {"while (a) { break\n; continue\n; }", "(while a (block (break) (continue)))"},
      {"if (a) debugger\n; else b", "(if a debugger b)"},
      {"throw new E()", "(throw (new E))"},
      {"throw a, b;", "(throw (, a b))"},
      {"try {} catch (e) {} finally {}", "(try (block) (catch e (block)) (finally (block)))"},
      {"try { a } catch { b }", "(try (block a) (catch (block b)))"},
      {"try {} finally { x }", "(try (block) (finally (block x)))"},
      {"try {} catch ([a, {b}]) {}",
       "(try (block) (catch (array-pattern a (object-pattern b)) (block)))"},
      {"switch (x) { case 1: a; b; case 2: default: c }",
       "(switch x (case 1 a b) (case 2) (default c))"},
      {"switch (x) {}", "(switch x)"},
      {"switch (a, b) { case c, d: { e } }", "(switch (, a b) (case (, c d) (block e)))"},
      {"a\n++b", "a; (pre++ b)"},
      {"a\n(b)", "(call a b)"},
      {"{ a } b", "(block a); b"},
  });
}

TEST(StatementTest, DirectivePrologue) {
  // The parenthesized `("b")` ends the prologue, so the `"c"` after it prints as a plain string.
  // `'a' + b` starts with a string, but the statement's expression is the sum, so it is no
  // directive either.
  expect_shapes({
      {"'use strict'; (\"b\"); \"c\";", "(directive use strict); (paren \"b\"); \"c\""},
      {"'a'\n'b'\nx; 'c'", "(directive a); (directive b); x; 'c'"},
      {"function f() { 'x'; 'y'; z }",
       "(function f (params) (body (directive 'x') (directive 'y') z))"},
      {"'a' + b", "(+ 'a' b)"},
  });
}

TEST(StatementTest, VariableDeclarationShapes) {
  // Sources where the keyword really binds names. Holes, defaults, rests and nested patterns print
  // as parts of the pattern, and a line break between `let` and the name changes nothing.
  expect_shapes({
      {"var a = 1, b;", "(var (= a 1) b)"},
      {"let a, [b, , c] = d, {e, f: g = 1} = h;",
       "(let a (= (array-pattern b hole c) d) (= (object-pattern e (: f (default g 1))) h))"},
      {"const a = 1, {b} = c, [d] = e",
       "(const (= a 1) (= (object-pattern b) c) (= (array-pattern d) e))"},
      {"let\nx = 1", "(let (= x 1))"},
      {"let {a, ...b} = c", "(let (= (object-pattern a (rest b)) c))"},
      {"let [a = 1, [b], ...[c]] = d",
       "(let (= (array-pattern (default a 1) (array-pattern b) (rest (array-pattern c))) d))"},
      {"using x = a, y = b;", "(using (= x a) (= y b))"},
      {"async function f() { await using x = y; }",
       "(async-function f (params) (body (await-using (= x y))))"},
      {"{ using x = a }", "(block (using (= x a)))"},
  });
  // `let`, `using` and `await` as plain names.
  expect_shapes({
      {"let;", "let"},
      {"let = 1", "(= let 1)"},
      {"let.x; let(x); let?.y", "(. let x); (call let x); (chain (?. let y))"},
      {"let in o; let instanceof C", "(in let o); (instanceof let C)"},
      {"let\n;", "let"},
      {"if (a) let\nb = 1", "(if a let); (= b 1)"},
      {"if (a) let(b)", "(if a (call let b))"},
      {"using\nx = 1", "using; (= x 1)"},
      {"using [a] = b", "(= ([] using a) b)"},
      {"using(x); using.y", "(call using x); (. using y)"},
      {"await\nusing\nx", "await; using; x"},
      {"await(using)", "(call await using)"},
      {"var let = 1, using, await", "(var (= let 1) using await)"},
  });
}

TEST(StatementTest, LetAsANameBeforeLogicalOperatorsAndCommas) {
  // `let` stays a name before the logical operators and in a comma
  // sequence, as before every other binary operator.
  expect_shapes({
      {"let && b", "(&& let b)"},
      {"let || b; let ?? c", "(|| let b); (?? let c)"},
      {"let = 1, b = 2", "(, (= let 1) (= b 2))"},
      {"let + 1, b", "(, (+ let 1) b)"},
  });
}

TEST(StatementTest, LetAloneOrUpdated) {
  // Where no binding can follow, `let` is a name on its own; `++` and `--`
  // on the same line update it, on the next line they start a statement.
  expect_shapes({
      {"let", "let"},
      {"let\n", "let"},
      {"{ let }", "(block let)"},
      {"let++", "(post++ let)"},
      {"let--;", "(post-- let)"},
      {"let\n++x", "let; (pre++ x)"},
      {"let\n--x", "let; (pre-- x)"},
      {"let\n1", "let; 1"},
      {"if (a) let++", "(if a (post++ let))"},
      {"if (a) let", "(if a let)"},
      {"let\nx", "(let x)"},
      {"let\n[a] = b", "(let (= (array-pattern a) b))"},
  });
}

TEST(StatementTest, ForShapes) {
  // The three parts of a plain loop print as `none` when left out. Parentheses matter: `(a in b)`
  // keeps its `in` as an operator, so the loop stays a plain `for`, and `(async) of` is allowed
  // where a bare `async of` is an error.
  expect_shapes({
      {"for (;;) {}", "(for none none none (block))"},
      {"for (var i = 0, j; i < n; i++) x", "(for (var (= i 0) j) (< i n) (post++ i) x)"},
      {"for (i = 0; ; ) ;", "(for (= i 0) none none empty)"},
      {"for ((a in b);;) ;", "(for (paren (in a b)) none none empty)"},
      {"for (x in y) z", "(for-in x y z)"},
      {"for (x in a, b) ;", "(for-in x (, a b) empty)"},
      {"for (var x = 1 in y) ;", "(for-in (var (= x 1)) y empty)"},
      {"for (const k in o) ;", "(for-in (const k) o empty)"},
      {"for (let [a, b] of c) d", "(for-of (let (array-pattern a b)) c d)"},
      {"for (a.b of c) ;", "(for-of (. a b) c empty)"},
      {"for ([a, b] of c) ;", "(for-of (array-target a b) c empty)"},
      {"for ({a = 1} of c) ;", "(for-of (object-target (a = 1)) c empty)"},
      {"for (x of a = b) ;", "(for-of x (= a b) empty)"},
      {"for (let in x) ;", "(for-in let x empty)"},
      {"for (let.x in y) ;", "(for-in (. let x) y empty)"},
      {"for (async in x) ;", "(for-in async x empty)"},
      {"for ((async) of x) ;", "(for-of async x empty)"},
      {"for (using of y) ;", "(for-of using y empty)"},
      {"for (using in y) ;", "(for-in using y empty)"},
      {"for (using x of y) ;", "(for-of (using x) y empty)"},
      {"for (using of = a;;) ;", "(for (using (= of a)) none none empty)"},
      {"for (using.x of y) ;", "(for-of (. using x) y empty)"},
      // Only an unescaped `of` after `using` is the loop keyword.
      {"for (using o\\u0066 of []) ;", "(for-of (using of) (array) empty)"},
      {"async function f() { for await (using \\u006ff of []) ; }",
       "(async-function f (params) (body (for-await-of (using of) (array) empty)))"},
      {"for (;;) for (;;) ;", "(for none none none (for none none none empty))"},
      {"async function f() { for await (x of y) ; }",
       "(async-function f (params) (body (for-await-of x y empty)))"},
      {"async function f() { for await (using x of y) ; }",
       "(async-function f (params) (body (for-await-of (using x) y empty)))"},
      {"async function f() { for (await using x of y) ; }",
       "(async-function f (params) (body (for-of (await-using x) y empty)))"},
  });
  // In a module `for await` may stand at the top level; the other uses of it in this test are
  // wrapped in an async function because they are parsed as scripts.
  expect_shapes({{"for await (x of y) ;", "(for-await-of x y empty)"}}, module());
}

TEST(StatementTest, Spans) {
  {
    // The declaration's 13 characters include the semicolon, while the two spaces and `x` after it
    // stay outside. Each declarator covers just its name and initializer: `a = 1` is 4 to 9 and
    // `b` is 11 to 12, without `var` or the comma.
    const Parsed p = parse("var a = 1, b;  x");
    const ast::VariableDeclaration* d = first_statement(p).as_variable_declaration();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->span, Span(0, 13));
    EXPECT_EQ(d->declarations[0].span, Span(4, 9));
    EXPECT_EQ(d->declarations[1].span, Span(11, 12));
  }
  {
    // A statement ends with its semicolon; without one, at its last token.
    const Parsed p = parse("a;b\nfunction f() { return\n}");
    EXPECT_EQ(p.result.program->body[0].span(), Span(0, 2));
    EXPECT_EQ(p.result.program->body[1].span(), Span(2, 3));
    const ast::Function* f = p.result.program->body[2].as_function_declaration();
    // The `return` is ended by the line break, so its span is the bare keyword, 19 to 25, and does
    // not reach the brace on the next line.
    EXPECT_EQ(f->body->statements[0].span(), Span(19, 25));
  }
  {
    const Parsed p = parse("for (let i in o) { }");
    const ast::ForInStatement* loop = first_statement(p).as_for_in_statement();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->span, Span(0, 20));
    // The left side is the declaration `let i`, from the keyword at 5 to the end of the name at
    // 10; the `in` is not part of it.
    EXPECT_EQ(loop->left.span(), Span(5, 10));
  }
  {
    const Parsed p = parse("switch (x) { case 1: a; default: }");
    const ast::SwitchStatement* s = first_statement(p).as_switch_statement();
    ASSERT_EQ(s->cases.len(), 2u);
    // The first clause ends behind the semicolon of `a;` at 23. The `default` clause has no
    // statements and ends behind its colon at 32, although the closing brace is only at 33.
    EXPECT_EQ(s->cases[0].span, Span(13, 23));
    EXPECT_EQ(s->cases[1].span, Span(24, 32));
    EXPECT_EQ(s->span, Span(0, 34));
  }
  {
    const Parsed p = parse("do x; while (y) z");
    // Without a semicolon the statement ends at the closing parenthesis, offset 15. When `;` is
    // written, as in the next source, it belongs to the statement and the end moves to 16.
    EXPECT_EQ(first_statement(p).span(), Span(0, 15));
    const Parsed q = parse("do x; while (y);");
    EXPECT_EQ(first_statement(q).span(), Span(0, 16));
  }
  {
    const Parsed p = parse("try {} catch (e) {}");
    const ast::TryStatement* t = first_statement(p).as_try_statement();
    EXPECT_EQ(t->span, Span(0, 19));
    // The handler runs from the `catch` keyword at 7 to the end of its block at 19, and its
    // parameter covers the name without the parentheses.
    EXPECT_EQ(t->handler->span, Span(7, 19));
    EXPECT_EQ(t->handler->param->span, Span(14, 15));
  }
}

TEST(StatementTest, SemicolonInsertion) {
  // A line break, a closing brace or the end of input stands in for the semicolon. In `do x while
  // (y)` the missing one is that of the body `x`, since nothing separates it from `while`.
  expect_messages({
      {"a b", {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"a\nb", {}},
      {"{ a } ", {}},
      {"{ a }", {}},
      {"do x while (y)",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"debugger x",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"var a = 1 b",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
  });
  const Parsed p = parse("a b");
  // The label is an empty span right behind `a`, where the semicolon would go, and not at `b`,
  // where the problem is noticed.
  EXPECT_EQ(p.only_error().labels()[0].span, Span(1, 1));
  EXPECT_EQ(p.only_error().help(), "Try inserting a semicolon here");
}

TEST(StatementTest, RestrictedProductions) {
  // Parsed as scripts, where a top-level `return` is an error. A class static block gets its own
  // message, because it is neither a function body nor the top level.
  expect_messages(
      {
          {"return", {"A 'return' statement can only be used within a function body."}},
          {"return 1;", {"A 'return' statement can only be used within a function body."}},
          {"function f() { return 1 }", {}},
          {"class A { static { return } }",
           {"A 'return' statement cannot be used inside a class static block."}},
      },
      script());
  // A CommonJS file is run inside a function, so its top-level `return` is accepted without the
  // option used just below.
  expect_messages({{"return x", {}}}, commonjs());
  ParseOptions options;
  options.allow_return_outside_function = true;
  EXPECT_TRUE(parse("return x", script(), options).result.errors.empty());

  const Parsed top = parse("  return\n", script());
  // The label covers the keyword alone: two spaces come first, so `return` is 2 to 8.
  EXPECT_EQ(top.only_error().labels()[0].span, Span(2, 8));
  EXPECT_EQ(top.only_error().inner().code.number.value_or(""), "1108");

  const Parsed t = parse("throw\nx", script());
  EXPECT_EQ(t.messages(), Messages{"Illegal newline after throw"});
  // Two labels: `throw` itself at 0 to 5, and the token found on the next line, `x` at 6 to 7.
  ASSERT_EQ(t.only_error().labels().size(), 2u);
  EXPECT_EQ(t.only_error().labels()[0].label->as_str(), "throw starts here");
  EXPECT_EQ(t.only_error().labels()[0].span, Span(0, 5));
  EXPECT_EQ(t.only_error().labels()[1].label->as_str(), "A newline is not expected here");
  EXPECT_EQ(t.only_error().labels()[1].span, Span(6, 7));
  // The expression after the line break still becomes the argument, so the error costs nothing of
  // the tree.
  EXPECT_EQ(t.tree(), "(throw x)");
}

TEST(StatementTest, StatementErrors) {
  // Each source lists the complete set of messages it may give, so follow-up errors would fail the
  // case. The switch with three `default` clauses yields one message, and a `using` wrapped in a
  // block inside a clause yields none.
  expect_messages({
      {"try {}", {"Missing catch or finally clause"}},
      {"switch (x) { default: default: }",
       {"A 'default' clause cannot appear more than once in a 'switch' statement."}},
      {"switch (x) { default: case 1: default: default: }",
       {"A 'default' clause cannot appear more than once in a 'switch' statement."}},
      {"switch (x) { foo }", {"Expected switch clause"}},
      {"switch (x) { case 1 }", {"Expected `:` but found `}`"}},
      {"switch (x) { case 1: a", {"Expected `}` but found `EOF`"}},
      {"switch (x) { case 1: using y = z; }",
       {"'using' declaration cannot appear in the bare case statement."}},
      {"switch (x) { case 1: { using y = z; } }", {}},
      {"async function f() { switch (x) { default: await using y = z; } }",
       {"'await using' declaration cannot appear in the bare case statement."}},
      {"do ; x (y)", {"Expected `while` but found `Identifier`"}},
      {"if (a x", {"Expected `)` but found `Identifier`"}},
      {"while a", {"Expected `(` but found `Identifier`"}},
      {"break 1", {"Unexpected token"}},
      {"x: break if", {"Unexpected token"}},
      {"@dec foo", {"Unexpected token"}},
      {"{ a; b", {"Expected `}` but found `EOF`"}},
  });
  const Parsed missing = parse("try {}  x");
  // The block of `try {}` ends at 6. The empty span sits there and not at the `x` after the two
  // spaces.
  EXPECT_EQ(missing.only_error().labels()[0].span, Span(6, 6));
  EXPECT_EQ(missing.only_error().help(),
            "Either unwrap this try block or add catch / finally clause");

  const Parsed twice = parse("switch (x) { default: a; case 1: default: b }");
  const NuvDiagnostic& d = twice.only_error();
  EXPECT_EQ(d.inner().code.number.value_or(""), "1113");
  ASSERT_EQ(d.labels().size(), 2u);
  EXPECT_EQ(d.labels()[0].label->as_str(), "First 'default' clause is here.");
  // Both labels cover whole clauses and not just the keyword: `default: a;` is 13 to 24, and
  // `default: b`, which has no semicolon, is 33 to 43.
  EXPECT_EQ(d.labels()[0].span, Span(13, 24));
  EXPECT_EQ(d.labels()[1].label->as_str(), "Another 'default' clause cannot appear here.");
  EXPECT_EQ(d.labels()[1].span, Span(33, 43));

  const Parsed clause = parse("switch (x) { foo }");
  // The label covers the token found in place of a clause, `foo` at 13 to 16.
  EXPECT_EQ(clause.only_error().labels()[0].span, Span(13, 16));
  EXPECT_EQ(clause.only_error().labels()[0].label->as_str(),
            "`case` or `default` clause expected here");
  const Parsed bare = parse("switch (x) { case 1: using y = z; }");
  // The whole declaration is marked with its semicolon, from `using` at 21 to 33.
  EXPECT_EQ(bare.only_error().labels()[0].span, Span(21, 33));
}

TEST(StatementTest, DeclarationErrors) {
  // After `if (a)`, `let [` can only begin a declaration, so it is refused as one. In `if (a) let
  // b = 1` the `let` is read as a name, and the error is the semicolon missing before `b`.
  expect_messages({
      {"const x;", {"Missing initializer in const declaration"}},
      {"const {a};", {"Missing initializer in destructuring declaration"}},
      {"let [a];", {"Missing initializer in destructuring declaration"}},
      {"var {a}, b;", {"Missing initializer in destructuring declaration"}},
      {"let x; var y;", {}},
      {"const a = 1, b;", {"Missing initializer in const declaration"}},
      {"using {a} = b;", {"Using declarations may not have binding patterns."}},
      {"using x;", {"Using declarations must have an initializer."}},
      {"using x = 1, y;", {"Using declarations must have an initializer."}},
      {"let x? = 1;", {"Optional declaration is not allowed here"}},
      {"if (a) let [b] = c", {"Lexical declaration cannot appear in a single-statement context"}},
      {"if (a) const b = 1;", {"Lexical declaration cannot appear in a single-statement context"}},
      {"while (a) using x = y;",
       {"Lexical declaration cannot appear in a single-statement context"}},
      {"l: let\n[a] = b", {"Lexical declaration cannot appear in a single-statement context"}},
      {"if (a) var b = 1;", {}},
      {"if (a) let b = 1",
       {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      {"let 1", {"Unexpected token"}},
      {"const if = 1", {"Identifier expected. 'if' is a reserved word that cannot be used here."}},
      {"function f() { await using x = y; }",
       {"`await` is only allowed within async functions and at the top levels of modules"}},
  });
  const Parsed c = parse("const   x;");
  // The label is on the name at 8, which has no initializer, and not on the `const` keyword.
  EXPECT_EQ(c.only_error().labels()[0].span, Span(8, 9));
  EXPECT_EQ(c.only_error().help(), "Add an initializer (e.g. ` = undefined`) here");
  const Parsed single = parse("if (a) const b = 1; x");
  // The label spans the declaration with its semicolon, 7 to 19, which is the text the help asks
  // to wrap in a block. The `x` after it is a separate statement.
  EXPECT_EQ(single.only_error().labels()[0].span, Span(7, 19));
  EXPECT_EQ(single.only_error().help(), "Wrap this declaration in a block statement");
  const Parsed pattern = parse("using {a} = b;");
  // Points at the binding pattern `{a}`, 6 to 9, the part that a `using` declaration may not have.
  EXPECT_EQ(pattern.only_error().labels()[0].span, Span(6, 9));
  const Parsed optional = parse("let x? = 1;");
  // Just the `?` at 5 is marked, the character the help text says to remove.
  EXPECT_EQ(optional.only_error().labels()[0].span, Span(5, 6));
  EXPECT_EQ(optional.only_error().help(), "Remove the `?`");
}

TEST(StatementTest, ForErrors) {
  // These need script rules: `for (var x = 1 in y)` is tolerated for `var` alone, and a top-level
  // `for await` is an error. Writing `async` with an escape lifts the ban on `async of`, because
  // the rule is about the unescaped word.
  expect_messages(
      {
          {"for (async of x) ;",
           {"The left-hand side of a `for...of` statement may not be `async`"}},
          {"for (\\u0061sync of x) ;", {}},
          {"for (let.x of y) ;",
           {"The left-hand side of a `for...of` statement may not start with `let`"}},
          {"for (let x = 1 in y) ;",
           {"for-in loop variable declaration may not have an initializer"}},
          {"for (const x = 1 in y) ;",
           {"for-in loop variable declaration may not have an initializer"}},
          {"for (var x = 1 in y) ;", {}},
          {"for (let a, b of c) ;",
           {"Only a single declaration is allowed in a `for...of` statement"}},
          {"for (var a, b in c) ;",
           {"Only a single declaration is allowed in a `for...in` statement"}},
          {"for (using x in y) ;",
           {"The left-hand side of a for...in statement cannot be an using declaration."}},
          {"for (const x;;) ;", {"Missing initializer in const declaration"}},
          {"for (let [a];;) ;", {"Missing initializer in destructuring declaration"}},
          {"for (using x;;) ;", {"Using declarations must have an initializer."}},
          {"for (const x of y) ;", {}},
          {"for (let [a] of b) ;", {}},
          {"for await (x of y) ;",
           {"`for await` loops are only allowed within async functions and at the top levels of "
            "modules"}},
          {"function f() { for await (x of y) ; }",
           {"`for await` loops are only allowed within async functions and at the top levels of "
            "modules"}},
          {"for (x of a, b) ;", {"Expected `)` but found `,`"}},
          {"for (x y) ;", {"Expected `;` but found `Identifier`"}},
          {"for (;;", {"Unexpected token"}},
          {"for (;; x", {"Expected `)` but found `EOF`"}},
          {"for (x in y", {"Expected `)` but found `EOF`"}},
          {"for x", {"Expected `(` but found `Identifier`"}},
      },
      script());
  // `async` is a valid left side in `for await`, unlike in a plain `for...of`. The other sources
  // show that `for await` pairs with `of` only.
  expect_messages({
      {"async function f() { for await (async of x) ; }", {}},
      {"async function f() { for await (x in y) ; }",
       {"await can only be used in conjunction with `for...of` statements"}},
      {"async function f() { for await (;;) ; }",
       {"await can only be used in conjunction with `for...of` statements"}},
      {"async function f() { for (await using x in y) ; }",
       {"The left-hand side of a for...in statement cannot be an await using declaration."}},
  });
  const Parsed async_of = parse("for (async of x) ;", script());
  // The label is on the word `async`, 5 to 10, and leaves out the `of`.
  EXPECT_EQ(async_of.only_error().labels()[0].span, Span(5, 10));
  EXPECT_EQ(async_of.only_error().help(), "Did you mean to use a for await...of statement?");
  const Parsed in_init = parse("for (let x = 1 in y) ;", script());
  // Covers the whole declaration `let x = 1`, 5 to 14, and not just the initializer.
  EXPECT_EQ(in_init.only_error().labels()[0].span, Span(5, 14));
  const Parsed await_in = parse("async function f() { for await (x in y) ; }");
  // The span runs from `for` at 21 to the closing parenthesis at 39; the loop body is left out.
  EXPECT_EQ(await_in.only_error().labels()[0].span, Span(21, 39));
  const Parsed multiple = parse("for (let a, b of c) ;");
  // Both declarators are included, with the keyword: `let a, b` is 5 to 13.
  EXPECT_EQ(multiple.only_error().labels()[0].span, Span(5, 13));
  const Parsed for_await = parse("for await (x of y) ;", script());
  // Here the `await` is at fault, so the label covers that word alone, 4 to 9.
  EXPECT_EQ(for_await.only_error().labels()[0].span, Span(4, 9));
}

TEST(StatementTest, TopLevelAwaitUsingDecidesAnUnambiguousFile) {
  // The file type starts undecided. `await using` cannot be read as a script statement, so it
  // settles the file as a module, and the program records the result in its source type.
  const Parsed module_file = parse("await using x = y;", unambiguous());
  EXPECT_TRUE(module_file.result.errors.empty())
      << ::testing::PrintToString(module_file.messages());
  EXPECT_EQ(module_file.result.program->source_type.module_kind, ModuleKind::Module);
  EXPECT_EQ(module_file.tree(), "(await-using (= x y))");

  // A top-level `for await` alone leaves the file a script, with its error.
  const Parsed script_file = parse("for await (x of y) ;", unambiguous());
  EXPECT_EQ(script_file.result.program->source_type.module_kind, ModuleKind::Script);
  EXPECT_EQ(script_file.messages(),
            Messages{"`for await` loops are only allowed within async functions and at the top "
                     "levels of modules"});

  // In a script the top-level `await using` is the async-context error.
  EXPECT_EQ(parse("await using x = y;", script()).messages(),
            Messages{"`await` is only allowed within async functions and at the top levels of "
                     "modules"});
}

TEST(StatementTest, TypeScriptDeclarators) {
  // `!` says that a variable is assigned elsewhere. It needs a type annotation and excludes an
  // initializer. After the pattern `[a]` the `!` is not taken at all, which leaves two errors: no
  // initializer and no semicolon.
  expect_messages(
      {
          {"let x!;",
           {"Declarations with definite assignment assertions must also have type "
            "annotations."}},
          {"let x! = 1;",
           {"Declarations with initializers cannot also have definite assignment assertions."}},
          // Only a name can be definite.
          {"let [a]! = b;",
           {"Missing initializer in destructuring declaration",
            "Expected a semicolon or an implicit semicolon after a statement, but found none"}},
      },
      typescript());
  const Parsed definite = parse("let x! = 1;", typescript());
  // The label is on the `!` at 5, not on the name or the initializer.
  EXPECT_EQ(definite.only_error().labels()[0].span, Span(5, 6));
  EXPECT_EQ(definite.only_error().inner().code.number.value_or(""), "1263");
  // The line break after `!` does not end the declaration: the `=` on the next line still brings
  // the initializer. The tree is compared here, not the messages.
  const Parsed tree = parse("let x!\n= 1", typescript());
  EXPECT_EQ(tree.tree(), "(let (= x ! 1))");
}

TEST(StatementTest, AmbientDeclarations) {
  // Everything in a declaration file is ambient. A `const` may have a literal initializer or none,
  // and a pattern needs none. Of three plain statements in one file just the first is reported,
  // even with a declaration between them.
  expect_messages(
      {
          {"let x = 1;", {"Initializers are not allowed in ambient contexts."}},
          {"var a, b = 1;", {"Initializers are not allowed in ambient contexts."}},
          {"const x = 1;", {}},
          {"const x;", {}},
          {"let {a};", {}},
          {"using x = 1;", {"'using' declarations are not allowed in ambient contexts."}},
          {"x = 1; y = 2; const z = 1; f();", {"Statements are not allowed in ambient contexts."}},
          {"let x!;",
           {"Declarations with definite assignment assertions must also have type "
            "annotations."}},
      },
      declaration_file());
  const Parsed initializer = parse("let x = 1 + 2;", declaration_file());
  // The whole initializer `1 + 2` is marked, 8 to 13, without the `=`.
  EXPECT_EQ(initializer.only_error().labels()[0].span, Span(8, 13));
  EXPECT_EQ(initializer.only_error().inner().code.number.value_or(""), "1039");
  const Parsed using_decl = parse("using x = 1;", declaration_file());
  // For `using` the label is on the declared name at 6 and not on the keyword.
  EXPECT_EQ(using_decl.only_error().labels()[0].span, Span(6, 7));
  const Parsed statement = parse("const a = 1;\nx = 1;", declaration_file());
  // The first line takes 12 characters and its line break one, so the statement starts at 13. Its
  // semicolon is included, hence 19.
  EXPECT_EQ(statement.only_error().labels()[0].span, Span(13, 19));
  EXPECT_EQ(statement.only_error().inner().code.number.value_or(""), "1036");
}

TEST(StatementTest, NoSideEffectsAnnotations) {
  struct Case {
    std::string_view source;
    std::string_view tree;
    // Whether the comment found a function to mark. The tree shows the same thing from the other
    // side, as `pure` in the function's node.
    bool claimed;
  };
  // Functions and first `const` declarators are marked. A `let`, an assignment and an arrow in the
  // second declarator are not, and the comment then has to stay unclaimed.
  const Case cases[] = {
      {"/* @__NO_SIDE_EFFECTS__ */ function f() {}", "(function pure f (params) (body))", true},
      {"/* @__NO_SIDE_EFFECTS__ */ async function f() {}",
       "(async-function pure f (params) (body))", true},
      {"/* @__NO_SIDE_EFFECTS__ */ const f = () => {}", "(const (= f (=> pure (params) (body))))",
       true},
      {"/* @__NO_SIDE_EFFECTS__ */ const f = function () {}",
       "(const (= f (function pure (params) (body))))", true},
      {"/* @__NO_SIDE_EFFECTS__ */ const a = 1, f = () => {}",
       "(const (= a 1) (= f (=> (params) (body))))", false},
      {"/* @__NO_SIDE_EFFECTS__ */ let f = () => {}", "(let (= f (=> (params) (body))))", false},
      {"/* @__NO_SIDE_EFFECTS__ */ f = () => {}", "(= f (=> (params) (body)))", false},
      // After `export` as before it.
      {"export /* @__NO_SIDE_EFFECTS__ */ function f() {}",
       "(export (function pure f (params) (body)))", true},
      {"export /* @__NO_SIDE_EFFECTS__ */ async function f() {}",
       "(export (async-function pure f (params) (body)))", true},
      {"export /* @__NO_SIDE_EFFECTS__ */ const f = () => {}",
       "(export (const (= f (=> pure (params) (body)))))", true},
      {"export /* @__NO_SIDE_EFFECTS__ */ let f = () => {}",
       "(export (let (= f (=> (params) (body)))))", false},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.source);
    EXPECT_EQ(p.tree(), c.tree) << c.source;
    // One comment is expected for each source, and the assertion has to stop the test before
    // `comments[0]` is read if there is none.
    ASSERT_EQ(p.result.program->comments.len(), 1u) << c.source;
    // An unused comment keeps the plain annotation; a used one is switched to the attached form.
    // Looking at the tree alone would not show whether the comment was claimed.
    EXPECT_EQ(p.result.program->comments[0].annotation,
              c.claimed ? ast::CommentAnnotation::NoSideEffectsAttached
                        : ast::CommentAnnotation::NoSideEffects)
        << c.source;
  }
}

// The dispatch hands classes, modules and TypeScript declarations over to
// their own grammar; these check the hand-over and what the statement
// grammar adds around it.
TEST(StatementTest, DeclarationsOfOtherGrammars) {
  // The statement grammar passes on its context, so a class as the branch of an `if` is refused
  // but accepted in a block. `import('m')` and `import.meta` go to the expression grammar and need
  // no module position.
  expect_messages({
      {"if (a) class A {}", {"Invalid class declaration"}},
      {"{ class A {} }", {}},
      {"@dec class A {}", {}},
      {"@dec export class A {}", {}},
      {"{ import x from 'm' }",
       {"'import statement' declaration can only be used at the top level of a module"}},
      {"import x from 'm'; import('m'); import.meta", {}},
      {"function f() { export const a = 1 }",
       {"'export statement' declaration can only be used at the top level of a module"}},
  });
  const Parsed decorated = parse("@dec class A {}");
  ASSERT_EQ(decorated.result.program->body.len(), 1u);
  const ast::Class* c = first_statement(decorated).as_class_declaration();
  ASSERT_NE(c, nullptr);
  // The class starts at its decorator and not at the `class` keyword, which is at 5.
  EXPECT_EQ(c->span.start, 0u);
  EXPECT_EQ(c->decorators.len(), 1u);

  // Annotation comments before exported declarations.
  struct Case {
    std::string_view source;
    bool claimed;
  };
  // The comment stands before `export` here, so it has to reach through the export to the
  // function. A `let` and a class offer nothing to mark, and their comment stays unclaimed.
  const Case annotated[] = {
      {"/* @__NO_SIDE_EFFECTS__ */ export function f() {}", true},
      {"/* @__NO_SIDE_EFFECTS__ */ export const f = () => {}", true},
      {"/* @__NO_SIDE_EFFECTS__ */ export default function () {}", true},
      {"/* @__NO_SIDE_EFFECTS__ */ export default () => {}", true},
      {"/* @__NO_SIDE_EFFECTS__ */ export let f = () => {}", false},
      {"/* @__NO_SIDE_EFFECTS__ */ export default class {}", false},
  };
  for (const Case& c : annotated) {
    const Parsed p = parse(c.source);
    EXPECT_TRUE(p.result.errors.empty()) << c.source;
    ASSERT_EQ(p.result.program->comments.len(), 1u) << c.source;
    EXPECT_EQ(p.result.program->comments[0].annotation,
              c.claimed ? ast::CommentAnnotation::NoSideEffectsAttached
                        : ast::CommentAnnotation::NoSideEffects)
        << c.source;
  }

  // The same export list is refused in a plain namespace and accepted in a `declare` one, also
  // when the ambient context comes from an outer namespace. A list with `from` is refused in both.
  expect_messages(
      {
          {"const enum E { A }", {}},
          {"declare let x = 1;", {"Initializers are not allowed in ambient contexts."}},
          {"declare const x = 1;", {}},
          {"if (a) let x: number = 1",
           {"Expected a semicolon or an implicit semicolon after a statement, but found none"}},
          {"let x!: number = 1;",
           {"Declarations with initializers cannot also have definite assignment assertions."}},
          {"let x!: number;", {}},
          {"declare let x!: number;",
           {"A definite assignment assertion '!' is not permitted in this context."}},
          {"try {} catch (e: unknown) {}", {}},
          {"namespace N { export { a }; }",
           {"Export declarations are not permitted in a namespace."}},
          {"namespace N { export * from 'm'; }",
           {"Export declarations are not permitted in a namespace."}},
          // Ambient bodies are never lowered, so their local lists stay.
          {"declare namespace N { const a: 1; export { a }; }", {}},
          {"declare namespace N { export {}; }", {}},
          {"declare module \"m\" { type T = 1; export { T }; export {}; }", {}},
          {"declare namespace N { namespace M { export {}; } }", {}},
          {"declare namespace N { export { a } from 'm'; }",
           {"Export declarations are not permitted in a namespace."}},
          {"namespace N { import x from 'm'; }",
           {"Import declarations in a namespace cannot reference a module."}},
          {"namespace N { import x = require('m'); import y = M.y; }",
           {"Import declarations in a namespace cannot reference a module."}},
          {"namespace N { export default 1; }",
           {"A default export can only be used in an ECMAScript-style module."}},
          {"namespace N { export = x; }", {"An export assignment cannot be used in a namespace."}},
          {"namespace N { export const a = 1; }", {}},
          {"declare namespace N { const a = 1; x = 1; y = 2; }",
           {"Statements are not allowed in ambient contexts."}},
          {"namespace N { x = 1; }", {}},
      },
      typescript());
  // The shape of a declaration file's ambient module: members, then a list
  // that makes only the listed ones exported.
  const std::string_view dts =
      "declare module \"zod\" {\n"
      "  namespace z {\n"
      "    type infer<T> = T;\n"
      "    export { infer };\n"
      "  }\n"
      "  export { z };\n"
      "  export {};\n"
      "}\n"
      "declare namespace util { function f(): void; export {}; }\n";
  // Accepted as a declaration file, where the whole file is ambient, and as ordinary TypeScript,
  // where the `declare` on each outer body makes its content ambient.
  EXPECT_EQ(parse(dts, declaration_file()).messages(), Messages{});
  EXPECT_EQ(parse(dts, typescript()).messages(), Messages{});
  const Parsed definite = parse("let x!: number = 1;", typescript());
  // The type annotation does not move the label: it stays on the `!` at 5.
  EXPECT_EQ(definite.only_error().labels()[0].span, Span(5, 6));
}

// The namespace-body checks look only at the statement's node, so they are
// tested on nodes built by hand.
TEST(StatementTest, NamespaceBodyRefusesModuleSyntax) {
  Allocator arena;
  // The source is empty because nothing is parsed; the parser serves to allocate nodes and collect
  // errors. It is not in an ambient context, so the local export list below has to be refused.
  ParserImpl p(arena, "", typescript(), ParseOptions());
  uint32_t offset = 0;
  // Gives each node a one-character span at a new offset, so the span comparison at the end can
  // tell one statement from another.
  auto spanned = [&](auto* node) {
    node->span = Span(offset, offset + 1);
    ++offset;
    return node;
  };
  // Builds both forms of import-equals: an external reference like `require('m')`, or a plain
  // identifier, which a namespace may hold.
  auto import_equals = [&](bool external) {
    auto* node = p.make<ast::TSImportEqualsDeclaration>();
    node->module_reference =
        external
            ? ast::TSModuleReference::from_external_module_reference(
                  p.make<ast::TSExternalModuleReference>())
            : ast::TSModuleReference::from_identifier_reference(p.make<ast::IdentifierReference>());
    return node;
  };
  // Wraps an import-equals in an export, to show that the check looks at the declaration inside
  // it.
  auto exported = [&](ast::TSImportEqualsDeclaration* declaration) {
    auto* node = p.make<ast::ExportNamedDeclaration>();
    node->declaration = ast::Declaration::from_ts_import_equals_declaration(declaration);
    return node;
  };
  using ast::Statement;
  const struct {
    Statement statement;
    // The expected error, or empty when the statement is allowed in a namespace body.
    std::optional<DeferredErrorKind> kind;
  } cases[] = {
      {Statement::from_import_declaration(spanned(p.make<ast::ImportDeclaration>())),
       DeferredErrorKind::ImportModuleInNamespace},
      {Statement::from_ts_import_equals_declaration(spanned(import_equals(true))),
       DeferredErrorKind::ImportModuleInNamespace},
      {Statement::from_ts_import_equals_declaration(spanned(import_equals(false))), std::nullopt},
      {Statement::from_export_named_declaration(spanned(exported(import_equals(true)))),
       DeferredErrorKind::ImportModuleInNamespace},
      {Statement::from_export_named_declaration(spanned(exported(import_equals(false)))),
       std::nullopt},
      {Statement::from_export_all_declaration(spanned(p.make<ast::ExportAllDeclaration>())),
       DeferredErrorKind::ExportInNamespace},
      {Statement::from_export_from_declaration(spanned(p.make<ast::ExportFromDeclaration>())),
       DeferredErrorKind::ExportInNamespace},
      // A local export list too: a namespace has no module scope to export from.
      {Statement::from_export_specifiers_declaration(
           spanned(p.make<ast::ExportSpecifiersDeclaration>())),
       DeferredErrorKind::ExportInNamespace},
      {Statement::from_export_default_declaration(spanned(p.make<ast::ExportDefaultDeclaration>())),
       DeferredErrorKind::DefaultExportInNamespace},
      {Statement::from_ts_export_assignment(spanned(p.make<ast::TSExportAssignment>())),
       DeferredErrorKind::ExportAssignmentInNamespace},
      {Statement::from_ts_namespace_export_declaration(
           spanned(p.make<ast::TSNamespaceExportDeclaration>())),
       DeferredErrorKind::GlobalExportNotTopLevel},
      {Statement::from_variable_declaration(spanned(p.make<ast::VariableDeclaration>())),
       std::nullopt},
  };
  for (const auto& c : cases) {
    // One parser serves all the cases, so the errors of the case before must go first, or the
    // counts below would include them.
    p.errors.clear();
    p.check_namespace_body_statement(c.statement);
    // For allowed statements the check must leave the list empty; there is then no entry to
    // compare further.
    if (!c.kind) {
      // The tag is converted to a number so that a failure prints it as digits and not as a
      // character.
      EXPECT_TRUE(p.errors.empty()) << int(c.statement.tag());
      continue;
    }
    ASSERT_EQ(p.errors.size(), 1u) << int(c.statement.tag());
    EXPECT_EQ(p.errors[0].kind(), *c.kind) << int(c.statement.tag());
    // The error covers the whole statement. For the exported import-equals that is the span of the
    // export, since the declaration inside was given none of its own.
    EXPECT_EQ(p.errors[0].span(), c.statement.span());
  }
}

// ---- Deep nesting ------------------------------------------------------

struct Nesting {
  // Printed with a failure to tell which statement form broke.
  const char* name;
  std::string open;
  std::string middle;
  std::string close;

  // Repeats `open`, puts `middle` once, then repeats `close` as often. With `do `, `x;` and `
  // while (a)`, two levels give `do do x; while (a) while (a)`. Forms without a closing part leave
  // `close` empty.
  std::string text(int levels) const {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += middle;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  }
};

const std::vector<Nesting>& statement_nestings() {
  // Built on first use and shared by the two depth tests, so both cover the same forms. The last
  // entry nests through a function in an initializer, which takes the recursion through
  // expressions as well as statements.
  static const std::vector<Nesting> all = {
      {"ifs", "if (a) ", "x", ""},
      {"whiles", "while (a) ", "x", ""},
      {"do whiles", "do ", "x;", " while (a)"},
      {"fors", "for (;;) ", "x", ""},
      {"for declarations", "for (let i = 0; i < n; i++) ", "x", ""},
      {"for ins", "for (var k in o) ", "x", ""},
      {"for ofs", "for (const [a, b] of c) ", "x", ""},
      {"labels", "a: ", "x", ""},
      {"withs", "with (a) ", "x", ""},
      {"trys", "try { ", "x", " } catch ({e}) { } finally { }"},
      {"switches", "switch (a) { case 1: ", "x", " }"},
      {"declarations", "var a = function () { ", "", " };"},
  };
  return all;
}

TEST(StatementTest, DeepStatementsEndInTheDepthDiagnostic) {
  for (const Nesting& n : statement_nestings()) {
    // Far beyond the nesting limit for each form, so the guard has to stop the parser before the
    // small stack runs out.
    const std::string text = n.text(100000);
    run_on_stack(kWorkerStack, [&] {
      const Parsed p = parse(text, script());
      // Exactly one message: as the recursion unwinds, the missing branches, braces and clauses
      // must not add errors of their own.
      EXPECT_EQ(p.messages(), Messages{"nesting too deep"}) << n.name;
      // The error is fatal, and the result says so, which tells callers that the parse did not
      // reach the end.
      EXPECT_TRUE(p.result.panicked) << n.name;
    });
  }
}

TEST(StatementTest, AThousandLevelsOfStatementsFitInAWorkerStack) {
  // The counterpart of the test above: here the nesting must be accepted. Larger stack frames in a
  // statement function could break this one while the depth diagnostic still works.
  for (const Nesting& n : statement_nestings()) {
    const std::string text = n.text(1000);
    run_on_stack(kWorkerStack,
                 [&] { EXPECT_TRUE(parse(text, script()).result.errors.empty()) << n.name; });
  }
}

TEST(StatementTest, ElseIfChainsOfAnyLength) {
  // Flat in the source, so no nesting: read in a loop, each `if` the
  // alternate of the one before, each spanning to the end of the chain.
  std::string text = "if (a) x;";
  // With the first `if` this makes 100001 links, as many levels as would end in the depth
  // diagnostic if each took one.
  for (int i = 0; i < 100000; ++i) text += " else if (a) x;";
  text += " else y;";
  run_on_stack(kWorkerStack, [&] {
    const Parsed p = parse(text, script());
    EXPECT_TRUE(p.result.errors.empty());
    int links = 0;
    // The tree is walked in a loop too: a recursive walk would need stack space for each link.
    const ast::IfStatement* node = p.result.program->body[0].as_if_statement();
    while (node != nullptr) {
      // The chain ends with `else y;`, the last characters of the text, so the first `if` and the
      // last one share the same end offset.
      EXPECT_EQ(node->span.end, text.size());
      ++links;
      // The last link has no `if` as its alternate but the expression statement `y;`, which shows
      // that the final `else` was attached to the innermost `if`.
      if (node->alternate.as_if_statement() == nullptr) {
        EXPECT_TRUE(node->alternate.as_expression_statement() != nullptr);
      }
      node = node->alternate.as_if_statement();
    }
    // The first `if` plus the 100000 added in the loop; a smaller number would mean that links
    // were lost.
    EXPECT_EQ(links, 100001);
  });
}

}  // namespace
}  // namespace nuv::parser::testing
