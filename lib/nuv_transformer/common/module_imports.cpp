/*
 * Collects the imports that transforms ask for and, at program exit, turns them into statements at
 * the head of the program. The store groups imports by source; insert_module_imports empties it
 * and builds import declarations for a module or `require` variables otherwise. These join the
 * statements already in the program head store, followed by the temporaries of the program level.
 * The whole head is then spliced in once, so everything must be registered before that call.
 */
#include "nuv_transformer/common/module_imports.h"

#include <algorithm>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_transformer/common/transform_ctx.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// The entry holding the source text lives only until insert_module_imports is done with it, so the
// literal gets its text through the allocator that the tree uses.
StringLiteral source_literal(std::string_view source, Allocator& allocator) {
  StringLiteral literal;
  literal.value = Atom::from_in(source, allocator);
  return literal;
}

Statement import_declaration(const ModuleImportsStore::Entry& entry, Allocator& allocator) {
  // One specifier is pushed per pending import, so the capacity is exact.
  auto specifiers =
      ArenaVec<ImportDeclarationSpecifier>::with_capacity_in(entry.imports.size(), allocator);
  // Specifiers keep registration order: a default import followed by a named one gives `import _b,
  // { jsx as _jsx } from "b"`.
  for (const PendingImport& pending : entry.imports) {
    if (const auto* named = std::get_if<NamedImport>(&pending)) {
      ImportSpecifier specifier;
      IdentifierName imported;
      imported.name = Ident::from_in(named->imported, allocator);
      specifier.imported = ModuleExportName::from_identifier_name(imported);
      specifier.local = named->local.create_binding_identifier();
      specifiers.push(
          ImportDeclarationSpecifier::from_import_specifier(alloc_node(allocator, specifier)));
    } else {
      ImportDefaultSpecifier specifier;
      specifier.local = std::get<DefaultImport>(pending).local.create_binding_identifier();
      specifiers.push(ImportDeclarationSpecifier::from_import_default_specifier(
          alloc_node(allocator, specifier)));
    }
  }
  ImportDeclaration declaration;
  declaration.specifiers = specifiers;
  declaration.source = source_literal(entry.source, allocator);
  return Statement::from_import_declaration(alloc_node(allocator, declaration));
}

// `var local = require("source");` for the source's first import, which
// must be a default one; later imports of the source are dropped.
Statement require_declaration(const ModuleImportsStore::Entry& entry, SymbolId require_symbol,
                              TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // get_if gives null when the first import is a named one, so an empty entry and a wrong kind end
  // in the same internal error.
  const DefaultImport* first =
      entry.imports.empty() ? nullptr : std::get_if<DefaultImport>(&entry.imports.front());
  if (first == nullptr) NUV_UNREACHABLE();

  CallExpression call;
  // The symbol is none when the program has no top-level `require`; the reference is then left
  // unresolved.
  call.callee = Expression::from_identifier_reference(
      ctx.create_ident_reference(Ident("require"), require_symbol));
  call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
  call.arguments.push(Argument::from_string_literal(
      alloc_node(allocator, source_literal(entry.source, allocator))));

  VariableDeclarator declarator;
  declarator.id = first->local.create_binding_pattern(ctx.ast);
  declarator.init = Expression::from_call_expression(alloc_node(allocator, call));
  auto declarators = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declarators.push(declarator);
  return build_declaration_statement(VariableDeclarationKind::Var, declarators, allocator);
}

// The converter of arrow functions, `this` and `arguments` has its own
// program exit; it is not part of this build, so nothing runs here yet.
void exit_program_of_arrow_function_converter(Program&, TraverseCtx&) {}

}  // namespace

// Sources are compared by content, so repeated calls for one source extend its entry. The import
// itself is not checked for duplicates: registering it twice gives two specifiers in a module.
void ModuleImportsStore::add_import(std::string_view source, PendingImport import, bool front) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& entry) { return entry.source == source; });
  if (it == entries_.end()) {
    // A new entry gets its first import before it is stored, so entries made here are never empty.
    Entry entry{std::string(source), {}};
    entry.imports.push_back(std::move(import));
    if (front) {
      entries_.insert(entries_.begin(), std::move(entry));
    } else {
      entries_.push_back(std::move(entry));
    }
    return;
  }
  it->imports.push_back(std::move(import));
  // The rotation moves one entry to the front and shifts those before it by one place: with `it`
  // at c, [a, b, c, d] becomes [c, a, b, d]. It runs after the push because it changes which entry
  // `it` points at.
  if (front && it != entries_.begin()) std::rotate(entries_.begin(), it, it + 1);
}

void insert_module_imports(Program& program, TraverseCtx& ctx) {
  TransformCtx& state = *ctx.state;
  Allocator& allocator = ctx.ast.allocator();

  if (!state.module_imports.empty()) {
    // Taking the entries leaves the store empty, so they cannot be emitted again.
    const std::vector<ModuleImportsStore::Entry> entries = state.module_imports.take();
    if (state.source_type.is_module()) {
      for (const ModuleImportsStore::Entry& entry : entries) {
        state.program_head.push(import_declaration(entry, allocator));
      }
    } else {
      // The program's own top-level `require`, if it declares one.
      const SymbolId require_symbol =
          ctx.scoping.scoping().get_binding(semantic::Scoping::root_scope_id(), Ident("require"));
      // The symbol is looked up once, and each call made here adds its own reference to it.
      for (const ModuleImportsStore::Entry& entry : entries) {
        state.program_head.push(require_declaration(entry, require_symbol, ctx));
      }
    }
  }

  // This comes after the imports so that the temporaries stand behind them. It also closes the
  // program's level, even when that level has nothing to declare.
  if (std::optional<LevelStatements> level = state.var_declarations.take_statements(allocator)) {
    // Either statement may be none, for example when a level only has `let` temporaries, and must
    // not be pushed then.
    if (level->var_statement.is_some()) state.program_head.push(level->var_statement);
    if (level->let_statement.is_some()) state.program_head.push(level->let_statement);
  }

  if (!state.program_head.empty()) {
    const std::vector<Statement> head = state.program_head.take();
    // Only the unbroken run of imports at the start counts. For `import a; x; import b` the index
    // is 1; with nothing but imports it is the body's length.
    const auto first_other = std::find_if(
        program.body.begin(), program.body.end(),
        [](const Statement& s) { return s.kind() != StatementKind::ImportDeclaration; });
    const size_t at = size_t(first_other - program.body.begin());
    // An empty range [at, at) replaces nothing, so the head is purely inserted.
    program.body.splice(at, at, head);
  }

  exit_program_of_arrow_function_converter(program, ctx);
}

}  // namespace nuv::transformer
