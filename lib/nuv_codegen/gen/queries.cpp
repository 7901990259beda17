// Small tree queries the printers share: identifiers and member accesses
// behind parentheses and TypeScript expression wrappers.
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {
namespace {

// One layer of parentheses or of a TypeScript expression wrapper, or none.
ast::Expression unwrap_one(ast::Expression e) {
  switch (e.kind()) {
    case ast::ExpressionKind::ParenthesizedExpression:
      return e.as_parenthesized_expression()->expression;
    case ast::ExpressionKind::TSAsExpression:
      return e.as_ts_as_expression()->expression;
    case ast::ExpressionKind::TSSatisfiesExpression:
      return e.as_ts_satisfies_expression()->expression;
    case ast::ExpressionKind::TSTypeAssertion:
      return e.as_ts_type_assertion()->expression;
    case ast::ExpressionKind::TSNonNullExpression:
      return e.as_ts_non_null_expression()->expression;
    case ast::ExpressionKind::TSInstantiationExpression:
      return e.as_ts_instantiation_expression()->expression;
    default:
      return ast::Expression::none();
  }
}

ast::Expression skip_wrappers(ast::Expression e) {
  while (true) {
    const ast::Expression inner = unwrap_one(e);
    if (inner.is_none()) return e;
    e = inner;
  }
}

}  // namespace

ast::Expression skip_parentheses(ast::Expression e) {
  while (const ast::ParenthesizedExpression* paren = e.as_parenthesized_expression()) {
    e = paren->expression;
  }
  return e;
}

const ast::IdentifierReference* get_identifier_reference(ast::Expression e) {
  return skip_wrappers(e).as_identifier_reference();
}

bool is_specific_id(ast::Expression e, std::string_view name) {
  const ast::IdentifierReference* id = get_identifier_reference(e);
  return id != nullptr && id->name == name;
}

bool is_specific_member_access(ast::Expression e, std::string_view object,
                               std::string_view property) {
  e = skip_wrappers(e);
  if (const ast::ChainExpression* chain = e.as_chain_expression()) {
    e = skip_wrappers(chain->expression.to_expression());
  }
  if (const ast::StaticMemberExpression* member = e.as_static_member_expression()) {
    return member->property.name == property && is_specific_id(member->object, object);
  }
  if (const ast::ComputedMemberExpression* member = e.as_computed_member_expression()) {
    if (!is_specific_id(member->object, object)) return false;
    const ast::Expression key = member->expression;
    if (const ast::StringLiteral* s = key.as_string_literal()) return s->value == property;
    if (const ast::TemplateLiteral* t = key.as_template_literal()) {
      return t->quasis.size() == 1 && t->expressions.is_empty() &&
             t->quasis[0].cooked.has_value() && *t->quasis[0].cooked == property;
    }
  }
  return false;
}

const ast::StringLiteral* common_js_require(const ast::CallExpression& call) {
  if (call.arguments.size() != 1 || !is_specific_id(call.callee, "require")) return nullptr;
  return call.arguments[0].as_string_literal();
}

}  // namespace nuv::codegen
