/*
 * Walks a program read-only and gathers the symbols behind names used as components. The call and
 * JSX visits pick out a candidate identifier, and add turns its reference into a symbol through
 * the scoping, so reference ids must be filled in beforehand. The result is a set, so repeated
 * uses collapse into one entry.
 */
#include "nuv_transformer/refresh/jsx_usage_collector.h"

#include <string_view>

#include "nuv_allocator/check/internal_error.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

bool is_jsx_factory_name(std::string_view name) {
  return name == "createElement" || name == "jsx" || name == "jsxs" || name == "jsxDEV";
}

}  // namespace

FastHashSet<SymbolId> JsxUsageCollector::collect(const Program& program,
                                                 const semantic::Scoping& scoping) {
  JsxUsageCollector collector(scoping);
  for (const Statement& statement : program.body) collector.visit_statement(statement);
  return std::move(collector.symbols_);
}

void JsxUsageCollector::add(const IdentifierReference& reference) {
  NUV_CHECK(reference.reference_id.is_some(), kUnwrapNone);
  const SymbolId symbol = scoping_.get_reference(reference.reference_id).symbol_id;
  // A reference that resolves to no symbol, such as an undeclared global, is skipped.
  if (symbol.is_some()) symbols_.insert(symbol);
}

void JsxUsageCollector::visit_call_expression(const CallExpression& node) {
  // Walked before the early return below, so that calls nested in a non-factory call are visited
  // as well.
  walk_call_expression(node);
  bool factory = false;
  if (const IdentifierReference* callee = node.callee.as_identifier_reference()) {
    factory = is_jsx_factory_name(callee->name.as_str());
  } else if (const StaticMemberExpression* member = node.callee.as_static_member_expression()) {
    // Only the property name counts, whatever the object is: `React.jsx(Foo)` and `x.jsx(Foo)`
    // both record Foo.
    factory = is_jsx_factory_name(member->property.name.as_str());
  }
  if (!factory || node.arguments.empty()) return;
  const IdentifierReference* first = node.arguments[0].as_identifier_reference();
  if (first != nullptr && first->reference_id.is_some()) add(*first);
}

void JsxUsageCollector::visit_jsx_opening_element(const JSXOpeningElement& node) {
  if (const IdentifierReference* name = node.name.as_identifier_reference()) {
    add(*name);
    return;
  }
  const JSXMemberExpression* member = node.name.as_member_expression();
  if (member == nullptr) return;
  // The innermost object: a member chain is a few links, walked in a loop.
  while (const JSXMemberExpression* inner = member->object.as_member_expression()) member = inner;
  // For `<A.B.C>` the loop stops at `A.B`, whose object `A` is recorded.
  if (const IdentifierReference* object = member->object.as_identifier_reference()) add(*object);
}

}  // namespace nuv::transformer
