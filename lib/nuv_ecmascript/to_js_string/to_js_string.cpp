/*
 * Computes the string an expression would convert to, without running it. Arrays and templates go
 * through Joiner, which works off a stack of pending parts and appends to one buffer; other kinds
 * are answered directly by single_text, which Joiner also uses for its leaves. Inside arrays,
 * value_type decides whether an element is undefined or null and so prints as nothing. One part
 * without a known text ends the whole computation with nullopt.
 */
#include "nuv_ecmascript/to_js_string/to_js_string.h"

#include <cmath>
#include <string>
#include <string_view>

#include "nuv_ast/ast/work_stack.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_ecmascript/value_type/value_type.h"

namespace nuv {
namespace {

using ast::ArrayExpressionElement;
using ast::Expression;
using ast::ExpressionKind;

// The truthiness of `!`'s operand, when a literal decides it.
std::optional<bool> truthiness(Expression e) {
  // A sequence has the value of its last expression, so `!(x, 0)` is decided by the 0 alone.
  while (const ast::SequenceExpression* sequence = e.as_sequence_expression()) {
    if (sequence->expressions.empty()) return std::nullopt;
    e = sequence->expressions.back();
  }
  switch (e.kind()) {
    case ExpressionKind::BooleanLiteral:
      return e.as_boolean_literal()->value;
    case ExpressionKind::NullLiteral:
      return false;
    case ExpressionKind::NumericLiteral: {
      const double value = e.as_numeric_literal()->value;
      // Both zeros and NaN are the falsy numbers; -0 compares equal to 0.
      return !(value == 0 || std::isnan(value));
    }
    case ExpressionKind::BigIntLiteral:
      return e.as_bigint_literal()->value != "0";
    case ExpressionKind::StringLiteral:
      return !e.as_string_literal()->value.empty();
    case ExpressionKind::TemplateLiteral: {
      const ast::TemplateLiteral* literal = e.as_template_literal();
      // With one quasi and no substitution the text is fully known. Any substitution leaves the
      // answer open, even where the fixed parts are not empty.
      if (!literal->expressions.empty() || literal->quasis.len() != 1) return std::nullopt;
      const std::optional<Atom>& cooked = literal->quasis[0].cooked;
      if (!cooked) return std::nullopt;
      return !cooked->empty();
    }
    case ExpressionKind::RegExpLiteral:
    case ExpressionKind::ArrayExpression:
    case ExpressionKind::ArrowFunctionExpression:
    case ExpressionKind::ClassExpression:
    case ExpressionKind::FunctionExpression:
    case ExpressionKind::NewExpression:
    case ExpressionKind::ObjectExpression:
      // These all evaluate to objects, which are truthy whatever they contain.
      return true;
    default:
      return std::nullopt;
  }
}

CowStr boolean_text(bool value) { return value ? CowStr("true") : CowStr("false"); }

// Every expression but array and template literals.
std::optional<CowStr> single_text(const Expression& e) {
  switch (e.kind()) {
    case ExpressionKind::BooleanLiteral:
      return boolean_text(e.as_boolean_literal()->value);
    case ExpressionKind::NullLiteral:
      return CowStr("null");
    case ExpressionKind::NumericLiteral: {
      const double value = e.as_numeric_literal()->value;
      if (value == 0) return CowStr("0");  // both zeros
      return CowStr(f64_to_js_string(value));
    }
    case ExpressionKind::BigIntLiteral:
      return CowStr(e.as_bigint_literal()->value.as_str());
    case ExpressionKind::RegExpLiteral: {
      const ast::RegExpLiteral* literal = e.as_regexp_literal();
      // The source spelling is preferred and can be borrowed; only a literal without one has its
      // text built.
      if (literal->raw) return CowStr(literal->raw->as_str());
      return CowStr(ast::to_string(literal->regex));
    }
    case ExpressionKind::StringLiteral: {
      const ast::StringLiteral* literal = e.as_string_literal();
      if (literal->lone_surrogates) return std::nullopt;
      return CowStr(literal->value.as_str());
    }
    case ExpressionKind::ObjectExpression:
      if (defines_to_string_or_value_of(*e.as_object_expression())) return std::nullopt;
      return CowStr("[object Object]");
    case ExpressionKind::UnaryExpression: {
      const ast::UnaryExpression* unary = e.as_unary_expression();
      // The operand does not matter: `void x` is undefined for any x.
      if (unary->operator_ == ast::UnaryOperator::Void) return CowStr("undefined");
      if (unary->operator_ != ast::UnaryOperator::LogicalNot) return std::nullopt;
      const std::optional<bool> truthy = truthiness(unary->argument);
      if (!truthy) return std::nullopt;
      return boolean_text(!*truthy);
    }
    default:
      return std::nullopt;
  }
}

// Array and template literals write their parts in order into one text; a
// part without a text makes the whole have none, however deep it sits. The
// parts wait on an explicit stack, so deep nesting costs heap, not call
// stack.
class Joiner {
 public:
  // Meant for one run per Joiner, since the finished buffer is moved out.
  std::optional<CowStr> run(const Expression& root) {
    pending_.push(Part::value(root));
    while (!pending_.empty()) {
      const Part part = pending_.pop();
      if (!write(part)) return std::nullopt;
    }
    return CowStr(std::move(text_));
  }

 private:
  struct Part {
    // Value and Element differ for null and undefined: `${null}` writes "null", while [null]
    // writes an empty text.
    enum class Kind : uint8_t { Value, Element, Text } kind;
    ArrayExpressionElement item;  // the expression of a Value, the element of an Element
    std::string_view text;

    static Part value(Expression e) {
      return {Kind::Value, ArrayExpressionElement::from_expression(e), {}};
    }
    static Part element(ArrayExpressionElement e) { return {Kind::Element, e, {}}; }
    static Part literal(std::string_view text) { return {Kind::Text, {}, text}; }
  };

  bool write(const Part& part) {
    if (part.kind == Part::Kind::Text) {
      text_ += part.text;
      return true;
    }
    if (part.kind == Part::Kind::Element) {
      const ArrayExpressionElement& element = part.item;
      // A hole writes nothing, but the commas around it were pushed separately and remain.
      if (element.as_elision() != nullptr) return true;
      if (element.as_spread_element() != nullptr) return false;
      // For a nested array this answers Object without looking inside, so checking each level does
      // not repeat the work of the levels below.
      const ValueType type = value_type(element.to_expression());
      if (type == ValueType::Undefined || type == ValueType::Null) return true;
      // The value might turn out to be undefined or null at run time, which would print as
      // nothing, so no text can be promised.
      if (type == ValueType::Undetermined) return false;
    }
    const Expression e = part.item.to_expression();
    if (const ast::ArrayExpression* array = e.as_array_expression()) {
      // Pushed last first: the first element comes off first.
      for (uint32_t i = array->elements.len(); i-- > 0;) {
        pending_.push(Part::element(array->elements[i]));
        // Going backwards, the comma lands above its element and is written before it. [1, 2]
        // pushes 2, ",", 1 and comes off as 1, ",", 2.
        if (i > 0) pending_.push(Part::literal(","));
      }
      return true;
    }
    if (const ast::TemplateLiteral* literal = e.as_template_literal()) {
      // All quasis are checked before any is pushed, so the loop below can dereference `cooked`.
      for (const ast::TemplateElement& quasi : literal->quasis) {
        if (!quasi.cooked || quasi.lone_surrogates) return false;
      }
      for (uint32_t i = literal->quasis.len(); i-- > 0;) {
        // There is one more quasi than substitutions, so the last index has no expression.
        // `a${1}b` pushes "b", 1, "a" and is written as "a1b".
        if (i < literal->expressions.len()) {
          pending_.push(Part::value(literal->expressions[i]));
        }
        pending_.push(Part::literal(literal->quasis[i].cooked->as_str()));
      }
      return true;
    }
    const std::optional<CowStr> single = single_text(e);
    if (!single) return false;
    text_ += single->as_str();
    return true;
  }

  ast::WorkStack<Part, 16> pending_;
  std::string text_;
};

}  // namespace

std::optional<CowStr> to_js_string(const Expression& expression) {
  // Only the outermost kind is examined, so a parenthesized literal reaches single_text and has no
  // text.
  switch (expression.kind()) {
    case ExpressionKind::ArrayExpression:
    case ExpressionKind::TemplateLiteral:
      return Joiner().run(expression);
    default:
      return single_text(expression);
  }
}

}  // namespace nuv
