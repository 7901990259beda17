/*
 * Turns CommonJS-style TypeScript import and export forms into plain JavaScript nodes and rewrites
 * TypeScript file extensions in module specifiers. Demotion of unused aliases has to come before
 * `transform_import_equals`, because both decide by `has_value_reference` and demotion changes the
 * reference flags that the later check sees. The two transforms replace the node passed in by
 * reference and keep the scoping tables in step, reusing existing symbols and references where
 * they can. Forms that do not fit an ES module target are reported through `ctx.state->errors`,
 * and lowering still goes ahead. The specifier functions are separate and need only a mode and an
 * allocator.
 */
#include "nuv_transformer/typescript/module.h"

#include <vector>

#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_diagnostics.h"
#include "nuv_transformer/typescript/annotations.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node types throughout
using semantic::ReferenceFlags;
using semantic::Scoping;

namespace {

// Covers only the `A` and `A.B` forms: callers must have ruled out `require("m")` first, since
// whatever is not an identifier is taken to be a qualified name.
TSTypeName as_type_name(const TSModuleReference& reference) {
  if (IdentifierReference* identifier = reference.as_identifier_reference()) {
    return TSTypeName::from_identifier_reference(identifier);
  }
  return TSTypeName::from_qualified_name(reference.as_qualified_name());
}

// The identifier an entity name starts with; null for `this`.
IdentifierReference* leftmost_identifier(TSTypeName name) {
  while (TSQualifiedName* qualified = name.as_qualified_name()) name = qualified->left;
  return name.as_identifier_reference();
}

// `A.B.C` read as an expression; qualified names are walked as a chain, so
// any length is fine.
Expression entity_name_to_expression(const TSTypeName& name, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  std::vector<const TSQualifiedName*> chain;
  TSTypeName current = name;
  // Collects the names from the outside in: for `A.B.C` the chain holds `A.B.C`, then `A.B`, and
  // `current` ends at `A`.
  while (const TSQualifiedName* qualified = current.as_qualified_name()) {
    chain.push_back(qualified);
    current = qualified->left;
  }
  Expression expression;
  if (const IdentifierReference* identifier = current.as_identifier_reference()) {
    // The copied node keeps its reference id, so no second reference is registered; the existing
    // one is marked as a value read, because the name now stands in an expression.
    IdentifierReference* read = alloc_node(allocator, *identifier);
    if (read->reference_id.is_some()) {
      ctx.scoping.scoping().get_reference_mut(read->reference_id).flags = ReferenceFlags::Read;
    }
    expression = Expression::from_identifier_reference(read);
  } else {
    ThisExpression this_;
    this_.span = current.as_this_expression()->span;
    expression = Expression::from_this_expression(alloc_node(allocator, this_));
  }
  // Walking the chain backwards builds the innermost access first: `A` becomes `A.B`, then
  // `A.B.C`.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    expression =
        build_static_member_expression((*it)->span, expression, false, (*it)->right, allocator);
  }
  return expression;
}

// A read of `name` as the current scope resolves it.
IdentifierReference* resolved_read(Ident name, TraverseCtx& ctx) {
  // The lookup starts at the current scope, so a `require` or `module` that the program declares
  // itself gets a bound reference; otherwise the reference is recorded as unbound.
  const SymbolId symbol = ctx.scoping.scoping().find_binding(ctx.current_scope_id(), name);
  IdentifierReference* reference = ctx.ast.alloc_identifier_reference(Span(), name);
  reference->reference_id = symbol.is_some()
                                ? ctx.scoping.create_bound_reference(symbol, ReferenceFlags::Read)
                                : ctx.scoping.create_unbound_reference(name, ReferenceFlags::Read);
  return reference;
}

// Swaps only the import flag for the new variable flags; other flags on the symbol stay. The
// symbol id does not change, so existing references to the alias remain valid.
void retag_import_symbol(SymbolId symbol, SymbolFlags gained, Scoping& scoping) {
  if (symbol.is_none()) return;
  SymbolFlags& flags = scoping.symbol_flags_mut(symbol);
  flags = (flags & ~SymbolFlags::Import) | gained;
}

}  // namespace

void demote_unused_import_aliases(const TypeScript& ts, ArenaVec<Statement>& statements,
                                  TraverseCtx& ctx) {
  if (ts.keep_value_imports) return;
  Scoping& scoping = ctx.scoping.scoping();
  // Going backwards lets one demotion expose the next. In `import a = N.x; import b = a.y;` with
  // `b` unused, handling `b` first turns its reference to `a` into a type reference, so `a` then
  // has no value reference left and `N` is demoted too.
  for (size_t i = statements.len(); i-- > 0;) {
    const TSImportEqualsDeclaration* import = statements[i].as_ts_import_equals_declaration();
    // A `require` form names no entity, so there is no reference to demote.
    if (import == nullptr || import->module_reference.as_external_module_reference() != nullptr) {
      continue;
    }
    if (import->id.symbol_id.is_some() && has_value_reference(import->id.symbol_id, scoping)) {
      continue;
    }
    const IdentifierReference* first = leftmost_identifier(as_type_name(import->module_reference));
    if (first != nullptr && first->reference_id.is_some()) {
      scoping.get_reference_mut(first->reference_id).flags = ReferenceFlags::Type;
    }
  }
}

void transform_import_equals(const TypeScript& ts, Declaration& declaration, TraverseCtx& ctx) {
  TSImportEqualsDeclaration* import = declaration.as_ts_import_equals_declaration();
  if (import == nullptr || import->import_kind == ImportOrExportKind::Type) return;
  Scoping& scoping = ctx.scoping.scoping();
  Allocator& allocator = ctx.ast.allocator();
  const SymbolId symbol = import->id.symbol_id;
  const bool exported =
      ctx.ancestry.parent().type == traverse::AncestorType::ExportNamedDeclarationDeclaration;
  // An exported alias is kept even without a local use, since its users may be in other modules.
  // For a dropped alias only the binding is removed here; the declaration node is left as it was.
  if (!ts.keep_value_imports && !exported &&
      (symbol.is_none() || !has_value_reference(symbol, scoping))) {
    scoping.remove_binding(ctx.current_scope_id(), import->id.name.as_str());
    return;
  }

  VariableDeclarator declarator;
  VariableDeclarationKind kind;
  if (TSExternalModuleReference* external =
          import->module_reference.as_external_module_reference()) {
    retag_import_symbol(symbol, SymbolFlags::BlockScopedVariable | SymbolFlags::ConstVariable,
                        scoping);
    if (ts.module_target == ModuleTarget::EsModule)
      ctx.state->errors.push_back(err_import_assignment_in_esm(import->span));
    CallExpression call;
    call.callee = Expression::from_identifier_reference(resolved_read(Ident("require"), ctx));
    call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
    call.arguments.push(Argument::from_expression(
        Expression::from_string_literal(alloc_node(allocator, external->expression))));
    declarator.init = Expression::from_call_expression(alloc_node(allocator, call));
    kind = VariableDeclarationKind::Const;
  } else {
    retag_import_symbol(symbol, SymbolFlags::FunctionScopedVariable, scoping);
    declarator.init = entity_name_to_expression(as_type_name(import->module_reference), ctx);
    kind = VariableDeclarationKind::Var;
  }
  // The copied identifier carries the same symbol id, which ties the new variable to the
  // references already made to the alias.
  declarator.id = BindingPatternKind::from_binding_identifier(alloc_node(allocator, import->id));
  VariableDeclaration variables;
  variables.kind = kind;
  variables.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  variables.declarations.push(declarator);
  declaration = Declaration::from_variable_declaration(alloc_node(allocator, variables));
}

void transform_export_assignment(const TypeScript& ts, Statement& statement, TraverseCtx& ctx) {
  TSExportAssignment* assignment = statement.as_ts_export_assignment();
  if (assignment == nullptr) return;
  Allocator& allocator = ctx.ast.allocator();
  if (ts.module_target == ModuleTarget::EsModule) {
    ctx.state->errors.push_back(err_export_assignment_in_esm(assignment->span));
  }
  IdentifierName exports;
  exports.name = Ident("exports");
  StaticMemberExpression target;
  target.object = Expression::from_identifier_reference(resolved_read(Ident("module"), ctx));
  target.property = exports;
  AssignmentExpression assign;
  assign.operator_ = AssignmentOperator::Assign;
  assign.left = AssignmentTarget::from_static_member_expression(alloc_node(allocator, target));
  // The exported expression is moved over as it is, so the references inside it need no update.
  assign.right = assignment->expression;
  ExpressionStatement replacement;
  replacement.span = assignment->span;
  replacement.expression = Expression::from_assignment_expression(alloc_node(allocator, assign));
  statement = Statement::from_expression_statement(alloc_node(allocator, replacement));
}

std::optional<std::string> rewrite_import_extension(std::string_view specifier,
                                                    ImportExtensionMode mode) {
  // A specifier without a slash or backslash counts as a package name, so `pkg.ts` is left alone.
  if (specifier.find_first_of("/\\") == std::string_view::npos) return std::nullopt;
  // Takes the last dot of the whole specifier, which may belong to a directory: `../a` gives the
  // extension `/a`, matches nothing and stays unchanged. `./a.d.ts` becomes `./a.d.js` with
  // Rewrite.
  const size_t dot = specifier.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = specifier.substr(dot + 1);
  std::string_view replacement;
  if (extension == "ts" || extension == "tsx") {
    replacement = ".js";
  } else if (extension == "mts") {
    replacement = ".mjs";
  } else if (extension == "cts") {
    replacement = ".cjs";
  } else {
    return std::nullopt;
  }
  std::string out(specifier.substr(0, dot));
  // Any mode other than Rewrite strips the extension, which is why Off must be handled by the
  // caller.
  if (mode == ImportExtensionMode::Rewrite) out += replacement;
  return out;
}

void rewrite_import_source(StringLiteral& source, ImportExtensionMode mode, Allocator& allocator) {
  if (std::optional<std::string> text = rewrite_import_extension(source.value.as_str(), mode)) {
    source.value = Atom::from_in(*text, allocator);
    source.raw.reset();
  }
}

void rewrite_import_source(Expression& source, ImportExtensionMode mode, Allocator& allocator) {
  if (StringLiteral* literal = source.as_string_literal()) {
    rewrite_import_source(*literal, mode, allocator);
    return;
  }
  TemplateLiteral* template_ = source.as_template_literal();
  // With substitutions the full specifier is not known here, so only a template made of a single
  // fixed part is rewritten; other expressions are left alone.
  if (template_ == nullptr || template_->quasis.len() != 1 || !template_->expressions.empty()) {
    return;
  }
  TemplateElement& quasi = template_->quasis[0];
  // A part without a cooked value has no text to examine.
  if (!quasi.cooked.has_value()) return;
  if (std::optional<std::string> text = rewrite_import_extension(quasi.cooked->as_str(), mode)) {
    const Atom atom = Atom::from_in(*text, allocator);
    quasi.raw = atom;
    quasi.cooked = atom;
  }
}

// Built with `warn`, although `transform_import_equals` adds it to the error list and still emits
// the `const`.
NuvDiagnostic err_import_assignment_in_esm(Span span) {
  return NuvDiagnostic::warn(kImportAssignmentInEsm)
      .with_label(span)
      .with_help(kImportAssignmentInEsmHelp)
      .with_error_code("TS", "1202");
}

NuvDiagnostic err_export_assignment_in_esm(Span span) {
  return NuvDiagnostic::warn(kExportAssignmentInEsm)
      .with_label(span)
      .with_help(kExportAssignmentInEsmHelp)
      .with_error_code("TS", "1203");
}

}  // namespace nuv::transformer
