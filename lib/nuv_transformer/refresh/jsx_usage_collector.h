// The symbols a file uses as components in JSX: element names (an
// identifier, or the innermost object of a member name), and the first
// argument of `createElement`, `jsx`, `jsxs` and `jsxDEV` calls. Attribute
// values are not looked at.
#pragma once

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_semantic/scoping/scoping.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::transformer {

class JsxUsageCollector : public ast::GeneratedVisitor<JsxUsageCollector, false> {
 public:
  // Every statement of the program, read only.
  static FastHashSet<SymbolId> collect(const ast::Program& program,
                                       const semantic::Scoping& scoping);

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  void visit_call_expression(const ast::CallExpression& node);
  void visit_jsx_opening_element(const ast::JSXOpeningElement& node);
  void visit_jsx_closing_element(const ast::JSXClosingElement&) {}

 private:
  explicit JsxUsageCollector(const semantic::Scoping& scoping) : scoping_(scoping) {}
  void add(const ast::IdentifierReference& reference);

  const semantic::Scoping& scoping_;
  FastHashSet<SymbolId> symbols_;
  NestingBudget nesting_;
};

}  // namespace nuv::transformer
