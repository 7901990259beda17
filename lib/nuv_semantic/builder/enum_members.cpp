// TypeScript enum bodies and the compile-time values of their members.
//
// Each enum records its body scopes (one per declaration, so that merged
// declarations see each other's members) and, when it is `const`, itself in
// the const-enum set; then every member whose value can be computed from
// literals, earlier members and members of other enums gets that value. The
// enum transform inlines the values later. What cannot be computed simply
// has no value and is left to run time.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "absl/container/inlined_vector.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ecmascript/number_to_string/number_to_string.h"
#include "nuv_ecmascript/to_int_32/to_int_32.h"
#include "nuv_semantic/builder/builder.h"

namespace nuv::semantic {

namespace {

// Initializers nested deeper than this (parentheses, unary operators, right
// operands) are left to run time; left-nested operator chains do not count.
constexpr uint32_t kMaxEvaluationDepth = 512;
// No computed string (a concatenation or a template) may be longer than
// this, and all the string bytes one build computes or copies stay within
// `kStringBudget` beyond the length of the source: `A = "xx", B = A + A,
// C = B + B, ...` would otherwise double without end.
constexpr size_t kMaxComputedStringLength = size_t(1) << 20;
constexpr uint64_t kStringBudget = uint64_t(1) << 26;

// A value while it is being computed.
struct Value {
  bool is_number = true;
  double number = 0.0;
  std::string text;

  static Value of(double x) { return Value{true, x, {}}; }
  static Value of(std::string s) { return Value{false, 0.0, std::move(s)}; }
};
using Maybe = std::optional<Value>;

double js_power(double base, double exponent) {
  // Where the C library and JavaScript differ: `1 ** NaN` and
  // `(-1) ** Infinity` are NaN in JavaScript.
  if (std::isnan(exponent)) return std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(exponent) && std::fabs(base) == 1.0) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  return std::pow(base, exponent);
}

void append_string_form(std::string& out, const Value& value) {
  if (value.is_number) {
    out += f64_to_js_string(value.number);
  } else {
    out += value.text;
  }
}

class EnumEvaluator {
 public:
  EnumEvaluator(const Scoping& scoping, ScopeId body, SymbolId enum_symbol, uint64_t& string_bytes,
                uint64_t string_limit)
      : scoping_(scoping),
        body_(body),
        enum_symbol_(enum_symbol),
        string_bytes_(string_bytes),
        string_limit_(string_limit) {}

  Maybe evaluate(ast::Expression e, uint32_t depth) {
    if (depth > kMaxEvaluationDepth) return std::nullopt;
    using K = ast::ExpressionKind;
    switch (e.kind()) {
      case K::NumericLiteral:
        return Value::of(e.as_numeric_literal()->value);
      case K::StringLiteral:
        return string_value(e.as_string_literal()->value.as_str());
      case K::TemplateLiteral:
        return template_value(*e.as_template_literal(), depth);
      case K::ParenthesizedExpression:
        return evaluate(e.as_parenthesized_expression()->expression, depth + 1);
      case K::IdentifierReference:
        return identifier_value(*e.as_identifier_reference());
      case K::StaticMemberExpression: {
        const ast::StaticMemberExpression& member = *e.as_static_member_expression();
        const ast::IdentifierReference* object = member.object.as_identifier_reference();
        if (object == nullptr) return std::nullopt;
        return other_enum_member(*object, member.property.name);
      }
      case K::ComputedMemberExpression: {
        const ast::ComputedMemberExpression& member = *e.as_computed_member_expression();
        const ast::IdentifierReference* object = member.object.as_identifier_reference();
        const ast::StringLiteral* key = member.expression.as_string_literal();
        if (object == nullptr || key == nullptr) return std::nullopt;
        return other_enum_member(*object, Ident(key->value.as_str()));
      }
      case K::UnaryExpression:
        return unary_value(*e.as_unary_expression(), depth);
      case K::BinaryExpression:
        return binary_value(*e.as_binary_expression(), depth);
      default:
        return std::nullopt;
    }
  }

 private:
  // Strings count against the build's budget.
  bool charge(size_t bytes) {
    if (bytes > string_limit_ - string_bytes_) return false;
    string_bytes_ += bytes;
    return true;
  }

  Maybe string_value(std::string_view text) {
    if (!charge(text.size())) return std::nullopt;
    return Value::of(std::string(text));
  }

  Maybe computed_string(std::string text) {
    if (text.size() > kMaxComputedStringLength || !charge(text.size())) return std::nullopt;
    return Value::of(std::move(text));
  }

  Maybe stored_value(SymbolId member) {
    const ConstantValue* value = id_map_get(scoping_.enum_member_values, member);
    if (value == nullptr) return std::nullopt;
    if (value->is_number()) return Value::of(value->as_number());
    return string_value(value->as_string());
  }

  Maybe template_value(const ast::TemplateLiteral& literal, uint32_t depth) {
    const auto& quasis = literal.quasis;
    if (literal.expressions.empty() && quasis.len() == 1 && quasis[0].cooked) {
      return string_value(quasis[0].cooked->as_str());
    }
    std::string text;
    for (uint32_t i = 0; i < quasis.len(); ++i) {
      const ast::TemplateElement& quasi = quasis[i];
      text += quasi.cooked ? quasi.cooked->as_str() : quasi.raw.as_str();
      if (i + 1 < quasis.len() && i < literal.expressions.len()) {
        const Maybe value = evaluate(literal.expressions[i], depth + 1);
        if (!value) return std::nullopt;
        append_string_form(text, *value);
      }
      if (text.size() > kMaxComputedStringLength) return std::nullopt;
    }
    return computed_string(std::move(text));
  }

  // The symbol the identifier names from the enum body, resolved or not.
  SymbolId resolve(const ast::IdentifierReference& ident) const {
    const ReferenceId reference = ident.reference_id;
    if (reference.is_some() && reference.index() < scoping_.references_len()) {
      const SymbolId symbol = scoping_.get_reference(reference).symbol_id;
      if (symbol.is_some()) return symbol;
    }
    return scoping_.find_binding(body_, ident.name);
  }

  Maybe identifier_value(const ast::IdentifierReference& ident) {
    // A member of an earlier declaration of the same enum, by bare name.
    if (enum_symbol_.is_some()) {
      if (auto bodies = id_map_get_slice(scoping_.enum_body_scopes, enum_symbol_)) {
        for (const ScopeId body : *bodies) {
          if (body == body_) continue;
          const SymbolId member = scoping_.get_binding(body, ident.name);
          if (member.is_none()) continue;
          if (Maybe value = stored_value(member)) return value;
        }
      }
    }
    if (const SymbolId symbol = resolve(ident); symbol.is_some()) return stored_value(symbol);
    if (ident.name == "NaN") return Value::of(std::numeric_limits<double>::quiet_NaN());
    if (ident.name == "Infinity") return Value::of(std::numeric_limits<double>::infinity());
    return std::nullopt;
  }

  // `Other.Member` or `Other["Member"]`.
  Maybe other_enum_member(const ast::IdentifierReference& object, Ident name) {
    const SymbolId enum_symbol = resolve(object);
    if (enum_symbol.is_none()) return std::nullopt;
    auto bodies = id_map_get_slice(scoping_.enum_body_scopes, enum_symbol);
    if (!bodies) return std::nullopt;
    for (const ScopeId body : *bodies) {
      const SymbolId member = scoping_.get_binding(body, name);
      if (member.is_none()) continue;
      if (Maybe value = stored_value(member)) return value;
    }
    return std::nullopt;
  }

  Maybe unary_value(const ast::UnaryExpression& node, uint32_t depth) {
    const ast::UnaryOperator op = node.operator_;
    if (op != ast::UnaryOperator::UnaryPlus && op != ast::UnaryOperator::UnaryNegation &&
        op != ast::UnaryOperator::BitwiseNot) {
      return std::nullopt;
    }
    const Maybe operand = evaluate(node.argument, depth + 1);
    // A string operand is left to run time: the conversion would turn `+"5"`
    // into a member value that no longer reads as the initializer does.
    if (!operand || !operand->is_number) return std::nullopt;
    const double x = operand->number;
    switch (op) {
      case ast::UnaryOperator::UnaryPlus:
        return Value::of(x);
      case ast::UnaryOperator::UnaryNegation:
        return Value::of(-x);
      default:
        return Value::of(double(~to_int_32(x)));
    }
  }

  Maybe binary_value(const ast::BinaryExpression& top, uint32_t depth) {
    // Left-nested chains (`A | B | C | ...`) are folded in a loop.
    absl::InlinedVector<const ast::BinaryExpression*, 8> spine = {&top};
    ast::Expression leftmost = top.left;
    while (const ast::BinaryExpression* node = leftmost.as_binary_expression()) {
      spine.push_back(node);
      leftmost = node->left;
    }
    Maybe value = evaluate(leftmost, depth + 1);
    for (size_t i = spine.size(); i-- > 0 && value;) {
      const Maybe right = evaluate(spine[i]->right, depth + 1);
      if (!right) return std::nullopt;
      value = apply(spine[i]->operator_, std::move(*value), *right);
    }
    return value;
  }

  Maybe apply(ast::BinaryOperator op, Value left, const Value& right) {
    using Op = ast::BinaryOperator;
    if (op == Op::Addition && !(left.is_number && right.is_number)) {
      std::string text = left.is_number ? f64_to_js_string(left.number) : std::move(left.text);
      if (text.size() > kMaxComputedStringLength) return std::nullopt;
      append_string_form(text, right);
      return computed_string(std::move(text));
    }
    if (!left.is_number || !right.is_number) return std::nullopt;
    const double l = left.number, r = right.number;
    const auto shift = [&] { return uint32_t(to_int_32(r)) & 31; };
    switch (op) {
      case Op::Addition:
        return Value::of(l + r);
      case Op::Subtraction:
        return Value::of(l - r);
      case Op::Multiplication:
        return Value::of(l * r);
      case Op::Division:
        return Value::of(l / r);
      case Op::Remainder:
        return Value::of(std::fmod(l, r));
      case Op::Exponentiation:
        return Value::of(js_power(l, r));
      case Op::ShiftLeft:
        return Value::of(double(int32_t(uint32_t(to_int_32(l)) << shift())));
      case Op::ShiftRight:
        return Value::of(double(to_int_32(l) >> shift()));
      case Op::ShiftRightUnsigned:
        return Value::of(double(uint32_t(to_int_32(l)) >> shift()));
      case Op::BitwiseOr:
        return Value::of(double(to_int_32(l) | to_int_32(r)));
      case Op::BitwiseXor:
        return Value::of(double(to_int_32(l) ^ to_int_32(r)));
      case Op::BitwiseAnd:
        return Value::of(double(to_int_32(l) & to_int_32(r)));
      default:
        return std::nullopt;
    }
  }

  const Scoping& scoping_;
  ScopeId body_;
  SymbolId enum_symbol_;
  uint64_t& string_bytes_;
  uint64_t string_limit_;
};

}  // namespace

void SemanticBuilder::evaluate_enum(const ast::TSEnumDeclaration& declaration) {
  const ScopeId body = declaration.body.scope_id;
  if (body.is_none()) return;
  const SymbolId symbol = declaration.id.symbol_id;
  if (symbol.is_some()) {
    scoping_.enum_body_scopes[symbol].push_back(body);
    if (declaration.const_) id_set_insert(scoping_.const_enums, symbol);
  }

  EnumEvaluator evaluator(scoping_, body, symbol, enum_string_bytes_,
                          kStringBudget + source_text_.size());
  Maybe previous = Value::of(-1.0);
  for (const ast::TSEnumMember& member : declaration.body.members) {
    Maybe value;
    if (member.initializer.is_none()) {
      if (previous && previous->is_number) value = Value::of(previous->number + 1.0);
    } else {
      value = evaluator.evaluate(member.initializer, 0);
    }
    if (value) {
      if (const std::optional<Ident> name = enum_member_name(member)) {
        const SymbolId member_symbol = scoping_.get_binding(body, *name);
        if (member_symbol.is_some()) {
          scoping_.enum_member_values.insert_or_assign(
              member_symbol, value->is_number ? ConstantValue::number(value->number)
                                              : ConstantValue::string(value->text));
        }
      }
    }
    previous = std::move(value);
  }
}

}  // namespace nuv::semantic
