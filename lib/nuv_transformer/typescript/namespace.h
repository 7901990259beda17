// TypeScript namespaces: before the walk, every program-level namespace
// becomes `let A;` and an immediately invoked function that receives the
// namespace object and assigns the exported members to it. Ambient
// declarations and namespaces without values produce no code. The new
// bodies are walked afterwards like the rest of the program.
#pragma once

#include <optional>
#include <string_view>

#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/transformer_options.h"

namespace nuv::transformer {

// Where the two namespace warnings send the reader.
inline constexpr std::string_view kNamespaceDocsUrl =
    "https://nuv.dev/docs/transformer/typescript#partial-namespace-support";

NuvDiagnostic err_ambient_module_nested(Span span);
NuvDiagnostic err_namespace_not_type_only(Span span);
NuvDiagnostic err_namespace_exports_non_const(Span span);

class TypeScriptNamespace {
 public:
  explicit TypeScriptNamespace(const TypeScriptOptions& options)
      : namespaces_allowed_(options.namespaces_allowed) {}

  // The program-level pass; the caller skips it for declaration files.
  void enter_program(ast::Program& program, TraverseCtx& ctx);

  // Appends what one declaration lowers to (nothing, or the optional `let`
  // and the call) to `output`. `parent` is the enclosing namespace's
  // parameter when the declaration is its exported member.
  void transform_namespace(ast::TSNamespaceDeclaration& declaration, bool is_export,
                           ArenaVec<ast::Statement>& output, std::optional<BoundIdentifier> parent,
                           TraverseCtx& ctx);

  // _A.name = name;
  static void push_member_assignment(const BoundIdentifier& namespace_binding,
                                     const ast::BindingIdentifier& member,
                                     ArenaVec<ast::Statement>& output, TraverseCtx& ctx);
  static ast::Expression build_namespace_member_assignment(const BoundIdentifier& namespace_binding,
                                                           const ast::BindingIdentifier& member,
                                                           TraverseCtx& ctx);
  static void warn_non_const_export(Span span, TraverseCtx& ctx);

 private:
  void transform_namespace_here(ast::TSNamespaceDeclaration& declaration, bool is_export,
                                ArenaVec<ast::Statement>& output,
                                std::optional<BoundIdentifier> parent, TraverseCtx& ctx);
  void lower_body_statement(ast::Statement statement, const BoundIdentifier& binding,
                            ArenaVec<ast::Statement>& output, TraverseCtx& ctx);

  bool namespaces_allowed_;
  // Set while `enter_program` runs: dotted names nest one call per name.
  NestingBudget* budget_ = nullptr;
};

}  // namespace nuv::transformer
