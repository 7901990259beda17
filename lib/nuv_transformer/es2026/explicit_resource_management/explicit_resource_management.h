// `using` and `await using` lowered to a disposal context from the runtime
// helper `usingCtx`: every statement list that declares resources runs in
// `try { var _usingCtx = usingCtx(); ... } catch (_) { _usingCtx.e = _; }
// finally { _usingCtx.d(); }`, each resource registered on the context with
// `.u(...)` (sync) or `.a(...)` (async). Top-level resources first move the
// program's movable statements into one block, keeping imports, exports and
// hoisted functions outside.
#pragma once

#include <optional>

#include "absl/container/flat_hash_map.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

class ExplicitResourceManagement {
 public:
  // What a lowered statement list needs for its `try` statement.
  struct LoweredList {
    bool has_await = false;
    BoundIdentifier context;
  };
  // The outer binding of a class split off its inner name.
  struct ClassBinding {
    Ident name;
    SymbolId symbol;
    Span span;
  };

  // --- Program level: runs at program entry, before any statement is walked.
  void transform_program(ast::Program& program, TraverseCtx& ctx);
  ast::VariableDeclaration* class_declaration_to_var(ast::Class* klass, TraverseCtx& ctx);
  ClassBinding split_class_binding(ast::Class& klass, TraverseCtx& ctx);

  // --- Statement lists and the `try` parts around them.
  std::optional<LoweredList> transform_statement_list(ArenaVec<ast::Statement>& statements,
                                                      ScopeId scope, TraverseCtx& ctx);
  ast::CatchClause* create_catch_clause(const BoundIdentifier& context, ScopeId parent,
                                        TraverseCtx& ctx);
  ast::BlockStatement* create_finally_block(const BoundIdentifier& context, ScopeId parent,
                                            bool has_await, TraverseCtx& ctx);

  // --- The contexts, each from its hook.
  // Statement entry: blocks, `for` statements (through labels) and `switch`.
  void transform_statement(ast::Statement& slot, TraverseCtx& ctx);
  void transform_block_statement(ast::Statement& slot, TraverseCtx& ctx);
  void transform_for_statement(ast::Statement& slot, TraverseCtx& ctx);
  void transform_switch_statement(ast::Statement& slot, TraverseCtx& ctx);
  // Entry of a `try` statement, before its blocks are walked.
  void transform_try_statement(ast::TryStatement& statement, TraverseCtx& ctx);
  void transform_block_in_place(ast::BlockStatement& block, const ast::CatchClause* clause,
                                TraverseCtx& ctx);
  // After a static block's body was walked.
  void transform_static_block(ast::StaticBlock& block, TraverseCtx& ctx);
  // Function-body entry, before its statements are walked.
  void transform_function_body(ast::FunctionBody& body, TraverseCtx& ctx);
  // `for`-`of` entry, before the loop's scope is entered.
  void transform_for_of_statement(ast::ForOfStatement& statement, TraverseCtx& ctx);

  // The program's top-level resource declarations that now read `var`, with
  // whether each was `await using`; drained as their block is lowered.
  absl::flat_hash_map<const ast::VariableDeclaration*, bool> top_level_resources;

 private:
  ast::Statement build_try(ast::BlockStatement* block, const LoweredList& lowered, ScopeId parent,
                           Span span, TraverseCtx& ctx);
  // `<context>.u(init)` or `<context>.a(init)` for every declarator with an
  // initializer.
  void wrap_initializers(ast::VariableDeclaration& declaration, const BoundIdentifier& context,
                         bool await, TraverseCtx& ctx);
  // `var <context> = usingCtx();`
  ast::Statement context_declaration(const BoundIdentifier& context, TraverseCtx& ctx);
};

}  // namespace nuv::transformer
