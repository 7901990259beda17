/*
 * Infers the type of an expression's value from syntax alone, and tells whether an object literal
 * might bring its own string or number conversion. Evaluator walks the tree with two explicit
 * stacks: steps still to do, and types already found. An operator is visited twice, first to
 * schedule its operands and then to combine their types. Where the type depends on something not
 * visible in the expression, the answer is Undetermined. The object check feeds back into the
 * arithmetic rules, where it decides whether an object literal converts to a string.
 */
#include "nuv_ecmascript/value_type/value_type.h"

#include <initializer_list>
#include <iterator>
#include <string_view>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast/work_stack.h"

namespace nuv {
namespace {

using ast::AssignmentOperator;
using ast::BinaryOperator;
using ast::Expression;
using ast::ExpressionKind;
using ast::LogicalOperator;
using ast::UnaryOperator;

bool is_conversion_name(std::string_view name) { return name == "toString" || name == "valueOf"; }

// `__proto__: value` (a plain name or string key, neither computed nor
// shorthand nor a method) sets the object's prototype, which may define a
// conversion of its own.
bool sets_prototype(const ast::ObjectProperty& property) {
  if (property.computed || property.shorthand || property.method ||
      property.kind != ast::PropertyKind::Init) {
    return false;
  }
  if (const ast::IdentifierName* name = property.key.as_static_identifier()) {
    return name->name.as_str() == "__proto__";
  }
  if (const ast::StringLiteral* text = property.key.as_string_literal()) {
    return text->value.as_str() == "__proto__";
  }
  return false;
}

// Answers true whenever the name cannot be read, because callers rely on a false answer to assume
// the default conversion.
bool key_may_define_conversion(const ast::PropertyKey& key) {
  if (const ast::IdentifierName* name = key.as_static_identifier()) {
    return is_conversion_name(name->name.as_str());
  }
  if (const ast::StringLiteral* text = key.as_string_literal()) {
    return is_conversion_name(text->value.as_str());
  }
  if (const ast::TemplateLiteral* text = key.as_template_literal()) {
    // Without substitutions a computed template key is as readable as a string; with them it could
    // spell any name.
    if (text->quasis.len() == 1 && text->quasis[0].cooked) {
      return is_conversion_name(text->quasis[0].cooked->as_str());
    }
    return true;
  }
  // Any other key, such as a computed identifier, might evaluate to "toString". A private name
  // never equals a string key.
  return key.as_private_identifier() == nullptr;
}

// A regular-expression or array literal, or an object literal without its
// own conversion: its primitive value is a string.
bool converts_to_string(const Expression& e) {
  switch (e.kind()) {
    case ExpressionKind::RegExpLiteral:
    case ExpressionKind::ArrayExpression:
      return true;
    case ExpressionKind::ObjectExpression:
      return !defines_to_string_or_value_of(*e.as_object_expression());
    default:
      return false;
  }
}

// `-x`, `~x` and the compound assignments that compute like them.
ValueType negated(ValueType operand) {
  switch (operand) {
    case ValueType::BigInt:
      return ValueType::BigInt;
    case ValueType::Object:
    case ValueType::Undetermined:
      return ValueType::Undetermined;
    default:
      return ValueType::Number;
  }
}

// Joins the types of two possible outcomes: `c ? 1 : 2` is a Number, `c ? 1 : "a"` is
// Undetermined.
ValueType common(ValueType a, ValueType b) { return a == b ? a : ValueType::Undetermined; }

bool is_undefined_or_null(ValueType t) { return t == ValueType::Undefined || t == ValueType::Null; }

// `-` `*` `/` `%` `**` `<<` `>>` `|` `^` `&`.
ValueType numeric(const Expression& left, ValueType lt, const Expression& right, ValueType rt) {
  auto number_like = [](const Expression& e, ValueType t) {
    switch (t) {
      case ValueType::Undefined:
      case ValueType::Null:
      case ValueType::Number:
      case ValueType::String:
      case ValueType::Boolean:
        return true;
      default:
        return converts_to_string(e);
    }
  };
  // One number-like side is enough. These operators throw when a BigInt meets a Number, so if `1 -
  // x` yields a value at all, it is a Number whatever x is.
  if (number_like(left, lt) || number_like(right, rt)) return ValueType::Number;
  // Neither side is number-like here, so by the same reasoning one BigInt side means the result is
  // a BigInt or the operation throws.
  if (lt == ValueType::BigInt || rt == ValueType::BigInt) return ValueType::BigInt;
  return ValueType::Undetermined;
}

// Unlike the other arithmetic operators, `+` concatenates when either side converts to a string,
// so both operands are first reduced to the type of their primitive value.
ValueType addition(const Expression& left, ValueType lt, const Expression& right, ValueType rt) {
  auto primitive = [](const Expression& e, ValueType t) {
    if (t != ValueType::Object && t != ValueType::Undetermined) return t;
    return converts_to_string(e) ? ValueType::String : ValueType::Undetermined;
  };
  const ValueType l = primitive(left, lt);
  const ValueType r = primitive(right, rt);
  // One string side decides the result even when the other is unknown: `x + "a"` and `x + []` are
  // both Strings.
  if (l == ValueType::String || r == ValueType::String) return ValueType::String;
  auto numberish = [](ValueType t) {
    return t == ValueType::Undefined || t == ValueType::Null || t == ValueType::Number ||
           t == ValueType::Boolean;
  };
  // One number-like side is not enough here, because an unknown right side could be a string. `1 +
  // x` is therefore Undetermined while `1 - x` is a Number.
  if (numberish(l)) return numberish(r) ? ValueType::Number : ValueType::Undetermined;
  if (l == ValueType::BigInt && r == ValueType::BigInt) return ValueType::BigInt;
  return ValueType::Undetermined;
}

bool is_comparison(BinaryOperator op) {
  switch (op) {
    case BinaryOperator::Equality:
    case BinaryOperator::Inequality:
    case BinaryOperator::StrictEquality:
    case BinaryOperator::StrictInequality:
    case BinaryOperator::LessThan:
    case BinaryOperator::LessEqual:
    case BinaryOperator::GreaterThan:
    case BinaryOperator::GreaterEqual:
    case BinaryOperator::In:
    case BinaryOperator::Instanceof:
      return true;
    default:
      return false;
  }
}

// The evaluation: an expression whose type is wanted, or an operator whose
// operands' types are on the value stack (left below right).
struct Step {
  Expression expression;
  bool operands_done;
};

// Every scheduled expression eventually leaves exactly one type on `values_`. expand either pushes
// that type, replaces the step by one sub-expression with the same value, or schedules operands;
// combine pops one type per operand and pushes one result. A new case must keep this balance, or
// later operators would pop types that belong to others.
class Evaluator {
 public:
  ValueType run(const Expression& root) {
    steps_.push({root, false});
    while (!steps_.empty()) {
      // Taken off the stack by value, since handling it pushes further steps onto the same stack.
      const Step step = steps_.pop();
      if (step.operands_done) {
        combine(step.expression);
      } else {
        expand(step.expression);
      }
    }
    return values_.back();
  }

 private:
  // The operator goes in first and the operands in reverse, so the left one is finished before the
  // right and the operator comes last. For `1 + "a"` the types are pushed as Number, String, and
  // combine then pops String as the right one.
  void operands(const Expression& e, std::initializer_list<Expression> in_order) {
    steps_.push({e, true});
    for (auto it = std::rbegin(in_order); it != std::rend(in_order); ++it) {
      steps_.push({*it, false});
    }
  }
  void result(ValueType t) { values_.push(t); }
  ValueType pop() { return values_.pop(); }

  void expand(const Expression& e) {
    switch (e.kind()) {
      case ExpressionKind::BooleanLiteral:
      case ExpressionKind::PrivateInExpression:
        return result(ValueType::Boolean);
      case ExpressionKind::NullLiteral:
        return result(ValueType::Null);
      case ExpressionKind::NumericLiteral:
        return result(ValueType::Number);
      case ExpressionKind::BigIntLiteral:
        return result(ValueType::BigInt);
      case ExpressionKind::StringLiteral:
      case ExpressionKind::TemplateLiteral:
        // A template always yields a string, whatever its substitutions are, so they are not
        // visited.
        return result(ValueType::String);
      case ExpressionKind::RegExpLiteral:
      case ExpressionKind::ArrayExpression:
      case ExpressionKind::ObjectExpression:
      case ExpressionKind::ArrowFunctionExpression:
      case ExpressionKind::ClassExpression:
      case ExpressionKind::FunctionExpression:
      case ExpressionKind::ImportMeta:
        return result(ValueType::Object);
      case ExpressionKind::ParenthesizedExpression:
        return steps_.push({e.as_parenthesized_expression()->expression, false});
      case ExpressionKind::SequenceExpression: {
        const ArenaVec<Expression>& list = e.as_sequence_expression()->expressions;
        if (list.empty()) return result(ValueType::Undetermined);
        // The sequence itself needs no second visit: the type of its last expression is its own
        // type.
        return steps_.push({list.back(), false});
      }
      case ExpressionKind::ConditionalExpression: {
        const ast::ConditionalExpression* c = e.as_conditional_expression();
        return operands(e, {c->consequent, c->alternate});
      }
      case ExpressionKind::LogicalExpression: {
        const ast::LogicalExpression* l = e.as_logical_expression();
        return operands(e, {l->left, l->right});
      }
      case ExpressionKind::UnaryExpression:
        return unary(e);
      case ExpressionKind::AssignmentExpression:
        return assignment(e);
      case ExpressionKind::BinaryExpression:
        return binary(e);
      default:
        return result(ValueType::Undetermined);
    }
  }

  void unary(const Expression& e) {
    const ast::UnaryExpression* u = e.as_unary_expression();
    switch (u->operator_) {
      case UnaryOperator::UnaryPlus:
        // Unary plus throws on a BigInt instead of returning one, so the operand need not be
        // examined.
        return result(ValueType::Number);
      case UnaryOperator::UnaryNegation:
      case UnaryOperator::BitwiseNot:
        return operands(e, {u->argument});
      // These must be evaluated because BigInt operands keep their type: `-1n` is a BigInt.
      case UnaryOperator::Typeof:
        return result(ValueType::String);
      case UnaryOperator::Void:
        return result(ValueType::Undefined);
      case UnaryOperator::LogicalNot:
      case UnaryOperator::Delete:
        return result(ValueType::Boolean);
    }
    NUV_UNREACHABLE();
  }

  void assignment(const Expression& e) {
    const ast::AssignmentExpression* a = e.as_assignment_expression();
    switch (a->operator_) {
      case AssignmentOperator::Assign:
        // An assignment evaluates to its right side, whatever the target is.
        return steps_.push({a->right, false});
      case AssignmentOperator::ShiftRightUnsigned:
        // `>>>` is not defined for BigInts and throws on them, so any value it produces is a
        // Number. The same holds for the binary form below.
        return result(ValueType::Number);
      case AssignmentOperator::LogicalOr:
      case AssignmentOperator::LogicalAnd:
      case AssignmentOperator::LogicalNullish:
        // These may leave the target unchanged and yield its old value, about which nothing is
        // known.
        return result(ValueType::Undetermined);
      default:  // `+=` and the numeric compound assignments
        // Only the right side is scheduled; the target's current type is treated as unknown, and
        // combine pops a single type to match.
        return operands(e, {a->right});
    }
  }

  void binary(const Expression& e) {
    const ast::BinaryExpression* b = e.as_binary_expression();
    if (is_comparison(b->operator_)) return result(ValueType::Boolean);
    if (b->operator_ == BinaryOperator::ShiftRightUnsigned) return result(ValueType::Number);
    // Both operands are needed even when one might decide, since the rule depends on the operator
    // and is applied in combine.
    operands(e, {b->left, b->right});
  }

  void combine(const Expression& e) {
    switch (e.kind()) {
      case ExpressionKind::ConditionalExpression: {
        // The last operand pushed comes off first, so the alternate precedes the consequent.
        const ValueType alternate = pop();
        return result(common(pop(), alternate));
      }
      case ExpressionKind::LogicalExpression: {
        const ValueType right = pop();
        const ValueType left = pop();
        if (e.as_logical_expression()->operator_ == LogicalOperator::Coalesce) {
          return result(is_undefined_or_null(left) ? right : left);
        }
        // `||` and `&&` may yield either operand, so the type is known only when both agree.
        return result(common(left, right));
      }
      case ExpressionKind::UnaryExpression:
        return result(negated(pop()));
      case ExpressionKind::AssignmentExpression: {
        const ValueType right = pop();
        if (e.as_assignment_expression()->operator_ == AssignmentOperator::Addition) {
          // With an unknown target only a string on the right settles `+=`. In `x += 1`, x may
          // hold a string or a number.
          return result(right == ValueType::String ? ValueType::String : ValueType::Undetermined);
        }
        // The remaining compound assignments follow the right side: `x *= 2` is a Number, and `x
        // *= 2n` is a BigInt or throws.
        return result(negated(right));
      }
      case ExpressionKind::BinaryExpression: {
        const ast::BinaryExpression* b = e.as_binary_expression();
        const ValueType right = pop();
        const ValueType left = pop();
        if (b->operator_ == BinaryOperator::Addition) {
          return result(addition(b->left, left, b->right, right));
        }
        return result(numeric(b->left, left, b->right, right));
      }
      default:
        // Reached only if operands() is called for a kind that has no case above, so the two
        // switches must be extended together.
        NUV_UNREACHABLE();
    }
  }

  ast::WorkStack<Step, 16> steps_;
  ast::WorkStack<ValueType, 16> values_;
};

}  // namespace

ValueType value_type(const Expression& expression) {
  Evaluator evaluator;
  return evaluator.run(expression);
}

bool defines_to_string_or_value_of(const ast::ObjectExpression& object) {
  // Spread object literals are searched with an explicit stack.
  ast::WorkStack<const ast::ObjectExpression*, 4> pending;
  pending.push(&object);
  while (!pending.empty()) {
    const ast::ObjectExpression* next = pending.pop();
    for (const ast::ObjectPropertyKind& property : next->properties) {
      if (const ast::ObjectProperty* prop = property.as_object_property()) {
        // The first suspicious property settles the answer, and neither its value nor whether it
        // is callable is examined.
        if (key_may_define_conversion(prop->key) || sets_prototype(*prop)) return true;
        continue;
      }
      const ast::SpreadElement* spread = property.as_spread_property();
      if (spread == nullptr) continue;
      const Expression& argument = spread->argument;
      switch (argument.kind()) {
        case ExpressionKind::StringLiteral:
        case ExpressionKind::TemplateLiteral:
        case ExpressionKind::ArrayExpression:
          // Spreading a string or array literal copies only its indexed elements, so no key can be
          // named toString or valueOf.
          break;
        case ExpressionKind::ObjectExpression:
          // Its properties are copied into the outer object, so they are searched by the same
          // rules. Order does not matter for a yes-or-no answer.
          pending.push(argument.as_object_expression());
          break;
        default:
          // Anything else, such as `...x`, could carry a property of either name.
          return true;
      }
    }
  }
  return false;
}

}  // namespace nuv
