// The early-error checks of expressions: `await`, `yield`, `delete` and
// duplicate `__proto__` properties in object literals.
#include <optional>

#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

void check_await_expression(SemanticBuilder& builder, const ast::AwaitExpression& expression) {
  if (in_formal_parameters(builder)) {
    builder.report_error(
        semantic_error(SemanticError::ExpressionInParameter, expression.span, {"await"}));
  }
  if (nearest_function_or_static_block_is_static_block(builder)) {
    // Five is the length of `await`, so the operand stays out of the marked range.
    builder.report_error(
        semantic_error(SemanticError::AwaitInStaticBlock, prefix_span(expression.span, 5)));
  }
}

void check_yield_in_parameters(SemanticBuilder& builder, const ast::YieldExpression& expression) {
  if (in_formal_parameters(builder)) {
    builder.report_error(
        semantic_error(SemanticError::ExpressionInParameter, expression.span, {"yield"}));
  }
}

void check_delete(SemanticBuilder& builder, const ast::UnaryExpression& expression) {
  if (expression.operator_ != ast::UnaryOperator::Delete) return;
  // Wrappers are removed first, so that a wrapped operand is judged by the expression inside it.
  const ast::Expression operand = ast::without_wrappers(expression.argument);
  if (operand.as_private_field_expression() != nullptr) {
    builder.report_error(semantic_error(SemanticError::DeletePrivateField, operand.span()));
  } else if (operand.as_identifier_reference() != nullptr) {
    // Deleting a plain name is legal in sloppy code, so the test is nested here rather than joined
    // to the condition above.
    if (builder.is_strict_mode())
      builder.report_error(
          semantic_error(SemanticError::DeleteUnqualifiedIdentifier, operand.span()));
  } else if (const ast::ChainExpression* chain = operand.as_chain_expression()) {
    // Handles `delete a?.#b`, where the private field is the outermost part of the chain. In
    // `delete a?.#b.c` the outermost part is `.c`, an ordinary property, and nothing is reported.
    if (const ast::PrivateFieldExpression* field =
            chain->expression.as_private_field_expression()) {
      builder.report_error(semantic_error(SemanticError::DeletePrivateField, field->field.span));
    }
  }
}

void check_duplicate_proto(SemanticBuilder& builder, const ast::ObjectExpression& object) {
  if (object.properties.len() < 2) return;
  std::optional<Span> previous;
  for (const ast::ObjectPropertyKind property : object.properties) {
    const ast::ObjectProperty* plain = property.as_object_property();
    // Only `key: value` properties set the prototype. Spreads, methods and accessors are skipped,
    // so `{ __proto__: a, __proto__() {} }` has no duplicate.
    if (plain == nullptr || plain->method || plain->kind != ast::PropertyKind::Init) continue;
    const auto name = ast::static_key_name(property);
    if (!name || name->first != "__proto__") continue;
    if (previous)
      builder.report_error(
          semantic_error(SemanticError::Redeclaration, *previous, name->second, {"__proto__"}));
    // Moves on after every match, so each report pairs a key with the one just before it: three
    // `__proto__` keys give two reports, first with second and second with third.
    previous = name->second;
  }
}

}  // namespace nuv::semantic
