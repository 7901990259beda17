// The per-run transform context: diagnostics, the file's name, path, source
// type and text, the assumptions, and the stores every transform shares.
// During the walk it is the state of the traversal context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_span/source_type/source_type.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/common/module_imports.h"
#include "nuv_transformer/common/statement_injector.h"
#include "nuv_transformer/common/transformer_options.h"
#include "nuv_transformer/common/var_declarations.h"
#include "nuv_traverse/traverse_ctx.h"

namespace nuv::transformer {

struct TransformCtx {
  std::vector<NuvDiagnostic> errors;
  // The file stem of the source path, or "unknown".
  std::string filename;
  std::string source_path;
  ModuleImportsStore module_imports;
  ProgramHeadStore program_head;
  HelperLoaderState helper_loader;
  std::string_view source_text;
  VarDeclarationsStore var_declarations;
  StatementInjector statement_injector;
  SourceType source_type;
  CompilerAssumptions assumptions;
  bool class_properties_present = false;
  ModuleTarget module_target = ModuleTarget::Unset;

  static TransformCtx new_(std::string_view source_path, const TransformerOptions& options);
  // Takes the helper loader's module name over; the rest of `options` is
  // left as it was.
  static TransformCtx new_(std::string_view source_path, TransformerOptions&& options);
};

// Records the error for generated code that reads `import.meta` when the
// file is a script or CommonJS, which cannot hold it (an unambiguous file
// without module syntax is a script by then). True when it did.
bool reject_import_meta_outside_module(TransformCtx& state);

// The last path component without its last extension ("dir/App.test.tsx"
// gives "App.test"), invalid UTF-8 replaced; "unknown" when there is none.
std::string file_stem(std::string_view path);

}  // namespace nuv::transformer
