#include "nuv_pipeline/driver/vavuv_stage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "vuz_ovozi_vivevozu/entrypoint/apply.h"
#include "vuz_ovozi_vivevozu/entrypoint/program.h"

namespace nuv::pipeline {

semantic::Stats rebuild_stats(const semantic::Semantic& first) {
  // The rebuilt program is the first one with compiled functions in place
  // of their originals, which the memoization makes larger: over the corpus
  // the scopes grow by 1.6 times, the symbols 1.3, the references 1.9, in a
  // few files by far more (references up to 12 times). The first build's
  // counts grown past that stand in for a counting walk over the new tree;
  // a short guess only regrows a table, and the tables come out the same
  // either way.
  const auto grown = [](uint32_t count, uint32_t times) {
    return uint32_t(std::min<uint64_t>(uint64_t(count) * times + 16, UINT32_MAX));
  };
  const semantic::Scoping& s = first.scoping;
  return semantic::Stats{0, grown(s.scopes_len(), 2), grown(s.symbols_len(), 2),
                         grown(s.references_len(), 4)};
}

bool run_vavuv_stage(ast::Program& program, const semantic::Semantic& semantic,
                     std::optional<semantic::Scoping>& rebuilt, Allocator& arena, VavuvCompilerDecision decision,
                     std::vector<NuvDiagnostic>& diagnostics) {
  decision.options.diagnostics_dropped = !decision.report_diagnostics;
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
    rebuild.stats = rebuild_stats(semantic);
    // Its diagnostics are dropped: the first build already checked the input.
    rebuilt = std::move(std::move(rebuild).build(program).semantic).into_scoping();
  }
  return false;
}

}  // namespace nuv::pipeline
