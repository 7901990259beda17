/*
 * Strips TypeScript-only syntax from the tree in place, in step with the scoping tables, whose
 * flags and references decide most cases about names. While lists are entered, retain_statement
 * judges the plain statements and lets imports and exports through; elide_module_statements judges
 * those at the end and hands each one to retain_module_statement. Expressions and assignment
 * targets share innermost to see past wrappers. Lists are filtered by copying kept entries forward
 * and then truncating, so order holds and no second list is built. When an import goes, its
 * binding or its redeclaration goes with it, so that later steps do not find a name that is no
 * longer declared.
 */
#include "nuv_transformer/typescript/annotations.h"

#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/transformer_diagnostics.h"

namespace nuv::transformer {

using namespace ast;  // NOLINT: node types throughout
using semantic::Scoping;

namespace {

// Variables, functions, classes, enums, enum members and instantiated
// namespaces: a name declared as any of these is a value.
constexpr SymbolFlags kValueDeclarationFlags = SymbolFlags(0x9c2b);

// One shared bit is enough: a symbol that carries an import's flags and a value's flags together
// counts as a value.
bool is_value_declared(SymbolId symbol, const Scoping& scoping) {
  return intersects(scoping.symbol_flags(symbol), kValueDeclarationFlags);
}

// The lookup is by name in the scope being visited, not by symbol, so call this while the list
// that declares `id` is the current one.
void remove_binding_in_current_scope(const BindingIdentifier& id, TraverseCtx& ctx) {
  ctx.scoping.scoping().remove_binding(ctx.current_scope_id(), id.name.as_str());
}

// An import's binding goes; a name also declared as a value keeps its symbol
// and loses only the import's declaration.
void remove_import_binding(const BindingIdentifier& local, Scoping& scoping) {
  const SymbolId symbol = local.symbol_id;
  // Without a symbol there is no table entry to take out.
  if (symbol.is_none()) return;
  if (is_value_declared(symbol, scoping)) {
    // The symbol must survive for its other declaration; the span tells which declaration is the
    // import's.
    scoping.remove_redeclaration(symbol, local.span);
  } else {
    scoping.remove_binding(scoping.symbol_scope_id(symbol), local.name.as_str());
  }
}

// Parentheses are left out here although wrapped_expression looks through them: a plain `(x)` is
// ordinary JavaScript and must not be rewritten on its own account.
bool is_typescript_wrapper(const Expression& expression) {
  switch (expression.kind()) {
    case ExpressionKind::TSAsExpression:
    case ExpressionKind::TSSatisfiesExpression:
    case ExpressionKind::TSTypeAssertion:
    case ExpressionKind::TSNonNullExpression:
    case ExpressionKind::TSInstantiationExpression:
      return true;
    default:
      return false;
  }
}

// The expression a TypeScript wrapper or parentheses hold; null otherwise.
const Expression* wrapped_expression(const Expression& expression) {
  // The result points into the node itself, nothing is copied. Null ends the loop in innermost.
  switch (expression.kind()) {
    case ExpressionKind::TSAsExpression:
      return &expression.as_ts_as_expression()->expression;
    case ExpressionKind::TSSatisfiesExpression:
      return &expression.as_ts_satisfies_expression()->expression;
    case ExpressionKind::TSTypeAssertion:
      return &expression.as_ts_type_assertion()->expression;
    case ExpressionKind::TSNonNullExpression:
      return &expression.as_ts_non_null_expression()->expression;
    case ExpressionKind::TSInstantiationExpression:
      return &expression.as_ts_instantiation_expression()->expression;
    case ExpressionKind::ParenthesizedExpression:
      return &expression.as_parenthesized_expression()->expression;
    default:
      return nullptr;
  }
}

// Through every wrapper and parenthesis, iteratively: chains of any length.
Expression innermost(Expression expression) {
  while (const Expression* inner = wrapped_expression(expression)) expression = *inner;
  // `((x as T))!` takes four steps: non-null, two parentheses, `as`, then `x`. The parameter is a
  // copy of the handle, so the tree keeps its wrappers until a caller stores the result.
  return expression;
}

// A reference's symbol is only declared with `declare`, every time.
bool is_ambient_symbol(SymbolId symbol, const Scoping& scoping) {
  // With no redeclarations recorded, this test alone decides, since the loop below has nothing to
  // look at.
  if (!intersects(scoping.symbol_flags(symbol), SymbolFlags::Ambient)) return false;
  for (const semantic::Redeclaration& redeclaration : scoping.symbol_redeclarations(symbol)) {
    // One declaration without `declare` produces a value at run time, so exports of the name have
    // to stay.
    if (!intersects(redeclaration.flags, SymbolFlags::Ambient)) return false;
  }
  return true;
}

bool is_type_or_ambient_reference(const IdentifierReference& reference, const Scoping& scoping) {
  // A name that cannot be resolved, here or in the next test, answers false: it may be a global
  // that exists at run time, so its export is kept.
  if (reference.reference_id.is_none()) return false;
  const semantic::Reference& row = scoping.get_reference(reference.reference_id);
  if (row.symbol_id.is_none()) return false;
  if (row.is_type_only()) return true;
  return is_ambient_symbol(row.symbol_id, scoping);
}

// A namespace whose declarations hold no values. One merged with a
// declaration that holds values is a value (its symbol has both flags), so
// no declaration of it goes for lack of values in another.
bool is_type_only_namespace(SymbolId symbol, const Scoping& scoping) {
  // Without a symbol the flags cannot be read, and false makes the callers treat the namespace as
  // one with values, which keeps it.
  if (symbol.is_none()) return false;
  const SymbolFlags flags = scoping.symbol_flags(symbol);
  return intersects(flags, SymbolFlags::NamespaceModule) &&
         !intersects(flags, SymbolFlags::ValueModule);
}

// A missing body marks an overload signature such as `function f(a: string): void;`, which emits
// nothing even without `declare`.
bool is_typescript_only_function(const Function& function) {
  return function.declare || function.body == nullptr;
}

// Enums and namespaces that hold values are lowered before this point once
// their transforms run; until then they stay as written.
bool is_value_enum_or_namespace(const Declaration& declaration, const Scoping& scoping) {
  if (const TSEnumDeclaration* enum_ = declaration.as_ts_enum_declaration()) {
    return !enum_->declare;
  }
  if (const TSNamespaceDeclaration* ns = declaration.as_ts_namespace_declaration()) {
    return !ns->declare && !is_type_only_namespace(ns->id.symbol_id, scoping);
  }
  // Exported interfaces and type aliases end up here, and false makes retain_module_statement
  // remove them.
  return false;
}

// Decides on one specifier and updates the tables as it goes: returning true changes nothing in
// them, while returning false means the specifier's binding or redeclaration has been dealt with.
// The order of the tests matters, as the earlier ones override the later.
bool retain_import_specifier(const TypeScript& ts, const ImportDeclarationSpecifier& specifier,
                             Scoping& scoping) {
  const BindingIdentifier* local = nullptr;
  if (const ImportSpecifier* named = specifier.as_import_specifier()) {
    // Tested ahead of keep_value_imports, so `import { type A }` loses `A` even when value imports
    // are kept.
    if (named->import_kind == ImportOrExportKind::Type) {
      remove_import_binding(named->local, scoping);
      return false;
    }
    local = &named->local;
  } else if (const ImportDefaultSpecifier* default_ = specifier.as_import_default_specifier()) {
    local = &default_->local;
  } else {
    local = &specifier.as_import_namespace_specifier()->local;
  }
  if (ts.keep_value_imports) return true;
  const SymbolId symbol = local->symbol_id;
  if (symbol.is_none()) return true;
  // Must precede the reference test: uses of the name are recorded on the shared symbol, so they
  // would otherwise keep an import whose name a local value already provides.
  if (is_value_declared(symbol, scoping)) {
    scoping.remove_redeclaration(symbol, local->span);
    return false;
  }
  if (has_value_reference(symbol, scoping)) return true;
  if (ts.has_jsx_element && local->name.as_str() == ts.jsx_pragma_object) return true;
  if (ts.has_jsx_fragment && local->name.as_str() == ts.jsx_pragma_frag_object) return true;
  // No value use is left, so the name leaves the scope that declared it together with the
  // specifier.
  scoping.remove_binding(scoping.symbol_scope_id(symbol), local->name.as_str());
  return false;
}

enum class Verdict : uint8_t { Kept, Removed };

// One module statement at program exit; `statement` may be edited in place.
Verdict retain_module_statement(const TypeScript& ts, Statement& statement, TraverseCtx& ctx) {
  Scoping& scoping = ctx.scoping.scoping();
  switch (statement.kind()) {
    case StatementKind::ImportDeclaration: {
      ImportDeclaration& import = *statement.as_import_declaration();
      // `import "m"` has no list at all; it is there to run the module and is kept.
      if (!import.specifiers.has_value()) return Verdict::Kept;
      ArenaVec<ImportDeclarationSpecifier>& specifiers = *import.specifiers;
      if (import.import_kind == ImportOrExportKind::Type) {
        // The statement goes as a whole, but its names are still bound one by one in the tables,
        // so each is released first.
        for (const ImportDeclarationSpecifier& specifier : specifiers) {
          if (const ImportSpecifier* named = specifier.as_import_specifier()) {
            remove_import_binding(named->local, scoping);
          } else if (const ImportDefaultSpecifier* d = specifier.as_import_default_specifier()) {
            remove_import_binding(d->local, scoping);
          } else {
            remove_import_binding(specifier.as_import_namespace_specifier()->local, scoping);
          }
        }
        return Verdict::Removed;
      }
      // `import {} from "m"` was written empty and becomes `import "m"`. A list that is emptied by
      // the filter below is treated differently.
      if (specifiers.empty()) {
        import.specifiers.reset();
        return Verdict::Kept;
      }
      size_t kept = 0;
      for (size_t i = 0; i < specifiers.len(); ++i) {
        // `kept` is at most `i`, so a write cannot overtake the read. For `import { A, type B, C
        // }` with A and C in use, `kept` runs 1, 1, 2: C moves into slot 1 and the list is cut to
        // two.
        if (retain_import_specifier(ts, specifiers[i], scoping)) specifiers[kept++] = specifiers[i];
      }
      specifiers.truncate(kept);
      if (kept > 0) return Verdict::Kept;
      // In this mode just the `type` specifiers can have been dropped, so `import { type A } from
      // "m"` turns into `import "m"` and the module is still loaded.
      if (ts.keep_value_imports) {
        import.specifiers.reset();
        return Verdict::Kept;
      }
      return Verdict::Removed;
    }
    case StatementKind::ExportAllDeclaration:
      return statement.as_export_all_declaration()->export_kind == ImportOrExportKind::Type
                 ? Verdict::Removed
                 : Verdict::Kept;
    case StatementKind::ExportDefaultDeclaration: {
      const ExportDefaultDeclarationKind& kind =
          statement.as_export_default_declaration()->declaration;
      if (kind.as_ts_interface_declaration() != nullptr) return Verdict::Removed;
      if (const Class* klass = kind.as_class_declaration()) {
        return klass->declare ? Verdict::Removed : Verdict::Kept;
      }
      if (const Function* function = kind.as_function_declaration()) {
        return is_typescript_only_function(*function) ? Verdict::Removed : Verdict::Kept;
      }
      // `export default Foo` depends on what `Foo` resolves to: a type-only or ambient name has
      // nothing to export at run time.
      if (const IdentifierReference* reference = kind.as_identifier_reference()) {
        return is_type_or_ambient_reference(*reference, scoping) ? Verdict::Removed : Verdict::Kept;
      }
      return Verdict::Kept;
    }
    // Classes, functions and variables are answered by their own `declare` flag or missing body;
    // enums and namespaces need the tables and fall through to the last test.
    case StatementKind::ExportNamedDeclaration: {
      const Declaration& declaration = statement.as_export_named_declaration()->declaration;
      if (const Class* klass = declaration.as_class_declaration()) {
        return klass->declare ? Verdict::Removed : Verdict::Kept;
      }
      if (const Function* function = declaration.as_function_declaration()) {
        return is_typescript_only_function(*function) ? Verdict::Removed : Verdict::Kept;
      }
      if (const VariableDeclaration* variables = declaration.as_variable_declaration()) {
        return variables->declare ? Verdict::Removed : Verdict::Kept;
      }
      return is_value_enum_or_namespace(declaration, scoping) ? Verdict::Kept : Verdict::Removed;
    }
    case StatementKind::ExportSpecifiersDeclaration:
    case StatementKind::ExportFromDeclaration: {
      ArenaVec<ExportSpecifier>* specifiers = nullptr;
      ImportOrExportKind kind;
      // Both forms, `export { a }` and `export { a } from "m"`, go through one filter, which needs
      // just the list and the statement's kind.
      if (ExportSpecifiersDeclaration* local = statement.as_export_specifiers_declaration()) {
        specifiers = &local->specifiers;
        kind = local->export_kind;
      } else {
        ExportFromDeclaration* from = statement.as_export_from_declaration();
        specifiers = &from->specifiers;
        kind = from->export_kind;
      }
      if (kind == ImportOrExportKind::Type) return Verdict::Removed;
      // An `export {}` written by hand stays, as it marks the file as a module. Without this test
      // it would look like a list emptied by the filter and be removed.
      if (specifiers->empty()) return Verdict::Kept;
      size_t kept = 0;
      for (size_t i = 0; i < specifiers->len(); ++i) {
        const ExportSpecifier& specifier = (*specifiers)[i];
        if (specifier.export_kind == ImportOrExportKind::Type) continue;
        // A local that is not an identifier reference cannot be looked up in this file's tables
        // and is kept unless marked `type`.
        if (const IdentifierReference* reference = specifier.local.as_identifier_reference()) {
          if (is_type_or_ambient_reference(*reference, scoping)) continue;
        }
        (*specifiers)[kept++] = specifier;
      }
      specifiers->truncate(kept);
      return kept > 0 ? Verdict::Kept : Verdict::Removed;
    }
    // `export as namespace N` describes a global name to the type checker and has no run-time
    // form.
    case StatementKind::TSNamespaceExportDeclaration:
      return Verdict::Removed;
    default:
      return Verdict::Kept;
  }
}

}  // namespace

// The search stops at the first reference without the Type flag. A reference that has the flag is
// passed over whatever else it carries, and a symbol with no references gives false.
bool has_value_reference(SymbolId symbol, const Scoping& scoping) {
  for (const ReferenceId reference : scoping.get_resolved_reference_ids(symbol)) {
    if (!intersects(scoping.get_reference(reference).flags, semantic::ReferenceFlags::Type)) {
      return true;
    }
  }
  return false;
}

// Import and export declarations have no case here and reach the default, so they stay in the list
// until elide_module_statements judges them. The `import x =` branch is the one that changes the
// tables.
bool retain_statement(const TypeScript& ts, const Statement& statement, TraverseCtx& ctx) {
  switch (statement.kind()) {
    case StatementKind::VariableDeclaration:
      return !statement.as_variable_declaration()->declare;
    case StatementKind::FunctionDeclaration:
      return !is_typescript_only_function(*statement.as_function_declaration());
    case StatementKind::ClassDeclaration:
      return !statement.as_class_declaration()->declare;
    case StatementKind::TSTypeAliasDeclaration:
    case StatementKind::TSInterfaceDeclaration:
    case StatementKind::TSModuleDeclaration:
    case StatementKind::TSGlobalDeclaration:
      return false;
    case StatementKind::TSEnumDeclaration:
      return !statement.as_ts_enum_declaration()->declare;
    case StatementKind::TSNamespaceDeclaration: {
      const TSNamespaceDeclaration& ns = *statement.as_ts_namespace_declaration();
      return !ns.declare && !is_type_only_namespace(ns.id.symbol_id, ctx.scoping.scoping());
    }
    case StatementKind::TSImportEqualsDeclaration: {
      const TSImportEqualsDeclaration& import = *statement.as_ts_import_equals_declaration();
      // `import type x = require("m")` skips both reasons to stay and is removed regardless of
      // options or uses.
      if (import.import_kind != ImportOrExportKind::Type) {
        if (ts.keep_value_imports) return true;
        // An import without a symbol cannot be shown to be in use and goes.
        if (import.id.symbol_id.is_some() &&
            has_value_reference(import.id.symbol_id, ctx.scoping.scoping())) {
          return true;
        }
      }
      remove_binding_in_current_scope(import.id, ctx);
      return false;
    }
    default:
      return true;
  }
}

void replace_typescript_body(Statement& body, ScopeId parent, TraverseCtx& ctx) {
  // An absent body, such as a missing `else`, is left absent. A body like the one in `if (a) type
  // T = string;` cannot just be deleted, because the grammar requires a statement there.
  if (body.is_none() || !is_typescript_syntax(body)) return;
  BlockStatement block;
  block.span = body.span();
  // Has to happen before `body` is overwritten below, because the child scopes to move are found
  // through the old statement.
  block.scope_id = ctx.scoping.insert_scope_below_statement_from(body, parent, ScopeFlags::None);
  block.body = ArenaVec<Statement>(ctx.ast.allocator());
  body = Statement::from_block_statement(alloc_node(ctx.ast.allocator(), block));
}

void remove_expression_wrappers(Expression& expression) {
  // Unwrapping comes first because it can expose a chain: `(a?.b!) as T` becomes the chain
  // `a?.b!`, whose assertion the next line then strips.
  if (is_typescript_wrapper(expression)) expression = innermost(expression);
  if (ChainExpression* chain = expression.as_chain_expression()) strip_chain_element(*chain);
}

void strip_chain_element(ChainExpression& chain) {
  TSNonNullExpression* non_null = chain.expression.as_ts_non_null_expression();
  if (non_null == nullptr) return;
  const Expression inner = innermost(non_null->expression);
  // A chain can hold a call or a member access but not an arbitrary expression, so for anything
  // else the assertion is left in place.
  if (inner.kind() == ExpressionKind::CallExpression || inner.is_member_expression()) {
    chain.expression = ChainElement::from_expression(inner);
  }
}

// Handles members alone. A wrapped identifier or an unsupported target passes through unchanged
// and without an error; enter_simple_assignment_target is the one that rewrites identifiers and
// reports the rest.
void unwrap_member_assignment_target(AssignmentTarget& target) {
  if (!target.is_simple_assignment_target()) return;
  const Expression* inner = ast::inner_expression(target.to_simple_assignment_target());
  if (inner == nullptr) return;
  const Expression member = innermost(*inner);
  if (member.is_member_expression()) {
    target = AssignmentTarget::from_member_expression(member.to_member_expression());
  }
}

void enter_simple_assignment_target(SimpleAssignmentTarget& target, TraverseCtx& ctx) {
  const Expression* inner = ast::inner_expression(target);
  if (inner == nullptr) return;
  const Expression expression = innermost(*inner);
  if (IdentifierReference* identifier = expression.as_identifier_reference()) {
    target = SimpleAssignmentTarget::from_assignment_target_identifier(identifier);
  } else if (expression.is_member_expression()) {
    target = SimpleAssignmentTarget::from_member_expression(expression.to_member_expression());
  } else {
    // `(f() as T) = v` lands here, since a call cannot be assigned to. The target keeps its
    // wrapper and the transform carries on, so further errors can still be collected.
    ctx.state->errors.push_back(NuvDiagnostic::error(kUnstrippableAssignmentTarget));
  }
}

void strip_class(Class& klass) {
  klass.type_parameters = nullptr;
  if (klass.super_class.has_value()) klass.super_class->type_arguments = nullptr;
  klass.implements.clear();
  klass.abstract = false;
  ArenaVec<ClassElement>& elements = klass.body->body;
  size_t kept = 0;
  for (size_t i = 0; i < elements.len(); ++i) {
    ClassElement& element = elements[i];
    bool keep = true;
    switch (element.kind()) {
      case ClassElementKind::StaticBlock:
        break;
      case ClassElementKind::PropertyDefinition:
        // The `type` field separates real fields from abstract ones. `declare` is not looked at
        // here, so such fields stay until remove_declare_fields runs.
        keep = element.as_property_definition()->type == PropertyDefinitionType::PropertyDefinition;
        break;
      case ClassElementKind::AccessorProperty:
        keep = element.as_accessor_property()->type == AccessorPropertyType::AccessorProperty;
        break;
      case ClassElementKind::MethodDefinition: {
        MethodDefinition& method = *element.as_method_definition();
        const Function& function = *method.value;
        // Overload signatures and abstract methods fail on the missing body or on the type,
        // leaving just the implementation: two signatures and one body of `m` give one `m`.
        keep = method.type == MethodDefinitionType::MethodDefinition && function.body != nullptr &&
               (function.type == FunctionType::FunctionDeclaration ||
                function.type == FunctionType::FunctionExpression) &&
               !function.declare;
        if (keep) {
          method.accessibility = {};
          method.override = false;
          method.optional = false;
        }
        break;
      }
      // `[key: string]: T` describes a shape and creates no member.
      case ClassElementKind::TSIndexSignature:
        keep = false;
        break;
    }
    if (keep) elements[kept++] = element;
  }
  elements.truncate(kept);
}

void remove_declare_fields(Class& klass) {
  ArenaVec<ClassElement>& elements = klass.body->body;
  size_t kept = 0;
  for (size_t i = 0; i < elements.len(); ++i) {
    // Null for the other element kinds, which are therefore kept.
    const PropertyDefinition* property = elements[i].as_property_definition();
    if (property != nullptr && property->declare) continue;
    elements[kept++] = elements[i];
  }
  elements.truncate(kept);
}

void elide_module_statements(TypeScript& ts, Program& program, TraverseCtx& ctx) {
  // Two flags are needed: a file that never had module syntax also ends with the first one true,
  // and the second tells it apart. `import type A from "a"; f();` ends with both true and gains
  // `export {}`; adding `export const b = 1;` turns the first false, so no marker is added.
  bool all_module_syntax_removed = true;
  bool module_syntax_removed = false;
  ArenaVec<Statement>& body = program.body;
  size_t kept = 0;
  for (size_t i = 0; i < body.len(); ++i) {
    Statement& statement = body[i];
    if (statement.is_module_declaration()) {
      // The call may shorten the statement's specifier list, so it has to run before the statement
      // is copied into its kept slot.
      if (retain_module_statement(ts, statement, ctx) == Verdict::Removed) {
        module_syntax_removed = true;
        continue;
      }
      all_module_syntax_removed = false;
    }
    body[kept++] = statement;
  }
  body.truncate(kept);
  // A script or CommonJS file stays what it is: module syntax there is
  // reported, never added.
  if (all_module_syntax_removed && module_syntax_removed && ctx.state->module_imports.empty() &&
      ctx.state->source_type.is_module()) {
    // An empty specifier list is what `export {}` consists of. Entries in module_imports also rule
    // the marker out.
    ExportSpecifiersDeclaration marker;
    marker.specifiers = ArenaVec<ExportSpecifier>(ctx.ast.allocator());
    body.push(
        Statement::from_export_specifiers_declaration(alloc_node(ctx.ast.allocator(), marker)));
  }
}

void add_use_strict_directive(const TypeScript& ts, Program& program, TraverseCtx& ctx) {
  if (ts.module_target != ModuleTarget::CommonJs) return;
  for (const Directive& directive : program.directives) {
    // A directive already present anywhere in the list is enough, so running this again adds
    // nothing.
    if (directive.directive == "use strict") return;
  }
  Directive directive;
  directive.expression.value = Atom("use strict");
  directive.directive = Atom("use strict");
  // A program without directives may hold a vector that has no allocator, and the insert below
  // needs one.
  if (program.directives.allocator() == nullptr) {
    program.directives = ArenaVec<Directive>(ctx.ast.allocator());
  }
  // Goes in front of existing directives: `"use client"` moves to second place.
  program.directives.insert(0, directive);
}

// Gathers the settings once. The two class flags and the module target come from the caller, not
// from the TypeScript options.
TypeScript TypeScript::new_(const TypeScriptOptions& options, SourceType source_type,
                            ModuleTarget module_target, bool class_lowering_active,
                            bool class_fields_assumption) {
  TypeScript ts;
  ts.jsx_pragma_object = std::string(pragma_object(options.jsx_pragma));
  ts.jsx_pragma_frag_object = std::string(pragma_object(options.jsx_pragma_frag));
  ts.keep_value_imports = options.keep_value_imports;
  ts.inline_const_enums = options.inline_const_enums;
  ts.inline_regular_enums = options.inline_regular_enums;
  ts.module_target = module_target;
  ts.namespaces_allowed = options.namespaces_allowed;
  ts.is_declaration_file = source_type.language == Language::TypeScriptDeclaration;
  ts.class_lowering_active = class_lowering_active;
  ts.class_fields_assumption = class_fields_assumption;
  // An unset option counts as true, so fields without an initializer are dropped unless the option
  // is explicitly false.
  ts.drop_uninitialized_fields = options.drop_uninitialized_fields.value_or(true);
  ts.import_extension_mode = options.import_extension_mode;
  return ts;
}

std::string_view pragma_object(std::string_view pragma) {
  return pragma.substr(0, pragma.find('.'));
}

}  // namespace nuv::transformer
