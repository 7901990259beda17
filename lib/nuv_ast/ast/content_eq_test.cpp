// Structural equality: what takes part and what does not, by the rules for
// numbers, texts, identifiers, wrappers and optional children.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_ast/testing/test_tree.h"

namespace nuv::ast {
namespace {

using testing::TreeBuilder;

// One row of the table. Its text also serves as the trace message, so a failing row can be told
// from the others.
struct Case {
  const char* what;
  bool equal;
  // Builds both sides (in different arenas) and compares them.
  std::function<bool(TreeBuilder&, TreeBuilder&)> compare;
};

// Both sides from one recipe, given a per-side variation.
template <typename F>
std::function<bool(TreeBuilder&, TreeBuilder&)> sides(F make) {
  // The recipe runs with side 0 for the left tree and side 1 for the right. Its result type is
  // left open because rows return expressions, JSX texts, parameters or types, and the
  // std::function hides that difference so they fit in one vector. The recipe is captured by copy
  // because the returned function outlives the parameter.
  return [make](TreeBuilder& a, TreeBuilder& b) { return content_eq(make(a, 0), make(b, 1)); };
}

// The constant sets the whole exponent and the top fraction bit, which makes a quiet NaN whatever
// small payload is added. Payloads 1 and 2 give 0x7FF8000000000001 and 0x7FF8000000000002, two
// NaNs that an ordinary == would call unequal even to themselves.
double nan_with_payload(uint64_t payload) {
  return std::bit_cast<double>(uint64_t(0x7FF8000000000000u) | payload);
}

// A row that expects true although its sides differ pins down something the comparison skips. A
// row that expects false pins down something it must look at. When a node gains a field, a row
// here is the place to fix which of the two it is.
TEST(ContentEqTest, ComparesWhatTheTreeSays) {
  const std::vector<Case> cases = {
      {"0 and 0.0: same value, raw text skipped", true,
       sides([](TreeBuilder& t, int side) { return t.num(0, side == 0 ? "0" : "0.0"); })},
      {"-0 and +0 differ in bits", false,
       sides([](TreeBuilder& t, int side) { return t.num(side == 0 ? -0.0 : 0.0); })},
      {"a NaN equals a NaN of the same bits", true,
       sides([](TreeBuilder& t, int) { return t.num(nan_with_payload(1)); })},
      {"NaNs of different bits differ", false,
       sides([](TreeBuilder& t, int side) { return t.num(nan_with_payload(1 + side)); })},
      {"number base skipped", true, sides([](TreeBuilder& t, int side) {
         // The value is 255 on both sides, while raw text and base differ together. The accessor
         // points at the node that `e` refers to, so the change is visible through the returned
         // value.
         Expression e = t.num(255, side == 0 ? "255" : "0xff");
         e.as_numeric_literal()->base = side == 0 ? NumberBase::Decimal : NumberBase::Hex;
         return e;
       })},
      {"quotes of a string skipped", true, sides([](TreeBuilder& t, int side) {
         Expression e = t.str("a");
         e.as_string_literal()->raw = t.atom(side == 0 ? "'a'" : "\"a\"");
         return e;
       })},
      {"lone-surrogates flag of a string compared", false,
       sides([](TreeBuilder& t, int side) { return t.str("a", side == 1); })},
      {"BigInt raw text and base skipped", true, sides([](TreeBuilder& t, int side) {
         Expression e = t.bigint("255");
         e.as_bigint_literal()->raw = t.atom(side == 0 ? "255n" : "0xffn");
         e.as_bigint_literal()->base = side == 0 ? BigintBase::Decimal : BigintBase::Hex;
         return e;
       })},
      {"regular expression raw text skipped", true, sides([](TreeBuilder& t, int side) {
         return t.regex("a", RegExpFlags::kG, side == 0 ? "/a/g" : "/a/g ");
       })},
      {"regular expression flags compared", false, sides([](TreeBuilder& t, int side) {
         return t.regex("a", side == 0 ? RegExpFlags::kG : RegExpFlags::kI);
       })},
      {"regular expression pattern compared", false,
       sides([](TreeBuilder& t, int side) { return t.regex(side == 0 ? "a" : "b", 0); })},
      {"template raw text compared", false, sides([](TreeBuilder& t, int side) {
         // The escape \x78 stands for the letter x, so the cooked text is the same on both sides
         // and the raw text alone decides. This is the opposite of the rule for string literals
         // above.
         Expression e = t.template_cooked({"x"});
         e.as_template_literal()->quasis[0].raw = t.atom(side == 0 ? "x" : "\\x78");
         return e;
       })},
      {"JSX text raw skipped, value compared", true, sides([](TreeBuilder& t, int side) {
         JSXText text;
         text.value = t.atom("&amp;");
         text.raw = t.atom(side == 0 ? "&amp;" : "&amp; ");
         return text;
       })},
      {"JSX texts that differ in undecoded references", false, sides([](TreeBuilder& t, int side) {
         // Both references stand for an ampersand, but the value holds them undecoded, so the
         // comparison sees two different texts.
         JSXText text;
         text.value = t.atom(side == 0 ? "&amp;" : "&#38;");
         return text;
       })},
      {"spans, node ids and cells skipped", true, sides([](TreeBuilder& t, int side) {
         // Side 0 gets span 0 to 1, node id 0 and reference id 3; side 1 gets span 1 to 2, node id
         // 1 and reference id 4. Comparing even one of these would make the row fail.
         Expression e = t.id("x");
         e.as_identifier_reference()->span = Span(side, side + 1);
         e.as_identifier_reference()->node_id = NodeId::from_usize(side);
         e.as_identifier_reference()->reference_id = ReferenceId::from_usize(side + 3);
         return e;
       })},
      {"span-only fields skipped", true, sides([](TreeBuilder&, int side) {
         TSThisParameter param;
         param.this_span = Span(side, side + 4);
         return param;
       })},
      {"identifiers with the same bytes and different stored hashes", false,
       sides([](TreeBuilder&, int side) {
         // The hash is given by hand, 1 against 2, for the same letter. Equality of names takes
         // the stored hash into account, so two names match only if their hashes were computed the
         // same way.
         IdentifierReference ref;
         ref.name = Ident("x", side == 0 ? 1u : 2u);
         return ref;
       })},
      {"different operators", false, sides([](TreeBuilder& t, int side) {
         return t.bin(side == 0 ? BinaryOperator::Addition : BinaryOperator::Subtraction, t.id("a"),
                      t.id("b"));
       })},
      {"lists of different length", false, sides([](TreeBuilder& t, int side) {
         // The shorter list is a prefix of the longer one, so a comparison that stopped at the
         // shorter end would wrongly call them equal.
         return side == 0 ? t.seq({t.id("a"), t.id("b")})
                          : t.seq({t.id("a"), t.id("b"), t.id("c")});
       })},
      {"a function and the same function in parentheses", false,
       sides([](TreeBuilder& t, int side) { return side == 0 ? t.fn() : t.paren(t.fn()); })},
      {"a pure annotation is compared", false, sides([](TreeBuilder& t, int side) {
         Expression e = t.fn();
         e.as_function_expression()->pure = side == 1;
         return e;
       })},
      {"an identifier reference and an identifier name as keys", false,
       sides([](TreeBuilder& t, int side) {
         // Both keys read `k`, but they are different variants of the key enum, and the variant
         // counts.
         return side == 0 ? t.key_expr(t.id("k")) : t.key("k");
       })},
      {"mapped type without and with a bare readonly", false, sides([](TreeBuilder& t, int side) {
         TSMappedType type;
         type.constraint = t.kw(TSTypeKind::TSAnyKeyword);
         if (side == 1) type.readonly = TSMappedTypeModifierOperator::True;
         return type;
       })},
      {"an element with an end tag and the self-closing form", false,
       sides([](TreeBuilder& t, int side) {
         JSXOpeningElement opening;
         opening.name = JSXElementName::from_this_expression(t.node(ThisExpression{}));
         JSXElement element;
         element.opening_element = t.node(opening);
         // Side 1 leaves the closing element at its default, absent. The closing tag reuses the
         // opening name, so nothing else differs.
         if (side == 0) {
           JSXClosingElement closing;
           closing.name = opening.name;
           element.closing_element = t.node(closing);
         }
         return element;
       })},
      {"boxes in different places holding equal nodes", true, sides([](TreeBuilder& t, int) {
         // The initializer is held by pointer, and the two pointers differ because the arenas do.
         // Equality has to follow them and compare the nodes behind.
         FormalParameter param;
         param.pattern = t.bid("p");
         param.initializer = t.node(t.num(1));
         return param;
       })},
      {"a present and an absent default value", false, sides([](TreeBuilder& t, int side) {
         FormalParameter param;
         param.pattern = t.bid("p");
         if (side == 0) param.initializer = t.node(t.num(1));
         return param;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Separate arenas keep the two trees from sharing a node, so no row can pass merely because
    // two addresses are equal.
    Allocator a;
    Allocator b;
    TreeBuilder ta(a);
    TreeBuilder tb(b);
    EXPECT_EQ(c.compare(ta, tb), c.equal);
  }
}

// Calls the comparison directly on lists, optionals and pointers, which the table above reaches
// only as fields of nodes.
TEST(ContentEqTest, ListsOptionalValuesAndBoxes) {
  Allocator arena;
  TreeBuilder t(arena);
  const ArenaVec<Expression> ab = t.vec({t.id("a"), t.id("b")});
  const ArenaVec<Expression> ab2 = t.vec({t.id("a"), t.id("b")});
  const ArenaVec<Expression> a = t.vec({t.id("a")});
  EXPECT_TRUE(content_eq(ab, ab2));
  EXPECT_FALSE(content_eq(ab, a));

  const std::optional<Hashbang> none;
  Hashbang line;
  line.value = t.atom("node");
  EXPECT_TRUE(content_eq(none, none));
  EXPECT_FALSE(content_eq(none, std::optional(line)));
  EXPECT_TRUE(content_eq(std::optional(line), std::optional(line)));

  // A null pointer means an absent child: it equals another null and differs from a present node,
  // and it must not be dereferenced on the way.
  const Expression* null_box = nullptr;
  EXPECT_TRUE(content_eq(null_box, null_box));
  EXPECT_FALSE(content_eq(null_box, t.node(t.num(1))));
  EXPECT_TRUE(content_eq(t.node(t.num(1)), t.node(t.num(1))));

  // A hole equals a hole; none equals none.
  EXPECT_TRUE(content_eq(t.hole(), t.hole()));
  EXPECT_TRUE(content_eq(Statement::none(), Statement::none()));
  // An absent statement is not the same as a present one that does nothing.
  EXPECT_FALSE(
      content_eq(Statement::none(), Statement::from_empty_statement(t.node(EmptyStatement{}))));
}

}  // namespace
}  // namespace nuv::ast
