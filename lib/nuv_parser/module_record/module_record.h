// The module record: what a file imports and exports, as the grammar reports
// it while parsing, finished into one record when parsing ends.
//
// The import and export grammar hands every finished top-level declaration
// to the builder; the expression grammar reports `import.meta`, `import(...)`
// and top-level `await`. Export entries wait in one list until `finish`
// sorts them into local, indirect and star exports (an export of an
// imported binding becomes a re-export of it) and runs the two checks of a
// JavaScript module: an export name given twice, and more than one default
// export.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_span/span/span.h"
#include "nuv_str/atom/atom.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::parser {

// A name and where it was written. Names are slices of the source, or of the
// arena for names written with escapes.
struct NameSpan {
  Atom name;
  Span span;
};

// One occurrence of a module specifier.
struct RequestedModule {
  Span statement_span;
  Span specifier_span;
  bool is_type = false;    // `import type` / `export type`
  bool is_import = false;  // an import declaration, not a re-export
};

enum class ImportEntryNameKind : uint8_t {
  Named = 0,            // `import { a as b }` imports `a`
  NamespaceObject = 1,  // `import * as ns`
  Default = 2,          // `import d`; the span is the default specifier's
};

struct ImportEntryName {
  ImportEntryNameKind kind = ImportEntryNameKind::Named;
  Atom name;  // Named only
  Span span;  // Named and Default
};

struct ImportEntry {
  Span statement_span;
  NameSpan module_request;
  ImportEntryName import_name;
  NameSpan local_name;
  bool is_type = false;  // `import type`, or a specifier's own `type`
};

enum class ExportImportNameKind : uint8_t {
  None = 0,
  Named = 1,          // `export { a } from "m"` imports `a`
  All = 2,            // `export * as ns from "m"`
  AllButDefault = 3,  // `export * from "m"`
};

struct ExportImportName {
  ExportImportNameKind kind = ExportImportNameKind::None;
  Atom name;  // Named only
  Span span;  // Named only
};

enum class ExportExportNameKind : uint8_t {
  None = 0,
  Named = 1,
  Default = 2,  // `export default`; the span is the `default` keyword's
};

struct ExportExportName {
  ExportExportNameKind kind = ExportExportNameKind::None;
  Atom name;  // Named only
  Span span;  // Named and Default
};

enum class ExportLocalNameKind : uint8_t {
  None = 0,
  Named = 1,
  Default = 2,  // `export default x`: the identifier's name and span
};

struct ExportLocalName {
  ExportLocalNameKind kind = ExportLocalNameKind::None;
  Atom name;
  Span span;
};

struct ExportEntry {
  // The exported item: the declaration, the specifier, or the
  // default-exported declaration or expression.
  Span span;
  Span statement_span;
  std::optional<NameSpan> module_request;
  ExportImportName import_name;
  ExportExportName export_name;
  ExportLocalName local_name;
  bool is_type = false;
};

// `import(...)`: the expression and its first argument.
struct DynamicImport {
  Span span;
  Span module_request;
};

struct ModuleRecord {
  // The file used import or export declarations, `import.meta` or top-level
  // `await` (a dynamic import alone does not count).
  bool has_module_syntax = false;
  // Every occurrence of each specifier, in source order.
  FastHashMap<std::string_view, ArenaVec<RequestedModule>> requested_modules;
  ArenaVec<ImportEntry> import_entries;
  ArenaVec<ExportEntry> local_export_entries;
  ArenaVec<ExportEntry> indirect_export_entries;
  ArenaVec<ExportEntry> star_export_entries;
  // Each exported name with the span of its last export.
  FastHashMap<std::string_view, Span> exported_bindings;
  ArenaVec<DynamicImport> dynamic_imports;
  // Every `import.meta`, in source order.
  ArenaVec<Span> import_metas;
};

// "Duplicated export '{name}'", labelled at both exports.
NuvDiagnostic duplicate_export_diagnostic(std::string_view name, Span earlier, Span current);
// The export-name spans of the default exports among `local` and then
// `indirect`: the `default` kind, or a name that is exactly "default".
std::vector<Span> default_export_spans(const ArenaVec<ExportEntry>& local,
                                       const ArenaVec<ExportEntry>& indirect);
// TS2528, one bare label per span.
NuvDiagnostic multiple_default_exports_diagnostic(const std::vector<Span>& spans);

class ModuleRecordBuilder {
 public:
  ModuleRecordBuilder(Allocator& allocator, SourceType source_type);

  bool has_module_syntax() const { return record_.has_module_syntax; }
  void set_has_module_syntax() { record_.has_module_syntax = true; }

  void record_import_meta(Span span);
  // Sets no module syntax: `import()` works in scripts too.
  void record_dynamic_import(Span span, Span module_request);
  // A declaration without specifiers records only its requested module.
  void record_import_declaration(const ast::ImportDeclaration& declaration);
  void record_export_all(const ast::ExportAllDeclaration& declaration);
  void record_export_from(const ast::ExportFromDeclaration& declaration);
  void record_export_specifiers(const ast::ExportSpecifiersDeclaration& declaration);
  void record_export_declaration(const ast::ExportNamedDeclaration& declaration);
  // `default_keyword`: the span of the `default` keyword.
  void record_export_default(const ast::ExportDefaultDeclaration& declaration,
                             Span default_keyword);

  // While the parser entry parses a statement a second time (an unambiguous
  // file that turned out to be a module), the statement's entries are
  // already recorded and must not be added again.
  void set_replaying(bool on) { replaying_ = on; }

  // The record and the diagnostics of its checks. Called once, at the end.
  struct Finished {
    ModuleRecord record;
    std::vector<NuvDiagnostic> diagnostics;
  };
  Finished finish();

 private:
  void add_requested_module(Span statement_span, const ast::StringLiteral& specifier, bool is_type,
                            bool is_import);
  void add_exported_binding(Atom name, Span span);
  void add_declared_export(Span statement_span, Span declaration_span,
                           const ast::BindingIdentifier& id, bool is_type);

  Allocator& allocator_;
  SourceType source_type_;
  bool replaying_ = false;
  ModuleRecord record_;
  // Export entries as recorded; `finish` sorts them.
  ArenaVec<ExportEntry> pending_exports_;
  // (the span an exported name had, the name) each time it is exported again.
  std::vector<NameSpan> duplicate_exports_;
  // Starts of the recorded dynamic imports: a parse that the grammar rewinds
  // and repeats reports them again.
  FastHashSet<uint32_t> dynamic_import_starts_;
};

}  // namespace nuv::parser
