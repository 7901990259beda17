// Lowering of `a ?? b` to a conditional expression that tests `a` against
// null and undefined, evaluating `a` once.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/es2020/optional_chaining.h"

namespace nuv::transformer {

class NullishCoalescingOperator {
 public:
  // Reads the in-parameters flag of the ES2020 state it lives beside.
  explicit NullishCoalescingOperator(const OptionalChaining& es2020) : es2020_(es2020) {}

  // `expr` must hold a `??` expression.
  void transform_logical_expression(ast::Expression& expr, TraverseCtx& ctx);
  // `e1 !== null && e2 !== void 0 ? e3 : right`
  static ast::Expression build_conditional(ast::Expression e1, ast::Expression e2,
                                           ast::Expression e3, ast::Expression right, Span span,
                                           TraverseCtx& ctx);

 private:
  const OptionalChaining& es2020_;
};

}  // namespace nuv::transformer
