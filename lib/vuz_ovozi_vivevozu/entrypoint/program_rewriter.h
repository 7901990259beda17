// The walk that finds uncompiled functions by their scope id and changes
// them: replace them by compiled code, capture a copy of one, replace one
// by a gating conditional, or insert statements after its declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_ast/generated/visitor.h"
#include "vuz_ovozi_vivevozu/codegen/codegen_function.h"
#include "vuz_ovozi_vivevozu/entrypoint/finder.h"

namespace nuv::vavuv {

enum class RewriteMode : uint8_t { Replace = 0, GateReplace = 1, CaptureFunction = 2, InsertAfter = 3 };

// A compiled function to put in place of the function of its scope.
struct Replacement {
  uint32_t scope = 0;
  CodegenFunction* code = nullptr;  // null once put in place
};

class ProgramRewriter : public ast::GeneratedVisitor<ProgramRewriter, true> {
  using Base = ast::GeneratedVisitor<ProgramRewriter, true>;

 public:
  ProgramRewriter(RewriteMode mode, Allocator& arena) : mode(mode), arena(arena) {}

  RewriteMode mode;
  bool done = false;
  uint32_t target_scope = 0;
  // Replace.
  uint64_t remaining = 0;
  // By rising scope, each scope once (`sort_replacements`): a program has
  // few compiled functions, so they mostly sit inline.
  absl::InlinedVector<Replacement, 8> replacements;
  // GateReplace.
  std::optional<Ident> pending_default_export;
  const ast::Expression* gating_conditional = nullptr;
  // CaptureFunction.
  std::optional<ast::Expression> captured;
  // InsertAfter.
  std::vector<ast::Statement> inserts;
  // The spans of the functions replaced or captured, for the comment pruning.
  absl::InlinedVector<Span, 8> rewritten_spans;
  // Replace: a bit per scope index that encloses a function to replace
  // (`ProgramContext::scopes_around_compiled`); null or empty walks into
  // every function.
  const ScopeBits* scopes_around = nullptr;
  Allocator& arena;

  template <typename F>
  void nest(F&& fn) {
    if (budget_.stack_low()) [[unlikely]] {
      budget_.on_fresh_segment(fn);
    } else {
      fn();
    }
  }

  // Orders the replacements by scope; of two for one scope, the later
  // added is kept.
  void sort_replacements();

  void visit_statements(ArenaVec<ast::Statement>& statements);
  void visit_function(ast::Function& node);
  void visit_arrow_function_expression(ast::ArrowFunctionExpression& node);
  void visit_expression(ast::Expression& slot);

  // No function the rewriter looks for lies in a type: the finder, which
  // chose them, never looks into one.
  void visit_ts_type(ast::TSType&) {}
  void visit_ts_type_annotation(ast::TSTypeAnnotation&) {}
  void visit_ts_type_parameter_declaration(ast::TSTypeParameterDeclaration&) {}
  void visit_ts_type_parameter_instantiation(ast::TSTypeParameterInstantiation&) {}

  // Every statement list goes through `visit_statements`.
  void walk_block_statement(ast::BlockStatement& node) { visit_statements(node.body); }
  void walk_function_body(ast::FunctionBody& node) { visit_statements(node.statements); }
  void walk_static_block(ast::StaticBlock& node) { visit_statements(node.body); }
  void walk_ts_module_block(ast::TSModuleBlock& node) { visit_statements(node.body); }
  void walk_switch_case(ast::SwitchCase& node) {
    if (node.test.is_some()) visit_expression(node.test);
    visit_statements(node.consequent);
  }

 private:
  bool matches(ScopeId scope) const;
  // Replace: whether a function that is not replaced may hold one that is.
  bool may_hold_replacement(ScopeId scope, const ast::FormalParameters* params) const;
  // Takes the code of `scope`'s replacement, which `matches` found.
  CodegenFunction take_replacement(uint32_t scope);
  // Every function to replace is replaced, or the one to capture captured:
  // the statements after need no walk.
  bool finished() const;
  void replace_function(ast::Function& node, CodegenFunction code);
  void replace_arrow(ast::ArrowFunctionExpression& node, CodegenFunction code);
  NestingBudget budget_;
};

// Gives compiled parameter i the decorators, type annotation and modifiers
// of uncompiled parameter i, and the rest parameter its decorators and type.
void copy_parameter_annotations(Allocator& allocator, ast::FormalParameters& compiled,
                                const ast::FormalParameters& uncompiled);

ast::VariableDeclaration* build_const_declaration(Allocator& allocator, const ast::Expression& init,
                                                  std::string_view name, Span name_span,
                                                  Span statement_span);

}  // namespace nuv::vavuv
