// Vavuv Refresh: top-level components registered under persistent names
// with the registration function, and hook signatures that let the runtime
// tell whether a component's hooks changed between two edits.
//
// Registration runs at program entry (the top-level declarations) and exit
// (the registration calls); signatures are collected from hook calls while
// the walk goes down and attached when it leaves each function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_str/atom/atom.h"
#include "nuv_str/hash/fast_hash.h"
#include "nuv_str/ident/ident.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

// A configured registration or signature function: `name`, `object.name`
// (the text up to a second "." counts), or a member of `import.meta`.
class RefreshCallee {
 public:
  enum class Kind : uint8_t { PlainName, ObjectMember, ImportMetaMember };

  // Any text parses (the driver admits only those that name such a callee);
  // the parts are copied into the arena.
  static RefreshCallee parse(std::string_view text, Allocator& allocator);

  // A new callee expression; names are unresolved reads even when the file
  // binds them.
  ast::Expression build_expression(TraverseCtx& ctx) const;

  Kind kind() const { return kind_; }

 private:
  Kind kind_ = Kind::PlainName;
  Ident name_;                // the plain name, or the object of a member
  Ident property_;            // of `ObjectMember`
  ast::Expression prepared_;  // of `ImportMetaMember`, copied on every use
};

// A function's signature: its `_s` binding and the arguments after the
// signed function (key, and when present force-reset flag and custom hooks).
struct RefreshSignature {
  BoundIdentifier binding;
  std::vector<ast::Argument> arguments;
};

class VavuvRefresh {
 public:
  // The configured names are read into the arena on first use.
  explicit VavuvRefresh(const TransformerRefreshOptions& options);
  VavuvRefresh() : VavuvRefresh(TransformerRefreshOptions{}) {}

  // --- Registration
  void enter_program(ast::Program& program, TraverseCtx& ctx);
  void exit_program(ast::Program& program, TraverseCtx& ctx);
  // A write of a new registration variable with that persistent id (source
  // or arena text: it is printed at program exit).
  ast::IdentifierReference* new_registration(std::string_view persistent_id, TraverseCtx& ctx);
  // `_c = Name;` for a component declared by `binding`.
  ast::Statement register_function_component(const ast::BindingIdentifier& binding,
                                             TraverseCtx& ctx);
  // The registration statement of a variable declaring a component, or none.
  ast::Statement register_variable_component(ast::VariableDeclaration& declaration,
                                             TraverseCtx& ctx);
  // Whether `slot` holds a component (through higher-order calls), wrapping
  // the inner ones in registrations; `in_declarator` keeps the outermost
  // expression unwrapped.
  bool register_inner_components(std::string_view inferred_name, ast::Expression& slot,
                                 bool in_declarator, TraverseCtx& ctx);

  // --- Hook signatures
  // Before the call's children are walked.
  void collect_hook_call(const ast::CallExpression& call, TraverseCtx& ctx);
  // Takes the function's collected hooks: its signature with the body call
  // and the `_s` declarator in place, or none when it called no hook.
  std::optional<RefreshSignature> build_signature(ScopeId scope, ast::FunctionBody& body,
                                                  TraverseCtx& ctx);
  void exit_function(ast::Function& function, TraverseCtx& ctx);
  // Arrow functions, function expressions and calls only.
  void exit_expression(ast::Expression& slot, TraverseCtx& ctx);

  // --- State, for tests
  struct Registration {
    BoundIdentifier binding;
    Atom persistent_id;
  };
  const std::vector<Registration>& registrations() const { return registrations_; }

 private:
  // `_s(target, ...arguments)`
  ast::Expression signature_call(const RefreshSignature& signature, ast::Expression target,
                                 TraverseCtx& ctx) const;

  // The callees, parsed from their texts at program entry.
  void prepare_callees(Allocator& allocator);
  // A new expression of `callee`; the first one read from `import.meta` in a
  // file that cannot hold it records the error.
  ast::Expression callee_expression(const RefreshCallee& callee, TraverseCtx& ctx);

  std::string refresh_reg_text_;
  std::string refresh_sig_text_;
  bool callees_ready_ = false;
  bool import_meta_checked_ = false;
  RefreshCallee refresh_reg_;
  RefreshCallee refresh_sig_;
  bool emit_full_signatures_;
  std::vector<Registration> registrations_;
  FastHashSet<SymbolId> jsx_used_symbols_;
  FastHashMap<ScopeId, std::string> hook_keys_;
  // Per function scope, one entry per call of a non-built-in hook: the
  // expression reaching it from outside, or none when it was not traced.
  FastHashMap<ScopeId, std::vector<ast::Expression>> custom_hook_callees_;
  std::optional<RefreshSignature> pending_signature_;
};

}  // namespace nuv::transformer
