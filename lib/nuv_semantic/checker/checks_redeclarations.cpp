// The redeclarations that the binder's excludes let through: functions
// declared twice in a block, a class or a `var` after a function, and
// signature parameters bound twice.
#include <algorithm>
#include <span>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

constexpr SymbolFlags kVarOrFunction = SymbolFlags::FunctionScopedVariable | SymbolFlags::Function;

// The statement of `list` that starts at or before `at`, by binary search
// (statements are in source order).
const ast::Statement* statement_around(const ArenaVec<ast::Statement>& list, uint32_t at) {
  const ast::Statement* begin = list.data();
  const ast::Statement* end = begin + list.len();
  const ast::Statement* after = std::upper_bound(
      begin, end, at,
      [](uint32_t offset, const ast::Statement& s) { return offset < s.span().start; });
  return after == begin ? nullptr : after - 1;
}

// `list` itself declares the function whose name is at `name_span`.
bool declares_function_at(const ArenaVec<ast::Statement>& list, Span name_span) {
  const ast::Statement* statement = statement_around(list, name_span.start);
  if (statement == nullptr) return false;
  ast::Statement s = *statement;
  while (const ast::LabeledStatement* labeled = s.as_labeled_statement()) s = labeled->body;
  const ast::Function* function = s.as_function_declaration();
  return function != nullptr && function->id && function->id->span == name_span;
}

// A block between the current node and its var scope declares the function
// whose name is at `name_span`: the function is lexical there, and a `var`
// hoisted through that block clashes with it.
bool block_on_hoisting_path_declares(const SemanticBuilder& builder, Span name_span) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    switch (at->kind) {
      case AstKind::BlockStatement:
        if (declares_function_at(at->as<ast::BlockStatement>()->body, name_span)) return true;
        break;
      case AstKind::SwitchStatement: {
        const ArenaVec<ast::SwitchCase>& cases = at->as<ast::SwitchStatement>()->cases;
        const ast::SwitchCase* begin = cases.data();
        const ast::SwitchCase* end = begin + cases.len();
        const ast::SwitchCase* after = std::upper_bound(
            begin, end, name_span.start,
            [](uint32_t offset, const ast::SwitchCase& c) { return offset < c.span.start; });
        if (after != begin && declares_function_at((after - 1)->consequent, name_span)) return true;
        break;
      }
      case AstKind::Function:
      case AstKind::ArrowFunctionExpression:
      case AstKind::StaticBlock:
      case AstKind::Program:
      case AstKind::TSModuleDeclaration:
      case AstKind::TSNamespaceDeclaration:
      case AstKind::TSGlobalDeclaration:
        return false;
      default:
        break;
    }
  }
  return false;
}

// The nearest scope, from the current one outward, that `var` hoists to.
ScopeId var_scope(const SemanticBuilder& builder) {
  const Scoping& scoping = builder.scoping();
  ScopeId scope = builder.current_scope_id();
  while (!intersects(scoping.scope_flags(scope), ScopeFlags::Var)) {
    const ScopeId parent = scoping.scope_parent_id(scope);
    if (parent.is_none()) break;
    scope = parent;
  }
  return scope;
}

}  // namespace

void check_function_redeclarations_of(SemanticBuilder& builder, const ast::Function& function) {
  if (!function.id || function.id->symbol_id.is_none()) return;
  const ast::BindingIdentifier& id = *function.id;
  const std::span<const Redeclaration> records =
      builder.scoping().symbol_redeclarations(id.symbol_id);
  // This declaration is normally the last one recorded: search from the end.
  size_t index = records.size();
  while (index > 0 && records[index - 1].span != id.span) --index;
  if (index <= 1) return;
  --index;
  const Redeclaration& previous = records[index - 1];

  if (is_sloppy_if_body(builder)) return;
  // Reported by the binder already.
  if (intersects(previous.flags, SymbolFlags::BlockScopedVariable)) return;
  // An import redeclared in JavaScript module code is reported once, by the
  // import check.
  if (intersects(previous.flags, SymbolFlags::Import) && builder.source_type().is_javascript() &&
      builder.source_type().is_module()) {
    return;
  }
  const ScopeFlags scope = builder.current_scope_flags();
  const bool var_like_scope =
      intersects(scope, ScopeFlags::Function | ScopeFlags::StaticBlock) ||
      (intersects(scope, ScopeFlags::Top) && !builder.source_type().is_module());
  if (intersects(previous.flags, kVarOrFunction) && var_like_scope) return;

  const std::string_view name = id.name.as_str();
  if (builder.is_strict_mode() || function.async || function.generator ||
      !intersects(previous.flags, SymbolFlags::Function)) {
    builder.report_error(
        semantic_error(SemanticError::Redeclaration, previous.span, id.span, {name}));
    return;
  }
  // Sloppy blocks allow a plain function twice, but not after an async or
  // generator one.
  if (!intersects(builder.scoping().symbol_flags(id.symbol_id), SymbolFlags::AsyncOrGenerator)) {
    return;
  }
  for (size_t i = 0; i < index; ++i) {
    if (intersects(records[i].flags, SymbolFlags::AsyncOrGenerator)) {
      builder.report_error(
          semantic_error(SemanticError::Redeclaration, records[i].span, id.span, {name}));
      return;
    }
  }
}

void check_class_redeclares_function(SemanticBuilder& builder, const ast::Class& klass) {
  if (klass.type != ast::ClassType::ClassDeclaration || !klass.id ||
      klass.id->symbol_id.is_none()) {
    return;
  }
  const std::span<const Redeclaration> records =
      builder.scoping().symbol_redeclarations(klass.id->symbol_id);
  if (records.size() < 2) return;
  const Redeclaration& previous = records[records.size() - 2];
  if (intersects(previous.flags, SymbolFlags::Function)) {
    builder.report_error(semantic_error(SemanticError::Redeclaration, previous.span, klass.id->span,
                                        {klass.id->name.as_str()}));
  }
}

void check_var_redeclares_function(SemanticBuilder& builder,
                                   const ast::VariableDeclaration& declaration,
                                   const ast::VariableDeclarator& declarator) {
  if (declaration.kind != ast::VariableDeclarationKind::Var) return;
  const ScopeFlags scope = builder.current_scope_flags();
  // Functions at the top of a function body, a static block or a script are
  // var-like: a `var` may share their name.
  if (intersects(scope, ScopeFlags::Function | ScopeFlags::StaticBlock)) return;
  const bool module = builder.source_type().is_module();
  if (intersects(scope, ScopeFlags::Top) && !module) return;
  const bool hoists_to_module_top =
      module && intersects(builder.scoping().scope_flags(var_scope(builder)), ScopeFlags::Top);

  const Scoping& scoping = builder.scoping();
  ast::for_each_bound_identifier(declarator.id, [&](const ast::BindingIdentifier& ident) {
    if (ident.symbol_id.is_none()) return;
    const std::span<const Redeclaration> records = scoping.symbol_redeclarations(ident.symbol_id);
    if (records.size() < 2) return;
    const Redeclaration& previous = records[records.size() - 2];
    if (!intersects(previous.flags, SymbolFlags::Function)) return;
    // In a script or a function body only a function declared in a block
    // the `var` passes through is lexical; at the top of a module every
    // function is.
    if (!hoists_to_module_top && !block_on_hoisting_path_declares(builder, previous.span)) return;
    builder.report_error(semantic_error(SemanticError::Redeclaration, previous.span,
                                        declarator.span, {ident.name.as_str()}));
  });
}

void check_signature_parameters(SemanticBuilder& builder, const ast::FormalParameters& params) {
  if (ast::parameters_count(params) < 2) return;
  absl::flat_hash_map<std::string_view, Span> seen;
  const auto bind = [&](const ast::BindingIdentifier& ident) {
    auto [it, inserted] = seen.try_emplace(ident.name.as_str(), ident.span);
    if (inserted) return;
    builder.report_error(semantic_error(SemanticError::Redeclaration, it->second, ident.span,
                                        {ident.name.as_str()}));
    it->second = ident.span;
  };
  for (const ast::FormalParameter& param : params.items) {
    ast::for_each_bound_identifier(param.pattern, bind);
  }
  if (params.rest) ast::for_each_bound_identifier(params.rest->rest.argument, bind);
}

}  // namespace nuv::semantic
