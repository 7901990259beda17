// The module record: what a file imports and exports, as the grammar reports
// it while parsing, finished into one record when parsing ends.
//
// The expression grammar reports `import.meta` and the module syntax that
// decides an unambiguous file (top-level `await`); the import and export
// declarations add their requested modules and entries here as they land.
#pragma once

#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/span/span.h"

namespace nuv::parser {

struct ModuleRecord {
  // The file used import or export declarations, `import.meta` or top-level
  // `await`.
  bool has_module_syntax = false;
  // Every `import.meta`, in source order.
  ArenaVec<Span> import_metas;
};

class ModuleRecordBuilder {
 public:
  explicit ModuleRecordBuilder(Allocator& allocator) : import_metas_(allocator) {}

  bool has_module_syntax() const { return has_module_syntax_; }
  void set_has_module_syntax() { has_module_syntax_ = true; }

  void record_import_meta(Span span) {
    has_module_syntax_ = true;
    // Spans arrive in source order; one at or before the last was recorded
    // already by a parse the grammar rewound (an arrow-function trial).
    if (replaying_ || (!import_metas_.empty() && span.start <= import_metas_.back().start)) return;
    import_metas_.push(span);
  }

  // While the parser entry parses a statement a second time (an unambiguous
  // file that turned out to be a module), the statement's entries are
  // already recorded and must not be added again.
  void set_replaying(bool on) { replaying_ = on; }

  // The record and the diagnostics of its checks.
  struct Finished {
    ModuleRecord record;
    std::vector<NuvDiagnostic> diagnostics;
  };
  Finished finish();

 private:
  bool has_module_syntax_ = false;
  bool replaying_ = false;
  ArenaVec<Span> import_metas_;
};

}  // namespace nuv::parser
