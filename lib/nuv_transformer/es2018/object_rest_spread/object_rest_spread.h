// Object spread and object rest lowered to runtime-helper calls: spread
// properties of object literals become `objectSpread2` calls, and rest
// elements of declarations, parameters, catch clauses, loop heads and
// assignments become `objectWithoutProperties` (or `extends`) calls over a
// source read once. Excluded-key arrays of rests inside functions are
// hoisted into one program-level `const`.
#pragma once

#include <optional>
#include <vector>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

// What one rest object is built from.
struct RestInfo {
  // The rest element's pattern (declarations) or target (assignments).
  ast::BindingPatternKind pattern_target;
  ast::AssignmentTarget assignment_target;
  std::vector<ast::Expression> excluded_keys;
  bool has_no_properties = false;
  bool all_keys_literal = true;
};

// The binding the rest object is copied from; no symbol when unresolved.
struct RestSource {
  Ident name;
  SymbolId symbol;
};

class ObjectRestSpread {
 public:
  ObjectRestSpread(bool loose, bool use_built_ins) : loose(loose), use_built_ins(use_built_ins) {}

  // --- Literals and shared builders.
  void transform_object_expression(ast::Expression& slot, TraverseCtx& ctx);
  // The excluded key of one property key; none for a private name. A key
  // that needs a temporary is replaced by a read of it, its declarator
  // appended to `temps`.
  std::optional<ast::Expression> excluded_key_for(ast::PropertyKey& key, bool computed,
                                                  ArenaVec<ast::VariableDeclarator>& temps,
                                                  bool& all_keys_literal, ScopeId scope,
                                                  SymbolFlags flags, TraverseCtx& ctx);
  ast::Expression build_rest_value(const RestInfo& info, const RestSource& source,
                                   TraverseCtx& ctx);
  void exit_program(TraverseCtx& ctx);

  // --- Declarations, parameters and loop heads.
  void transform_variable_declarations(ast::VariableDeclaration& declaration, TraverseCtx& ctx);
  static bool has_nested_object_rest(const ast::BindingPatternKind& pattern);
  static bool params_have_object_rest(const ast::FormalParameters& params);
  void replace_function_params(ast::Function& function, TraverseCtx& ctx);
  void replace_arrow_params(ast::ArrowFunctionExpression& arrow, TraverseCtx& ctx);
  void replace_catch_param(ast::CatchClause& clause, TraverseCtx& ctx);
  void transform_for_in(ast::ForInStatement& statement, TraverseCtx& ctx);
  void transform_for_of(ast::ForOfStatement& statement, TraverseCtx& ctx);

  // --- Assignments.
  void transform_assignment_expression(ast::Expression& slot, TraverseCtx& ctx);
  static bool target_has_object_rest(const ast::AssignmentTarget& target);

  bool loose;
  bool use_built_ins;
  // `_excluded = [...]` declarators in creation order, emptied at program
  // exit.
  std::vector<ast::VariableDeclarator> excluded_declarators;

  // The steps the entries above run; public for their tests.
  void close_property_run(ast::CallExpression*& call, ArenaVec<ast::ObjectPropertyKind>& run,
                          TraverseCtx& ctx);
  void split_declarator(ast::VariableDeclarator& declarator, ast::VariableDeclarationKind kind,
                        bool nested_done, ArenaVec<ast::VariableDeclarator>& out, TraverseCtx& ctx);
  void split_nested_patterns(ast::BindingPatternKind& slot, ScopeId scope, SymbolFlags flags,
                             ast::VariableDeclarationKind kind,
                             ArenaVec<ast::VariableDeclarator>& out, TraverseCtx& ctx);
  void replace_params(ast::FormalParameters& params, ArenaVec<ast::Statement>& body, ScopeId scope,
                      TraverseCtx& ctx);
  void replace_param_rest(ast::VariableDeclarationKind kind, ast::BindingPatternKind& slot,
                          ArenaVec<ast::Statement>& body, ScopeId scope, bool catch_param,
                          TraverseCtx& ctx);
  void replace_pattern_with_ref(ast::VariableDeclarationKind kind, ast::BindingPatternKind& slot,
                                ArenaVec<ast::Statement>& body, ScopeId scope, bool catch_param,
                                TraverseCtx& ctx);
  ScopeId ensure_block_body(ast::Statement& body, ScopeId scope, TraverseCtx& ctx);
  void transform_for_left_declaration(ast::VariableDeclaration& declaration, ast::Statement& body,
                                      ScopeId loop_scope, TraverseCtx& ctx);
  void transform_for_left_target(ScopeId loop_scope, ast::ForStatementLeft& left,
                                 ast::Statement& body, TraverseCtx& ctx);
  RestInfo collect_target_rests(ast::ObjectAssignmentTarget& target,
                                ArenaVec<ast::VariableDeclarator>& temps, TraverseCtx& ctx);
  void replace_nested_target_rests(ast::AssignmentTarget& slot,
                                   ArenaVec<ast::VariableDeclarator>& temps,
                                   std::vector<ast::Expression>& deferred, TraverseCtx& ctx);
  void insert_var_before_statement(ArenaVec<ast::VariableDeclarator>& temps, TraverseCtx& ctx);

 private:
  // The nesting budget of the pattern walks in progress.
  NestingBudget* budget_ = nullptr;
};

}  // namespace nuv::transformer
