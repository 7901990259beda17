// The Vavuv-compiler stage of the driver: the run over the program with the
// semantic rebuild after a change.
#pragma once

#include <optional>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_pipeline/driver/driver.h"
#include "nuv_semantic/builder/builder.h"
#include "vuz_ovozi_vivevozu/entrypoint/options.h"

namespace nuv::pipeline {

// The table sizes reserved for the semantic rebuild after compiled
// functions replaced their originals, from the first build of the program
// (no node tables: the rebuild keeps none).
semantic::Stats rebuild_stats(const semantic::Semantic& first);

// Runs the compiler over `program`. A failed run appends its diagnostics
// and returns true (the call is fatal). A successful one appends them only
// when `decision.report_diagnostics`; when it changed the program,
// `rebuilt` receives the scoping tables of the changed tree.
bool run_vavuv_stage(ast::Program& program, const semantic::Semantic& semantic,
                     std::optional<semantic::Scoping>& rebuilt, Allocator& arena, VavuvCompilerDecision decision,
                     std::vector<NuvDiagnostic>& diagnostics);

}  // namespace nuv::pipeline
