// Statements, declarations, control flow and the program: exact layouts in
// the normal and the minified mode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

using B = BinaryOperator;
using K = VariableDeclarationKind;

// One table row: a function that builds a tree, and the exact text expected from it in each mode.
// The name serves only to identify the row when an expectation fails.
struct Case {
  const char* name;
  std::function<Program(TreeBuilder&)> build;
  const char* normal;
  const char* minified;  // null: not checked
};

// Each row gets its own TreeBuilder, which stays alive while the tree is printed. Both modes print
// the same tree, so a printer that changed it in the first pass could show up in the second.
// EXPECT_EQ lets the remaining rows run after a mismatch.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TreeBuilder t;
    const Program program = c.build(t);
    EXPECT_EQ(TreeBuilder::print(program), c.normal) << c.name;
    if (c.minified != nullptr) {
      EXPECT_EQ(TreeBuilder::print(program, minified()), c.minified) << c.name;
    }
  }
}

// Builds a call without arguments used as a statement, so "a" gives `a();`. The tests use it as a
// small body that owes a semicolon.
Statement call_stmt(TreeBuilder& t, std::string_view callee) {
  return t.expr_stmt(t.call(t.id(callee)));
}

// Covers the declaration keywords, the separators between declarators and the semicolon at the
// end. The row without declarators pins the text `var;` for a tree that no valid source yields,
// and leaves the minified form unchecked.
TEST(StatementTest, VariableDeclarations) {
  run_cases({
      {"let a = 1", [](TreeBuilder& t) { return t.program({t.let("a", t.num(1))}); },
       "let a = 1;\n", "let a=1;"},
      {"two declarators",
       [](TreeBuilder& t) {
         return t.program({t.var(
             K::Const, {t.declarator(t.bid("a"), t.num(1)), t.declarator(t.bid("b"), t.num(2))})});
       },
       "const a = 1, b = 2;\n", "const a=1,b=2;"},
      {"await using and using",
       [](TreeBuilder& t) {
         return t.program({t.var(K::AwaitUsing, {t.declarator(t.bid("x"), t.call(t.id("f")))}),
                           t.var(K::Using, {t.declarator(t.bid("y"), t.call(t.id("g")))})});
       },
       "await using x = f();\nusing y = g();\n", "await using x=f();using y=g();"},
      {"sequence initializer",
       [](TreeBuilder& t) {
         // Without the parentheses, `let a = b, c` would declare a second variable c instead of
         // assigning the sequence.
         return t.program({t.let("a", t.seq({t.id("b"), t.id("c")}))});
       },
       "let a = (b, c);\n", "let a=(b,c);"},
      {"declaration without declarators",
       [](TreeBuilder& t) { return t.program({t.var(K::Var, {})}); }, "var;\n", nullptr},
  });
}

// Covers the three body shapes of print_body_rule, the keywords with an optional operand, and the
// point at which a minified semicolon is written or dropped.
TEST(StatementTest, SimpleStatements) {
  run_cases({
      {"while with a statement body",
       [](TreeBuilder& t) {
         return t.program({t.while_(
             t.id("x"), t.expr_stmt(t.update(UpdateOperator::Increment, false, t.id("i"))))});
       },
       "while (x) i++;\n", "while(x)i++;"},
      {"while with a block",
       [](TreeBuilder& t) { return t.program({t.while_(t.id("x"), t.block({}))}); },
       "while (x) {}\n", "while(x){}"},
      {"while with an empty body",
       [](TreeBuilder& t) { return t.program({t.while_(t.id("x"), t.empty())}); }, "while (x);\n",
       "while(x);"},
      {"with has no space",
       [](TreeBuilder& t) {
         WithStatement w;
         w.object = t.id("o");
         w.body = call_stmt(t, "f");
         return t.program({Statement::from_with_statement(t.node(w))});
       },
       "with(o) f();\n", "with(o)f();"},
      {"label and break",
       [](TreeBuilder& t) {
         // A loop without init, test and update keeps its two semicolons. Minified, `break label`
         // keeps its space but loses the semicolon before the brace.
         return t.program(
             {t.labeled("label", t.for_(ForStatementInit::none(), Expression::none(),
                                        Expression::none(), t.block({t.break_("label")})))});
       },
       "label: for (;;) {\n\tbreak label;\n}\n", "label:for(;;){break label}"},
      {"return forms",
       [](TreeBuilder& t) {
         // Shows when the space after `return` may go: `return[1]` is still two tokens, `return x`
         // would merge into one. The two inner semicolons stay because a statement follows; the
         // one after x falls away before the brace.
         return t.program({t.function_decl(
             "f", t.names({}),
             {t.if_(t.id("a"), t.return_()), t.if_(t.id("b"), t.return_(t.array_of({t.num(1)}))),
              t.return_(t.id("x"))})});
       },
       "function f() {\n\tif (a) return;\n\tif (b) return [1];\n\treturn x;\n}\n",
       "function f(){if(a)return;if(b)return[1];return x}"},
      {"throw", [](TreeBuilder& t) { return t.program({t.throw_(t.new_(t.id("E")))}); },
       "throw new E();\n", "throw new E;"},
      {"debugger",
       [](TreeBuilder& t) {
         return t.program({Statement::from_debugger_statement(t.node(DebuggerStatement{}))});
       },
       "debugger;\n", "debugger;"},
      {"nested block",
       [](TreeBuilder& t) { return t.program({t.block({t.block({call_stmt(t, "a")})})}); },
       "{\n\t{\n\t\ta();\n\t}\n}\n", "{{a()}}"},
      {"empty block and empty statement",
       [](TreeBuilder& t) {
         // The trailing `;` is the empty statement itself, so it survives minification as `{};`.
         return t.program({t.block({}), t.empty()});
       },
       "{}\n;\n", "{};"},
      {"statements deferred under minify",
       [](TreeBuilder& t) {
         // At program level the last semicolon is kept, giving `a();b();`. The next row puts the
         // same two calls in a block, where the last one goes: `{a();b()}`.
         return t.program({call_stmt(t, "a"), call_stmt(t, "b")});
       },
       "a();\nb();\n", "a();b();"},
      {"block keeps no semicolon before its brace",
       [](TreeBuilder& t) {
         return t.program({t.block({call_stmt(t, "a"), call_stmt(t, "b")})});
       },
       "{\n\ta();\n\tb();\n}\n", "{a();b()}"},
  });
}

// A string in statement position must not read back as a directive, and real directives must keep
// their raw text. The first row wraps the string in a parenthesis node, so it also checks that
// print_statement_list looks through parentheses.
TEST(StatementTest, StringStatementsNeverBecomeDirectives) {
  run_cases({
      {"first statement",
       [](TreeBuilder& t) { return t.program({t.expr_stmt(t.paren(t.str("use strict")))}); },
       "(\"use strict\");\n", "`use strict`;"},
      {"after the directives of a function body",
       [](TreeBuilder& t) {
         Function* f = t.function("f", t.names({}), {t.expr_stmt(t.str("x")), call_stmt(t, "a")},
                                  FunctionType::FunctionDeclaration);
         // Directives live in their own list beside the statements. "use strict" therefore prints
         // as a directive, while "x", the first real statement, is guarded although it comes
         // straight after one.
         f->body->directives = t.vec<Directive>({t.directive("use strict")});
         return t.program({Statement::from_function_declaration(f)});
       },
       "function f() {\n\t\"use strict\";\n\t(\"x\");\n\ta();\n}\n",
       "function f(){\"use strict\";`x`;a()}"},
      {"directive quotes follow the raw text",
       [](TreeBuilder& t) {
         // The quote choice of print_directive: a bare double quote asks for single quotes, a bare
         // apostrophe for double quotes, and the escaped apostrophe leaves the default in place.
         return t.program({}, {t.directive("a\"b"), t.directive("it's"), t.directive("x\\'y")});
       },
       "'a\"b';\n\"it's\";\n\"x\\'y\";\n", "'a\"b';\"it's\";\"x\\'y\";"},
      {"a directive keeps the script-close guard",
       [](TreeBuilder& t) { return t.program({}, {t.directive("</script>")}); },
       "\"<\\/script>\";\n", nullptr},
  });
}

// Covers the placing of `else` and the braces that keep it with the right `if`.
TEST(StatementTest, IfStatements) {
  run_cases({
      {"if else",
       [](TreeBuilder& t) {
         // An `else` after a body that is not a block needs the owed semicolon first, hence
         // `if(a)b();else c();` in the minified form.
         return t.program({t.if_(t.id("a"), call_stmt(t, "b"), call_stmt(t, "c"))});
       },
       "if (a) b();\nelse c();\n", "if(a)b();else c();"},
      {"else-if chain with blocks",
       [](TreeBuilder& t) {
         // After a block the `else` stays on the line of the brace, and the semicolon owed inside
         // the block is dropped, so none comes between `}` and `else`.
         return t.program(
             {t.if_(t.id("a"), t.block({call_stmt(t, "b")}),
                    t.if_(t.id("c"), t.block({call_stmt(t, "d")}), t.block({call_stmt(t, "e")})))});
       },
       "if (a) {\n\tb();\n} else if (c) {\n\td();\n} else {\n\te();\n}\n",
       "if(a){b()}else if(c){d()}else{e()}"},
      {"empty blocks",
       [](TreeBuilder& t) { return t.program({t.if_(t.id("a"), t.block({}), t.block({}))}); },
       "if (a) {} else {}\n", "if(a){}else{}"},
      {"empty consequent", [](TreeBuilder& t) { return t.program({t.if_(t.id("a"), t.empty())}); },
       "if (a);\n", "if(a);"},
      {"nested if gets braces",
       [](TreeBuilder& t) {
         // An inner `if` without an else is put in braces even when the outer one has no else
         // either.
         return t.program({t.if_(t.id("a"), t.if_(t.id("b"), call_stmt(t, "c")))});
       },
       "if (a) {\n\tif (b) c();\n}\n", "if(a){if(b)c()}"},
      {"else of the outer if behind a loop",
       [](TreeBuilder& t) {
         // The loop hides an `if` that has no else. Without the added braces the text would be `if
         // (a) for (;;) if (b) c(); else d();`, and the else would bind to `if (b)`.
         return t.program({t.if_(t.id("a"),
                                 t.for_(ForStatementInit::none(), Expression::none(),
                                        Expression::none(), t.if_(t.id("b"), call_stmt(t, "c"))),
                                 call_stmt(t, "d"))});
       },
       "if (a) {\n\tfor (;;) if (b) c();\n} else d();\n", "if(a){for(;;)if(b)c()}else d();"},
      {"else of the inner if",
       [](TreeBuilder& t) {
         // The inner `if` has its own else, so nothing is ambiguous and no braces are added. The
         // else starts its line at depth zero because a body on its header's line adds no
         // indentation.
         return t.program(
             {t.if_(t.id("a"), t.if_(t.id("b"), call_stmt(t, "c"), call_stmt(t, "d")))});
       },
       "if (a) if (b) c();\nelse d();\n", "if(a)if(b)c();else d();"},
      {"statement else-if chain",
       [](TreeBuilder& t) {
         return t.program({t.if_(t.id("a"), call_stmt(t, "b"),
                                 t.if_(t.id("c"), call_stmt(t, "d"), call_stmt(t, "e")))});
       },
       "if (a) b();\nelse if (c) d();\nelse e();\n", "if(a)b();else if(c)d();else e();"},
      {"braced if else at depth",
       [](TreeBuilder& t) {
         // Inside a block the `else` line has to be indented like the `if` it belongs to, here by
         // one tab.
         return t.program({t.block({t.if_(t.id("a"), call_stmt(t, "b"), call_stmt(t, "c"))})});
       },
       "{\n\tif (a) b();\n\telse c();\n}\n", nullptr},
  });
}

// Covers loop headers with absent parts, left sides that need parentheses under the JavaScript
// grammar, and the layouts of do-while.
TEST(StatementTest, Loops) {
  run_cases({
      {"empty for",
       [](TreeBuilder& t) {
         return t.program({t.for_(ForStatementInit::none(), Expression::none(), Expression::none(),
                                  t.block({}))});
       },
       "for (;;) {}\n", "for(;;){}"},
      {"for with init and update",
       [](TreeBuilder& t) {
         // With the test absent the two semicolons touch, while the update still gets its space:
         // `for (i = 0;; i++)`.
         return t.program(
             {t.for_(t.init_expr(t.assign(t.id("i"), t.num(0))), Expression::none(),
                     t.update(UpdateOperator::Increment, false, t.id("i")), t.block({}))});
       },
       "for (i = 0;; i++) {}\n", "for(i=0;;i++){}"},
      {"for with a var list",
       [](TreeBuilder& t) {
         // As a loop init, the declaration must leave out the line end it gets as a statement; the
         // semicolon after it belongs to the header.
         const Statement v =
             t.var(K::Var, {t.declarator(t.bid("i"), t.num(0)),
                            t.declarator(t.bid("n"), t.member(t.id("a"), "length"))});
         return t.program(
             {t.for_(t.init_decl(v), t.bin(B::LessThan, t.id("i"), t.id("n")),
                     t.update(UpdateOperator::Increment, false, t.id("i")), t.block({}))});
       },
       "for (var i = 0, n = a.length; i < n; i++) {}\n", "for(var i=0,n=a.length;i<n;i++){}"},
      {"for-of right side keeps a sequence in parentheses",
       [](TreeBuilder& t) {
         // The right side of for-of is a single assignment expression in the grammar, so a
         // sequence needs parentheses. For-in accepts a full expression, which is why the next row
         // prints `a, b` bare.
         return t.program(
             {t.for_of(t.left_expr(t.id("x")), t.seq({t.id("a"), t.id("b")}), t.empty())});
       },
       "for (x of (a, b));\n", "for(x of(a,b));"},
      {"for-in right side takes a bare sequence",
       [](TreeBuilder& t) {
         return t.program(
             {t.for_in(t.left_expr(t.id("x")), t.seq({t.id("a"), t.id("b")}), t.empty())});
       },
       "for (x in a, b);\n", "for(x in a,b);"},
      {"for-in with a declaration",
       [](TreeBuilder& t) {
         return t.program({t.for_in(t.left_decl(t.var(K::Const, {t.declarator(t.bid("k"))})),
                                    t.id("o"), call_stmt(t, "f"))});
       },
       "for (const k in o) f();\n", "for(const k in o)f();"},
      {"for await",
       [](TreeBuilder& t) {
         // The last argument asks for the await form.
         return t.program({t.for_of(t.left_expr(t.id("x")), t.id("y"), t.block({}), true)});
       },
       "for await (x of y) {}\n", "for await(x of y){}"},
      {"for-of left side let",
       [](TreeBuilder& t) {
         // The grammar does not let the left side of for-of begin with the token `let`, so the
         // name is wrapped.
         return t.program({t.for_of(t.left_expr(t.id("let")), t.id("y"), t.empty())});
       },
       "for ((let) of y);\n", nullptr},
      {"for-of left side async",
       [](TreeBuilder& t) {
         // `for (async of` is ruled out by the grammar because it looks like the start of an arrow
         // function with the parameter `of`. The for-await row that follows has no such
         // restriction and stays bare.
         return t.program({t.for_of(t.left_expr(t.id("async")), t.id("y"), t.empty())});
       },
       "for ((async) of y);\n", nullptr},
      {"for await left side async stays bare",
       [](TreeBuilder& t) {
         return t.program({t.for_of(t.left_expr(t.id("async")), t.id("y"), t.empty(), true)});
       },
       "for await (async of y);\n", nullptr},
      {"for-of left side let.x",
       [](TreeBuilder& t) {
         // The left side only begins with `let`, but that is enough to need parentheses; here they
         // go around the whole member expression.
         return t.program(
             {t.for_of(t.left_expr(t.member(t.id("let"), "x")), t.id("y"), t.empty())});
       },
       "for ((let.x) of y);\n", nullptr},
      {"for-of left side let[0]",
       [](TreeBuilder& t) {
         // With a computed member, the parentheses go around the identifier alone: `(let)[0]`, not
         // `(let[0])`.
         return t.program(
             {t.for_of(t.left_expr(t.index(t.id("let"), t.num(0))), t.id("y"), t.empty())});
       },
       "for ((let)[0] of y);\n", nullptr},
      {"for-of left side let in a tagged template",
       [](TreeBuilder& t) {
         // The leading `let` sits two levels down, as the tag of a template that is itself the
         // object of a member, so looking at the outer node alone would miss it.
         return t.program({t.for_of(t.left_expr(t.member(t.tagged(t.id("let"), {"t"}), "p")),
                                    t.id("y"), t.empty())});
       },
       "for ((let`t`.p) of y);\n", "for((let`t`.p)of y);"},
      {"for-of left side yield",
       [](TreeBuilder& t) {
         // The closing parenthesis separates the tokens by itself, so the minified form can drop
         // the space before `of` but not the parentheses.
         return t.program({t.for_of(t.left_expr(t.id("yield")), t.id("y"), t.empty())});
       },
       "for ((yield) of y);\n", "for((yield)of y);"},
      {"do-while at depth",
       [](TreeBuilder& t) {
         // A body that is not a block goes on its own line one level deeper, unlike the body of
         // `while`. Minified, `do x();while(y)` needs the space after `do` and the semicolon
         // before `while`, but the final one goes because the function's brace follows.
         return t.program(
             {t.function_decl("f", t.names({}), {t.do_while(call_stmt(t, "x"), t.id("y"))})});
       },
       "function f() {\n\tdo\n\t\tx();\n\twhile (y);\n}\n", "function f(){do x();while(y)}"},
      {"do with an empty body",
       [](TreeBuilder& t) { return t.program({t.do_while(t.empty(), t.id("y"))}); },
       "do;\nwhile (y);\n", nullptr},
      {"do with a block",
       [](TreeBuilder& t) {
         // With a block body, `while` follows on the line of the closing brace, and no semicolon
         // is left between them.
         return t.program({t.do_while(t.block({call_stmt(t, "a")}), t.id("x"))});
       },
       "do {\n\ta();\n} while (x);\n", "do{a()}while(x);"},
  });
}

// Covers the layout of switch cases by their number of statements, and the combinations of catch
// and finally.
TEST(StatementTest, SwitchAndTry) {
  run_cases({
      {"empty switch", [](TreeBuilder& t) { return t.program({t.switch_(t.id("x"), {})}); },
       "switch (x) {}\n", "switch(x){}"},
      {"case on its line, default alone",
       [](TreeBuilder& t) {
         // A single statement stays on the line of its case. A case whose test is
         // Expression::none() is the default clause, and without statements it ends at the colon.
         return t.program({t.switch_(
             t.id("x"), {t.case_(t.num(1), {t.return_()}), t.case_(Expression::none(), {})})});
       },
       "switch (x) {\n\tcase 1: return;\n\tdefault:\n}\n", "switch(x){case 1:return;default:}"},
      {"case with two statements",
       [](TreeBuilder& t) {
         // Two statements move to their own lines one level below the case, while a single one
         // stays beside it. Minified, the semicolon after b() is paid because another case
         // follows, and the one after c() is dropped before the brace.
         return t.program(
             {t.switch_(t.id("x"), {t.case_(t.num(1), {call_stmt(t, "a"), call_stmt(t, "b")}),
                                    t.case_(t.num(2), {call_stmt(t, "c")})})});
       },
       "switch (x) {\n\tcase 1:\n\t\ta();\n\t\tb();\n\tcase 2: c();\n}\n",
       "switch(x){case 1:a();b();case 2:c()}"},
      {"case with a block",
       [](TreeBuilder& t) {
         // A block as the single statement opens on the case line, and its closing brace lines up
         // with `case`.
         return t.program({t.switch_(t.id("x"), {t.case_(t.num(1), {t.block({t.break_()})})})});
       },
       "switch (x) {\n\tcase 1: {\n\t\tbreak;\n\t}\n}\n", "switch(x){case 1:{break}}"},
      {"optional catch binding",
       [](TreeBuilder& t) {
         // Without a binding the catch clause prints no parentheses at all. The null last argument
         // means that there is no finally part.
         return t.program(
             {t.try_(t.block_node({}), BindingPatternKind::none(), t.block_node({}), nullptr)});
       },
       "try {} catch {}\n", "try{}catch{}"},
      {"try finally",
       [](TreeBuilder& t) {
         // Here the null stands in the handler's place, so `catch` is skipped and `finally`
         // follows the try block directly.
         return t.program({t.try_(t.block_node({call_stmt(t, "a")}), BindingPatternKind::none(),
                                  nullptr, t.block_node({call_stmt(t, "b")}))});
       },
       "try {\n\ta();\n} finally {\n\tb();\n}\n", "try{a()}finally{b()}"},
      {"try catch finally",
       [](TreeBuilder& t) {
         return t.program(
             {t.try_(t.block_node({call_stmt(t, "a")}), t.bid("e"),
                     t.block_node({call_stmt(t, "b")}), t.block_node({call_stmt(t, "c")}))});
       },
       "try {\n\ta();\n} catch (e) {\n\tb();\n} finally {\n\tc();\n}\n",
       "try{a()}catch(e){b()}finally{c()}"},
  });
}

// Covers function signatures and modifiers, and which exported declarations owe a semicolon.
TEST(StatementTest, FunctionsAndExports) {
  run_cases({
      {"parameters",
       [](TreeBuilder& t) {
         // The rest element is handed over apart from the ordinary parameters and must come out
         // last, with its dots.
         return t.program({t.function_decl(
             "f",
             t.params({t.param(t.bid("a")), t.param(t.bid("b"), t.boxed(t.num(1)))}, t.bid("c")),
             {})});
       },
       "function f(a, b = 1, ...c) {}\n", "function f(a,b=1,...c){}"},
      {"async generator declaration",
       [](TreeBuilder& t) {
         // The flags are set on the finished node. Minified, the star needs no space on either
         // side, but `async function` keeps the one between its words.
         Statement s = t.function_decl("g", t.names({}), {t.expr_stmt(t.yield_(t.id("x")))});
         s.as_function_declaration()->generator = true;
         s.as_function_declaration()->async = true;
         return t.program({s});
       },
       "async function* g() {\n\tyield x;\n}\n", "async function*g(){yield x}"},
      {"a function declaration owes no semicolon",
       [](TreeBuilder& t) {
         // A declaration ends with its brace, so the minified form joins `}` and `a` directly; a
         // semicolon there would be an extra empty statement.
         return t.program({t.function_decl("f", t.names({}), {}), call_stmt(t, "a")});
       },
       "function f() {}\na();\n", "function f(){}a();"},
      {"export function",
       [](TreeBuilder& t) {
         // Exporting the function must not bring in a semicolon, in contrast to the next row,
         // where the exported `const` owes one like any variable declaration.
         return t.program({t.export_(t.function_decl("f", t.names({}), {})), call_stmt(t, "a")});
       },
       "export function f() {}\na();\n", "export function f(){}a();"},
      {"export const owes its semicolon",
       [](TreeBuilder& t) {
         return t.program(
             {t.export_(t.var(K::Const, {t.declarator(t.bid("a"), t.num(1))})), call_stmt(t, "b")});
       },
       "export const a = 1;\nb();\n", "export const a=1;b();"},
      {"export of a decorated class",
       [](TreeBuilder& t) {
         // The decorator is printed after `export`. Minified, `@` separates the tokens, so
         // `export@dec` needs no space, but `dec class` does.
         Class* c = t.class_node("C", {});
         c->decorators = t.vec<Decorator>({t.decorator(t.id("dec"))});
         return t.program({t.export_(t.class_decl(c))});
       },
       "export @dec class C {}\n", "export@dec class C{}"},
      {"function expression statement in declaration position keeps parens",
       [](TreeBuilder& t) {
         // The pife flag puts parentheses around the function even though the node is a
         // declaration. The line ends without a semicolon, as for other function declarations, and
         // the empty name prints nothing.
         Function* f = t.function("", t.names({}), {});
         f->pife = true;
         return t.program({Statement::from_function_declaration(f)});
       },
       "(function() {})\n", nullptr},
  });
}

// Checks settings of the whole print: the hashbang, the starting depth, the indent characters and
// the preferred quote.
TEST(StatementTest, ProgramOptions) {
  TreeBuilder t;
  Program hashbang_only = t.program({});
  Hashbang h;
  h.value = t.atom("/usr/bin/env node");
  hashbang_only.hashbang = h;
  EXPECT_EQ(TreeBuilder::print(hashbang_only), "#!/usr/bin/env node\n");
  // The same text as in normal mode, because the newline after a hashbang may not be minified
  // away.
  EXPECT_EQ(TreeBuilder::print(hashbang_only, minified()), "#!/usr/bin/env node\n");

  const Program nested = t.program({t.block({t.let("a", t.str("s"))})});
  CodegenOptions indented;
  // The starting depth is added to the nesting of each line: two tabs for the braces and three for
  // the declaration inside them.
  indented.initial_indent = 2;
  EXPECT_EQ(TreeBuilder::print(nested, indented), "\t\t{\n\t\t\tlet a = \"s\";\n\t\t}\n");

  CodegenOptions spaces;
  spaces.indent_char = ' ';
  // The width counts characters per level, so one level gives two spaces. The same tree as above
  // now starts at column zero, since initial_indent is left at its default.
  spaces.indent_width = 2;
  spaces.single_quote = true;
  EXPECT_EQ(TreeBuilder::print(nested, spaces), "{\n  let a = 's';\n}\n");
}

}  // namespace
}  // namespace nuv::codegen
