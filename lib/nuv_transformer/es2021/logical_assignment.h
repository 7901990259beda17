// Lowering of `a ||= b`, `a &&= b` and `a ??= b` to `a || (a = b)` and its
// siblings, with the object and key of a member target evaluated once.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"

namespace nuv::transformer {

class LogicalAssignmentOperators {
 public:
  // `expr` must hold an assignment; `op` is the logical operator to produce.
  static void transform_assignment_expression(ast::Expression& expr, ast::LogicalOperator op,
                                              TraverseCtx& ctx);
};

}  // namespace nuv::transformer
