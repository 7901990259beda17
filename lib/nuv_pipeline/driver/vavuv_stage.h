// The Vavuv-compiler stage of the driver: the text check that skips it, and
// the run over the program with the semantic rebuild after a change.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_pipeline/driver/driver.h"
#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"

namespace nuv::pipeline {

// Whether the compiler could find a function to compile in `source_text`.
// Outside JSX files and in the modes that infer, every function it compiles
// calls a hook (a name starting "use" and then a capital or a digit) or
// carries a "use ..." directive; a text where neither can be spelled (no
// such "use", no "\u" escape) has none, and the compiler with the node
// tables it walks can be skipped: it would find nothing and change nothing.
bool vavuv_may_compile(const vavuv::PluginOptions& options, SourceType source_type,
                       std::string_view source_text);

// Runs the compiler over `program`. A failed run appends its diagnostics
// and returns true (the call is fatal). A successful one appends them only
// when `decision.report_diagnostics`; when it changed the program,
// `rebuilt` receives the scoping tables of the changed tree.
bool run_vavuv_stage(ast::Program& program, const semantic::Semantic& semantic,
                     std::optional<semantic::Scoping>& rebuilt, Allocator& arena, VavuvCompilerDecision decision,
                     std::vector<NuvDiagnostic>& diagnostics);

}  // namespace nuv::pipeline
