/*
 * Checks value_type and defines_to_string_or_value_of against syntax trees assembled by hand with
 * TreeBuilder; no source text is parsed. Two tests run tables of trees paired with expected
 * answers, and the third feeds value_type very deep trees. In the tables the source string just
 * labels a failure, so the tree beside it is what counts. Each test declares its arena before the
 * builder that uses it, and its trees are used while both are alive.
 */
#include "nuv_ecmascript/value_type/value_type.h"

#include <gtest/gtest.h>

#include "nuv_ast/testing/test_tree.h"

namespace nuv {
namespace {

using ast::AssignmentOperator;
using ast::BinaryOperator;
using ast::Expression;
using ast::LogicalOperator;
using ast::UnaryOperator;
using ast::testing::TreeBuilder;

// The expected type describes an evaluation that finishes, not one that throws. Thus x - 1n is
// BigInt: subtraction refuses to mix BigInt with Number, so one known operand settles the result.
// With + a string on either side settles it, which makes x + "a" String but leaves x + 1 open,
// since x may hold a string. Of the mixtures that can only throw, 1n * 2 is expected to be Number
// and 1n + 1 Undetermined.
TEST(ValueTypeTest, ClassifiesExpressions) {
  Allocator arena;
  TreeBuilder t(arena);
  // An identifier is Undetermined, so x stands for an operand about which nothing is known; the
  // rows using it show which operators fix a type regardless.
  const Expression x = t.id("x");
  const Expression one = t.num(1);
  const Expression one_n = t.bigint("1");
  const Expression a = t.str("a");
  // A conversion defined by the literal could return a BigInt, a number or a string, so x &
  // {toString} and 1 + {toString} stay Undetermined. A plain {} converts to a string, which gives
  // Number under << and String under +.
  const Expression to_string_object = t.object({t.prop(t.key("toString"), t.fn())});
  // Takes the operator between its operands so that the rows read like the source; t.bin wants it
  // first.
  auto bin = [&](Expression l, BinaryOperator op, Expression r) { return t.bin(op, l, r); };
  auto un = [&](UnaryOperator op, Expression e) { return t.unary(op, e); };
  // The target is the identifier v, whose old value is unknown. That is why v ||= 1, which may
  // keep that value, is Undetermined, while v >>>= x is Number because >>> does not accept BigInt
  // operands.
  auto assign = [&](AssignmentOperator op, Expression e) { return t.assign(t.id("v"), e, op); };
  using V = ValueType;
  // The label can be looser than the tree: the row for 1 + (() => 1) holds an arrow function with
  // an empty block body.
  struct Case {
    const char* source;
    Expression expression;
    ValueType type;
  } cases[] = {
      {"true", t.boolean(true), V::Boolean},
      {"#p in o", t.private_in("p", x), V::Boolean},
      {"null", t.null(), V::Null},
      {"1", one, V::Number},
      {"1n", one_n, V::BigInt},
      {"\"a\"", a, V::String},
      {"`a${x}`", t.template_cooked({"a", ""}, {x}), V::String},
      {"/a/", t.regex("a", 0), V::Object},
      {"[]", t.array({}), V::Object},
      {"{}", t.object({}), V::Object},
      {"() => {}", t.arrow_block(t.params(), {}), V::Object},
      {"class {}", t.class_expr(), V::Object},
      {"function () {}", t.fn(), V::Object},
      {"import.meta", t.import_meta(), V::Object},
      {"x", x, V::Undetermined},
      {"new X", t.new_(x), V::Undetermined},
      {"o.p", t.member(x, "p"), V::Undetermined},
      {"(1)", t.paren(one), V::Number},
      {"(x, \"a\")", t.seq({x, a}), V::String},
      {"x ? 1 : 2", t.cond(x, one, t.num(2)), V::Number},
      {"x ? 1 : \"a\"", t.cond(x, one, a), V::Undetermined},
      {"1 || 2", t.logical(LogicalOperator::Or, one, t.num(2)), V::Number},
      {"1 && \"a\"", t.logical(LogicalOperator::And, one, a), V::Undetermined},
      {"null ?? 1", t.logical(LogicalOperator::Coalesce, t.null(), one), V::Number},
      {"void 0 ?? \"a\"", t.logical(LogicalOperator::Coalesce, un(UnaryOperator::Void, one), a),
       V::String},
      {"1n ?? \"a\"", t.logical(LogicalOperator::Coalesce, one_n, a), V::BigInt},
      {"x ?? 1", t.logical(LogicalOperator::Coalesce, x, one), V::Undetermined},
      {"+x", un(UnaryOperator::UnaryPlus, x), V::Number},
      {"-1n", un(UnaryOperator::UnaryNegation, one_n), V::BigInt},
      {"-\"a\"", un(UnaryOperator::UnaryNegation, a), V::Number},
      {"~x", un(UnaryOperator::BitwiseNot, x), V::Undetermined},
      {"-[]", un(UnaryOperator::UnaryNegation, t.array({})), V::Undetermined},
      {"typeof x", un(UnaryOperator::Typeof, x), V::String},
      {"void x", un(UnaryOperator::Void, x), V::Undefined},
      {"!x", un(UnaryOperator::LogicalNot, x), V::Boolean},
      {"delete x", un(UnaryOperator::Delete, x), V::Boolean},
      {"v = \"a\"", assign(AssignmentOperator::Assign, a), V::String},
      {"v -= 1", assign(AssignmentOperator::Subtraction, one), V::Number},
      {"v **= 1n", assign(AssignmentOperator::Exponentiation, one_n), V::BigInt},
      {"v |= x", assign(AssignmentOperator::BitwiseOr, x), V::Undetermined},
      {"v >>>= x", assign(AssignmentOperator::ShiftRightUnsigned, x), V::Number},
      {"v += \"a\"", assign(AssignmentOperator::Addition, a), V::String},
      {"v += 1", assign(AssignmentOperator::Addition, one), V::Undetermined},
      {"v ?\?= 1", assign(AssignmentOperator::LogicalNullish, one), V::Undetermined},
      {"v ||= 1", assign(AssignmentOperator::LogicalOr, one), V::Undetermined},
      {"x == y", bin(x, BinaryOperator::Equality, t.id("y")), V::Boolean},
      {"x instanceof y", bin(x, BinaryOperator::Instanceof, t.id("y")), V::Boolean},
      {"x in y", bin(x, BinaryOperator::In, t.id("y")), V::Boolean},
      {"x >>> y", bin(x, BinaryOperator::ShiftRightUnsigned, t.id("y")), V::Number},
      // Numeric operators.
      {"1n * 2", bin(one_n, BinaryOperator::Multiplication, t.num(2)), V::Number},
      {"1n - 1n", bin(one_n, BinaryOperator::Subtraction, one_n), V::BigInt},
      {"x - 1n", bin(x, BinaryOperator::Subtraction, one_n), V::BigInt},
      {"x * y", bin(x, BinaryOperator::Multiplication, t.id("y")), V::Undetermined},
      {"x % []", bin(x, BinaryOperator::Remainder, t.array({})), V::Number},
      {"x / /a/", bin(x, BinaryOperator::Division, t.regex("a", 0)), V::Number},
      {"x << {}", bin(x, BinaryOperator::ShiftLeft, t.object({})), V::Number},
      {"x & {toString}", bin(x, BinaryOperator::BitwiseAnd, to_string_object), V::Undetermined},
      {"x ** (() => 1)", bin(x, BinaryOperator::Exponentiation, t.arrow_block(t.params(), {})),
       V::Undetermined},
      // Addition.
      {"\"a\" + 1", bin(a, BinaryOperator::Addition, one), V::String},
      {"1 + null", bin(one, BinaryOperator::Addition, t.null()), V::Number},
      {"true + void 0", bin(t.boolean(true), BinaryOperator::Addition, un(UnaryOperator::Void, x)),
       V::Number},
      {"1n + 1n", bin(one_n, BinaryOperator::Addition, one_n), V::BigInt},
      {"1n + 1", bin(one_n, BinaryOperator::Addition, one), V::Undetermined},
      {"1 + 1n", bin(one, BinaryOperator::Addition, one_n), V::Undetermined},
      {"x + 1", bin(x, BinaryOperator::Addition, one), V::Undetermined},
      {"x + \"a\"", bin(x, BinaryOperator::Addition, a), V::String},
      {"1 + []", bin(one, BinaryOperator::Addition, t.array({})), V::String},
      {"{} + x", bin(t.object({}), BinaryOperator::Addition, x), V::String},
      {"1 + {toString}", bin(one, BinaryOperator::Addition, to_string_object), V::Undetermined},
      {"1 + (() => 1)", bin(one, BinaryOperator::Addition, t.arrow_block(t.params(), {})),
       V::Undetermined},
      {"1 + 2 + \"a\"",
       bin(bin(one, BinaryOperator::Addition, t.num(2)), BinaryOperator::Addition, a), V::String},
  };
  // EXPECT_EQ, unlike ASSERT_EQ, lets the remaining rows run after a mismatch.
  for (const Case& c : cases) {
    EXPECT_EQ(value_type(c.expression), c.type) << c.source;
  }
}

// One call-stack frame per level could exhaust the stack at this depth, so a crash here, and not
// just a wrong type, points to recursion.
TEST(ValueTypeTest, DeepOperatorChainsDoNotRecurse) {
  Allocator arena;
  TreeBuilder t(arena);
  Expression sum = t.num(1);
  // The previous sum becomes the left operand, giving ((1 + 1) + 1) + 1 and so on, so Number has
  // to carry from the innermost addition up to the root.
  for (int i = 0; i < 100000; ++i) sum = t.bin(BinaryOperator::Addition, sum, t.num(1));
  EXPECT_EQ(value_type(sum), ValueType::Number);
  Expression nested = t.str("a");
  // The chain grows through the first branch, while the second is a fresh parenthesised string. A
  // conditional has a known type when both branches agree, so the whole chain is String.
  for (int i = 0; i < 100000; ++i) nested = t.cond(t.id("x"), nested, t.paren(t.str("b")));
  // The left operand is a Number, so the answer depends on the chain: had its type been lost, the
  // sum would be Undetermined, as x + 1 is.
  EXPECT_EQ(value_type(t.bin(BinaryOperator::Addition, t.num(1), nested)), ValueType::String);
}

// A false answer has to be certain, while true just means that a conversion is possible. Hence the
// unknown key [x], the spread of x and even the numeric key 1 expect true, whereas spreading a
// string or an array literal expects false.
TEST(ValueTypeTest, ObjectsThatMayDefineConversions) {
  Allocator arena;
  TreeBuilder t(arena);
  // One function node serves as the value in most rows, since the key and the form of the property
  // decide the answer, not what is assigned.
  const Expression f = t.fn();
  // t.prop yields a property that is not marked as a method, so the flag is set on the node
  // afterwards. It matters for __proto__: the method form creates an own property of that name,
  // while __proto__: p sets the prototype.
  auto method = [&](ast::PropertyKey key) {
    ast::ObjectPropertyKind property = t.prop(key, f);
    property.as_object_property()->method = true;
    return property;
  };
  // The optional third and fourth arguments of t.prop mark a computed key and a shorthand
  // property. They separate { "__proto__": p }, which sets the prototype and expects true, from {
  // ["__proto__"]: p } and { __proto__ }, which define own properties and expect false.
  struct Case {
    const char* source;
    ast::ObjectExpression* object;
    bool defines;
  } cases[] = {
      {"{}", t.object_node({}), false},
      {"{ toString() {} }", t.object_node({t.prop(t.key("toString"), f)}), true},
      {"{ valueOf: f }", t.object_node({t.prop(t.key("valueOf"), f)}), true},
      {"{ \"toString\": f }", t.object_node({t.prop(t.key_expr(t.str("toString")), f)}), true},
      {"{ [`valueOf`]: f }",
       t.object_node({t.prop(t.key_expr(t.template_cooked({"valueOf"})), f, true)}), true},
      {"{ a: f, \"b\": f, [`c`]: f }",
       t.object_node({t.prop(t.key("a"), f), t.prop(t.key_expr(t.str("b")), f),
                      t.prop(t.key_expr(t.template_cooked({"c"})), f, true)}),
       false},
      {"{ #toString: f } (a private name)", t.object_node({t.prop(t.private_key("toString"), f)}),
       false},
      {"{ [x]: f }", t.object_node({t.prop(t.key_expr(t.id("x")), f, true)}), true},
      {"{ 1: f }", t.object_node({t.prop(t.key_expr(t.num(1)), f)}), true},
      {"{ [`${x}`]: f }",
       t.object_node({t.prop(t.key_expr(t.template_cooked({"", ""}, {t.id("x")})), f, true)}),
       true},
      {"{ ...\"s\", ...`t`, ...[] }",
       t.object_node({t.spread_prop(t.str("s")), t.spread_prop(t.template_cooked({"t"})),
                      t.spread_prop(t.array({}))}),
       false},
      {"{ ...{ ...{ a: 1 } } }",
       t.object_node({t.spread_prop(t.object({t.spread_prop(t.object({t.prop(t.key("a"), f)}))}))}),
       false},
      {"{ ...{ ...{ toString: f } } }",
       t.object_node(
           {t.spread_prop(t.object({t.spread_prop(t.object({t.prop(t.key("toString"), f)}))}))}),
       true},
      {"{ ...x }", t.object_node({t.spread_prop(t.id("x"))}), true},
      // Setting the prototype may bring a conversion; own properties named
      // __proto__ do not.
      {"{ __proto__: p }", t.object_node({t.prop(t.key("__proto__"), t.id("p"))}), true},
      {"{ \"__proto__\": p }", t.object_node({t.prop(t.key_expr(t.str("__proto__")), t.id("p"))}),
       true},
      {"{ [\"__proto__\"]: p }",
       t.object_node({t.prop(t.key_expr(t.str("__proto__")), t.id("p"), true)}), false},
      {"{ __proto__ }", t.object_node({t.prop(t.key("__proto__"), t.id("__proto__"), false, true)}),
       false},
      {"{ __proto__() {} }", t.object_node({method(t.key("__proto__"))}), false},
  };
  // The label printed on failure tells apart rows whose keys differ only in being computed or not.
  for (const Case& c : cases) {
    EXPECT_EQ(defines_to_string_or_value_of(*c.object), c.defines) << c.source;
  }
}

}  // namespace
}  // namespace nuv
