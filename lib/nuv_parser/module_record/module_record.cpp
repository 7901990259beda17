/*
 * Builds a module's table of imports and exports from the declarations the parser hands over one
 * by one. The `record_*` methods write import entries, requested modules and `import.meta` spans
 * straight into `record_`, but park exports in `pending_exports_`, because an export may name an
 * import written further down. `finish()` then sorts the parked exports into star, indirect and
 * local lists, reports repeated names for JavaScript and moves the record out, so it has to be the
 * last call. While `replaying_` is set, the `record_*` methods add no entries.
 */
#include "nuv_parser/module_record/module_record.h"

#include <string>
#include <utility>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/bound_names/bound_names.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the record is read off the module nodes

namespace {

// First room of the specifier and exported-name tables: their 1, 3 and 7
// slot sizes are skipped.
constexpr size_t kFirstRoom = 14;

// The text of a name in an import or export list.
Atom name_text(const ModuleExportName& name) {
  // A name may be written as an identifier or as a string, and both give plain text, so `a` and
  // `"a"` count as the same export. A name of no known form gives an empty `Atom`.
  if (const IdentifierName* id = name.as_identifier_name()) return Atom(id->name.as_str());
  if (const IdentifierReference* id = name.as_identifier_reference())
    return Atom(id->name.as_str());
  if (const StringLiteral* string = name.as_string_literal()) return string->value;
  return Atom();
}

NameSpan name_span(const ModuleExportName& name) { return {name_text(name), name.span()}; }

NameSpan specifier_of(const StringLiteral& source) { return {source.value, source.span}; }

// `export default x` and `export { x as default }` are stored with different kinds but fill the
// same slot, so both forms are tested.
bool is_default_export(const ExportEntry& entry) {
  return entry.export_name.kind == ExportExportNameKind::Default ||
         (entry.export_name.kind == ExportExportNameKind::Named &&
          entry.export_name.name.as_str() == "default");
}

}  // namespace

// `earlier` gets the "already declared" label and `current` the "redeclared" one, so swapping the
// arguments would turn the message round.
NuvDiagnostic duplicate_export_diagnostic(std::string_view name, Span earlier, Span current) {
  return NuvDiagnostic::error(CowStr::owned("Duplicated export '" + std::string(name) + "'"))
      .with_labels(LabeledSpan::at(earlier, "Export has already been declared here"),
                   LabeledSpan::at(current, "It cannot be redeclared here"));
}

// Local entries come first and indirect ones after, so the spans need not be in source order.
// `export * as default from "m"` counts as well, since `finish()` files it as indirect.
std::vector<Span> default_export_spans(const ArenaVec<ExportEntry>& local,
                                       const ArenaVec<ExportEntry>& indirect) {
  std::vector<Span> spans;
  for (const ExportEntry& entry : local) {
    if (is_default_export(entry)) spans.push_back(entry.export_name.span);
  }
  for (const ExportEntry& entry : indirect) {
    if (is_default_export(entry)) spans.push_back(entry.export_name.span);
  }
  return spans;
}

// Puts one label on each default export found, so two or more places show in a single diagnostic.
NuvDiagnostic multiple_default_exports_diagnostic(const std::vector<Span>& spans) {
  DiagnosticLabels labels;
  for (Span span : spans) labels.push_back(LabeledSpan::underline(span));
  return ts_error("2528", "A module cannot have multiple default exports.").with_labels(labels);
}

// The entry lists take their storage from `allocator`, which therefore has to outlive the finished
// record.
ModuleRecordBuilder::ModuleRecordBuilder(Allocator& allocator, SourceType source_type)
    : allocator_(allocator), source_type_(source_type), pending_exports_(allocator) {
  record_.import_entries = ArenaVec<ImportEntry>(allocator);
  record_.local_export_entries = ArenaVec<ExportEntry>(allocator);
  record_.indirect_export_entries = ArenaVec<ExportEntry>(allocator);
  record_.star_export_entries = ArenaVec<ExportEntry>(allocator);
  record_.dynamic_imports = ArenaVec<DynamicImport>(allocator);
  record_.import_metas = ArenaVec<Span>(allocator);
}

// The syntax flag is set even during a replay; setting it twice does no harm, while a second span
// would.
void ModuleRecordBuilder::record_import_meta(Span span) {
  record_.has_module_syntax = true;
  // Spans arrive in source order; one at or before the last was recorded
  // already by a parse the grammar rewound (an arrow-function trial).
  if (replaying_) return;
  // Say 10 and 30 are recorded and the parser goes back to 10: both are met again, both are at or
  // before 30, and both are dropped.
  if (!record_.import_metas.empty() && span.start <= record_.import_metas.back().start) return;
  record_.import_metas.push(span);
}

// In `import(import("a"))` the inner call starts at 7 and is pushed before the outer one at 0.
// `has_module_syntax` is left alone, because `import()` is allowed in scripts too. During a replay
// the start is not even entered in the set.
void ModuleRecordBuilder::record_dynamic_import(Span span, Span module_request) {
  // A nested `import()` finishes before the one around it, so the order is
  // not by start; a repeat is recognised by its start instead.
  if (replaying_ || !dynamic_import_starts_.insert(span.start).second) return;
  record_.dynamic_imports.push(DynamicImport{span, module_request});
}

void ModuleRecordBuilder::add_requested_module(Span statement_span, const StringLiteral& specifier,
                                               bool is_type, bool is_import) {
  // Neither table is iterated, so room up front changes no order: a module
  // that imports or exports at all mostly does so several times, and the
  // first growth steps would each allocate.
  if (record_.requested_modules.capacity() == 0) record_.requested_modules.reserve(kFirstRoom);
  // Requests are grouped by specifier text: two statements naming the same module share one table
  // entry, which holds a record for each.
  auto [it, inserted] = record_.requested_modules.try_emplace(
      specifier.value.as_str(), ArenaVec<RequestedModule>(allocator_));
  it->second.push(RequestedModule{statement_span, specifier.span, is_type, is_import});
}

// The table keeps the latest span of a name, and `duplicate_exports_` keeps each one it replaced.
// For `a` exported at S1, S2 and S3 the table ends with S3 and the list holds S1 and S2, so
// `finish()` reports S1 and S2, each against S3.
void ModuleRecordBuilder::add_exported_binding(Atom name, Span span) {
  if (record_.exported_bindings.capacity() == 0) record_.exported_bindings.reserve(kFirstRoom);
  auto [it, inserted] = record_.exported_bindings.try_emplace(name.as_str(), span);
  if (!inserted) {
    duplicate_exports_.push_back(NameSpan{name, it->second});
    it->second = span;
  }
}

void ModuleRecordBuilder::record_import_declaration(const ImportDeclaration& declaration) {
  record_.has_module_syntax = true;
  if (replaying_) return;
  const bool is_type = declaration.import_kind == ImportOrExportKind::Type;
  add_requested_module(declaration.span, declaration.source, is_type, /*is_import=*/true);
  // `import "m"` has no specifier list: it requests the module but binds no name, so it leaves no
  // import entry.
  if (!declaration.specifiers) return;
  const NameSpan module_request = specifier_of(declaration.source);
  for (const ImportDeclarationSpecifier& specifier : *declaration.specifiers) {
    ImportEntry entry;
    entry.statement_span = declaration.span;
    entry.module_request = module_request;
    entry.is_type = is_type;
    const BindingIdentifier* local = nullptr;
    if (const ImportSpecifier* named = specifier.as_import_specifier()) {
      // For `import { a as b }` the import name is `a`, while `b` becomes the local name set after
      // the branches.
      entry.import_name = {ImportEntryNameKind::Named, name_text(named->imported),
                           named->imported.span()};
      // `type` may stand on the whole statement or on one specifier: in `import { type A, b }`
      // only `A` is a type import.
      entry.is_type = is_type || named->import_kind == ImportOrExportKind::Type;
      local = &named->local;
    } else if (const ImportDefaultSpecifier* d = specifier.as_import_default_specifier()) {
      // A default import has no written import name, so the text is empty and the kind alone tells
      // it apart; the span is that of the specifier.
      entry.import_name = {ImportEntryNameKind::Default, Atom(), d->span};
      local = &d->local;
    } else if (const ImportNamespaceSpecifier* ns = specifier.as_import_namespace_specifier()) {
      entry.import_name = {ImportEntryNameKind::NamespaceObject, Atom(), ns->span};
      local = &ns->local;
    } else {
      // No form matched, so `local` is still null and must not reach the lines below.
      continue;
    }
    entry.local_name = {Atom(local->name.as_str()), local->span};
    record_.import_entries.push(entry);
  }
}

// `export * from "m"` gets kind `AllButDefault` and no export name, which is how `finish()` knows
// a star entry. `export * as ns from "m"` exports the one name `ns`, so it gets kind `All` and
// takes part in the duplicate check.
void ModuleRecordBuilder::record_export_all(const ExportAllDeclaration& declaration) {
  record_.has_module_syntax = true;
  if (replaying_) return;
  const bool is_type = declaration.export_kind == ImportOrExportKind::Type;
  add_requested_module(declaration.span, declaration.source, is_type, /*is_import=*/false);
  ExportEntry entry;
  entry.span = declaration.span;
  entry.statement_span = declaration.span;
  entry.module_request = specifier_of(declaration.source);
  entry.is_type = is_type;
  if (declaration.exported.is_some()) {
    const NameSpan exported = name_span(declaration.exported);
    entry.import_name.kind = ExportImportNameKind::All;
    entry.export_name = {ExportExportNameKind::Named, exported.name, exported.span};
    add_exported_binding(exported.name, exported.span);
  } else {
    entry.import_name.kind = ExportImportNameKind::AllButDefault;
  }
  pending_exports_.push(entry);
}

// The first name of each specifier belongs to the other module, not to this one. So `export { a as
// b } from "m"` stores `a` as the import name and `b` as the export name, and leaves `local_name`
// unset.
void ModuleRecordBuilder::record_export_from(const ExportFromDeclaration& declaration) {
  record_.has_module_syntax = true;
  if (replaying_) return;
  const bool is_type = declaration.export_kind == ImportOrExportKind::Type;
  add_requested_module(declaration.span, declaration.source, is_type, /*is_import=*/false);
  const NameSpan module_request = specifier_of(declaration.source);
  pending_exports_.reserve(declaration.specifiers.len());
  for (const ExportSpecifier& specifier : declaration.specifiers) {
    const NameSpan local = name_span(specifier.local);
    const NameSpan exported = name_span(specifier.exported);
    ExportEntry entry;
    entry.span = specifier.span;
    entry.statement_span = declaration.span;
    entry.module_request = module_request;
    entry.import_name = {ExportImportNameKind::Named, local.name, local.span};
    entry.export_name = {ExportExportNameKind::Named, exported.name, exported.span};
    // As with imports, `type` on the statement covers every specifier, and `type` on a specifier
    // covers just that one.
    entry.is_type = is_type || specifier.export_kind == ImportOrExportKind::Type;
    pending_exports_.push(entry);
    add_exported_binding(exported.name, exported.span);
  }
}

// Handles a list without a source. `module_request` stays unset, which makes `finish()` look the
// local name up among the imports: `export { a as b }` stays local if `a` is declared here and
// turns into a re-export if `a` was imported by name.
void ModuleRecordBuilder::record_export_specifiers(const ExportSpecifiersDeclaration& declaration) {
  record_.has_module_syntax = true;
  if (replaying_) return;
  const bool is_type = declaration.export_kind == ImportOrExportKind::Type;
  pending_exports_.reserve(declaration.specifiers.len());
  for (const ExportSpecifier& specifier : declaration.specifiers) {
    const NameSpan local = name_span(specifier.local);
    const NameSpan exported = name_span(specifier.exported);
    ExportEntry entry;
    entry.span = specifier.span;
    entry.statement_span = declaration.span;
    entry.export_name = {ExportExportNameKind::Named, exported.name, exported.span};
    entry.local_name = {ExportLocalNameKind::Named, local.name, local.span};
    entry.is_type = is_type || specifier.export_kind == ImportOrExportKind::Type;
    pending_exports_.push(entry);
    add_exported_binding(exported.name, exported.span);
  }
}

// A declaration exports its binding under its own name, so one name and span serve as both export
// and local name.
void ModuleRecordBuilder::add_declared_export(Span statement_span, Span declaration_span,
                                              const BindingIdentifier& id, bool is_type) {
  const Atom name(id.name.as_str());
  ExportEntry entry;
  entry.span = declaration_span;
  entry.statement_span = statement_span;
  entry.export_name = {ExportExportNameKind::Named, name, id.span};
  entry.local_name = {ExportLocalNameKind::Named, name, id.span};
  entry.is_type = is_type;
  pending_exports_.push(entry);
  add_exported_binding(name, id.span);
}

void ModuleRecordBuilder::record_export_declaration(const ExportNamedDeclaration& declaration) {
  record_.has_module_syntax = true;
  if (replaying_) return;
  const Declaration& d = declaration.declaration;
  // The statement still counted as module syntax above; without a declaration there is just no
  // name to add.
  if (d.is_none()) return;
  const Span statement = declaration.span;
  const Span span = d.span();
  switch (d.kind()) {
    case DeclarationKind::VariableDeclaration: {
      const VariableDeclaration& variables = *d.as_variable_declaration();
      for (const VariableDeclarator& declarator : variables.declarations) {
        // A pattern can bind several names: `export const { a, b: [c] } = x` adds `a` and `c`.
        // They all share the span of the whole declaration.
        for_each_bound_identifier(declarator.id, [&](const BindingIdentifier& id) {
          add_declared_export(statement, span, id, variables.declare);
        });
      }
      return;
    }
    case DeclarationKind::FunctionDeclaration: {
      const Function& function = *d.as_function_declaration();
      // The name is optional in the node; without one there is nothing to export and no entry is
      // added.
      if (function.id) add_declared_export(statement, span, *function.id, function.declare);
      return;
    }
    case DeclarationKind::ClassDeclaration: {
      const Class& class_ = *d.as_class_declaration();
      if (class_.id) add_declared_export(statement, span, *class_.id, class_.declare);
      return;
    }
    case DeclarationKind::TSTypeAliasDeclaration:
      // Aliases and interfaces exist only as types, so the flag is fixed, where the cases above
      // pass on `declare`.
      add_declared_export(statement, span, d.as_ts_type_alias_declaration()->id, true);
      return;
    case DeclarationKind::TSInterfaceDeclaration:
      add_declared_export(statement, span, d.as_ts_interface_declaration()->id, true);
      return;
    case DeclarationKind::TSEnumDeclaration: {
      const TSEnumDeclaration& e = *d.as_ts_enum_declaration();
      add_declared_export(statement, span, e.id, e.declare);
      return;
    }
    case DeclarationKind::TSNamespaceDeclaration: {
      const TSNamespaceDeclaration& ns = *d.as_ts_namespace_declaration();
      add_declared_export(statement, span, ns.id, ns.declare);
      return;
    }
    case DeclarationKind::TSImportEqualsDeclaration:
      add_declared_export(statement, span, d.as_ts_import_equals_declaration()->id, false);
      return;
    // These two add no entry to the exports.
    case DeclarationKind::TSModuleDeclaration:
    case DeclarationKind::TSGlobalDeclaration:
      return;
  }
}

// Makes no call to `add_exported_binding`, so a second `export default` is caught in `finish()` by
// counting default entries, not by the name table.
void ModuleRecordBuilder::record_export_default(const ExportDefaultDeclaration& declaration,
                                                Span default_keyword) {
  record_.has_module_syntax = true;
  if (replaying_) return;
  const ExportDefaultDeclarationKind& d = declaration.declaration;
  if (d.is_none()) return;
  ExportEntry entry;
  entry.span = d.span();
  entry.statement_span = declaration.span;
  // The span is that of the `default` keyword, and it is the one a "multiple default exports"
  // report underlines.
  entry.export_name = {ExportExportNameKind::Default, Atom(), default_keyword};
  const BindingIdentifier* named = nullptr;
  if (const Function* function = d.as_function_declaration()) {
    if (function->id) named = &*function->id;
  } else if (const Class* class_ = d.as_class_declaration()) {
    if (class_->id) named = &*class_->id;
  } else if (const TSInterfaceDeclaration* interface = d.as_ts_interface_declaration()) {
    named = &interface->id;
    entry.is_type = true;
  } else if (const IdentifierReference* id = d.as_identifier_reference()) {
    // The kind is `Default`, not `Named`, so `finish()` does not look this name up among the
    // imports: `export default a` exports a value and stays local even when `a` is imported.
    entry.local_name = {ExportLocalNameKind::Default, Atom(id->name.as_str()), id->span};
  }
  if (named)
    entry.local_name = {ExportLocalNameKind::Named, Atom(named->name.as_str()), named->span};
  // For other expressions `local_name` is left as it was built, since there is no binding to name.
  pending_exports_.push(entry);
}

// Runs in three steps: count the parked exports, sort them into their lists, then check for
// duplicates. The order matters, as the default check reads the sorted lists.
ModuleRecordBuilder::Finished ModuleRecordBuilder::finish() {
  // The first import entry of each local name, built only when a local
  // export may name an import: most files import far more than they export.
  bool needs_imports = false;
  uint32_t star_count = 0;
  // One pass finds both how many star entries there are and whether a name lookup will be needed
  // at all.
  for (const ExportEntry& entry : pending_exports_) {
    if (entry.module_request) {
      if (entry.import_name.kind == ExportImportNameKind::AllButDefault) ++star_count;
    } else if (entry.local_name.kind == ExportLocalNameKind::Named) {
      needs_imports = true;
    }
  }
  // The first import entry of a local name: a few entries are searched in
  // place, more through a table of their first entries.
  constexpr uint32_t kSearchedInPlace = 16;
  const uint32_t import_count = record_.import_entries.len();
  FastHashMap<std::string_view, uint32_t> imports_by_local;
  // 16 imports are searched in place, 17 use the table. If `needs_imports` is false the table
  // stays empty, which is fine because the loop below looks names up under the same condition that
  // sets the flag.
  if (needs_imports && import_count > kSearchedInPlace) {
    imports_by_local.reserve(import_count);
    for (uint32_t i = 0; i < import_count; ++i) {
      // `try_emplace` keeps the first index for a repeated local name, matching the in-place
      // search, which returns at the first hit. An overwriting insert would make the answer depend
      // on the number of imports.
      imports_by_local.try_emplace(record_.import_entries[i].local_name.name.as_str(), i);
    }
  }
  const auto import_of_local = [&](std::string_view name) -> const ImportEntry* {
    if (import_count <= kSearchedInPlace) {
      for (const ImportEntry& import : record_.import_entries) {
        if (import.local_name.name.as_str() == name) return &import;
      }
      return nullptr;
    }
    const auto it = imports_by_local.find(name);
    return it == imports_by_local.end() ? nullptr : &record_.import_entries[it->second];
  };
  // Each entry lands in one of the three lists; room for the most each can get.
  const uint32_t not_star = pending_exports_.len() - star_count;
  record_.star_export_entries.reserve(star_count);
  record_.indirect_export_entries.reserve(not_star);
  record_.local_export_entries.reserve(not_star);
  // Entries are handled in the order they were recorded, and each list keeps that order.
  for (const ExportEntry& entry : pending_exports_) {
    if (entry.module_request) {
      if (entry.import_name.kind == ExportImportNameKind::AllButDefault) {
        record_.star_export_entries.push(entry);
      } else {
        record_.indirect_export_entries.push(entry);
      }
      continue;
    }
    if (entry.local_name.kind == ExportLocalNameKind::Named) {
      if (const ImportEntry* found = import_of_local(entry.local_name.name.as_str())) {
        const ImportEntry& import = *found;
        // An imported namespace object has no single name in the other module that could be
        // re-exported, so `import * as ns` followed by `export { ns }` stays a local export.
        if (import.import_name.kind == ImportEntryNameKind::NamespaceObject) {
          record_.local_export_entries.push(entry);
          continue;
        }
        // An export of an imported binding re-exports it.
        ExportEntry reexport;
        // The entry's span still points at the export, while the statement and module come from
        // the import. For `import { a as b } from "m"` and `export { b as c }` the result has
        // module `m`, import name `a` and export name `c`.
        reexport.span = entry.span;
        reexport.statement_span = import.statement_span;
        reexport.module_request = import.module_request;
        reexport.export_name = entry.export_name;
        reexport.is_type = import.is_type;
        if (import.import_name.kind == ImportEntryNameKind::Default) {
          reexport.import_name = {ExportImportNameKind::Named, import.local_name.name,
                                  import.local_name.span};
        } else {
          reexport.import_name = {ExportImportNameKind::Named, import.import_name.name,
                                  import.import_name.span};
        }
        record_.indirect_export_entries.push(reexport);
        continue;
      }
    }
    // What arrives here is a name declared in this module or a default export that names no
    // import.
    record_.local_export_entries.push(entry);
  }

  Finished finished;
  // TypeScript exports one name several times on purpose (overloads,
  // declaration merging), so only JavaScript is checked.
  if (source_type_.is_javascript()) {
    for (const NameSpan& duplicate : duplicate_exports_) {
      // The table holds the last span of the name, the "current" one of the report. The name has
      // to be there, since `add_exported_binding` notes a duplicate only after finding it in the
      // table.
      const auto it = record_.exported_bindings.find(duplicate.name.as_str());
      NUV_CHECK(it != record_.exported_bindings.end(), kUnwrapNone);
      finished.diagnostics.push_back(
          duplicate_export_diagnostic(duplicate.name.as_str(), duplicate.span, it->second));
    }
    // Star entries are not passed in, because `export *` leaves out the other module's default.
    const std::vector<Span> defaults =
        default_export_spans(record_.local_export_entries, record_.indirect_export_entries);
    if (defaults.size() >= 2) {
      finished.diagnostics.push_back(multiple_default_exports_diagnostic(defaults));
    }
  }
  // Moved last, since the checks above still read `record_`; after this the builder no longer
  // holds the record.
  finished.record = std::move(record_);
  return finished;
}

}  // namespace nuv::parser
