#include "nuv_pipeline/driver/vavuv_stage.h"

#include <utility>

#include "vuz_ovozi_vivevozu/entrypoint/apply.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline {

bool run_vavuv_stage(ast::Program& program, const semantic::Semantic& semantic,
                     std::optional<semantic::Scoping>& rebuilt, Allocator& arena, VavuvCompilerDecision decision,
                     std::vector<NuvDiagnostic>& diagnostics) {
  vavuv::CompileProgramResult result = vavuv::compile_program(
      program, semantic, arena, std::move(decision.options));
  if (result.fatal || decision.report_diagnostics) {
    for (NuvDiagnostic& d : result.diagnostics) diagnostics.push_back(std::move(d));
  }
  if (result.fatal) return true;
  if (result.compiled) {
    vavuv::apply_compiled_functions(std::move(result.compiled), program);
    semantic::SemanticBuilder rebuild = semantic::SemanticBuilder::new_();
    rebuild.evaluate_enum_members = true;
    // Its diagnostics are dropped: the first build already checked the input.
    rebuilt = std::move(std::move(rebuild).build(program).semantic).into_scoping();
  }
  return false;
}

}  // namespace nuv::pipeline
