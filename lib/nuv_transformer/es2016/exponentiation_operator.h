// Lowering of `a ** b` to `Math.pow(a, b)` and of `x **= y` to an
// assignment of `Math.pow(...)`, with the object and key of a member target
// evaluated once. Operands written as BigInt literals stay, since
// `Math.pow` refuses BigInt values.
#pragma once

#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"

namespace nuv::transformer {

class ExponentiationOperator {
 public:
  // The assignments to temporaries of one lowered assignment, in order.
  using Temporaries = std::vector<ast::Expression>;

  static void transform_expression(ast::Expression& expr, TraverseCtx& ctx);
  // `Math.pow(base, exponent)`, `Math` resolved from the current scope.
  static ast::Expression build_math_pow(Span span, ast::Expression base, ast::Expression exponent,
                                        TraverseCtx& ctx);
  // The four assignment forms; each requires an `**=` assignment whose
  // target has its kind.
  static void lower_identifier_target(ast::Expression& expr, TraverseCtx& ctx);
  static void lower_static_member_target(ast::Expression& expr, TraverseCtx& ctx);
  static void lower_computed_member_target(ast::Expression& expr, TraverseCtx& ctx);
  static void lower_private_field_target(ast::Expression& expr, TraverseCtx& ctx);
  // The object of the second evaluation; `object` may be replaced by a read
  // of a temporary.
  static ast::Expression duplicate_member_object(ast::Expression& object, Temporaries& temporaries,
                                                 TraverseCtx& ctx);
  // A declared temporary, its assignment `_t = expr` added to `temporaries`.
  static BoundIdentifier cache_in_temp(ast::Expression expr, Temporaries& temporaries,
                                       TraverseCtx& ctx);
};

}  // namespace nuv::transformer
