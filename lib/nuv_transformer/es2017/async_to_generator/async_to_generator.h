// Async functions to generators: every async function declaration,
// expression, arrow and method becomes a plain function that runs a
// generator through a runtime helper (`asyncToGenerator`, or
// `wrapAsyncGenerator` for async generators), and every `await` in it
// becomes `yield`. The helper is a value here, so both lowerings share the
// rewriting; `this`, `arguments` and `super` members in moved bodies are
// left to the arrow-function converter.
#pragma once

#include <optional>

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {

// The innermost function or arrow whose body holds the walk; neither
// outside every body (and in a static block).
struct EnclosingFunction {
  const ast::Function* function = nullptr;
  const ast::ArrowFunctionExpression* arrow = nullptr;
};

// The same, searched in the ancestry; `pass_arrows` skips arrow bodies.
EnclosingFunction find_enclosing_function(const TraverseCtx& ctx, bool pass_arrows);

class AsyncToGenerator {
 public:
  // `generators`: the record rewrites async generator functions (with
  // `wrapAsyncGenerator`), else async functions that are not generators.
  AsyncToGenerator(Helper helper, bool generators) : helper_(helper), generators_(generators) {}

  Helper helper() const { return helper_; }

  // The function is one this record rewrites: async, of the right
  // generator kind, a declaration or expression with a body, not `declare`.
  bool handles(const ast::Function& function) const;

  // Function exit: an async class or object method, rewritten in place.
  void transform_function_body(ast::Function& function, TraverseCtx& ctx) const;
  // Statement exit: a function declaration (plain or exported); the
  // companion declaration is queued after the statement.
  void exit_statement(ast::Statement& statement, TraverseCtx& ctx) const;
  // Rewrites the declaration in place and returns the companion
  // declaration that holds the generator.
  ast::Function* transform_statement(ast::Function& function, TraverseCtx& ctx) const;
  // Expression exit: async function expressions and arrows, and `await`,
  // with the function or arrow that holds the expression.
  void transform_function_expression(ast::Expression& slot, EnclosingFunction enclosing,
                                     TraverseCtx& ctx) const;
  // The call that replaces an async (generator) function expression.
  ast::Expression wrap_function_expression(ast::Function& function, TraverseCtx& ctx) const;

  // helper(function* (params) { body })
  ast::Expression create_helper_call(ast::FormalParameters* params, ast::FunctionBody* body,
                                     ScopeId scope, TraverseCtx& ctx) const;
  // One plain parameter `_x`, `_x2`, ... per parameter before the first
  // default value, bound in `scope`.
  static ast::FormalParameters* create_placeholder_params(const ast::FormalParameters& params,
                                                          ScopeId scope, TraverseCtx& ctx);
  // return <ref>.apply(this, arguments);
  static ast::Statement create_apply_call_statement(const BoundIdentifier& ref, TraverseCtx& ctx);
  // var <ref> = helper(function* (params) { body });
  ast::Statement create_ref_declaration(const BoundIdentifier& ref, ast::FormalParameters* params,
                                        ast::FunctionBody* body, ScopeId scope,
                                        TraverseCtx& ctx) const;
  // The name a nameless function takes from where it stands, through
  // parentheses: a declarator's or parameter's identifier, the plain name an
  // assignment or default assigns to, a property's or field's static key
  // (none for a `__proto__` setter), or "default" for an export default.
  static std::optional<Ident> derive_function_name(const TraverseCtx& ctx);
  // The inner function of a wrapper, bound in `scope`, with the name `name`
  // gives it: its own name when the text can be a binding, else through a
  // property that holds it, so that `name` reads exactly that text.
  static ast::Expression create_named_function(std::optional<Ident> name,
                                               ast::FormalParameters* params,
                                               ast::FunctionBody* body, ScopeId scope,
                                               TraverseCtx& ctx);
  // The key text made a valid identifier name that is no reserved word.
  static std::string identifier_from_key(std::string_view key);

 private:
  Helper helper_;
  bool generators_;
};

// The parent of a function at its exit is a class method or an object method.
bool is_method_parent(const TraverseCtx& ctx);

}  // namespace nuv::transformer
