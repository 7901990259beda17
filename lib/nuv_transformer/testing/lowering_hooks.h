// Test support: a small hook implementor of the generated walk that calls
// only the operator lowerings and the shared services they need (temporaries
// per statement list, queued statements, the program head), at the walk's
// call points and in the walk's order. Header only, not part of the library.
#pragma once

#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/es2016/exponentiation_operator.h"
#include "nuv_transformer/es2020/nullish_coalescing.h"
#include "nuv_transformer/es2020/optional_chaining.h"
#include "nuv_transformer/es2021/logical_assignment.h"
#include "nuv_traverse/generated/walk.h"

namespace nuv::transformer::testing {

// Temporaries are collected in levels on the shared state, and the hooks here must keep those
// levels paired. A statement list opens one on entry and, unless it is the program body, takes it
// on exit. An arrow function with an expression body has no such list, so it opens and takes its
// level in two hooks of its own. An unpaired level would put declarations into the wrong function
// or block.
class LoweringHooks : public traverse::WalkHooks {
 public:
  static constexpr bool kLowerings = true;

  explicit LoweringHooks(const TransformerOptions& options)
      : es2020(options.env),
        nullish(es2020),
        logical_assignment_operators(options.env.logical_assignment_operators),
        exponentiation_operator(options.env.exponentiation_operator) {}

  // Must stay declared before `nullish`: members are initialised in declaration order, and the
  // constructor of `nullish` receives this object.
  OptionalChaining es2020;
  NullishCoalescingOperator nullish;
  bool logical_assignment_operators;
  bool exponentiation_operator;

  void enter_statements(ArenaVec<ast::Statement>&, TraverseCtx& ctx) {
    ctx.state->var_declarations.push_level();
  }
  void exit_statements(ArenaVec<ast::Statement>& list, TraverseCtx& ctx) {
    Allocator& allocator = ctx.ast.allocator();
    // Temporaries of the program body are not written out here; their level is still open when
    // this list is left.
    if (ctx.ancestry.parent().type != traverse::AncestorType::ProgramBody) {
      if (auto level = ctx.state->var_declarations.take_statements(allocator)) {
        size_t at = 0;
        for (ast::Statement statement : {level->var_statement, level->let_statement}) {
          if (statement.is_none()) continue;
          // `at` advances only for a statement that exists, so `var` lands at 0 and `let` at 1, or
          // `let` at 0 when it is alone. Both come before the list's own statements.
          list.insert(at++, statement);
        }
      }
    }
    ctx.state->statement_injector.apply(list, allocator);
  }
  void exit_program(ast::Program& program, TraverseCtx& ctx) {
    insert_module_imports(program, ctx);
  }

  // The whole expression slot is handed on, not the assignment, so that the lowering can replace
  // it. `a ||= b` maps to Or, while `a += b` reaches the default and is left alone.
  void logical_assignment_transform_expression(ast::Expression& expr, TraverseCtx& ctx) {
    if (!logical_assignment_operators) return;
    const ast::AssignmentExpression* assignment = expr.as_assignment_expression();
    if (assignment == nullptr) return;
    switch (assignment->operator_) {
      case ast::AssignmentOperator::LogicalOr:
        LogicalAssignmentOperators::transform_assignment_expression(expr, ast::LogicalOperator::Or,
                                                                    ctx);
        return;
      case ast::AssignmentOperator::LogicalAnd:
        LogicalAssignmentOperators::transform_assignment_expression(
            expr, ast::LogicalOperator::And, ctx);
        return;
      case ast::AssignmentOperator::LogicalNullish:
        LogicalAssignmentOperators::transform_assignment_expression(
            expr, ast::LogicalOperator::Coalesce, ctx);
        return;
      default:
        return;
    }
  }
  // The nullish step may replace `expr`, so the optional-chaining step after it works on whatever
  // the slot holds by then. `logical` must not be used past that call.
  void es2020_enter_expression(ast::Expression& expr, TraverseCtx& ctx) {
    if (es2020.nullish_coalescing_enabled) {
      const ast::LogicalExpression* logical = expr.as_logical_expression();
      if (logical != nullptr && logical->operator_ == ast::LogicalOperator::Coalesce) {
        nullish.transform_logical_expression(expr, ctx);
      }
    }
    es2020.enter_expression(expr, ctx);
  }
  void exponentiation_transform_expression(ast::Expression& expr, TraverseCtx& ctx) {
    if (exponentiation_operator) ExponentiationOperator::transform_expression(expr, ctx);
  }

  // This hook and the next bracket a parameter list and must stay paired, as must the two
  // function-body hooks after them.
  void optional_chaining_parameters_on(ast::FormalParameters&, TraverseCtx&) {
    es2020.enter_formal_parameters();
  }
  void optional_chaining_parameters_off(ast::FormalParameters&, TraverseCtx&) {
    es2020.exit_formal_parameters();
  }
  // Despite the hook's name no arguments are captured here; it only marks where a function body
  // begins.
  void arrow_converter_push_arguments_capture(ast::FunctionBody&, TraverseCtx&) {
    es2020.enter_function_body();
  }
  void arrow_converter_pop_arguments_capture(ast::FunctionBody&, TraverseCtx&) {
    es2020.exit_function_body();
  }
  // `x => x ** 2` has no function body node, so neither enter_statements nor the body hook above
  // opens anything for it. Both jobs are done here instead.
  void var_declarations_push_level(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
    if (arrow.body.as_function_body() == nullptr) {
      ctx.state->var_declarations.push_level();
      es2020.enter_function_body();
    }
  }
  void exit_arrow_function_body(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
    if (arrow.body.as_function_body() != nullptr) return;
    // Comes before the early return below, since the body was entered whether or not temporaries
    // were made.
    es2020.exit_function_body();
    Allocator& allocator = ctx.ast.allocator();
    auto level = ctx.state->var_declarations.take_statements(allocator);
    // Without temporaries the arrow keeps its expression body.
    if (!level) return;
    // Declarations need a statement list, so the expression is first wrapped in a block, and they
    // are then inserted ahead of what the block holds.
    ast::FunctionBody* body = wrap_expression_in_block(arrow.body, allocator);
    size_t at = 0;
    for (ast::Statement statement : {level->var_statement, level->let_statement}) {
      if (statement.is_none()) continue;
      body->statements.insert(at++, statement);
    }
  }
};

}  // namespace nuv::transformer::testing
