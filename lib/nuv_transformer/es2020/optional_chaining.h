// Lowering of optional chains: `a?.b`, `a?.[k]`, `f?.()`, longer chains and
// `delete a?.b` become one conditional expression that tests each optional
// link against null and undefined, keeping values that would be evaluated
// twice in temporaries and keeping `this` for calls.
//
// The state is also the home of the nullish-coalescing switch and of the
// in-parameters flag both lowerings read.
#pragma once

#include <optional>
#include <vector>

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

// What a lowered optional call receives as `this`.
struct CallContext {
  enum class Kind : uint8_t { None, This, Binding };
  Kind kind = Kind::None;
  // For `Binding`: the name, and its symbol (none for an unresolved name).
  Ident name;
  SymbolId symbol;

  static CallContext none() { return {}; }
  static CallContext this_() { return {Kind::This, Ident(), SymbolId()}; }
  static CallContext binding(Ident name, SymbolId symbol) { return {Kind::Binding, name, symbol}; }
};

class OptionalChaining {
 public:
  explicit OptionalChaining(const EnvOptions& env)
      : nullish_coalescing_enabled(env.nullish_coalescing_operator),
        optional_chaining_enabled(env.optional_chaining) {}

  CallContext call_context;
  // The temporary of the innermost link lowered so far, reused by the next
  // link of the same chain.
  std::optional<BoundIdentifier> temp_binding;
  // True exactly while the innermost function's parameter list is walked.
  bool in_formal_parameters = false;
  bool nullish_coalescing_enabled;
  bool optional_chaining_enabled;

  // Walk steps that keep `in_formal_parameters`: a parameter list sets it, a
  // function or arrow body clears it, each restoring the outer value when
  // left. A chain wrapped in an arrow in a default value is thus lowered in
  // the arrow's body, not wrapped again.
  void enter_formal_parameters();
  void exit_formal_parameters();
  void enter_function_body();
  void exit_function_body();

  // The optional-chaining step on an expression the walk enters: a chain, or
  // `delete` of a chain, is wrapped in an arrow in parameters and lowered
  // everywhere else.
  void enter_expression(ast::Expression& expr, TraverseCtx& ctx);

  // The conditional expression replacing the chain in `expr` (for `delete`,
  // the whole unary expression in `expr`).
  ast::Expression transform_chain_expression(bool is_delete, ast::Expression& expr,
                                             TraverseCtx& ctx);
  // Lowers the optional links below `expr`, innermost first; the test of
  // the links, or none when there is no optional link.
  ast::Expression transform_chain_element(ast::Expression& expr, TraverseCtx& ctx);
  void set_member_call_context(ast::Expression& callee, TraverseCtx& ctx);
  ast::Expression call_context_expression(TraverseCtx& ctx);
  // `expr === null || id === void 0`, or `expr == null` with loose null tests.
  ast::Expression build_null_or_undefined_test(ast::Expression expr, ast::Expression id,
                                               TraverseCtx& ctx);
  // `id === void 0`
  ast::Expression build_undefined_test(ast::Expression id, TraverseCtx& ctx);

 private:
  // Lowers one optional link whose object or callee is in `expr`; `previous`
  // is the test of the links inside it (or none).
  ast::Expression link(bool is_call, bool keep_callee, ast::Expression previous,
                       ast::Expression& expr, TraverseCtx& ctx);

  std::vector<bool> saved_in_formal_parameters_;
};

// --- Shared by the operator lowerings.

// The slot inside parentheses and TypeScript wrappers (the slot itself when
// it holds none).
ast::Expression* inner_expression_slot(ast::Expression* slot);
// `void 0`
// A new read of the identifier's binding, or unresolved under its name.
ast::Expression reread_identifier(const ast::IdentifierReference& id, Span span, TraverseCtx& ctx);
// A `var` temporary named after `expr` in the current hoist scope, declared
// without initialiser in the enclosing statement list.
BoundIdentifier declare_temporary(ast::Expression expr, TraverseCtx& ctx);
// `binding = value`
ast::Expression assign_to(const BoundIdentifier& binding, ast::Expression value, TraverseCtx& ctx);
// A copy of an expression that only reads variables and members (names,
// `this`, `super`, member accesses with such objects and keys, literals),
// with its own references; none for anything else.
ast::Expression copy_pure_reads(ast::Expression expr, TraverseCtx& ctx);
// Whether `copy_pure_reads` copies `expr`.
bool is_pure_reads(ast::Expression expr);

}  // namespace nuv::transformer
