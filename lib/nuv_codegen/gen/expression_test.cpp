// Parentheses, operator spacing and the expression forms. Each case is a
// tree and the exact text that reads back as the same tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_codegen/testing/test_tree.h"

namespace nuv::codegen {
namespace {

using namespace testing;  // NOLINT

using B = BinaryOperator;
using L = LogicalOperator;
using U = UnaryOperator;

// Holds a recipe for a tree instead of a finished tree, because nodes are made through a
// TreeBuilder and run_cases creates a new one for each case. A lambda therefore has to build the
// whole expression from the builder it is handed and keep nothing between calls.
struct Case {
  const char* name;
  std::function<Expression(TreeBuilder&)> build;
  const char* normal;    // default options
  // Null makes run_cases skip the minified print, so such a case asserts nothing about minified
  // text. To pin that text down, write it out even where it equals the normal one, as `typeof x`
  // does below.
  const char* minified;  // under `minify`; null when the same as normal
};

// Prints the same tree first with default options and then, if a minified text is given, with
// minified(). The printer must therefore leave the tree as it found it, or the second comparison
// would fail. The EXPECT macros do not stop the loop, so one wrong case does not hide the later
// ones, and the case name in the failure message tells which it was.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TreeBuilder t;
    const Expression e = c.build(t);
    EXPECT_EQ(t.print_expression(e), c.normal) << c.name;
    if (c.minified != nullptr) {
      EXPECT_EQ(t.print_expression(e, minified()), c.minified) << c.name;
    }
  }
}

// Parentheses have to follow from two things only, the binding level of parent and child and the
// side the child stands on. A child of a lower level gets them on either side. At the same level
// they appear on the side the operator does not group towards, which is the right for most binary
// operators and the left for `**`.
TEST(ExpressionTest, BinaryOperandsKeepTheTreeShape) {
  run_cases({
      {"sum in product",
       [](TreeBuilder& t) {
         // Multiplication binds tighter than addition, so without parentheses the text would read
         // as `a + (b * c)`. With 1, 2 and 3 the tree gives 9 and the bare text would give 7.
         return t.bin(B::Multiplication, t.bin(B::Addition, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a + b) * c", "(a+b)*c"},
      {"sum as right operand of sum",
       [](TreeBuilder& t) {
         // Addition groups to the left and is not associative in JavaScript, so the right-hand sum
         // keeps its parentheses. With 1, 2 and the string "3", `1 + (2 + "3")` is "123", while `1
         // + 2 + "3"` is "33".
         return t.bin(B::Addition, t.id("a"), t.bin(B::Addition, t.id("b"), t.id("c")));
       },
       "a + (b + c)", nullptr},
      {"difference right of difference",
       [](TreeBuilder& t) {
         // Dropping these parentheses changes the value even for plain integers: 5 - (3 - 1) is 3,
         // but 5 - 3 - 1 is 1.
         return t.bin(B::Subtraction, t.id("a"), t.bin(B::Subtraction, t.id("b"), t.id("c")));
       },
       "a - (b - c)", nullptr},
      {"left-nested sum",
       [](TreeBuilder& t) {
         return t.bin(B::Addition, t.bin(B::Addition, t.id("a"), t.id("b")), t.id("c"));
       },
       "a + b + c", "a+b+c"},
      {"source parentheses are transparent",
       [](TreeBuilder& t) {
         // Three parenthesis nodes wrap the name and none reaches the output. The printer looks
         // through them and decides from the operators alone, so cases with t.paren and cases
         // without it must give the same text.
         return t.bin(B::Addition, t.paren(t.paren(t.paren(t.id("a")))), t.id("b"));
       },
       "a + b", nullptr},
      {"exponent nested right",
       [](TreeBuilder& t) {
         // Exponentiation groups to the right, so the right-nested tree is the one that prints
         // flat. The next case is its mirror: 2 ** 3 ** 2 is 512, while (2 ** 3) ** 2 is 64.
         return t.bin(B::Exponentiation, t.id("a"), t.bin(B::Exponentiation, t.id("b"), t.id("c")));
       },
       "a ** b ** c", nullptr},
      {"exponent nested left",
       [](TreeBuilder& t) {
         return t.bin(B::Exponentiation, t.bin(B::Exponentiation, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a ** b) ** c", nullptr},
      {"negative literal base",
       [](TreeBuilder& t) { return t.bin(B::Exponentiation, t.num(-1), t.id("a")); }, "(-1) ** a",
       nullptr},
      {"negation base",
       [](TreeBuilder& t) {
         // JavaScript rejects an unparenthesized unary expression as the base of `**`; `-a ** b`
         // is a syntax error. The literal -1 above falls under the same rule, although it is a
         // number node and not a unary one, because its text begins with a minus sign.
         return t.bin(B::Exponentiation, t.unary(U::UnaryNegation, t.id("a")), t.id("b"));
       },
       "(-a) ** b", nullptr},
      {"await base",
       [](TreeBuilder& t) { return t.bin(B::Exponentiation, t.await_(t.id("a")), t.id("b")); },
       "(await a) ** b", nullptr},
      {"negation of a power",
       [](TreeBuilder& t) {
         // Here the power is the operand and the minus is outside. The parentheses are still
         // required, since `-a ** b` does not parse in either meaning.
         return t.unary(U::UnaryNegation, t.bin(B::Exponentiation, t.id("a"), t.id("b")));
       },
       "-(a ** b)", nullptr},
      {"typeof of a sum",
       [](TreeBuilder& t) { return t.unary(U::Typeof, t.bin(B::Addition, t.id("a"), t.id("b"))); },
       "typeof (a + b)", "typeof(a+b)"},
      {"in and instanceof are words",
       [](TreeBuilder& t) {
         // `in` and `instanceof` share one level and group to the left, hence the parentheses on
         // the right. Under minify the space before `in` has to stay, or the word would join the
         // name `a`; after it the `(` already separates the tokens.
         return t.bin(B::In, t.id("a"), t.bin(B::Instanceof, t.id("b"), t.id("c")));
       },
       "a in (b instanceof c)", "a in(b instanceof c)"},
      {"shift inside comparison",
       [](TreeBuilder& t) {
         return t.bin(B::LessThan, t.bin(B::ShiftLeft, t.id("a"), t.id("b")), t.id("c"));
       },
       "a << b < c", "a<<b<c"},
      {"equality inside bitwise and",
       [](TreeBuilder& t) {
         // Equality binds tighter than bitwise and, so this tree prints bare while the reverse
         // nesting in the next case does not. With a = 1, b = 3 and c = 1, `a == (b & c)` is true,
         // but `a == b & c` is 0.
         return t.bin(B::BitwiseAnd, t.bin(B::Equality, t.id("a"), t.id("b")), t.id("c"));
       },
       "a == b & c", nullptr},
      {"bitwise and inside equality",
       [](TreeBuilder& t) {
         return t.bin(B::Equality, t.id("a"), t.bin(B::BitwiseAnd, t.id("b"), t.id("c")));
       },
       "a == (b & c)", nullptr},
  });
}

// A logical operator binds tighter than the one it is an operand of only
// when its level is higher; `(a || b) && c` must keep its parentheses.
// In TypeScript `a < b > (c)` and `a < b < c >> (d)` read back as calls with
// type arguments, so the dialect keeps parentheses JavaScript does without.
TEST(ExpressionTest, TypeScriptReadingsFollowTheOutputDialect) {
  // This local type hides the outer Case inside the test. Both texts are compared for each entry,
  // so neither may be null, and where the dialects agree the same text is written twice.
  struct Case {
    const char* name;
    std::function<Expression(TreeBuilder&)> build;
    const char* javascript;
    const char* typescript;
  };
  const Case cases[] = {
      {"less-than left of greater-than",
       [](TreeBuilder& t) {
         // JavaScript groups comparisons to the left, so the bare text already gives this tree. In
         // TypeScript the left comparison gets the parentheses, which shuts the `<` away from the
         // `>` that could close it.
         return t.bin(B::GreaterThan, t.bin(B::LessThan, t.id("a"), t.id("b")), t.id("c"));
       },
       "a < b > c", "(a < b) > c"},
      {"shift right of a less-than chain",
       [](TreeBuilder& t) {
         return t.bin(B::LessThan, t.bin(B::LessThan, t.id("a"), t.id("b")),
                      t.bin(B::ShiftRight, t.id("c"), t.id("d")));
       },
       "a < b < c >> d", "a < b < (c >> d)"},
      // Across a comma too: a comparison with `>` whose right side opens a
      // group, a template or a regular expression is parenthesized whole.
      {"greater-than after a less-than in a sequence",
       [](TreeBuilder& t) {
         // Read as TypeScript, `a < b, c > (d || e)` is a call of `a` with the type arguments `b`
         // and `c`. The comma does not end the danger, so the printer has to remember a `<` from
         // an earlier list item. Parentheses round the second comparison put its `>` inside a
         // group, where it cannot close that `<`.
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"), t.logical(L::Or, t.id("d"), t.id("e")))});
       },
       "a < b, c > (d || e)", "a < b, (c > (d || e))"},
      {"greater-than before a regular expression",
       [](TreeBuilder& t) {
         // The regular expression is the object of a member access, so the right operand itself is
         // a member node. What counts is the first token the operand prints, here `/`, and not the
         // kind of its outermost node.
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"), t.member(t.regex("r"), "x"))});
       },
       "a < b, c > /r/.x", "a < b, (c > /r/.x)"},
      {"greater-than before a template among arguments",
       [](TreeBuilder& t) {
         // Call arguments behave like sequence items: the text without the extra pair would read
         // as one argument, a template tagged by `a` with type arguments.
         return t.call(t.id("f"), {t.bin(B::LessThan, t.id("a"), t.id("b")),
                                   t.bin(B::GreaterThan, t.id("c"), t.template_({"t"}))});
       },
       "f(a < b, c > `t`)", "f(a < b, (c > `t`))"},
      // A word that ends type arguments, after an earlier `<` comparison.
      {"greater-than before a contextual keyword in a sequence",
       [](TreeBuilder& t) {
         return t.seq({t.bin(B::LessThan, t.id("c"), t.id("c")),
                       t.bin(B::GreaterThan, t.id("c"), t.id("of"))});
       },
       "c < c, c > of", "c < c, (c > of)"},
      {"greater-than before a call of a contextual keyword among arguments",
       [](TreeBuilder& t) {
         // The deciding word is two levels down, as the object of a member that is the callee of a
         // call. A check of the right operand's own node would miss it.
         return t.call(t.id("f"), {t.bin(B::LessThan, t.id("a"), t.id("b")),
                                   t.bin(B::GreaterThan, t.id("c"),
                                         t.call(t.member(t.id("type"), "x"), {}))});
       },
       "f(a < b, c > type.x())", "f(a < b, (c > type.x()))"},
      {"greater-than before a contextual keyword with no less-than before it",
       [](TreeBuilder& t) { return t.bin(B::GreaterThan, t.id("c"), t.id("undefined")); },
       "c > undefined", "c > undefined"},
      {"greater-than before yield, which begins an expression",
       [](TreeBuilder& t) {
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"), t.id("yield"))});
       },
       "a < b, c > yield", "a < b, c > yield"},
      // An arrow after a parenthesized sequence in a conditional: without
      // parentheses of its own, `(b, c): p => ...` reads as an arrow with a
      // return type.
      {"arrow alternate after a sequence consequent",
       [](TreeBuilder& t) {
         return t.cond(t.id("a"), t.seq({t.id("b"), t.id("c")}),
                       t.arrow(t.names({"p"}), t.id("x")));
       },
       "a ? (b, c) : (p) => x", "a ? (b, c) : ((p) => x)"},
      {"arrow alternate after a plain consequent needs none",
       [](TreeBuilder& t) {
         // No group stands before the colon here, so nothing can be taken for a parameter list and
         // both dialects print the same text. This guards against adding parentheses to arrow
         // alternates in general.
         return t.cond(t.id("a"), t.id("b"), t.arrow(t.names({"p"}), t.id("x")));
       },
       "a ? b : (p) => x", "a ? b : (p) => x"},
      // A shift closes as many lists as it has `>`: after two `<`
      // comparisons `e >> /r/` would close both.
      {"shift right after two less-thans in a sequence",
       [](TreeBuilder& t) {
         return t.seq({t.bin(B::LessThan, t.bigint("1"), t.bigint("1")),
                       t.bin(B::LessThan, t.id("b"), t.id("c")),
                       t.bin(B::ShiftRight, t.num(1e-7), t.regex("r"))});
       },
       "1n < 1n, b < c, 1e-7 >> /r/", "1n < 1n, b < c, (1e-7 >> /r/)"},
      {"unsigned shift right before a group among arguments",
       [](TreeBuilder& t) {
         // Three `<` comparisons come first and `>>>` holds three `>`, so it could close all
         // three. The `(` after it comes from ordinary grouping: shifts group to the left, so `i
         // >> j` on the right needs its own pair, and that pair is what makes the whole argument
         // ambiguous.
         return t.call(t.id("f"), {t.bin(B::LessThan, t.id("a"), t.id("b")),
                                   t.bin(B::LessThan, t.id("c"), t.id("d")),
                                   t.bin(B::LessThan, t.id("e"), t.id("g")),
                                   t.bin(B::ShiftRightUnsigned, t.id("h"),
                                         t.bin(B::ShiftRight, t.id("i"), t.id("j")))});
       },
       "f(a < b, c < d, e < g, h >>> (i >> j))", "f(a < b, c < d, e < g, (h >>> (i >> j)))"},
      // A shift parenthesized for that reason begins with "(" for the `>`
      // before it, which then needs parentheses of its own.
      {"greater-than before a shift parenthesized for a regular expression",
       [](TreeBuilder& t) {
         // Two decisions depend on each other. The shift is followed by `/r/` and becomes `(d >>>
         // /r/)`; only then does the right side of `c >` begin with `(`, which calls for the outer
         // pair. Deciding about the outer comparison from the unparenthesized shift would give the
         // wrong text.
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"),
                             t.bin(B::ShiftRightUnsigned, t.id("d"), t.regex("r")))});
       },
       "a < b, c > d >>> /r/", "a < b, (c > (d >>> /r/))"},
      {"shift right with no less-than before it needs none",
       [](TreeBuilder& t) {
         // The inner parentheses are plain precedence, as `||` binds looser than a shift. With no
         // `<` open before it, `>>` has nothing to close, so TypeScript adds no second pair.
         return t.bin(B::ShiftRight, t.id("c"), t.logical(L::Or, t.id("d"), t.id("e")));
       },
       "c >> (d || e)", "c >> (d || e)"},
      // The right operand begins with "(" wherever the printer adds one
      // below its first token: a negative base of `**`, a call marked pure
      // as a member object.
      {"greater-than before a negative base of an exponentiation",
       [](TreeBuilder& t) {
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"),
                             t.bin(B::Exponentiation, t.num(-1), t.id("d")))});
       },
       "a < b, c > (-1) ** d", "a < b, (c > (-1) ** d)"},
      {"greater-than before a member of a negative number",
       [](TreeBuilder& t) {
         // A member access on a negative number needs parentheses, because the minus would
         // otherwise apply to the result of the access. That pair again puts `(` right after the
         // `>`.
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"), t.member(t.num(-1), "x"))});
       },
       "a < b, c > (-1).x", "a < b, (c > (-1).x)"},
      {"greater-than before a member of a pure call",
       [](TreeBuilder& t) {
         return t.seq({t.bin(B::LessThan, t.id("a"), t.id("b")),
                       t.bin(B::GreaterThan, t.id("c"), t.member(t.call_pure(t.id("f")), "x"))});
       },
       "a < b, c > (/* @__PURE__ */ f()).x", "a < b, (c > (/* @__PURE__ */ f()).x)"},
      {"greater-than before a member access needs none",
       [](TreeBuilder& t) { return t.bin(B::GreaterThan, t.id("c"), t.member(t.id("d"), "x")); },
       "c > d.x", "c > d.x"},
  };
  // One tree is printed in both dialects from one options object. The JavaScript print has to come
  // first, since the typescript flag is switched on afterwards and stays on until the next case
  // makes new options.
  for (const Case& c : cases) {
    TreeBuilder t;
    const Expression e = c.build(t);
    CodegenOptions options;
    EXPECT_EQ(t.print_expression(e, options), c.javascript) << c.name;
    options.dialect.typescript = true;
    EXPECT_EQ(t.print_expression(e, options), c.typescript) << c.name << " (TypeScript)";
  }
}

// Minified, an arrow's single parameter is bare, so in TypeScript any group
// the consequent ends in reads with `: p =>` as an arrow with a return type.
TEST(ExpressionTest, MinifiedTypeScriptArrowAlternateAfterAGroup) {
  // Only the TypeScript text is recorded in this test, and it is already the minified one.
  struct Case {
    const char* name;
    std::function<Expression(TreeBuilder&)> build;
    const char* typescript;
  };
  const Case cases[] = {
      {"after an arrow whose body is a sequence",
       [](TreeBuilder& t) {
         // The group is the last thing in the consequent and not the whole of it: `(c,d):q=>x`
         // would read as an arrow with two parameters and return type `q`. What matters is the
         // token just before the colon, however deep the node that printed it.
         return t.cond(t.id("a"), t.arrow(t.names({"p"}), t.seq({t.id("c"), t.id("d")})),
                       t.arrow(t.names({"q"}), t.id("x")));
       },
       "a?p=>(c,d):(q=>x)"},
      {"after an assignment in parentheses",
       [](TreeBuilder& t) {
         // The assignment binds looser than the subtraction and so gets its pair. `(c=d)` also has
         // the form of a parameter with a default value, so it is just as open to the arrow
         // reading as a list of names.
         return t.cond(t.id("a"), t.bin(B::Subtraction, t.id("b"), t.assign(t.id("c"), t.id("d"))),
                       t.arrow(t.names({"q"}), t.id("x")));
       },
       "a?b-(c=d):(q=>x)"},
      {"after a name, none",
       [](TreeBuilder& t) {
         return t.cond(t.id("a"), t.id("b"), t.arrow(t.names({"q"}), t.id("x")));
       },
       "a?b:q=>x"},
  };
  for (const Case& c : cases) {
    TreeBuilder t;
    // Both settings must be in place before the single print, as the bare parameter comes from
    // minify and the extra parentheses from the dialect.
    CodegenOptions options = minified();
    options.dialect.typescript = true;
    EXPECT_EQ(t.print_expression(c.build(t), options), c.typescript) << c.name;
  }
}

TEST(ExpressionTest, LogicalOperandsKeepTheirParentheses) {
  run_cases({
      {"or inside and (left)",
       [](TreeBuilder& t) {
         // Without the pair this would read as `a || (b && c)`. With a true and c false the tree
         // gives false, but the bare text gives true.
         return t.logical(L::And, t.logical(L::Or, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a || b) && c", "(a||b)&&c"},
      {"or inside and (right)",
       [](TreeBuilder& t) {
         return t.logical(L::And, t.id("a"), t.logical(L::Or, t.id("b"), t.id("c")));
       },
       "a && (b || c)", nullptr},
      {"and inside or needs none",
       [](TreeBuilder& t) {
         return t.logical(L::Or, t.logical(L::And, t.id("a"), t.id("b")), t.id("c"));
       },
       "a && b || c", "a&&b||c"},
      {"and inside bitwise or",
       [](TreeBuilder& t) {
         // Bitwise operators bind tighter than logical ones, so a bare `a && b | c` would read as
         // `a && (b | c)`.
         return t.bin(B::BitwiseOr, t.logical(L::And, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a && b) | c", nullptr},
      {"or nested right prints flat",
       [](TreeBuilder& t) {
         // Unlike the right-nested sum, this prints without parentheses. The flat text reads back
         // grouped to the left, yet value, evaluation order and short-circuiting are the same: the
         // first truthy operand is the result, or the last one if none is.
         return t.logical(L::Or, t.id("a"), t.logical(L::Or, t.id("b"), t.id("c")));
       },
       "a || b || c", nullptr},
      {"and nested right prints flat",
       [](TreeBuilder& t) {
         return t.logical(L::And, t.id("a"), t.logical(L::And, t.id("b"), t.id("c")));
       },
       "a && b && c", nullptr},
      {"coalesce then or",
       [](TreeBuilder& t) {
         return t.logical(L::Or, t.logical(L::Coalesce, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a ?? b) || c", nullptr},
      {"coalesce of or (right)",
       [](TreeBuilder& t) {
         return t.logical(L::Coalesce, t.id("a"), t.logical(L::Or, t.id("b"), t.id("c")));
       },
       "a ?? (b || c)", nullptr},
      {"or then coalesce",
       [](TreeBuilder& t) {
         return t.logical(L::Coalesce, t.logical(L::Or, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a || b) ?? c", nullptr},
      {"and then coalesce",
       [](TreeBuilder& t) {
         return t.logical(L::Coalesce, t.logical(L::And, t.id("a"), t.id("b")), t.id("c"));
       },
       "(a && b) ?? c", nullptr},
      {"coalesce inside and (right)",
       [](TreeBuilder& t) {
         return t.logical(L::And, t.id("a"), t.logical(L::Coalesce, t.id("b"), t.id("c")));
       },
       "a && (b ?? c)", nullptr},
      {"coalesce chain",
       [](TreeBuilder& t) {
         return t.logical(L::Coalesce, t.logical(L::Coalesce, t.id("a"), t.id("b")), t.id("c"));
       },
       "a ?? b ?? c", nullptr},
      {"logical as member object",
       [](TreeBuilder& t) { return t.member(t.logical(L::Or, t.id("a"), t.id("b")), "c"); },
       "(a || b).c", nullptr},
  });
}

// Minify drops the spaces round operators, but JavaScript takes the longest token it can. A space
// has to stay wherever the last characters of one token and the first of the next would form
// another token. These cases pin down where it stays and where it can go.
TEST(ExpressionTest, AdjacentOperatorsNeverFuseUnderMinify) {
  run_cases({
      {"a + +b",
       [](TreeBuilder& t) {
         // `a++b` would be read as `a ++ b`, which does not parse. The space stands between the
         // two plus signs only; the one before the binary operator is dropped.
         return t.bin(B::Addition, t.id("a"), t.unary(U::UnaryPlus, t.id("b")));
       },
       "a + +b", "a+ +b"},
      {"a - -b",
       [](TreeBuilder& t) {
         return t.bin(B::Subtraction, t.id("a"), t.unary(U::UnaryNegation, t.id("b")));
       },
       "a - -b", "a- -b"},
      {"a + ++b",
       [](TreeBuilder& t) {
         // Compare this with the next case: `a+++b` is always read as `a++ + b`. That is right for
         // a postfix increment on the left but wrong for a prefix one on the right, so only this
         // tree needs the space.
         return t.bin(B::Addition, t.id("a"), t.update(UpdateOperator::Increment, true, t.id("b")));
       },
       "a + ++b", "a+ ++b"},
      {"a++ + b",
       [](TreeBuilder& t) {
         return t.bin(B::Addition, t.update(UpdateOperator::Increment, false, t.id("a")),
                      t.id("b"));
       },
       "a++ + b", "a+++b"},
      {"- -x",
       [](TreeBuilder& t) {
         // Two unary minus signs in a row would become the decrement `--x`. No binary operator is
         // involved, so the space is needed in normal output as well.
         return t.unary(U::UnaryNegation, t.unary(U::UnaryNegation, t.id("x")));
       },
       "- -x", "- -x"},
      {"x < !--y",
       [](TreeBuilder& t) {
         // In scripts, `<!--` starts a comment that runs to the end of the line. Written tight,
         // `x<!--y` would lose its right side, so a space breaks up the four characters even
         // though `!` and `--` could not fuse into one operator.
         return t.bin(B::LessThan, t.id("x"),
                      t.unary(U::LogicalNot, t.update(UpdateOperator::Decrement, true, t.id("y"))));
       },
       "x < !--y", "x<! --y"},
      {"x - -1", [](TreeBuilder& t) { return t.bin(B::Subtraction, t.id("x"), t.num(-1)); },
       "x - -1", "x- -1"},
      {"non-null assertion before ==",
       [](TreeBuilder& t) {
         // The `!` of a TypeScript non-null assertion followed by `==` would become `!==`, a
         // different operator. The space stays before the operator, and the one after it is
         // dropped as usual.
         TSNonNullExpression n;
         n.expression = t.id("x");
         return t.bin(B::Equality, Expression::from_ts_non_null_expression(t.node(n)), t.id("y"));
       },
       "x! == y", "x! ==y"},
      {"non-null assertion before =",
       [](TreeBuilder& t) {
         // The same clash with a plain assignment: `x!=y` is a comparison and would assign
         // nothing.
         TSNonNullExpression n;
         n.expression = t.id("x");
         return t.assign(Expression::from_ts_non_null_expression(t.node(n)), t.id("y"));
       },
       "x! = y", "x! =y"},
      {"negative BigInt after minus",
       [](TreeBuilder& t) { return t.bin(B::Subtraction, t.id("x"), t.bigint("-5")); }, "x - -5n",
       "x- -5n"},
      {"typeof x keeps its word space",
       [](TreeBuilder& t) { return t.unary(U::Typeof, t.id("x")); }, "typeof x", "typeof x"},
      {"void 0", [](TreeBuilder& t) { return t.unary(U::Void, t.num(0)); }, "void 0", "void 0"},
  });
}

// The shortest spelling wins: 1000 becomes `1e3`, and 281474976710655, with 15 digits, becomes a
// hexadecimal number of 14 characters. The spelling then decides what member access needs. After
// `5` a dot would be read as the decimal point, so a space goes in between, while `5.5`, `1e21`
// and a hexadecimal number cannot take another point.
TEST(ExpressionTest, NumbersPrintShortAndSeparated) {
  run_cases({
      {"small integer", [](TreeBuilder& t) { return t.num(999); }, "999", nullptr},
      {"1000", [](TreeBuilder& t) { return t.num(1000); }, "1e3", nullptr},
      {"one half", [](TreeBuilder& t) { return t.num(0.5); }, ".5", nullptr},
      {"negative zero keeps its sign", [](TreeBuilder& t) { return t.num(-0.0); }, "-0", nullptr},
      {"NaN", [](TreeBuilder& t) { return t.num(std::nan("")); }, "NaN", nullptr},
      {"infinity", [](TreeBuilder& t) { return t.num(std::numeric_limits<double>::infinity()); },
       "Infinity", "1/0"},
      {"negative infinity",
       [](TreeBuilder& t) { return t.num(-std::numeric_limits<double>::infinity()); }, "-Infinity",
       "-1/0"},
      {"infinity as member object",
       [](TreeBuilder& t) { return t.member(t.num(std::numeric_limits<double>::infinity()), "x"); },
       "Infinity.x", "(1/0).x"},
      {"divided by negative infinity",
       [](TreeBuilder& t) {
         // Minified, infinity is a division and has to be treated as one. `a/-1/0` would read as
         // `(a/-1)/0`, which for a = 1 is -Infinity, whereas 1 divided by negative infinity is -0.
         return t.bin(B::Division, t.id("a"), t.num(-std::numeric_limits<double>::infinity()));
       },
       "a / -Infinity", "a/(-1/0)"},
      {"integer member access",
       [](TreeBuilder& t) { return t.call(t.member(t.num(5), "toString")); }, "5 .toString()",
       "5 .toString()"},
      {"fraction member access", [](TreeBuilder& t) { return t.member(t.num(5.5), "x"); }, "5.5.x",
       nullptr},
      {"hexadecimal member access",
       [](TreeBuilder& t) { return t.member(t.num(281474976710655.0), "x"); },
       "0xffffffffffff.x", nullptr},
      {"exponent member access", [](TreeBuilder& t) { return t.member(t.num(1e21), "x"); },
       "1e21.x", nullptr},
      {"negative number as member object", [](TreeBuilder& t) { return t.member(t.num(-1), "x"); },
       "(-1).x", nullptr},
      {"negative number as argument", [](TreeBuilder& t) { return t.call(t.id("f"), {t.num(-1)}); },
       "f(-1)", nullptr},
      {"negative BigInt as member object",
       [](TreeBuilder& t) { return t.member(t.bigint("-1"), "x"); }, "(-1n).x", nullptr},
      {"delete of infinity",
       [](TreeBuilder& t) {
         // `Infinity` is an identifier, and `delete` of a bare identifier is a syntax error in
         // strict mode and yields false for this one otherwise. `(0, Infinity)` turns it into a
         // plain value, for which `delete` gives true. The minified `1/0` is no reference, so
         // ordinary parentheses are enough.
         return t.unary(U::Delete, t.num(std::numeric_limits<double>::infinity()));
       },
       "delete (0, Infinity)", "delete(1/0)"},
      {"number then in", [](TreeBuilder& t) { return t.bin(B::In, t.num(1), t.id("a")); }, "1 in a",
       "1 in a"},
  });
}

// A regular expression can clash with the text on both sides. After a division, `//` would start a
// comment; after `<`, `</script` would end an inline script in an HTML page; and before `in`, the
// letters would be read as flags.
TEST(ExpressionTest, RegularExpressionsStayApartFromNeighbours) {
  run_cases({
      {"after division", [](TreeBuilder& t) { return t.bin(B::Division, t.id("a"), t.regex("x")); },
       "a / /x/", "a/ /x/"},
      {"after less-than, starting with script",
       [](TreeBuilder& t) { return t.bin(B::LessThan, t.id("a"), t.regex("script>")); },
       "a < /script>/", "a< /script>/"},
      {"before in", [](TreeBuilder& t) { return t.bin(B::In, t.regex("x"), t.id("a")); },
       "/x/ in a", "/x/ in a"},
      {"flags in fixed order",
       [](TreeBuilder& t) {
         // The flags are combined with `|`, so the order in which they are written here is lost.
         // The output is in alphabetical order, `dgiy`.
         return t.regex("x", RegExpFlags::kY | RegExpFlags::kG | RegExpFlags::kD | RegExpFlags::kI);
       },
       "/x/dgiy", nullptr},
  });
}

// print_expression treats its tree as the start of a statement, where `{`, `function`, `class` and
// `let` would begin something other than an expression. The parentheses go round the node that
// prints the first token, however deep on the left it lies, and not round the whole expression. An
// object at the start of an arrow body has the same problem, since `{` there opens a block.
TEST(ExpressionTest, StatementStartAndContextRules) {
  run_cases({
      {"object literal statement", [](TreeBuilder& t) { return t.object({}); }, "({})", nullptr},
      {"object literal as member object at start",
       [](TreeBuilder& t) { return t.call(t.member(t.object({}), "toString")); }, "({}).toString()",
       nullptr},
      {"immediately called function", [](TreeBuilder& t) { return t.call(t.fn()); },
       "(function() {})()", "(function(){})()"},
      {"function expression in a binary chain at start",
       [](TreeBuilder& t) { return t.bin(B::Addition, t.fn(), t.num(1)); }, "(function() {}) + 1",
       nullptr},
      {"class expression at start", [](TreeBuilder& t) { return t.member(t.class_expr(), "x"); },
       "(class {}).x", nullptr},
      {"function on the right of an assignment",
       [](TreeBuilder& t) { return t.assign(t.id("a"), t.fn()); }, "a = function() {}", nullptr},
      {"arrow on the right of an assignment",
       [](TreeBuilder& t) { return t.assign(t.id("a"), t.arrow(t.names({}), t.id("b"))); },
       "a = () => b", "a=()=>b"},
      {"arrow as left operand of or",
       [](TreeBuilder& t) { return t.logical(L::Or, t.arrow(t.names({}), t.id("b")), t.id("c")); },
       "(() => b) || c", nullptr},
      {"arrow called immediately",
       [](TreeBuilder& t) { return t.call(t.arrow(t.names({}), t.id("b"))); }, "(() => b)()",
       nullptr},
      {"object-literal arrow body",
       [](TreeBuilder& t) { return t.arrow(t.names({"x"}), t.object({})); }, "(x) => ({})",
       "x=>({})"},
      {"object body behind a member access",
       [](TreeBuilder& t) { return t.arrow(t.names({}), t.member(t.object({}), "a")); },
       "() => ({}).a", nullptr},
      {"sequence arrow body",
       [](TreeBuilder& t) {
         // An arrow body ends at a comma: `() => a, b` is a sequence of an arrow and `b`.
         return t.arrow(t.names({}), t.seq({t.id("a"), t.id("b")}));
       },
       "() => (a, b)", nullptr},
      {"sequence as whole statement",
       [](TreeBuilder& t) {
         // A statement takes a full expression, commas included, so the same sequence that needs
         // parentheses in the cases around it stands bare here.
         return t.seq({t.id("a"), t.id("b")});
       },
       "a, b", "a,b"},
      {"sequence on the right of an assignment",
       [](TreeBuilder& t) {
         // Assignment binds tighter than the comma. Without the pair `a` would receive `b`, not
         // `c`.
         return t.assign(t.id("a"), t.seq({t.id("b"), t.id("c")}));
       },
       "a = (b, c)", nullptr},
      {"sequence as one argument",
       [](TreeBuilder& t) {
         // The inner pair keeps this one argument; `f(a, b)` would pass two.
         return t.call(t.id("f"), {t.seq({t.id("a"), t.id("b")})});
       },
       "f((a, b))", nullptr},
      {"let as computed member object",
       [](TreeBuilder& t) { return t.assign(t.index(t.id("let"), t.num(0)), t.num(1)); },
       "(let)[0] = 1", nullptr},
      {"other identifier as computed member object",
       [](TreeBuilder& t) { return t.index(t.id("a"), t.num(0)); }, "a[0]", nullptr},
      // First in a statement `let` would start a declaration.
      {"let first in a statement", [](TreeBuilder& t) { return t.tagged(t.id("let"), {"t"}); },
       "(let)`t`", nullptr},
      {"let first in a sequence",
       [](TreeBuilder& t) {
         // Only the word is parenthesized, not the sequence. The conditional below shows that the
         // rule depends on position, since its second `let` stays bare.
         return t.seq({t.id("let"), t.id("a")});
       },
       "(let), a", "(let),a"},
      {"let first in a conditional",
       [](TreeBuilder& t) { return t.cond(t.id("let"), t.id("a"), t.id("let")); },
       "(let) ? a : let", "(let)?a:let"},
      {"let later in a statement",
       [](TreeBuilder& t) { return t.bin(B::Addition, t.id("a"), t.id("let")); }, "a + let",
       "a+let"},
      {"string statement inside a list is a template under minify",
       [](TreeBuilder& t) { return t.bin(B::Addition, t.str("a"), t.id("b")); }, "\"a\" + b",
       "`a`+b"},
  });
}

TEST(ExpressionTest, DestructuringAssignments) {
  run_cases({
      {"object pattern statement keeps its parentheses",
       [](TreeBuilder& t) {
         // The target starts with `{`, so the statement needs parentheses, and they must go round
         // the whole assignment. `({a = 1}) = b` is not a valid assignment, because a pattern may
         // not be parenthesized itself.
         ObjectAssignmentTarget o;
         o.properties = ArenaVec<AssignmentTargetProperty>::new_in(t.arena);
         AssignmentTargetPropertyIdentifier a;
         a.binding.name = t.name("a");
         a.init = t.num(1);
         // The first argument selects the variant by number: 0 goes with
         // AssignmentTargetPropertyIdentifier here and 1 with AssignmentTargetPropertyProperty
         // further down. The number and the node type have to be changed together.
         o.properties.push(AssignmentTargetProperty::from_raw_parts(0, t.node(a)));
         return t.assign_to(AssignmentTarget::from_object_assignment_target(t.node(o)), t.id("b"));
       },
       "({a = 1} = b)", "({a=1}=b)"},
      {"array pattern with a hole",
       [](TreeBuilder& t) {
         ArrayAssignmentTarget a;
         a.elements = ArenaVec<AssignmentTargetMaybeDefault>::new_in(t.arena);
         // The empty entry takes up a position and prints as nothing before its comma. For b = [1,
         // 2] it makes `a` receive 2; without it `a` would receive 1.
         a.elements.push(AssignmentTargetMaybeDefault::none());
         IdentifierReference r;
         r.name = t.name("a");
         a.elements.push(
             AssignmentTargetMaybeDefault::from_assignment_target_identifier(t.node(r)));
         return t.assign_to(AssignmentTarget::from_array_assignment_target(t.node(a)), t.id("b"));
       },
       "[, a] = b", nullptr},
      {"array pattern with a rest",
       [](TreeBuilder& t) {
         ArrayAssignmentTarget a;
         a.elements = ArenaVec<AssignmentTargetMaybeDefault>::new_in(t.arena);
         IdentifierReference r;
         r.name = t.name("a");
         a.elements.push(
             AssignmentTargetMaybeDefault::from_assignment_target_identifier(t.node(r)));
         AssignmentTargetRest rest;
         IdentifierReference rr;
         rr.name = t.name("r");
         rest.target = AssignmentTarget::from_assignment_target_identifier(t.node(rr));
         // The rest target has a field of its own and is not pushed to elements. It is printed
         // after the last element, which is the only place the grammar allows it.
         a.rest = t.node(rest);
         return t.assign_to(AssignmentTarget::from_array_assignment_target(t.node(a)), t.id("b"));
       },
       "[a, ...r] = b", "[a,...r]=b"},
      {"key-value property with the same name is shorthand under minify",
       [](TreeBuilder& t) {
         ObjectAssignmentTarget o;
         o.properties = ArenaVec<AssignmentTargetProperty>::new_in(t.arena);
         AssignmentTargetPropertyProperty pp;
         // Key and target are set separately and merely happen to share a name. Normal output
         // keeps both parts, while minify merges them, which assigns the same property to the same
         // variable.
         pp.name = t.key("a");
         IdentifierReference r;
         r.name = t.name("a");
         pp.binding = AssignmentTargetMaybeDefault::from_assignment_target_identifier(t.node(r));
         o.properties.push(AssignmentTargetProperty::from_raw_parts(1, t.node(pp)));
         return t.assign_to(AssignmentTarget::from_object_assignment_target(t.node(o)), t.id("b"));
       },
       "({a: a} = b)", "({a}=b)"},
  });
}

// A branch of a conditional accepts anything down to an assignment or `yield`, so only a sequence
// needs parentheses there. The test is stricter: an assignment would swallow the rest, as `a = b ?
// c : d` assigns the result of the conditional.
TEST(ExpressionTest, ConditionalsAndSequences) {
  run_cases({
      {"conditional as test",
       [](TreeBuilder& t) {
         // Without parentheses this gives the very text of the next case, `a ? b : c ? d : e`,
         // which groups to the right. The two cases together make sure the trees stay distinct.
         return t.cond(t.cond(t.id("a"), t.id("b"), t.id("c")), t.id("d"), t.id("e"));
       },
       "(a ? b : c) ? d : e", "(a?b:c)?d:e"},
      {"conditional as alternate",
       [](TreeBuilder& t) {
         return t.cond(t.id("a"), t.id("b"), t.cond(t.id("c"), t.id("d"), t.id("e")));
       },
       "a ? b : c ? d : e", nullptr},
      {"sequence in a branch",
       [](TreeBuilder& t) {
         return t.cond(t.id("a"), t.seq({t.id("b"), t.id("c")}), t.id("d"));
       },
       "a ? (b, c) : d", nullptr},
      {"assignment in a branch",
       [](TreeBuilder& t) { return t.cond(t.id("a"), t.assign(t.id("b"), t.num(1)), t.id("c")); },
       "a ? b = 1 : c", nullptr},
      {"yield in a branch",
       [](TreeBuilder& t) { return t.cond(t.id("a"), t.yield_(t.id("b")), t.id("c")); },
       "a ? yield b : c", nullptr},
      {"assignment as test",
       [](TreeBuilder& t) { return t.cond(t.assign(t.id("a"), t.id("b")), t.id("c"), t.id("d")); },
       "(a = b) ? c : d", nullptr},
      {"logical test needs none",
       [](TreeBuilder& t) {
         return t.cond(t.logical(L::Or, t.id("a"), t.id("b")), t.id("c"), t.id("d"));
       },
       "a || b ? c : d", nullptr},
      {"template substitution at the lowest level",
       [](TreeBuilder& t) {
         // The braces of `${...}` enclose a full expression, so the sequence needs no parentheses.
         // The first list holds the text pieces and has one entry more than the list of
         // substitutions.
         return t.template_({"a", "b"}, {t.seq({t.id("x"), t.id("y")})});
       },
       "`a${x, y}b`", "`a${x,y}b`"},
  });
}

// `new` takes the first argument list it meets as its own. A call inside the callee must be
// parenthesized, or `new a()()` would construct `a`. Minify may drop an empty list only when
// nothing follows: `new X.y` would construct `X.y` instead of reading `y`. An optional chain keeps
// its pair too, because `a?.b.c` skips `.c` when `a` is null, whereas `(a?.b).c` still evaluates
// it and throws.
TEST(ExpressionTest, CallsNewAndMemberAccess) {
  run_cases({
      {"new with a call as callee", [](TreeBuilder& t) { return t.new_(t.call(t.id("a"))); },
       "new (a())()", "new(a())"},
      {"new with a member callee", [](TreeBuilder& t) { return t.new_(t.member(t.id("a"), "b")); },
       "new a.b()", "new a.b"},
      {"new as callee keeps its arguments",
       [](TreeBuilder& t) { return t.call(t.new_(t.id("X"))); }, "new X()()", "new X()()"},
      {"new as member object keeps its arguments",
       [](TreeBuilder& t) { return t.member(t.new_(t.id("X")), "y"); }, "new X().y", "new X().y"},
      {"new with a member of a call",
       [](TreeBuilder& t) { return t.new_(t.member(t.call(t.id("a")), "b")); }, "new (a()).b()",
       nullptr},
      {"optional chain as new callee",
       [](TreeBuilder& t) { return t.new_(t.chain(t.member(t.id("a"), "b", true))); },
       "new (a?.b)()", nullptr},
      {"optional chain as member object",
       [](TreeBuilder& t) { return t.member(t.chain(t.member(t.id("a"), "b", true)), "c"); },
       "(a?.b).c", nullptr},
      {"optional chain as callee",
       [](TreeBuilder& t) { return t.call(t.chain(t.member(t.id("a"), "b", true))); }, "(a?.b)()",
       nullptr},
      {"optional call",
       [](TreeBuilder& t) { return t.chain(t.call(t.id("a"), {t.id("b")}, true)); }, "a?.(b)",
       nullptr},
      {"long optional chain",
       [](TreeBuilder& t) { return t.chain(t.index(t.member(t.id("a"), "b", true), t.id("c"))); },
       "a?.b[c]", nullptr},
      {"private member", [](TreeBuilder& t) { return t.private_member(t.this_(), "x"); }, "this.#x",
       nullptr},
      {"private in", [](TreeBuilder& t) { return t.private_in("x", t.id("o")); }, "#x in o",
       "#x in o"},
      {"private field of an integer",
       [](TreeBuilder& t) { return t.private_member(t.num(1), "x"); }, "1 .#x", "1 .#x"},
      {"spread argument",
       [](TreeBuilder& t) {
         // Built by hand to mix both kinds of argument in one list: t.arg wraps a plain value and
         // t.spread_arg one that is printed after `...`.
         CallExpression c;
         c.callee = t.id("f");
         c.arguments = ArenaVec<Argument>::new_in(t.arena);
         c.arguments.push(t.arg(t.id("a")));
         c.arguments.push(t.spread_arg(t.id("b")));
         return Expression::from_call_expression(t.node(c));
       },
       "f(a, ...b)", "f(a,...b)"},
      {"tagged template keeps raw text",
       [](TreeBuilder& t) {
         // A tag function can see the raw text of its template, so the backslash has to survive
         // unchanged even though `$a` needs no escape. The C++ literal stands for the four
         // characters `\$a` less one, that is a backslash, a dollar sign and `a`.
         return t.tagged(t.id("tag"), {"\\$a", "b"}, {t.id("x")});
       },
       "tag`\\$a${x}b`", "tag`\\$a${x}b`"},
      {"call as template tag", [](TreeBuilder& t) { return t.tagged(t.call(t.id("f")), {"x"}); },
       "f()`x`", nullptr},
      {"await argument",
       [](TreeBuilder& t) { return t.await_(t.bin(B::Addition, t.id("a"), t.id("b"))); },
       "await (a + b)", "await(a+b)"},
      {"yield star", [](TreeBuilder& t) { return t.yield_(t.id("x"), true); }, "yield* x",
       "yield*x"},
  });
}

// Minify normally writes strings as templates, as the last case shows. In these places the quotes
// stay, because tools such as Node find the exports of a CommonJS module by scanning its text for
// quoted names, and would not recognize a template there.
TEST(ExpressionTest, InterpolatedStringsStayQuotedWhereCommonJsLooks) {
  run_cases({
      {"equality with __esModule",
       [](TreeBuilder& t) { return t.bin(B::StrictEquality, t.id("k"), t.str("__esModule")); },
       "k === \"__esModule\"", "k===\"__esModule\""},
      {"require argument", [](TreeBuilder& t) { return t.call(t.id("require"), {t.str("m")}); },
       "require(\"m\")", "require(\"m\")"},
      {"defineProperty key",
       [](TreeBuilder& t) {
         // The string is recognized by its surroundings, a call of `Object.defineProperty` on
         // `exports`, and not by its content. The same "a" passed to another function would become
         // a template.
         return t.call(t.member(t.id("Object"), "defineProperty"),
                       {t.id("exports"), t.str("a"), t.object({})});
       },
       "Object.defineProperty(exports, \"a\", {})", "Object.defineProperty(exports,\"a\",{})"},
      {"exports key",
       [](TreeBuilder& t) {
         // Here the string is a computed key on `module.exports`. It keeps both quotes and
         // brackets, even though `a` could be written as a plain member name.
         return t.assign(t.index(t.member(t.id("module"), "exports"), t.str("a")), t.num(1));
       },
       "module.exports[\"a\"] = 1", "module.exports[\"a\"]=1"},
      {"other string under minify becomes a template",
       [](TreeBuilder& t) { return t.call(t.id("f"), {t.str("m")}); }, "f(\"m\")", "f(`m`)"},
  });
}

// Normal output breaks longer lists over several lines, and the cases stand on both sides of the
// limit: an array of two stays on one line and one of three does not, an object with one property
// stays and one with two does not. Minified text has no line breaks in any of them.
TEST(ExpressionTest, ArraysObjectsAndFunctions) {
  run_cases({
      {"two elements on one line",
       [](TreeBuilder& t) {
         return t.array_of({t.num(1), t.num(2)});
       },
       "[1, 2]", "[1,2]"},
      {"three elements one per line",
       [](TreeBuilder& t) {
         return t.array_of({t.num(1), t.num(2), t.num(3)});
       },
       "[\n\t1,\n\t2,\n\t3\n]", "[1,2,3]"},
      {"trailing hole keeps its comma",
       [](TreeBuilder& t) {
         // JavaScript ignores one trailing comma, so `[a,]` has length 1. The hole needs a comma
         // of its own to count, which makes `[a,,]` with length 2; for the same reason a lone hole
         // is `[,]`.
         return t.array({t.element(t.id("a")), t.hole()});
       },
       "[a, ,]", "[a,,]"},
      {"single hole", [](TreeBuilder& t) { return t.array({t.hole()}); }, "[,]", nullptr},
      {"object with one property",
       [](TreeBuilder& t) { return t.assign(t.id("x"), t.object({t.prop("a", t.num(1))})); },
       "x = { a: 1 }", "x={a:1}"},
      {"object with two properties",
       [](TreeBuilder& t) {
         return t.assign(t.id("x"), t.object({t.prop("a", t.num(1)), t.prop("b", t.num(2))}));
       },
       "x = {\n\ta: 1,\n\tb: 2\n}", "x={a:1,b:2}"},
      {"shorthand from same name",
       [](TreeBuilder& t) {
         // The value is wrapped in a parenthesis node and is still recognized as the same name as
         // the key. Object literals are shortened in normal output too, unlike the assignment
         // pattern `{a: a}` above.
         return t.assign(t.id("x"), t.object({t.prop("a", t.paren(t.id("a")))}));
       },
       "x = { a }", nullptr},
      {"__proto__ with value keeps both parts",
       [](TreeBuilder& t) {
         // `__proto__: value` sets the prototype of the object, while the shorthand `__proto__`
         // creates an own property. Merging key and value here would change what the object is, so
         // the usual shortening is off for this name.
         return t.assign(t.id("x"), t.object({t.prop("__proto__", t.id("__proto__"))}));
       },
       "x = { __proto__: __proto__ }", nullptr},
      {"shorthand __proto__ with another value stays an own property",
       [](TreeBuilder& t) {
         // The final `true` marks the property as shorthand, so it means an own property, but its
         // value has another name and cannot be written that way. `__proto__: b` would set the
         // prototype; a computed key does not, so the brackets preserve the meaning.
         return t.assign(t.id("x"), t.object({t.prop(t.key("__proto__"), t.id("b"), false, true)}));
       },
       "x = { [\"__proto__\"]: b }", "x={[\"__proto__\"]:b}"},
      {"shorthand __proto__ stays shorthand",
       [](TreeBuilder& t) {
         return t.assign(t.id("x"),
                         t.object({t.prop(t.key("__proto__"), t.id("__proto__"), false, true)}));
       },
       "x = { __proto__ }", nullptr},
      {"negative key in brackets",
       [](TreeBuilder& t) {
         // A property name may be a number but not a signed one, so `-1` has to be written as a
         // computed key.
         return t.assign(t.id("x"), t.object({t.prop(t.key_expr(t.num(-1)), t.num(0))}));
       },
       "x = { [-1]: 0 }", nullptr},
      {"infinite key in brackets",
       [](TreeBuilder& t) {
         // The minified spelling `1/0` is an expression and can only be a key inside brackets.
         // Both spellings name the property "Infinity".
         return t.assign(
             t.id("x"), t.object({t.prop(t.key_expr(t.num(std::numeric_limits<double>::infinity())),
                                         t.num(0))}));
       },
       "x = { [Infinity]: 0 }", "x={[1/0]:0}"},
      {"string key never a template",
       [](TreeBuilder& t) {
         // A template is not a valid property name, so this string keeps its quotes under minify,
         // and the space in it rules out a bare name.
         return t.assign(t.id("x"), t.object({t.prop(t.key_expr(t.str("a b")), t.num(0))}));
       },
       "x = { \"a b\": 0 }", "x={\"a b\":0}"},
      {"getter",
       [](TreeBuilder& t) {
         return t.assign(t.id("x"), t.object({t.method(PropertyKind::Get, t.key("a"), t.fn())}));
       },
       "x = { get a() {} }", "x={get a(){}}"},
      {"computed getter key",
       [](TreeBuilder& t) {
         // Built directly to set the computed flag. `get [k]()` takes its name from the value of
         // the variable `k`, whereas `get k()` would define a property called "k".
         ObjectProperty p;
         p.kind = PropertyKind::Get;
         p.key = t.key_expr(t.id("k"));
         p.computed = true;
         p.value = t.fn();
         return t.assign(t.id("x"),
                         t.object({ObjectPropertyKind::from_object_property(t.node(p))}));
       },
       "x = { get [k]() {} }", "x={get[k](){}}"},
      {"named function expression", [](TreeBuilder& t) { return t.assign(t.id("x"), t.fn("f")); },
       "x = function f() {}", "x=function f(){}"},
      {"arrow with a default keeps its parentheses",
       [](TreeBuilder& t) {
         // Minify may leave out the parentheses only for a single plain name, such as `x=>x`. A
         // default value or a rest element needs them in both modes.
         return t.arrow(t.params({t.param(t.bid("a"), t.boxed(t.num(1)))}), t.id("a"));
       },
       "(a = 1) => a", "(a=1)=>a"},
      {"arrow with a rest keeps its parentheses",
       [](TreeBuilder& t) { return t.arrow(t.params({}, t.bid("a")), t.id("a")); }, "(...a) => a",
       "(...a)=>a"},
      {"async arrow",
       [](TreeBuilder& t) {
         Expression e = t.arrow(t.names({"x"}), t.id("x"));
         // The flag is set on the arrow node after the builder has made it. Under minify the space
         // after `async` must stay, because the parameter is bare and the two words would join.
         e.as_arrow_function_expression()->async = true;
         return e;
       },
       "async (x) => x", "async x=>x"},
      {"arrow block body",
       [](TreeBuilder& t) {
         // Minified, the semicolon before the closing brace is dropped, as a `}` ends the
         // statement anyway.
         return t.arrow_block(t.names({"a", "b"}), {t.return_(t.id("a"))});
       },
       "(a, b) => {\n\treturn a;\n}", "(a,b)=>{return a}"},
      {"generator method",
       [](TreeBuilder& t) {
         // The async and generator flags sit on the function node, but in method form they are
         // printed in front of the key, with `async` before the star, and the word `function`
         // disappears.
         Expression f = t.fn();
         f.as_function_expression()->generator = true;
         f.as_function_expression()->async = true;
         return t.assign(t.id("x"), t.object({t.method(PropertyKind::Init, t.key("g"), f)}));
       },
       "x = { async *g() {} }", "x={async*g(){}}"},
  });
}

// With pife set, a function keeps parentheses that its position does not ask for. Without the flag
// the same assignments print bare, as `a = () => b` and `a = function() {}` do in the
// statement-start cases.
TEST(ExpressionTest, KeepParensFunctionsKeepThem) {
  TreeBuilder t;
  Expression arrow = t.arrow(t.names({}), t.id("a"));
  arrow.as_arrow_function_expression()->pife = true;
  EXPECT_EQ(t.print_expression(t.assign(t.id("x"), arrow)), "x = (() => a)");
  Expression f = t.fn();
  f.as_function_expression()->pife = true;
  EXPECT_EQ(t.print_expression(t.assign(t.id("x"), f)), "x = (function() {})");
}

// In the first part of a `for`, a bare `in` would turn the loop into a for-in, so each `in` test
// that is not already enclosed has to be parenthesized. The cases follow this context into
// declarations, arrows and conditionals, and check where it ends.
TEST(ExpressionTest, ForInitParenthesizesIn) {
  TreeBuilder t;
  // The `in` lies below a declarator, so the context has to be handed down through the variable
  // declaration to its initial value.
  const Statement var_in = t.var(VariableDeclarationKind::Var,
                                 {t.declarator(t.bid("a"), t.bin(B::In, t.id("b"), t.id("c")))});
  EXPECT_EQ(t.print_statements(
                {t.for_(t.init_decl(var_in), Expression::none(), Expression::none(), t.block({}))}),
            "for (var a = (b in c);;) {}\n");
  // Arguments reset the context: no parentheses inside a call.
  const Expression in_call = t.call(t.id("f"), {t.bin(B::In, t.id("b"), t.id("c"))});
  EXPECT_EQ(t.print_statements(
                {t.for_(t.init_expr(in_call), Expression::none(), Expression::none(), t.empty())}),
            "for (f(b in c);;);\n");
  // An arrow body keeps the context of an unparenthesized arrow.
  const Expression arrow = t.arrow(t.names({"x"}), t.bin(B::In, t.id("x"), t.id("y")));
  EXPECT_EQ(t.print_statements(
                {t.for_(t.init_expr(arrow), Expression::none(), Expression::none(), t.empty())}),
            "for ((x) => (x in y);;);\n");
  // `#x in o` is an "in" test too.
  EXPECT_EQ(t.print_statements({t.for_(t.init_expr(t.private_in("x", t.id("o"))),
                                       Expression::none(), Expression::none(), t.empty())}),
            "for ((#x in o);;);\n");
  // So is an `in` in the test or the alternate of a conditional (not in its
  // consequent, which the grammar allows).
  auto for_init = [&](Expression init) {
    const std::string normal = t.print_statements(
        {t.for_(t.init_expr(init), Expression::none(), Expression::none(), t.empty())});
    const std::string min = t.print_statements(
        {t.for_(t.init_expr(init), Expression::none(), Expression::none(), t.empty())}, minified());
    return normal + min;
  };
  EXPECT_EQ(for_init(t.cond(t.bin(B::In, t.id("a"), t.id("b")), t.num(1), t.num(2))),
            "for ((a in b) ? 1 : 2;;);\nfor((a in b)?1:2;;);");
  // The consequent stands between `?` and `:`, where `in` is allowed, so `b in c` stays bare. The
  // alternate has no closing token and gets its pair from the context rule; the parenthesis node
  // round it in the tree adds no second one.
  EXPECT_EQ(for_init(t.assign(t.id("x"), t.cond(t.id("a"), t.bin(B::In, t.id("b"), t.id("c")),
                                                t.paren(t.bin(B::In, t.id("c"), t.id("d")))))),
            "for (x = a ? b in c : (c in d);;);\nfor(x=a?b in c:(c in d);;);");
  // The same rule for the test of a conditional, this time reached through a declarator. The
  // source parentheses are looked through first, so the output has one pair and not two.
  const Statement var_cond = t.var(
      VariableDeclarationKind::Var,
      {t.declarator(t.bid("x"),
                    t.cond(t.paren(t.bin(B::In, t.id("a"), t.id("b"))), t.num(1), t.num(2)))});
  EXPECT_EQ(t.print_statements(
                {t.for_(t.init_decl(var_cond), Expression::none(), Expression::none(), t.empty())}),
            "for (var x = (a in b) ? 1 : 2;;);\n");
  // `let` first in the init would start a declaration.
  EXPECT_EQ(for_init(t.chain(t.member(t.id("let"), "p", /*optional=*/true))),
            "for ((let)?.p;;);\nfor((let)?.p;;);");
  // A parenthesized conditional has no restriction inside.
  EXPECT_EQ(
      for_init(t.bin(B::Addition, t.cond(t.bin(B::In, t.id("a"), t.id("b")), t.num(1), t.num(2)),
                     t.num(3))),
      "for ((a in b ? 1 : 2) + 3;;);\nfor((a in b?1:2)+3;;);");
}

}  // namespace
}  // namespace nuv::codegen
